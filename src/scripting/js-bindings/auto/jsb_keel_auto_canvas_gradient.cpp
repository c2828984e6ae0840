// Binds keel::CanvasGradient as a script class that scripts can construct, with one function,
// addColorStop. The constructor allocates a gradient and records it in the constructed-by-script
// map. The finalizer deletes only natives it finds there, so a gradient bound to a script object
// some other way is not deleted here.
#define JSB_SOURCE_FILE JSB_KEEL_AUTO_SOURCE

#include "scripting/js-bindings/auto/jsb_keel_auto_canvas_gradient.hpp"

#include <new>

#include "platform/CanvasRenderingContext2D.h"
#include "scripting/js-bindings/auto/jsb_keel_auto.hpp"
#include "scripting/js-bindings/manual/JSBClassType.h"
#include "scripting/js-bindings/manual/jsb_bind.h"
#include "scripting/js-bindings/manual/jsb_class_install.h"

se::Object* jsb_keel_CanvasGradient_proto = nullptr;
se::Class* jsb_keel_CanvasGradient_class = nullptr;

namespace {

using keel::CanvasGradient;

SE_BIND_METHOD(js_engine_CanvasGradient_addColorStop, CanvasGradient, addColorStop)

// Deletes only a gradient a script constructor made.
bool js_keel_CanvasGradient_finalize(se::State& s) {
    // The map entry is erased before the delete, keeping a freed address out of the map.
    auto made = se::NonRefNativePtrCreatedByCtorMap::find(s.nativeThisObject());
    if (made != se::NonRefNativePtrCreatedByCtorMap::end()) {
        se::NonRefNativePtrCreatedByCtorMap::erase(made);
        delete static_cast<CanvasGradient*>(s.nativeThisObject());
    }
    return true;
}
SE_BIND_FINALIZE_FUNC(js_keel_CanvasGradient_finalize)

// The arguments are not read.
bool js_engine_CanvasGradient_constructor(se::State& s) {
    // A failed nothrow allocation ends the call with false and no report.
    auto* gradient = new (std::nothrow) CanvasGradient();
    if (gradient == nullptr) {
        return false;
    }
    s.thisObject()->setPrivateData(gradient);
    se::NonRefNativePtrCreatedByCtorMap::emplace(gradient);
    return true;
}
JSB_KEEL_AUTO_CTOR(js_engine_CanvasGradient_constructor, jsb_keel_CanvasGradient_class,
                   js_keel_CanvasGradient_finalize)

} // namespace

bool js_register_engine_CanvasGradient(se::Object* obj) {
    se::Class* cls = se::Class::create("CanvasGradient", obj, nullptr, _SE(js_engine_CanvasGradient_constructor));
    // Cleared before the null check, so a failed create leaves both globals null.
    jsb_keel_CanvasGradient_proto = nullptr;
    jsb_keel_CanvasGradient_class = nullptr;
    if (cls == nullptr) {
        return true; // the scripts go without the class
    }
    cls->defineFunction("addColorStop", _SE(js_engine_CanvasGradient_addColorStop));
    cls->defineFinalizeFunction(_SE(js_keel_CanvasGradient_finalize));
    jsb_install_class<CanvasGradient>(cls, &jsb_keel_CanvasGradient_class, &jsb_keel_CanvasGradient_proto);
    return true;
}
