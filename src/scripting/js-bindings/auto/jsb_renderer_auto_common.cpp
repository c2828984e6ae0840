#include "scripting/js-bindings/auto/jsb_renderer_auto_common.hpp"

#include "scripting/js-bindings/jswrapper/v8/ObjectWrap.h"

namespace {

// Whether `this` may take a native of `cls`: it has none yet, is not the
// global object (the receiver of a call without one), and an instance made
// from a class template is of that very class (or of none).
bool acceptsNative(v8::Isolate* isolate, v8::Local<v8::Object> object, const se::Class* cls) {
    if (object->StrictEquals(isolate->GetCurrentContext()->Global()) || se::getPrivate(isolate, object) != nullptr) {
        return false;
    }
    if (object->InternalFieldCount() >= se::kInternalFieldCount) {
        const void* actual = object->GetAlignedPointerFromInternalField(se::kClassField);
        return actual == nullptr || actual == cls;
    }
    return true;
}

} // namespace

void jsb_renderer_invoke_ctor_method(const v8::FunctionCallbackInfo<v8::Value>& info, se::internal::BindingFunc func,
                                     se::Class* cls, se::internal::FinalizeFunc finalizeCb, const char* name,
                                     const char* source, int line) {
    ++se::bindingInvocationCount;
    v8::Isolate* isolate = info.GetIsolate();
    v8::HandleScope handleScope(isolate);
    v8::Local<v8::Object> thisJs = info.This();
    if (cls == nullptr || !acceptsNative(isolate, thisJs, cls)) {
        se::internal::reportInvokeFailure(name, source, line);
        return;
    }
    se::internal::ArgsScope args;
    se::jsToSeArgs(info, &args.get());
    se::Class::_initInstanceFields(thisJs, cls);
    se::Object* thisObject = se::Object::_createJSObject(cls, thisJs);
    thisObject->_setFinalizeCallback(finalizeCb);
    {
        se::State state(thisObject, args.get());
        if (!func(state)) {
            se::internal::reportInvokeFailure(name, source, line);
        }
    }
    se::Value ctorFunction;
    if (thisObject->getProperty("_ctor", &ctorFunction) && ctorFunction.isObject() &&
        ctorFunction.toObject()->isFunction()) {
        ctorFunction.toObject()->call(args.get(), thisObject);
    }
    // As with the constructor: without a native nothing would ever give the
    // wrapper's reference back.
    if (thisObject->getPrivateData() == nullptr) {
        thisObject->decRef();
    }
}
