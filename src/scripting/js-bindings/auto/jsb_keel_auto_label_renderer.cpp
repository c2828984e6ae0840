#define JSB_SOURCE_FILE JSB_KEEL_AUTO_SOURCE

#include "scripting/js-bindings/auto/jsb_keel_auto_label_renderer.hpp"

#include <new>

#include "renderer/core/EffectVariant.h"
#include "renderer/label/LabelRenderer.h"
#include "renderer/scene/NodeProxy.h"
#include "scripting/js-bindings/auto/jsb_keel_auto.hpp"
#include "scripting/js-bindings/jswrapper/v8/ObjectWrap.h"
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

bool js_keel_LabelRenderer_finalize(se::State& s) {
    static_cast<LabelRenderer*>(s.nativeThisObject())->release();
    return true;
}
SE_BIND_FINALIZE_FUNC(js_keel_LabelRenderer_finalize)

// A new native renderer for the call's this object.
bool js_engine_LabelRenderer_constructor(se::State& s) {
    auto* renderer = new (std::nothrow) LabelRenderer();
    if (renderer == nullptr) {
        return false;
    }
    s.thisObject()->setPrivateData(renderer);
    return true;
}
JSB_KEEL_AUTO_CTOR(js_engine_LabelRenderer_constructor, jsb_keel_LabelRenderer_class,
                   js_keel_LabelRenderer_finalize)

// Whether `this` may take a native renderer: it has no native yet (a second
// one would orphan the first), and an instance made from a class template
// is of this class.
bool acceptsRenderer(v8::Isolate* isolate, v8::Local<v8::Object> object) {
    if (se::getPrivate(isolate, object) != nullptr) {
        return false;
    }
    if (object->InternalFieldCount() >= se::kInternalFieldCount) {
        const void* actual = object->GetAlignedPointerFromInternalField(se::kClassField);
        return actual == nullptr || actual == jsb_keel_LabelRenderer_class;
    }
    return true;
}

// "ctor": what the constructor does, for an object a script subclass made.
// An object that already has its renderer keeps it.
void js_engine_LabelRenderer_ctorRegistry(const v8::FunctionCallbackInfo<v8::Value>& info) {
    ++se::bindingInvocationCount;
    v8::Isolate* isolate = info.GetIsolate();
    v8::HandleScope handleScope(isolate);
    v8::Local<v8::Object> thisJs = info.This();
    se::Class* cls = jsb_keel_LabelRenderer_class;
    if (cls == nullptr || !acceptsRenderer(isolate, thisJs)) {
        se::internal::reportInvokeFailure("js_engine_LabelRenderer_ctor", JSB_KEEL_AUTO_SOURCE, __LINE__);
        return;
    }
    se::internal::ArgsScope args;
    se::jsToSeArgs(info, &args.get());
    se::Class::_initInstanceFields(thisJs, cls);
    se::Object* thisObject = se::Object::_createJSObject(cls, thisJs);
    thisObject->_setFinalizeCallback(_SE(js_keel_LabelRenderer_finalize));
    {
        se::State state(thisObject, args.get());
        if (!js_engine_LabelRenderer_constructor(state)) {
            se::internal::reportInvokeFailure("js_engine_LabelRenderer_ctor", JSB_KEEL_AUTO_SOURCE, __LINE__);
        }
    }
    se::Value ctorFunction;
    if (thisObject->getProperty("_ctor", &ctorFunction) && ctorFunction.isObject() &&
        ctorFunction.toObject()->isFunction()) {
        ctorFunction.toObject()->call(args.get(), thisObject);
    }
    // Without a native nothing would ever give the wrapper's reference back.
    if (thisObject->getPrivateData() == nullptr) {
        thisObject->decRef();
    }
}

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
