// Binds keel::CanvasRenderingContext2D to scripts as a class that scripts can construct. Each
// drawing, path and measuring function forwards to the native behind the call's this object, and
// fillText and strokeText go through one helper that supplies a missing maximum width. The
// constructor allocates a canvas of the given size, binds it to the new script object and records
// it in the constructed-by-script map. The finalizer deletes only natives found in that map.
// Registration builds the class, defines every function and the finalizer, then hands the class
// and prototype globals to jsb_install_class.
#define JSB_SOURCE_FILE JSB_KEEL_AUTO_SOURCE

#include "scripting/js-bindings/auto/jsb_keel_auto_canvas.hpp"

#include <new>
#include <string>

#include "platform/CanvasRenderingContext2D.h"
#include "scripting/js-bindings/auto/jsb_keel_auto.hpp"
#include "scripting/js-bindings/manual/JSBClassType.h"
#include "scripting/js-bindings/manual/jsb_bind.h"
#include "scripting/js-bindings/manual/jsb_class_install.h"
#include "scripting/js-bindings/manual/jsb_conversions.h"

// Set only through jsb_install_class, which receives their addresses during registration.
se::Object* jsb_keel_CanvasRenderingContext2D_proto = nullptr;
se::Class* jsb_keel_CanvasRenderingContext2D_class = nullptr;

namespace {

using keel::CanvasRenderingContext2D;

// fillText and strokeText take 3 or 4 arguments; without the maximum width
// the canvas is given -1.
template <auto Method>
bool invokeTextDrawing(se::State& s, const jsb::BindingSite& site) {
    // The native canvas bound to this script object; a call on an object with none is reported as
    // an invalid native and fails.
    auto* canvas = static_cast<CanvasRenderingContext2D*>(s.nativeThisObject());
    if (canvas == nullptr) {
        jsb::detail::reportInvalidNative(site);
        return false;
    }
    // Only an exact count of 3 means the width was left out: fillText("hi", 10, 20) draws with
    // maxWidth -1, while fillText("hi", 10, 20, 100) passes 100.
    const bool withoutMaxWidth = s.args().size() == 3;
    // The converted arguments reach the lambda in the method's own parameter order; whatever
    // maxWidth holds when only three were given is replaced by -1 before the call.
    return jsb::detail::invoke<jsb::detail::Signature<decltype(Method)>, 3>(
        s, site, [canvas, withoutMaxWidth](const std::string& text, float x, float y, float maxWidth) {
            (canvas->*Method)(text, x, y, withoutMaxWidth ? -1.0f : maxWidth);
        });
}

// Each SE_BIND_METHOD wrapper forwards a script call to the same-named method of the canvas bound
// to this object; the two text functions go through invokeTextDrawing instead.
SE_BIND_METHOD(js_engine_CanvasRenderingContext2D_restore, CanvasRenderingContext2D, restore)
SE_BIND_METHOD(js_engine_CanvasRenderingContext2D_moveTo, CanvasRenderingContext2D, moveTo)
SE_BIND_METHOD(js_engine_CanvasRenderingContext2D_lineTo, CanvasRenderingContext2D, lineTo)
SE_BIND_METHOD(js_engine_CanvasRenderingContext2D_setPremultiply, CanvasRenderingContext2D, setPremultiply)
SE_BIND_METHOD(js_engine_CanvasRenderingContext2D_setTransform, CanvasRenderingContext2D, setTransform)
SE_BIND_METHOD(js_engine_CanvasRenderingContext2D_stroke, CanvasRenderingContext2D, stroke)
SE_BIND_METHOD(js_engine_CanvasRenderingContext2D_measureText, CanvasRenderingContext2D, measureText)
SE_BIND_METHOD(js_engine_CanvasRenderingContext2D_fill, CanvasRenderingContext2D, fill)
SE_BIND_METHOD(js_engine_CanvasRenderingContext2D__fillImageData, CanvasRenderingContext2D, _fillImageData)
SE_BIND_METHOD(js_engine_CanvasRenderingContext2D_scale, CanvasRenderingContext2D, scale)
SE_BIND_METHOD(js_engine_CanvasRenderingContext2D_clearRect, CanvasRenderingContext2D, clearRect)
SE_BIND_METHOD(js_engine_CanvasRenderingContext2D_transform, CanvasRenderingContext2D, transform)
JSB_BINDING(js_engine_CanvasRenderingContext2D_fillText,
            invokeTextDrawing<&CanvasRenderingContext2D::fillText>(s, site))
JSB_BINDING(js_engine_CanvasRenderingContext2D_strokeText,
            invokeTextDrawing<&CanvasRenderingContext2D::strokeText>(s, site))
SE_BIND_METHOD(js_engine_CanvasRenderingContext2D_save, CanvasRenderingContext2D, save)
SE_BIND_METHOD(js_engine_CanvasRenderingContext2D_fillRect, CanvasRenderingContext2D, fillRect)
SE_BIND_METHOD(js_engine_CanvasRenderingContext2D_rotate, CanvasRenderingContext2D, rotate)
SE_BIND_METHOD(js_engine_CanvasRenderingContext2D_beginPath, CanvasRenderingContext2D, beginPath)
SE_BIND_METHOD(js_engine_CanvasRenderingContext2D_rect, CanvasRenderingContext2D, rect)
SE_BIND_METHOD(js_engine_CanvasRenderingContext2D_translate, CanvasRenderingContext2D, translate)
SE_BIND_METHOD(js_engine_CanvasRenderingContext2D_createLinearGradient, CanvasRenderingContext2D,
               createLinearGradient)
SE_BIND_METHOD(js_engine_CanvasRenderingContext2D_closePath, CanvasRenderingContext2D, closePath)

// Deletes only a canvas a script constructor made.
bool js_keel_CanvasRenderingContext2D_finalize(se::State& s) {
    // A native bound to a script object any other way is not in this map and stays with its owner.
    auto made = se::NonRefNativePtrCreatedByCtorMap::find(s.nativeThisObject());
    if (made != se::NonRefNativePtrCreatedByCtorMap::end()) {
        // The entry is erased before the delete, so the map never holds the freed address.
        se::NonRefNativePtrCreatedByCtorMap::erase(made);
        delete static_cast<CanvasRenderingContext2D*>(s.nativeThisObject());
    }
    return true;
}
SE_BIND_FINALIZE_FUNC(js_keel_CanvasRenderingContext2D_finalize)

// (width, height) as floats, without a count check: an argument that is
// missing or does not convert leaves the object without a canvas.
bool js_engine_CanvasRenderingContext2D_constructor(se::State& s) {
    // Failures are reported under the module's source name and this line.
    const jsb::BindingSite site{"js_engine_CanvasRenderingContext2D_constructor", JSB_SOURCE_FILE, __LINE__};
    const se::ValueArray& args = s.args();
    float width = 0.0f;
    float height = 0.0f;
    // Both conversions run even when the first fails, because the next line evaluates its own test
    // before combining it with ok; a call with only (100) fails on the missing height.
    bool ok = args.size() >= 1 && seval_to_float(args[0], &width);
    ok = (args.size() >= 2 && seval_to_float(args[1], &height)) && ok;
    if (!ok) {
        jsb::detail::reportBadArguments(site);
        return false;
    }
    // A failed allocation returns false without a report.
    auto* canvas = new (std::nothrow) CanvasRenderingContext2D(width, height);
    if (canvas == nullptr) {
        return false;
    }
    // The script object now points to the canvas, and the map entry marks the canvas as the
    // finalizer's to delete.
    s.thisObject()->setPrivateData(canvas);
    se::NonRefNativePtrCreatedByCtorMap::emplace(canvas);
    return true;
}
JSB_KEEL_AUTO_CTOR(js_engine_CanvasRenderingContext2D_constructor, jsb_keel_CanvasRenderingContext2D_class,
                   js_keel_CanvasRenderingContext2D_finalize)

} // namespace

