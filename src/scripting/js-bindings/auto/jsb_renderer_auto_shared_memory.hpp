#pragma once

// The node and assembler classes of the renderer module take script typed
// arrays whose memory the native side shares (node units, dirty words,
// render data, sprite local data). Their methods are bound with
// SE_BIND_SHARED_MEMORY_METHOD: every `se::Object*` parameter accepts only a
// typed array, anything else fails the call with "Error processing
// arguments" before the native side sees it, and the native side checks
// every length it reads against the array it holds. These methods give the
// scripts no result.

#include <tuple>
#include <type_traits>
#include <utility>

#include "scripting/js-bindings/auto/jsb_renderer_auto_common.hpp"
#include "scripting/js-bindings/jswrapper/SeApi.h"
#include "scripting/js-bindings/manual/jsb_bind.h"

namespace jsb {

// A script typed array, handed to the native side as its se::Object.
struct TypedArrayObject {
    se::Object* object = nullptr;
    operator se::Object*() const { return object; }
};

template <>
struct ArgConverter<TypedArrayObject> {
    static bool convert(const se::Value& v, TypedArrayObject* out) {
        out->object = v.isObject() && v.toObject()->isTypedArray() ? v.toObject() : nullptr;
        return out->object != nullptr;
    }
};

namespace detail {

template <typename T>
using SharedMemoryArg = std::conditional_t<std::is_same_v<T, se::Object*>, TypedArrayObject, T>;

template <typename Tuple>
struct SharedMemoryArgs;
template <typename... A>
struct SharedMemoryArgs<std::tuple<A...>> {
    using type = std::tuple<SharedMemoryArg<A>...>;
};

// The method's signature with typed arrays for its script objects and no result.
template <auto Method>
struct SharedMemorySignature {
    using Args = typename SharedMemoryArgs<typename Signature<decltype(Method)>::Args>::type;
    using Params = Args;
    using Result = void;
};

} // namespace detail

template <auto Method>
bool invokeSharedMemoryMethod(se::State& s, const BindingSite& site) {
    auto* native = detail::nativeOf<Method>(s);
    if (native == nullptr) {
        detail::reportInvalidNative(site);
        return false;
    }
    using Sig = detail::SharedMemorySignature<Method>;
    return detail::invoke<Sig, std::tuple_size_v<typename Sig::Args>>(s, site, [native](auto&&... args) {
        (native->*Method)(std::forward<decltype(args)>(args)...);
    });
}

} // namespace jsb

#define SE_BIND_SHARED_MEMORY_METHOD(wrapperName, Class, method)                                               \
    JSB_BINDING(wrapperName, jsb::invokeSharedMemoryMethod<&Class::method>(s, site))

// The classes that scripts extend: their finalizer (the script object holds
// one reference), constructor and `ctor` method, named after the native class.
#define JSB_RENDERER_EXTENDABLE_CLASS(Native)                                                                  \
    JSB_RENDERER_RELEASE_FINALIZER(js_keel_renderer_##Native##_finalize, Native)                               \
    JSB_RENDERER_CONSTRUCTOR(js_renderer_##Native##_constructor, Native, jsb_keel_renderer_##Native##_class,   \
                             js_keel_renderer_##Native##_finalize)                                             \
    JSB_RENDERER_CTOR_METHOD(js_renderer_##Native##_ctor, js_renderer_##Native##_constructor,                  \
                             jsb_keel_renderer_##Native##_class, js_keel_renderer_##Native##_finalize)
