#include "scripting/js-bindings/jswrapper/v8/HelperMacros.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>

namespace se {

uint64_t bindingInvocationCount = 0;

namespace internal {

void reportInvokeFailure(const char* name, const char* file, int line) {
    fprintf(stderr, "[ERROR] Failed to invoke %s, location: %s:%d\n", name, file, line);
    fflush(stderr);
}

void reportError(const char* file, int line, const char* format, ...) {
    // Sources are named by their path without the extension.
    const char* dot = strrchr(file, '.');
    const int nameLength = dot != nullptr ? static_cast<int>(dot - file) : static_cast<int>(strlen(file));
    fprintf(stderr, "[ERROR] (%.*s, %d): ", nameLength, file, line);
    va_list args;
    va_start(args, format);
    vfprintf(stderr, format, args);
    va_end(args);
    fputs("\n", stderr);
    fflush(stderr);
}

void reportPrecondition(const char* file, int line, const char* function, const char* format, ...) {
    fprintf(stderr, "jsb: ERROR: File %s: Line: %d, Function: %s\n", file, line, function);
    va_list args;
    va_start(args, format);
    vfprintf(stderr, format, args);
    va_end(args);
    fflush(stderr);
}

void invokeConstructor(const v8::FunctionCallbackInfo<v8::Value>& info, BindingFunc func, Class* cls,
                       FinalizeFunc finalizeCb, const char* name, const char* file, int line) {
    ++bindingInvocationCount;
    v8::Isolate* isolate = info.GetIsolate();
    v8::HandleScope handleScope(isolate);
    // Called without `new`, the receiver is not a fresh instance: binding a
    // native object to it would take over some other object.
    if (!info.IsConstructCall()) {
        reportInvokeFailure(name, file, line);
        return;
    }
    ArgsScope args;
    jsToSeArgs(info, &args.get());
    v8::Local<v8::Object> thisJs = info.This();
    Class::_initInstanceFields(thisJs, cls);
    // The wrapper's reference belongs to the script object and is given up
    // by the finalize chain once a native is bound.
    Object* thisObject = Object::_createJSObject(cls, thisJs);
    thisObject->_setFinalizeCallback(finalizeCb);
    {
        State state(thisObject, args.get());
        if (!func(state)) {
            reportInvokeFailure(name, file, line);
        }
    }
    // Script subclasses initialise themselves in "_ctor".
    Value ctorFunction;
    if (thisObject->getProperty("_ctor", &ctorFunction) && ctorFunction.isObject() &&
        ctorFunction.toObject()->isFunction()) {
        ctorFunction.toObject()->call(args.get(), thisObject);
    }
    // Without a native the finalize chain has nothing to end, so it would
    // never give the reference back: the wrapper goes now. The script object
    // stays as it is, an instance without native object.
    if (thisObject->getPrivateData() == nullptr) {
        thisObject->decRef();
    }
}

void invokeFinalizer(void* nativeObject, BindingFunc func) {
    if (nativeObject == nullptr) {
        return;
    }
    ScriptEngine* engine = ScriptEngine::getInstance();
    const bool wasCollecting = engine->isGarbageCollecting();
    engine->_setGarbageCollecting(true);
    {
        State state(nativeObject);
        func(state);
    }
    engine->_setGarbageCollecting(wasCollecting);
}

void invokeGetter(const v8::PropertyCallbackInfo<v8::Value>& info, BindingFunc func, const char* name,
                  const char* file, int line) {
    ++bindingInvocationCount;
    v8::Isolate* isolate = info.GetIsolate();
    v8::HandleScope handleScope(isolate);
    State state(getPrivateOfReceiver(isolate, info.This(), info.Data()));
    if (!func(state)) {
        reportInvokeFailure(name, file, line);
    }
    setReturnValue(state.rval(), info);
}

void invokeSetter(v8::Local<v8::Value> value, const v8::PropertyCallbackInfo<void>& info, BindingFunc func,
                  const char* name, const char* file, int line) {
    ++bindingInvocationCount;
    v8::Isolate* isolate = info.GetIsolate();
    v8::HandleScope handleScope(isolate);
    ArgsScope args;
    args.get().emplace_back();
    jsToSeValue(isolate, value, &args.get().back());
    State state(getPrivateOfReceiver(isolate, info.This(), info.Data()), args.get());
    if (!func(state)) {
        reportInvokeFailure(name, file, line);
    }
}

} // namespace internal
} // namespace se
