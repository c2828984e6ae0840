#define JSB_SOURCE_FILE JSB_KEEL_AUTO_SOURCE

#include "scripting/js-bindings/auto/jsb_keel_auto_label_renderer.hpp"

#include "renderer/core/EffectVariant.h"
#include "renderer/label/LabelRenderer.h"
#include "renderer/scene/NodeProxy.h"
#include "scripting/js-bindings/auto/jsb_keel_auto.hpp"
#include "scripting/js-bindings/auto/jsb_renderer_auto_common.hpp"
#include "scripting/js-bindings/manual/JSBClassType.h"
#include "scripting/js-bindings/manual/jsb_bind.h"
#include "scripting/js-bindings/manual/jsb_class_install.h"
#include "scripting/js-bindings/manual/jsb_global.h"

se::Object* jsb_keel_LabelRenderer_proto = nullptr;
se::Class* jsb_keel_LabelRenderer_class = nullptr;

namespace {

using keel::LabelRenderer;

SE_BIND_METHOD(js_engine_LabelRenderer_setEffect, LabelRenderer, setEffect)
SE_BIND_METHOD(js_engine_LabelRenderer_bindNodeProxy, LabelRenderer, bindNodeProxy)
SE_BIND_METHOD(js_engine_LabelRenderer_render, LabelRenderer, render)
// The component is the script object itself, held by its own count and root.
SE_BIND_METHOD(js_engine_LabelRenderer_setJsComponent, LabelRenderer, setJsComponent)
SE_BIND_METHOD(js_engine_LabelRenderer_getJsComponent, LabelRenderer, getJsComponent)

JSB_RENDERER_RELEASE_FINALIZER(js_keel_LabelRenderer_finalize, LabelRenderer)

// A new native renderer for the call's this object.
JSB_RENDERER_CONSTRUCTOR(js_engine_LabelRenderer_constructor, LabelRenderer, jsb_keel_LabelRenderer_class,
                         js_keel_LabelRenderer_finalize)

// "ctor": what the constructor does, for an object a script subclass made.
// An object that already has its renderer keeps it.
JSB_RENDERER_CTOR_METHOD(js_engine_LabelRenderer_ctor, js_engine_LabelRenderer_constructor,
                         jsb_keel_LabelRenderer_class, js_keel_LabelRenderer_finalize)

} // namespace

bool js_register_engine_LabelRenderer(se::Object* obj) {
    se::Class* cls = se::Class::create("LabelRenderer", obj, nullptr, _SE(js_engine_LabelRenderer_constructor));
    jsb_keel_LabelRenderer_proto = nullptr;
    jsb_keel_LabelRenderer_class = nullptr;
    if (cls == nullptr) {
        return true; // the scripts go without the class; nothing extends it
    }
    cls->defineFunction("setEffect", _SE(js_engine_LabelRenderer_setEffect));
    cls->defineFunction("bindNodeProxy", _SE(js_engine_LabelRenderer_bindNodeProxy));
    cls->defineFunction("render", _SE(js_engine_LabelRenderer_render));
    cls->defineFunction("setJsComponent", _SE(js_engine_LabelRenderer_setJsComponent));
    cls->defineFunction("getJsComponent", _SE(js_engine_LabelRenderer_getJsComponent));
    cls->defineFunction("ctor", _SE(js_engine_LabelRenderer_ctor));
    cls->defineFinalizeFunction(_SE(js_keel_LabelRenderer_finalize));
    jsb_install_class<LabelRenderer>(cls, &jsb_keel_LabelRenderer_class, &jsb_keel_LabelRenderer_proto);
    jsb_set_extend_property("jsb", "LabelRenderer");
    return true;
}
