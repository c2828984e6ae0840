#pragma once

// The wrapper shapes every binding uses. A binding function has the form
// `bool name(se::State& s)`; SE_BIND_* turn it into the V8 callback
// `name##Registry` (reach it with _SE(name)), which converts the arguments,
// finds the native object, runs the function, reports a failure and hands the
// return value back. No wrapper ever raises a script exception.

#include <v8.h>

#include <cstdint>

#include "scripting/js-bindings/jswrapper/v8/Class.h"
#include "scripting/js-bindings/jswrapper/v8/NativeBinding.h"
#include "scripting/js-bindings/jswrapper/v8/Object.h"
#include "scripting/js-bindings/jswrapper/v8/ScriptEngine.h"
#include "scripting/js-bindings/jswrapper/v8/State.h"

namespace se {

// Every binding wrapper, generated or hand-written, counts its calls here.
extern uint64_t bindingInvocationCount;

namespace internal {

using BindingFunc = bool (*)(State&);
using FinalizeFunc = void (*)(void*);

// "[ERROR] Failed to invoke <name>, location: <file>:<line>"
void reportInvokeFailure(const char* name, const char* file, int line);
// "[ERROR] (<file without extension>, <line>): <message>" and a line end.
void reportError(const char* file, int line, const char* format, ...) __attribute__((format(printf, 3, 4)));
// "jsb: ERROR: File <file>: Line: <line>, Function: <function>" and a line
// end, then the message without one.
void reportPrecondition(const char* file, int line, const char* function, const char* format, ...)
    __attribute__((format(printf, 4, 5)));

// Borrows an argument array from the engine for one call.
class ArgsScope {
public:
    ArgsScope() : _args(ScriptEngine::getInstance()->_acquireArgs()) {}
    ~ArgsScope() { ScriptEngine::getInstance()->_releaseArgs(); }
    ArgsScope(const ArgsScope&) = delete;
    ArgsScope& operator=(const ArgsScope&) = delete;
    ValueArray& get() { return _args; }

private:
    ValueArray& _args;
};

inline void invokeFunction(const v8::FunctionCallbackInfo<v8::Value>& info, BindingFunc func, const char* name,
                           const char* file, int line) {
    ++bindingInvocationCount;
    // V8 runs every API function callback inside a handle scope of its own.
    v8::Isolate* isolate = info.GetIsolate();
    ArgsScope args;
    jsToSeArgs(info, &args.get());
    State state(getPrivateOfReceiver(isolate, info.This(), info.Data()), args.get());
    if (!func(state)) {
        reportInvokeFailure(name, file, line);
    }
    setReturnValue(state.rval(), info);
}

void invokeConstructor(const v8::FunctionCallbackInfo<v8::Value>& info, BindingFunc func, Class* cls,
                       FinalizeFunc finalizeCb, const char* name, const char* file, int line);
void invokeFinalizer(void* nativeObject, BindingFunc func);
void invokeGetter(const v8::PropertyCallbackInfo<v8::Value>& info, BindingFunc func, const char* name,
                  const char* file, int line);
void invokeSetter(v8::Local<v8::Value> value, const v8::PropertyCallbackInfo<void>& info, BindingFunc func,
                  const char* name, const char* file, int line);

} // namespace internal
} // namespace se

#define _SE(name) name##Registry

#define SE_DECLARE_FUNC(funcName) void funcName##Registry(const v8::FunctionCallbackInfo<v8::Value>& v8args)

#define SE_BIND_FUNC(funcName)                                                                                 \
    void funcName##Registry(const v8::FunctionCallbackInfo<v8::Value>& v8args) {                             \
        se::internal::invokeFunction(v8args, funcName, #funcName, __FILE__, __LINE__);                        \
    }

// The same wrapper under a name of its own, for qualified binding functions.
#define SE_BIND_FUNC_AS(registryName, funcExpr)                                                                \
    void registryName(const v8::FunctionCallbackInfo<v8::Value>& v8args) {                                   \
        se::internal::invokeFunction(v8args, funcExpr, #funcExpr, __FILE__, __LINE__);                        \
    }

// The same wrapper reporting a fixed source location, for bindings whose
// messages have always named one.
#define SE_BIND_FUNC_AT(funcName, sourceFile, sourceLine)                                                      \
    void funcName##Registry(const v8::FunctionCallbackInfo<v8::Value>& v8args) {                             \
        se::internal::invokeFunction(v8args, funcName, #funcName, sourceFile, sourceLine);                    \
    }

#define SE_BIND_CTOR(funcName, cls, finalizeCb) SE_BIND_CTOR_AT(funcName, cls, finalizeCb, __FILE__, __LINE__)

// The constructor wrapper reporting a fixed source location.
#define SE_BIND_CTOR_AT(funcName, cls, finalizeCb, sourceFile, sourceLine)                                     \
    void funcName##Registry(const v8::FunctionCallbackInfo<v8::Value>& v8args) {                             \
        se::internal::invokeConstructor(v8args, funcName, cls, _SE(finalizeCb), #funcName, sourceFile,         \
                                        sourceLine);                                                           \
    }

#define SE_DECLARE_FINALIZE_FUNC(funcName) void funcName##Registry(void* nativeThisObject)

#define SE_BIND_FINALIZE_FUNC(funcName)                                                                        \
    void funcName##Registry(void* nativeThisObject) { se::internal::invokeFinalizer(nativeThisObject, funcName); }

#define SE_BIND_PROP_GET(funcName) SE_BIND_PROP_GET_AT(funcName, __FILE__, __LINE__)

#define SE_BIND_PROP_SET(funcName) SE_BIND_PROP_SET_AT(funcName, __FILE__, __LINE__)

// The accessor wrappers reporting a fixed source location.
#define SE_BIND_PROP_GET_AT(funcName, sourceFile, sourceLine)                                                  \
    void funcName##Registry(v8::Local<v8::Name>, const v8::PropertyCallbackInfo<v8::Value>& v8info) {         \
        se::internal::invokeGetter(v8info, funcName, #funcName, sourceFile, sourceLine);                      \
    }

#define SE_BIND_PROP_SET_AT(funcName, sourceFile, sourceLine)                                                  \
    void funcName##Registry(v8::Local<v8::Name>, v8::Local<v8::Value> v8value,                                \
                            const v8::PropertyCallbackInfo<void>& v8info) {                                   \
        se::internal::invokeSetter(v8value, v8info, funcName, #funcName, sourceFile, sourceLine);             \
    }

// Fails the binding function with the file-and-line header and a message.
#define SE_PRECONDITION2(condition, retValue, ...)                                                             \
    do {                                                                                                       \
        if (!(condition)) {                                                                                    \
            se::internal::reportPrecondition(__FILE__, __LINE__, __FUNCTION__, __VA_ARGS__);                   \
            return retValue;                                                                                   \
        }                                                                                                      \
    } while (false)

#define SE_REPORT_ERROR(...) se::internal::reportError(__FILE__, __LINE__, __VA_ARGS__)