bool js_register_engine_CanvasRenderingContext2D(se::Object* obj) {
    se::Class* cls = se::Class::create("CanvasRenderingContext2D", obj, nullptr,
                                       _SE(js_engine_CanvasRenderingContext2D_constructor));
    // Both globals are cleared before the check, so a class and prototype from a previous
    // registration never survive a failed create.
    jsb_keel_CanvasRenderingContext2D_proto = nullptr;
    jsb_keel_CanvasRenderingContext2D_class = nullptr;
    if (cls == nullptr) {
        return true; // the scripts go without the class; nothing extends it
    }
    cls->defineFunction("restore", _SE(js_engine_CanvasRenderingContext2D_restore));
    cls->defineFunction("moveTo", _SE(js_engine_CanvasRenderingContext2D_moveTo));
    cls->defineFunction("lineTo", _SE(js_engine_CanvasRenderingContext2D_lineTo));
    cls->defineFunction("setPremultiply", _SE(js_engine_CanvasRenderingContext2D_setPremultiply));
    cls->defineFunction("setTransform", _SE(js_engine_CanvasRenderingContext2D_setTransform));
    cls->defineFunction("stroke", _SE(js_engine_CanvasRenderingContext2D_stroke));
    cls->defineFunction("measureText", _SE(js_engine_CanvasRenderingContext2D_measureText));
    cls->defineFunction("fill", _SE(js_engine_CanvasRenderingContext2D_fill));
    cls->defineFunction("_fillImageData", _SE(js_engine_CanvasRenderingContext2D__fillImageData));
    cls->defineFunction("scale", _SE(js_engine_CanvasRenderingContext2D_scale));
    cls->defineFunction("clearRect", _SE(js_engine_CanvasRenderingContext2D_clearRect));
    cls->defineFunction("transform", _SE(js_engine_CanvasRenderingContext2D_transform));
    cls->defineFunction("fillText", _SE(js_engine_CanvasRenderingContext2D_fillText));
    cls->defineFunction("strokeText", _SE(js_engine_CanvasRenderingContext2D_strokeText));
    cls->defineFunction("save", _SE(js_engine_CanvasRenderingContext2D_save));
    cls->defineFunction("fillRect", _SE(js_engine_CanvasRenderingContext2D_fillRect));
    cls->defineFunction("rotate", _SE(js_engine_CanvasRenderingContext2D_rotate));
    cls->defineFunction("beginPath", _SE(js_engine_CanvasRenderingContext2D_beginPath));
    cls->defineFunction("rect", _SE(js_engine_CanvasRenderingContext2D_rect));
    cls->defineFunction("translate", _SE(js_engine_CanvasRenderingContext2D_translate));
    cls->defineFunction("createLinearGradient", _SE(js_engine_CanvasRenderingContext2D_createLinearGradient));
    cls->defineFunction("closePath", _SE(js_engine_CanvasRenderingContext2D_closePath));
    cls->defineFinalizeFunction(_SE(js_keel_CanvasRenderingContext2D_finalize));
    // Passes the addresses of both globals, to be filled with this class and its prototype.
    jsb_install_class<CanvasRenderingContext2D>(cls, &jsb_keel_CanvasRenderingContext2D_class,
                                                &jsb_keel_CanvasRenderingContext2D_proto);
    return true;
}
