#pragma once

// The pieces every class file of the renderer module shares: script
// constructors, the `ctor` method of extendable
// classes, and the two finalizer kinds. A class file defines
// JSB_SOURCE_FILE as JSB_RENDERER_AUTO_SOURCE before its includes.

#include <new>
#include <tuple>
#include <type_traits>
#include <utility>

#include "base/Ref.h"
#include "scripting/js-bindings/auto/jsb_renderer_auto.hpp"
#include "scripting/js-bindings/jswrapper/SeApi.h"
#include "scripting/js-bindings/manual/jsb_bind.h"
#include "scripting/js-bindings/manual/jsb_bind_ctor.h"
#include "scripting/js-bindings/manual/jsb_class_install.h"

// The `ctor` method's wrapper: the constructor's steps on `this` (wrap it
// with the class, bind the native, call "_ctor"). An object that already has
// a native object keeps it: binding another would leak or free it twice.
// An object of another class is refused too (its methods would read the
// native as their own type). Failures are reported at `source`:`line`.
void jsb_renderer_invoke_ctor_method(const v8::FunctionCallbackInfo<v8::Value>& info, se::internal::BindingFunc func,
                                     se::Class* cls, se::internal::FinalizeFunc finalizeCb, const char* name,
                                     const char* source, int line);

// The `ctor` method running the binding function `ctorFunc` (the one the
// class's script constructor runs), reported at the file's JSB_SOURCE_FILE.
#define JSB_RENDERER_CTOR_METHOD(wrapperName, ctorFunc, cls, finalizer)                                        \
    static void wrapperName##Registry(const v8::FunctionCallbackInfo<v8::Value>& v8args) {                    \
        jsb_renderer_invoke_ctor_method(v8args, ctorFunc, cls, _SE(finalizer), #wrapperName, JSB_SOURCE_FILE,  \
                                        __LINE__);                                                             \
    }

// Binds a native a script constructor made to the new script object (see
// jsb::bindConstructed); its finalizer is JSB_RENDERER_DELETE_FINALIZER.
template <typename Native>
bool jsb_renderer_bind_new(se::State& s, Native* native) {
    return jsb::bindConstructed(s, native);
}

// Builds `Native` from exactly as many arguments as `Args` (converted like a
// bound method's); false, with nothing built, when the count differs or a
// conversion fails. *native is null when the allocation failed.
template <typename Native, typename... Args>
bool jsb_renderer_try_construct(se::State& s, Native** native) {
    if (s.args().size() != sizeof...(Args)) {
        return false;
    }
    std::tuple<Args...> args{};
    if (!jsb::detail::convertArgs(s.args(), args, std::index_sequence_for<Args...>())) {
        return false;
    }
    *native = std::apply([](auto&... values) { return new (std::nothrow) Native(values...); }, args);
    return true;
}

// A constructor binding function taking exactly `Args`: the count message
// for another count, "Error processing arguments" for a failed conversion.
template <typename Native, typename... Args>
bool jsb_renderer_construct(se::State& s, const jsb::BindingSite& site) {
    if (s.args().size() != sizeof...(Args)) {
        jsb::detail::reportArgumentCount(site, s.args().size(), sizeof...(Args));
        return false;
    }
    Native* native = nullptr;
    if (!jsb_renderer_try_construct<Native, Args...>(s, &native)) {
        jsb::detail::reportBadArguments(site);
        return false;
    }
    return jsb_renderer_bind_new(s, native);
}

// A binding function building `Native` with no arguments (extra arguments
// are ignored; "_ctor" still gets them).
#define JSB_RENDERER_DEFAULT_CTOR_FUNC(funcName, Native)                                                       \
    static bool funcName(se::State& s) { return jsb_renderer_bind_new(s, new (std::nothrow) Native()); }

// The script constructor of a class built with no arguments.
#define JSB_RENDERER_CONSTRUCTOR(wrapperName, Native, cls, finalizer)                                          \
    JSB_RENDERER_DEFAULT_CTOR_FUNC(wrapperName, Native)                                                        \
    SE_BIND_CTOR_AT(wrapperName, cls, finalizer, JSB_SOURCE_FILE, __LINE__)

// The script constructor of a class built from exactly the listed argument
// types (converted like a bound method's arguments).
#define JSB_RENDERER_CONSTRUCTOR_WITH(wrapperName, cls, finalizer, Native, ...)                                \
    static bool wrapperName(se::State& s) {                                                                    \
        const jsb::BindingSite site{#wrapperName, JSB_SOURCE_FILE, __LINE__};                                  \
        return jsb_renderer_construct<Native, ##__VA_ARGS__>(s, site);                                         \
    }                                                                                                          \
    SE_BIND_CTOR_AT(wrapperName, cls, finalizer, JSB_SOURCE_FILE, __LINE__)

// The finalizer of a reference-counted class: gives back the script object's
// reference. Finalizers run in the collector's second pass, where releasing
// natives that unroot other script objects is allowed.
#define JSB_RENDERER_RELEASE_FINALIZER(wrapperName, Native)                                                    \
    static bool wrapperName(se::State& s) {                                                                    \
        static_cast<Native*>(s.nativeThisObject())->release();                                                 \
        return true;                                                                                           \
    }                                                                                                          \
    SE_BIND_FINALIZE_FUNC(wrapperName)

// The finalizer of a class that is not reference-counted: deletes the native
// only when a script constructor made it (objects the native side owns stay).
#define JSB_RENDERER_DELETE_FINALIZER(wrapperName, Native)                                                     \
    static bool wrapperName(se::State& s) {                                                                    \
        auto made = se::NonRefNativePtrCreatedByCtorMap::find(s.nativeThisObject());                          \
        if (made != se::NonRefNativePtrCreatedByCtorMap::end()) {                                              \
            se::NonRefNativePtrCreatedByCtorMap::erase(made);                                                  \
            delete static_cast<Native*>(s.nativeThisObject());                                                 \
        }                                                                                                      \
        return true;                                                                                           \
    }                                                                                                          \
    SE_BIND_FINALIZE_FUNC(wrapperName)
