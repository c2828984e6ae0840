/*
 * Adds hand-written script accessors and two methods to the canvas context's script prototype. The
 * getCanvasProperty and setCanvasProperty templates take a context member function as a template
 * argument, and the JSB_CANVAS_PROPERTY macro stamps out one getter/setter wrapper pair per
 * property from them. setCanvasBufferUpdatedCallback wraps a script function in a native callback
 * that checks the engine run before each call. register_canvas_manual puts all of these on the
 * prototype, so it must run after the automatic canvas bindings have set
 * jsb_keel_CanvasRenderingContext2D_proto.
 */
#include "scripting/js-bindings/manual/jsb_canvas_manual.h"

#include <string>
#include <tuple>
#include <type_traits>

#include "platform/CanvasRenderingContext2D.h"
#include "scripting/js-bindings/auto/jsb_keel_auto_canvas.hpp"
#include "scripting/js-bindings/jswrapper/SeApi.h"
#include "scripting/js-bindings/manual/jsb_bind.h"
#include "scripting/js-bindings/manual/jsb_conversions.h"

namespace {

using keel::CanvasRenderingContext2D;

// Every report in this file names this source path and passes an explicit line number, not the
// line where the report is written.
constexpr const char* kSource = "scripting/js-bindings/manual/jsb_keel_manual";

// The getter's return type picks one of these overloads: float getters give script numbers and
// string getters give script strings.
void setResult(float value, se::Value* out) {
    out->setFloat(value);
}
void setResult(const std::string& value, se::Value* out) {
    out->setString(value);
}

// The accessors' messages name no class or property: the texts are the
// same for all of them.
template <auto Getter>
bool getCanvasProperty(se::State& s, const char* wrapper, int line) {
    // A script object with no bound native gives null here; it is reported and false is returned,
    // so the script call fails.
    auto* canvas = static_cast<CanvasRenderingContext2D*>(s.nativeThisObject());
    if (canvas == nullptr) {
        se::internal::reportPrecondition(kSource, line, wrapper, "js_#cls_get_#property : Invalid Native Object");
        return false;
    }
    // Calls the getter through the member pointer and writes its result straight into the call's
    // return value.
    setResult((canvas->*Getter)(), &s.rval());
    return true;
}

// Arg is the setter's first parameter type, read from its signature. It is value-initialized and
// then filled from the first script argument.
template <auto Setter>
bool setCanvasProperty(se::State& s, const char* wrapper, int line) {
    auto* canvas = static_cast<CanvasRenderingContext2D*>(s.nativeThisObject());
    if (canvas == nullptr) {
        se::internal::reportPrecondition(kSource, line, wrapper, "js_#cls_set_#property : Invalid Native Object");
        return false;
    }
    using Arg = std::tuple_element_t<0, typename jsb::detail::Signature<decltype(Setter)>::Args>;
    Arg value{};
    // If the argument does not convert, the error is reported and the setter is not called, so the
    // canvas keeps its old value.
    if (!jsb::ArgConverter<Arg>::convert(s.args()[0], &value)) {
        se::internal::reportPrecondition(kSource, line, wrapper, "js_#cls_set_#property : Error processing arguments");
        return false;
    }
    (canvas->*Setter)(value);
    return true;
}

// The getter js_cls_get_<property> and the setter js_cls_set_<property>,
// reporting at the property's line.
#define JSB_CANVAS_PROPERTY(property, line, getter, setter)                                                    \
    bool js_cls_get_##property(se::State& s) {                                                                 \
        return getCanvasProperty<&CanvasRenderingContext2D::getter>(s, "js_cls_get_" #property, line);        \
    }                                                                                                          \
    SE_BIND_PROP_GET_AT(js_cls_get_##property, kSource, line)                                                  \
    bool js_cls_set_##property(se::State& s) {                                                                 \
        return setCanvasProperty<&CanvasRenderingContext2D::setter>(s, "js_cls_set_" #property, line);        \
    }                                                                                                          \
    SE_BIND_PROP_SET_AT(js_cls_set_##property, kSource, line)

// The second argument is the line put in reports, not this file's line; _width, for example,
// reports at 402 under kSource. The getter and setter names are pasted exactly as given.
JSB_CANVAS_PROPERTY(_width, 402, getWidth, set__width)
JSB_CANVAS_PROPERTY(_height, 403, getHeight, set__height)
JSB_CANVAS_PROPERTY(lineWidth, 404, getLineWidth, set_lineWidth)
JSB_CANVAS_PROPERTY(lineJoin, 405, getLineJoin, set_lineJoin)
JSB_CANVAS_PROPERTY(lineCap, 406, getLineCap, set_lineCap)
JSB_CANVAS_PROPERTY(font, 407, getFont, set_font)
JSB_CANVAS_PROPERTY(textAlign, 408, getTextAlign, set_textAlign)
JSB_CANVAS_PROPERTY(textBaseline, 409, getTextBaseline, set_textBaseline)
JSB_CANVAS_PROPERTY(fillStyle, 410, getFillStyle, set_fillStyle)
JSB_CANVAS_PROPERTY(strokeStyle, 411, getStrokeStyle, set_strokeStyle)
JSB_CANVAS_PROPERTY(globalCompositeOperation, 412, getGlobalCompositeOperation, set_globalCompositeOperation)
#undef JSB_CANVAS_PROPERTY

constexpr const char* kSetCallback = "js_CanvasRenderingContext2D_setCanvasBufferUpdatedCallback";
// These names are used as both the wrapper name and the text of each report.
constexpr const char* kSetPremultiply = "js_CanvasRenderingContext2D_setPremultiply";

// Calls the script function with a Uint8Array copy of the pixels (null for
// none), the canvas's script object as this. Both values are held without
// a root: the function lives through its attachment to the canvas object.
CanvasRenderingContext2D::CanvasBufferUpdatedCallback makeBufferUpdatedCallback(se::Object* thisObject,
                                                                                se::Object* function) {
    // The generation current when the callback is made is captured, so a later engine restart can
    // be detected.
    se::ScriptEngine* engine = se::ScriptEngine::getInstance();
    se::Value thisValue;
    // With no this object, thisValue stays undefined and the call passes nullptr as this.
    if (thisObject != nullptr) {
        thisValue.setObject(thisObject);
    }
    const se::Value functionValue(function);
    const uint32_t generation = engine->getGeneration();
    // The lambda holds copies of both values, and neither copy roots its object.
    return [thisValue, functionValue, generation](const keel::Data& pixels) {
        se::ScriptEngine* engine = se::ScriptEngine::getInstance();
        // Drops the pixels when the engine is gone, invalid or restarted. For example, a callback
        // made in generation 3 does nothing once the engine reports generation 4.
        if (engine == nullptr || !engine->isValid() || engine->getGeneration() != generation) {
            return;
        }
        // Scopes the temporary handles made while converting the pixels and making the call.
        v8::HandleScope scope(engine->_getIsolate());
        se::ValueArray args(1);
        Data_to_seval(pixels, &args[0]);
        // The function's result is not kept.
        functionValue.toObject()->call(args, thisValue.isObject() ? thisValue.toObject() : nullptr);
    };
}

// Takes exactly one argument. A function installs a new callback; any other value (null, for
// instance) passes an empty callback to the canvas.
bool js_CanvasRenderingContext2D_setCanvasBufferUpdatedCallback(se::State& s) {
    auto* canvas = static_cast<CanvasRenderingContext2D*>(s.nativeThisObject());
    if (canvas == nullptr) {
        se::internal::reportPrecondition(kSource, 422, kSetCallback, "%s : Invalid Native Object", kSetCallback);
        return false;
    }
    const se::ValueArray& args = s.args();
    if (args.size() != 1) {
        se::internal::reportError(kSource, 468, "wrong number of arguments: %d, was expecting %d",
                                  static_cast<int>(args.size()), 1);
        return false;
    }
    CanvasRenderingContext2D::CanvasBufferUpdatedCallback callback;
    if (args[0].isObject() && args[0].toObject()->isFunction()) {
        se::Object* thisObject = s.thisObject();
        se::Object* function = args[0].toObject();
        if (thisObject != nullptr) {
            // Attaching the function to the canvas's script object is what keeps it alive, which
            // is why the callback can hold it without a root.
            thisObject->attachObject(function);
        }
        callback = makeBufferUpdatedCallback(thisObject, function);
    }
    canvas->setCanvasBufferUpdatedCallback(callback);
    return true;
}
SE_BIND_FUNC_AT(js_CanvasRenderingContext2D_setCanvasBufferUpdatedCallback, kSource, 471)

bool js_CanvasRenderingContext2D_setPremultiply(se::State& s) {
    auto* canvas = static_cast<CanvasRenderingContext2D*>(s.nativeThisObject());
    if (canvas == nullptr) {
        se::internal::reportPrecondition(kSource, 476, kSetPremultiply, "%s : Invalid Native Object", kSetPremultiply);
        return false;
    }
    const se::ValueArray& args = s.args();
    if (args.size() != 1) {
        se::internal::reportError(kSource, 487, "wrong number of arguments: %d, was expecting %d",
                                  static_cast<int>(args.size()), 1);
        return false;
    }
    bool premultiply = false;
    // The first argument is converted to a bool, which starts as false, and passed to the canvas.
    seval_to_boolean(args[0], &premultiply);
    canvas->setPremultiply(premultiply);
    return true;
}
SE_BIND_FUNC_AT(js_CanvasRenderingContext2D_setPremultiply, kSource, 490)

} // namespace

// Returns true even when the prototype is missing, and defines nothing in that case.
bool register_canvas_manual() {
    se::Object* proto = jsb_keel_CanvasRenderingContext2D_proto;
    if (proto == nullptr) {
        return true;
    }
    // Each accessor pair is defined on the prototype, so every canvas context object shares it.
    proto->defineProperty("_width", _SE(js_cls_get__width), _SE(js_cls_set__width));
    proto->defineProperty("_height", _SE(js_cls_get__height), _SE(js_cls_set__height));
    proto->defineProperty("lineWidth", _SE(js_cls_get_lineWidth), _SE(js_cls_set_lineWidth));
    proto->defineProperty("lineJoin", _SE(js_cls_get_lineJoin), _SE(js_cls_set_lineJoin));
    proto->defineProperty("lineCap", _SE(js_cls_get_lineCap), _SE(js_cls_set_lineCap));
    proto->defineProperty("font", _SE(js_cls_get_font), _SE(js_cls_set_font));
    proto->defineProperty("textAlign", _SE(js_cls_get_textAlign), _SE(js_cls_set_textAlign));
    proto->defineProperty("textBaseline", _SE(js_cls_get_textBaseline), _SE(js_cls_set_textBaseline));
    proto->defineProperty("fillStyle", _SE(js_cls_get_fillStyle), _SE(js_cls_set_fillStyle));
    proto->defineProperty("strokeStyle", _SE(js_cls_get_strokeStyle), _SE(js_cls_set_strokeStyle));
    proto->defineProperty("globalCompositeOperation", _SE(js_cls_get_globalCompositeOperation),
                          _SE(js_cls_set_globalCompositeOperation));
    // Both functions are exposed under names that begin with an underscore.
    proto->defineFunction("_setCanvasBufferUpdatedCallback",
                          _SE(js_CanvasRenderingContext2D_setCanvasBufferUpdatedCallback));
    proto->defineFunction("_setPremultiply", _SE(js_CanvasRenderingContext2D_setPremultiply));
    return true;
}
