#pragma once

// Binding functions generated from native signatures. One line binds a
// method or static function with the full wrapper shape: the argument-count
// check, the conversion of every argument and of the result, and the
// standard messages:
//
//   SE_BIND_METHOD(js_gfx_Texture2D_update, keel::renderer::Texture2D, update)
//   SE_BIND_STATIC(js_engine_FileUtils_getInstance, keel::FileUtils::getInstance)
//
// Each defines `bool wrapperName(se::State&)` and its V8 callback
// `wrapperName##Registry` (_SE(wrapperName)). Argument and result types are
// converted by jsb::ArgConverter and jsb::toSeval; new types add overloads.
//
// Trailing arguments may be optional (missing ones are value-initialised,
// the count message names the full count), and one script function may
// stand for several native overloads, tried in order by count and by the
// success of their conversions:
//
//   SE_BIND_METHOD_OPT(js_engine_FileUtils_addSearchPath, keel::FileUtils, addSearchPath, 1)
//   SE_BIND_METHOD_OVERLOADS(js_engine_FileUtils_renameFile, kRenameInDirectory, kRenameFullPaths)
//
// Static functions take the same forms, with defaults for the arguments
// left out (SE_BIND_STATIC_DEFAULTS) and overload sets
// (SE_BIND_STATIC_OVERLOADS).
//
// Messages name the binding's source as JSB_SOURCE_FILE, which a binding
// file may define before its includes (generated modules name their
// module's source); it defaults to the file itself.

#ifndef JSB_SOURCE_FILE
#define JSB_SOURCE_FILE __FILE__
#endif

#include <algorithm>
#include <cstdint>
#include <new>
#include <string>
#include <tuple>
#include <type_traits>
#include <utility>
#include <vector>

#include "scripting/js-bindings/jswrapper/SeApi.h"
#include "scripting/js-bindings/manual/jsb_conversions.h"

namespace jsb {

// Where a binding was written, for its messages.
struct BindingSite {
    const char* name;
    const char* file;
    int line;
};

template <typename T, typename Enable = void>
struct ArgConverter;

#define JSB_SCALAR_ARG(Type, converter)                                                                        \
    template <>                                                                                                \
    struct ArgConverter<Type> {                                                                                \
        static bool convert(const se::Value& v, Type* out) { return converter(v, out); }                      \
    };
JSB_SCALAR_ARG(int32_t, seval_to_int32)
JSB_SCALAR_ARG(uint32_t, seval_to_uint32)
JSB_SCALAR_ARG(int16_t, seval_to_int16)
JSB_SCALAR_ARG(uint16_t, seval_to_int16)
JSB_SCALAR_ARG(int8_t, seval_to_int8)
JSB_SCALAR_ARG(uint8_t, seval_to_int8)
JSB_SCALAR_ARG(int64_t, seval_to_long)
JSB_SCALAR_ARG(uint64_t, seval_to_ulong)
JSB_SCALAR_ARG(float, seval_to_float)
JSB_SCALAR_ARG(double, seval_to_double)
JSB_SCALAR_ARG(bool, seval_to_boolean)
JSB_SCALAR_ARG(std::string, seval_to_std_string)
#undef JSB_SCALAR_ARG

// Enumerations cross as unsigned 32-bit numbers, unchecked: the native enum
// needs a fixed underlying type to hold any of them.
template <typename E>
struct ArgConverter<E, std::enable_if_t<std::is_enum_v<E>>> {
    static bool convert(const se::Value& v, E* out) {
        uint32_t number = 0;
        const bool ok = seval_to_uint32(v, &number);
        *out = static_cast<E>(number);
        return ok;
    }
};

#define JSB_RECORD_ARG(Type, converter)                                                                        \
    template <>                                                                                                \
    struct ArgConverter<Type> {                                                                                \
        static bool convert(const se::Value& v, Type* out) { return converter(v, out); }                      \
    };
JSB_RECORD_ARG(keel::Vec3, seval_to_Vec3)
JSB_RECORD_ARG(keel::Mat4, seval_to_Mat4)
JSB_RECORD_ARG(keel::Color4B, seval_to_Color4B)
JSB_RECORD_ARG(keel::Value, seval_to_klvalue)
JSB_RECORD_ARG(keel::ValueMap, seval_to_klvaluemap)
JSB_RECORD_ARG(keel::ValueVector, seval_to_klvaluevector)
JSB_RECORD_ARG(std::vector<std::string>, seval_to_std_vector_string)
JSB_RECORD_ARG(std::vector<float>, seval_to_std_vector_float)
JSB_RECORD_ARG(keel::Data, seval_to_Data)
#undef JSB_RECORD_ARG

template <typename T>
struct ArgConverter<T*> {
    static bool convert(const se::Value& v, T** out) { return seval_to_native_ptr(v, out); }
};

// A typed pointer argument that must name a bound object: undefined and null
// fail the conversion too. For operations that need an object (a reference
// parameter of the native side, say).
template <typename T>
struct Required {
    T* ptr = nullptr;
    T& operator*() const { return *ptr; }
    T* operator->() const { return ptr; }
};
template <typename T>
struct ArgConverter<Required<T>> {
    static bool convert(const se::Value& v, Required<T>* out) {
        return seval_to_native_ptr(v, &out->ptr) && out->ptr != nullptr;
    }
};

// A script object taken as itself (not the native bound to it): any object;
// undefined and null give null.
template <>
struct ArgConverter<se::Object*> {
    static bool convert(const se::Value& v, se::Object** out) {
        *out = v.isObject() ? v.toObject() : nullptr;
        return v.isObject() || v.isNullOrUndefined();
    }
};

// Results: scalars and strings by value, bound natives through their script
// object (the same one each time).
inline bool toSeval(int32_t v, se::Value* out) { return int32_to_seval(v, out); }
inline bool toSeval(uint32_t v, se::Value* out) { return uint32_to_seval(v, out); }
inline bool toSeval(int16_t v, se::Value* out) { return int32_to_seval(v, out); }
inline bool toSeval(uint16_t v, se::Value* out) { return uint32_to_seval(v, out); }
inline bool toSeval(int8_t v, se::Value* out) { return int32_to_seval(v, out); }
inline bool toSeval(uint8_t v, se::Value* out) { return uint32_to_seval(v, out); }
inline bool toSeval(int64_t v, se::Value* out) { return long_to_seval(v, out); }
inline bool toSeval(uint64_t v, se::Value* out) { return ulong_to_seval(v, out); }
inline bool toSeval(float v, se::Value* out) { return float_to_seval(v, out); }
inline bool toSeval(double v, se::Value* out) { return double_to_seval(v, out); }
inline bool toSeval(bool v, se::Value* out) { return boolean_to_seval(v, out); }
inline bool toSeval(const std::string& v, se::Value* out) { return std_string_to_seval(v, out); }
inline bool toSeval(const char* v, se::Value* out) {
    out->setString(v);
    return true;
}
inline bool toSeval(const keel::Vec3& v, se::Value* out) { return Vec3_to_seval(v, out); }
inline bool toSeval(const keel::Vec4& v, se::Value* out) { return Vec4_to_seval(v, out); }
inline bool toSeval(const keel::Size& v, se::Value* out) { return Size_to_seval(v, out); }
inline bool toSeval(const keel::Rect& v, se::Value* out) { return Rect_to_seval(v, out); }
inline bool toSeval(const keel::Mat4& v, se::Value* out) { return Mat4_to_seval(v, out); }
inline bool toSeval(const keel::Value& v, se::Value* out) { return klvalue_to_seval(v, out); }
inline bool toSeval(const keel::ValueVector& v, se::Value* out) { return klvaluevector_to_seval(v, out); }
inline bool toSeval(const keel::ValueMap& v, se::Value* out) { return klvaluemap_to_seval(v, out); }
inline bool toSeval(const std::vector<std::string>& v, se::Value* out) { return std_vector_string_to_seval(v, out); }
inline bool toSeval(const keel::Data& v, se::Value* out) { return Data_to_seval(v, out); }
// A value a binding built itself (a record copied into a plain object, say).
inline bool toSeval(const se::Value& v, se::Value* out) {
    *out = v;
    return true;
}
// A script object as itself; null for none (or one whose script side is gone).
inline bool toSeval(se::Object* v, se::Value* out) {
    if (v != nullptr && v->hasScriptObject()) {
        out->setObject(v);
    } else {
        out->setNull();
    }
    return true;
}
template <typename T>
bool toSeval(T* v, se::Value* out) {
    return native_ptr_to_seval(v, out);
}

// How a result (and a listener's argument) of type T reaches the scripts:
// through toSeval, unless a module specialises it for a type of its own
// (the runtime's vectors and strings, say), wherever the binder is used.
template <typename T, typename Enable = void>
struct ResultConverter {
    static bool convert(const T& v, se::Value* out) { return toSeval(v, out); }
};

template <typename E>
struct ResultConverter<E, std::enable_if_t<std::is_enum_v<E>>> {
    static bool convert(E v, se::Value* out) { return uint32_to_seval(static_cast<uint32_t>(v), out); }
};

// A result the binding may refuse after looking at the arguments or the
// native's state (an index out of range, a name that names nothing, an
// object of another skeleton): refused, the call reports " : Error
// processing arguments" and gives undefined.
template <typename T = void>
struct Checked {
    T value{};
    bool ok = false;
};
template <>
struct Checked<void> {
    bool ok = false;
};
template <typename T>
Checked<T> accepted(T value) {
    return Checked<T>{std::move(value), true};
}
inline Checked<void> accepted() { return Checked<void>{true}; }
template <typename T = void>
Checked<T> refused() {
    return Checked<T>{};
}

template <typename T>
struct ResultConverter<Checked<T>> {
    static bool convert(const Checked<T>& v, se::Value* out) {
        if (!v.ok) {
            out->setUndefined();
            return false;
        }
        return ResultConverter<std::decay_t<T>>::convert(v.value, out);
    }
};
template <>
struct ResultConverter<Checked<void>> {
    static bool convert(const Checked<void>& v, se::Value* out) {
        out->setUndefined();
        return v.ok;
    }
};

namespace detail {

template <typename F>
struct Signature;
template <typename R, typename... A>
struct Signature<R (*)(A...)> {
    using Result = R;
    using Args = std::tuple<std::decay_t<A>...>;
    using Params = std::tuple<A...>;
};
template <typename C, typename R, typename... A>
struct Signature<R (C::*)(A...)> {
    using Class = C;
    using Result = R;
    using Args = std::tuple<std::decay_t<A>...>;
    using Params = std::tuple<A...>;
};
template <typename C, typename R, typename... A>
struct Signature<R (C::*)(A...) const> : Signature<R (C::*)(A...)> {};
// A free function taking the bound native first, `R f(C* self, A...)`.
template <typename F>
struct SelfSignature;
template <typename C, typename R, typename... A>
struct SelfSignature<R (*)(C*, A...)> {
    using Class = C;
    using Result = R;
    using Args = std::tuple<std::decay_t<A>...>;
    using Params = std::tuple<A...>;
};

void reportArgumentCount(const BindingSite& site, size_t given, size_t expected);
void reportArgumentCountOnly(const BindingSite& site, size_t given);
void reportInvalidNative(const BindingSite& site);
void reportBadArguments(const BindingSite& site);

// The arguments of one call as the binder reads them: an se::ValueArray or
// values held inline by the direct path (see invokeBinding).
struct ArgSpan {
    const se::Value* values;
    size_t count;
    size_t size() const { return count; }
    const se::Value& operator[](size_t i) const { return values[i]; }
};

// What the binder's functions see of a call, whichever way it came in.
class CallView {
public:
    CallView(void* nativeThisObject, ArgSpan args, se::Value* rval)
        : _nativeThisObject(nativeThisObject), _args(args), _rval(rval) {}
    explicit CallView(se::State& s)
        : CallView(s.nativeThisObject(), ArgSpan{s.args().data(), s.args().size()}, &s.rval()) {
        _state = &s;
    }

    void* nativeThisObject() const { return _nativeThisObject; }
    const ArgSpan& args() const { return _args; }
    se::Value& rval() { return *_rval; }
    // The receiver's script object (null on the all-numbers path, which no
    // converter that asks for it takes).
    se::Object* thisObject() const { return _state != nullptr ? _state->thisObject() : nullptr; }

private:
    void* _nativeThisObject;
    ArgSpan _args;
    se::Value* _rval;
    se::State* _state = nullptr;
};

// An ArgConverter that declares `kTakesThis` converts with the call's this
// object as a third argument (a listener keeps the object it was set on).
template <typename T, typename = void>
struct TakesThis : std::false_type {};
template <typename T>
struct TakesThis<T, std::void_t<decltype(ArgConverter<T>::kTakesThis)>> : std::true_type {};

template <typename T>
bool convertArg(const se::Value& value, T* out, CallView* call) {
    if constexpr (TakesThis<T>::value) {
        return ArgConverter<T>::convert(value, out, call != nullptr ? call->thisObject() : nullptr);
    } else {
        return ArgConverter<T>::convert(value, out);
    }
}

inline CallView* callOf(CallView& call) { return &call; }
template <typename S>
CallView* callOf(S&) {
    return nullptr;
}

// Converts the arguments given (every one, even after a failure, so each
// converter reports what it refused); those not given keep their value.
template <typename Values, typename Args, size_t... I>
bool convertArgs(const Values& values, Args& args, std::index_sequence<I...>, CallView* call = nullptr) {
    (void)call; // unused when there are no arguments
    bool ok = true;
    ((ok &= I >= values.size() || convertArg(values[I], &std::get<I>(args), call)), ...);
    return ok;
}

// Converts in order and stops at the first failure: how one overload of
// several is tried (a form whose argument does not convert is left at once).
template <typename Values, typename Args, size_t... I>
bool convertArgsUntilFailure(const Values& values, Args& args, std::index_sequence<I...>, CallView* call) {
    (void)call; // unused when there are no arguments
    return ((I >= values.size() || convertArg(values[I], &std::get<I>(args), call)) && ...);
}

// Hands each converted argument over as its parameter takes it: moved into
// values and rvalue references, lent to (also non-const) lvalue references.
template <typename Params, typename Call, typename Args, size_t... I>
decltype(auto) callWithArgs(Call& call, Args& args, std::index_sequence<I...>) {
    return call(std::forward<std::tuple_element_t<I, Params>>(std::get<I>(args))...);
}

// Converts the arguments, calls, converts the result: false when a
// conversion failed (nothing was called then). Arguments not given keep
// their value in `args`.
template <typename Sig, bool StopAtFailure = false, typename S, typename Call>
bool convertAndCall(S& s, Call&& call, bool* resultFailed, typename Sig::Args args = {}) {
    using Args = typename Sig::Args;
    using Result = typename Sig::Result;
    constexpr auto indices = std::make_index_sequence<std::tuple_size_v<Args>>();
    const bool converted = StopAtFailure ? convertArgsUntilFailure(s.args(), args, indices, callOf(s))
                                         : convertArgs(s.args(), args, indices, callOf(s));
    if (!converted) {
        return false;
    }
    if constexpr (std::is_void_v<Result>) {
        callWithArgs<typename Sig::Params>(call, args, indices);
    } else {
        *resultFailed = !ResultConverter<std::decay_t<Result>>::convert(
            callWithArgs<typename Sig::Params>(call, args, indices), &s.rval());
    }
    return true;
}

// Checks the count (from `minArity` to all arguments), converts, calls.
// With `StopAtFailure` the arguments convert in order up to the first that
// fails (a later listener argument is then never made).
template <typename Sig, size_t MinArity, bool StopAtFailure = false, typename S, typename Call>
bool invoke(S& s, const BindingSite& site, Call&& call, typename Sig::Args initial = {}) {
    constexpr size_t arity = std::tuple_size_v<typename Sig::Args>;
    static_assert(MinArity <= arity, "more required arguments than the function takes");
    const size_t count = s.args().size();
    if (count < MinArity || count > arity) {
        reportArgumentCount(site, count, arity);
        return false;
    }
    bool resultFailed = false;
    if (!convertAndCall<Sig, StopAtFailure>(s, call, &resultFailed, std::move(initial)) || resultFailed) {
        reportBadArguments(site);
        return false;
    }
    return true;
}

// The trailing elements of `args` from Offset on take `values`.
template <size_t Offset, typename Args, typename... Values, size_t... I>
void assignTrailing(Args& args, std::tuple<Values...>&& values, std::index_sequence<I...>) {
    ((std::get<Offset + I>(args) = std::move(std::get<I>(values))), ...);
}

// One overload of a static function, taken as tryOverload takes a method's.
template <auto Function, typename S>
bool tryStaticOverload(S& s, bool* ok) {
    using Sig = Signature<decltype(Function)>;
    if (s.args().size() != std::tuple_size_v<typename Sig::Args>) {
        return false;
    }
    bool resultFailed = false;
    const bool taken = convertAndCall<Sig, true>(
        s, [](auto&&... args) -> decltype(auto) { return Function(std::forward<decltype(args)>(args)...); },
        &resultFailed);
    *ok = !resultFailed;
    return taken;
}

// A method's signature: of a member function, or of a free function taking
// the bound native first.
template <auto Method>
using MethodSignature = std::conditional_t<std::is_member_function_pointer_v<decltype(Method)>,
                                           Signature<decltype(Method)>, SelfSignature<decltype(Method)>>;

// One overload of a method (a member function or a free function taking the
// native first): taken when it has as many arguments as given and they all
// convert (then *ok tells whether its result did).
template <auto Method, typename S, typename Native>
bool tryOverload(S& s, Native* native, bool* ok) {
    using Sig = MethodSignature<Method>;
    if (s.args().size() != std::tuple_size_v<typename Sig::Args>) {
        return false;
    }
    auto* self = static_cast<typename Sig::Class*>(native);
    bool resultFailed = false;
    const bool taken = convertAndCall<Sig, true>(
        s,
        [self](auto&&... args) -> decltype(auto) {
            if constexpr (std::is_member_function_pointer_v<decltype(Method)>) {
                return (self->*Method)(std::forward<decltype(args)>(args)...);
            } else {
                return Method(self, std::forward<decltype(args)>(args)...);
            }
        },
        &resultFailed);
    *ok = !resultFailed;
    return taken;
}

template <auto Method, typename S>
auto* nativeOf(S& s) {
    return static_cast<typename MethodSignature<Method>::Class*>(s.nativeThisObject());
}

// The most script arguments any of `Functions` takes (free functions bound
// as methods count without their receiver).
template <typename Sig>
constexpr size_t kArity = std::tuple_size_v<typename Sig::Args>;
template <auto... Functions>
constexpr size_t kMaxArity = std::max({size_t{0}, kArity<Signature<decltype(Functions)>>...});
template <auto... Methods>
constexpr size_t kMaxMethodArity = std::max({size_t{0}, kArity<MethodSignature<Methods>>...});
template <auto Function>
constexpr size_t kSelfArity = kArity<SelfSignature<decltype(Function)>>;

} // namespace detail

template <auto Method, size_t MinArity = std::tuple_size_v<typename detail::Signature<decltype(Method)>::Args>,
          typename S>
bool invokeMethod(S& s, const BindingSite& site) {
    auto* native = detail::nativeOf<Method>(s);
    if (native == nullptr) {
        detail::reportInvalidNative(site);
        return false;
    }
    return detail::invoke<detail::Signature<decltype(Method)>, MinArity>(
        s, site, [native](auto&&... args) -> decltype(auto) {
            return (native->*Method)(std::forward<decltype(args)>(args)...);
        });
}

// A free function bound as a method: the native receiver is its first
// argument, the script arguments the rest.
template <auto Function,
          size_t MinArity = std::tuple_size_v<typename detail::SelfSignature<decltype(Function)>::Args>,
          bool StopAtFailure = false, typename S>
bool invokeFreeMethod(S& s, const BindingSite& site) {
    using Sig = detail::SelfSignature<decltype(Function)>;
    auto* native = static_cast<typename Sig::Class*>(s.nativeThisObject());
    if (native == nullptr) {
        detail::reportInvalidNative(site);
        return false;
    }
    return detail::invoke<Sig, MinArity, StopAtFailure>(s, site, [native](auto&&... args) -> decltype(auto) {
        return Function(native, std::forward<decltype(args)>(args)...);
    });
}

// Methods whose last parameters may be left out from `MinArity` arguments on;
// the missing ones take `defaults`, the values of the last parameters in
// order (a free function as above when `Free`).
template <auto Method, size_t MinArity, bool Free, typename S, typename... Defaults>
bool invokeMethodWithDefaults(S& s, const BindingSite& site, Defaults... defaults) {
    using Sig = std::conditional_t<Free, detail::SelfSignature<decltype(Method)>, detail::Signature<decltype(Method)>>;
    constexpr size_t arity = std::tuple_size_v<typename Sig::Args>;
    static_assert(MinArity + sizeof...(Defaults) == arity, "one default for each argument that may be left out");
    auto* native = static_cast<typename Sig::Class*>(s.nativeThisObject());
    if (native == nullptr) {
        detail::reportInvalidNative(site);
        return false;
    }
    typename Sig::Args initial{};
    detail::assignTrailing<MinArity>(initial, std::make_tuple(std::move(defaults)...),
                                     std::index_sequence_for<Defaults...>());
    return detail::invoke<Sig, MinArity>(
        s, site,
        [native](auto&&... args) -> decltype(auto) {
            if constexpr (Free) {
                return Method(native, std::forward<decltype(args)>(args)...);
            } else {
                return (native->*Method)(std::forward<decltype(args)>(args)...);
            }
        },
        std::move(initial));
}

template <auto FirstMethod, auto... Methods, typename S>
bool invokeMethodOverloads(S& s, const BindingSite& site) {
    auto* native = detail::nativeOf<FirstMethod>(s);
    if (native == nullptr) {
        detail::reportInvalidNative(site);
        return false;
    }
    bool ok = false;
    const bool taken = detail::tryOverload<FirstMethod>(s, native, &ok) ||
                       (detail::tryOverload<Methods>(s, native, &ok) || ...);
    if (!taken) {
        detail::reportArgumentCountOnly(site, s.args().size());
        return false;
    }
    if (!ok) {
        detail::reportBadArguments(site);
    }
    return ok;
}

template <auto Function, typename S>
bool invokeStatic(S& s, const BindingSite& site) {
    using Sig = detail::Signature<decltype(Function)>;
    return detail::invoke<Sig, std::tuple_size_v<typename Sig::Args>>(
        s, site, [](auto&&... args) -> decltype(auto) { return Function(std::forward<decltype(args)>(args)...); });
}

// The last parameters may be left out from `MinArity` arguments on; those
// missing take `defaults`, the values of the last parameters in order.
template <auto Function, size_t MinArity, typename S, typename... Defaults>
bool invokeStaticWithDefaults(S& s, const BindingSite& site, Defaults... defaults) {
    using Sig = detail::Signature<decltype(Function)>;
    constexpr size_t arity = std::tuple_size_v<typename Sig::Args>;
    static_assert(MinArity + sizeof...(Defaults) == arity, "one default for each argument that may be left out");
    typename Sig::Args initial{};
    detail::assignTrailing<MinArity>(initial, std::make_tuple(std::move(defaults)...),
                                     std::index_sequence_for<Defaults...>());
    return detail::invoke<Sig, MinArity>(
        s, site, [](auto&&... args) -> decltype(auto) { return Function(std::forward<decltype(args)>(args)...); },
        std::move(initial));
}

template <auto... Functions, typename S>
bool invokeStaticOverloads(S& s, const BindingSite& site) {
    bool ok = false;
    if (!(detail::tryStaticOverload<Functions>(s, &ok) || ...)) {
        detail::reportArgumentCountOnly(site, s.args().size());
        return false;
    }
    if (!ok) {
        detail::reportBadArguments(site);
    }
    return ok;
}

// The V8 callback of a binding made here. A call whose arguments are all
// numbers, at most `Capacity` of them, reads them from V8 into values held
// here: no argument array is borrowed, and reading numbers runs no script
// code, so the checks, messages and results are those of the common
// wrapper, which takes every other call (se::internal::invokeFunction).
template <size_t Capacity>
void invokeBinding(const v8::FunctionCallbackInfo<v8::Value>& info, bool (*direct)(detail::CallView&),
                   se::internal::BindingFunc func, const char* name, const char* file, int line) {
    const int count = info.Length();
    if (static_cast<size_t>(count) > Capacity) {
        se::internal::invokeFunction(info, func, name, file, line);
        return;
    }
    // Undefined values own nothing: each is simply rebuilt as a number.
    se::Value values[Capacity > 0 ? Capacity : 1];
    for (int i = 0; i < count; ++i) {
        const v8::Local<v8::Value> arg = info[i];
        if (!arg->IsNumber()) {
            se::internal::invokeFunction(info, func, name, file, line);
            return;
        }
        new (values + i) se::Value(arg.As<v8::Number>()->Value());
    }
    ++se::bindingInvocationCount;
    se::Value rval;
    detail::CallView call(se::getPrivateOfReceiver(info.GetIsolate(), info.This(), info.Data()),
                          detail::ArgSpan{values, static_cast<size_t>(count)}, &rval);
    if (!direct(call)) {
        se::internal::reportInvokeFailure(name, file, line);
    }
    // Undefined, what setters give, without a call.
    if (rval.isUndefined()) {
        info.GetReturnValue().SetUndefined();
    } else {
        se::setReturnValue(rval, info);
    }
}

} // namespace jsb

// A binding function of the binder's own forms: `body` (an expression of
// `s`, a jsb::detail::CallView, and `site`) taking at most `capacity` script
// arguments, as the binding function `wrapperName` and its V8 callback.
#define JSB_BINDER_FORM(wrapperName, capacity, body)                                                           \
    static bool wrapperName##Direct(jsb::detail::CallView& s) {                                                \
        const jsb::BindingSite site{#wrapperName, JSB_SOURCE_FILE, __LINE__};                                  \
        return body;                                                                                           \
    }                                                                                                          \
    static bool wrapperName(se::State& state) {                                                                \
        jsb::detail::CallView view(state);                                                                     \
        return wrapperName##Direct(view);                                                                      \
    }                                                                                                          \
    void wrapperName##Registry(const v8::FunctionCallbackInfo<v8::Value>& v8args) {                           \
        jsb::invokeBinding<capacity>(v8args, wrapperName##Direct, wrapperName, #wrapperName, JSB_SOURCE_FILE,  \
                                     __LINE__);                                                                \
    }

// The binding function `wrapperName` running `body` (an expression of `s`
// and `site`), and its V8 callback.
#define JSB_BINDING(wrapperName, body)                                                                         \
    static bool wrapperName(se::State& s) {                                                                    \
        const jsb::BindingSite site{#wrapperName, JSB_SOURCE_FILE, __LINE__};                                  \
        return body;                                                                                           \
    }                                                                                                          \
    SE_BIND_FUNC_AT(wrapperName, JSB_SOURCE_FILE, __LINE__)

#define SE_BIND_METHOD_PTR(wrapperName, memberPointer)                                                         \
    JSB_BINDER_FORM(wrapperName, (jsb::detail::kMaxArity<memberPointer>), jsb::invokeMethod<memberPointer>(s, site))

#define SE_BIND_METHOD(wrapperName, Class, method) SE_BIND_METHOD_PTR(wrapperName, &Class::method)

// A free function `R f(Class* self, A...)` as a method of Class: for a check
// or a result form the native method lacks. Same shape and messages.
#define SE_BIND_METHOD_FN(wrapperName, function)                                                               \
    JSB_BINDER_FORM(wrapperName, (jsb::detail::kSelfArity<&function>), jsb::invokeFreeMethod<&function>(s, site))

// As SE_BIND_METHOD_FN, converting the arguments in order up to the first
// that fails: an argument checked first keeps a later one (a listener
// linked to the receiver, say) from being made for a refused call.
#define SE_BIND_METHOD_FN_IN_ORDER(wrapperName, function)                                                      \
    JSB_BINDER_FORM(wrapperName, (jsb::detail::kSelfArity<&function>),                                        \
                    (jsb::invokeFreeMethod<&function, jsb::detail::kSelfArity<&function>, true>(s, site)))

// Arguments from `minArgs` on may be left out; the missing ones take the
// defaults listed after it (one per such parameter).
#define SE_BIND_METHOD_DEFAULTS(wrapperName, Class, method, minArgs, ...)                                      \
    JSB_BINDER_FORM(wrapperName, (jsb::detail::kMaxArity<&Class::method>),                                     \
                    (jsb::invokeMethodWithDefaults<&Class::method, minArgs, false>(s, site, __VA_ARGS__)))
#define SE_BIND_METHOD_FN_DEFAULTS(wrapperName, function, minArgs, ...)                                        \
    JSB_BINDER_FORM(wrapperName, (jsb::detail::kSelfArity<&function>),                                        \
                    (jsb::invokeMethodWithDefaults<&function, minArgs, true>(s, site, __VA_ARGS__)))

// The last arguments from `minArgs` on may be left out.
#define SE_BIND_METHOD_OPT(wrapperName, Class, method, minArgs)                                                \
    JSB_BINDER_FORM(wrapperName, (jsb::detail::kMaxArity<&Class::method>),                                     \
                    (jsb::invokeMethod<&Class::method, minArgs>(s, site)))

// Member pointers (picked out with static_cast where the names are
// overloaded) or free functions taking the native first, tried in order.
#define SE_BIND_METHOD_OVERLOADS(wrapperName, ...)                                                             \
    JSB_BINDER_FORM(wrapperName, (jsb::detail::kMaxMethodArity<__VA_ARGS__>),                                  \
                    (jsb::invokeMethodOverloads<__VA_ARGS__>(s, site)))

#define SE_BIND_STATIC(wrapperName, function)                                                                  \
    JSB_BINDER_FORM(wrapperName, (jsb::detail::kMaxArity<&function>), jsb::invokeStatic<&function>(s, site))

// Arguments from `minArgs` on may be left out; the missing ones take the
// defaults listed after it (one per such parameter).
#define SE_BIND_STATIC_DEFAULTS(wrapperName, function, minArgs, ...)                                           \
    JSB_BINDER_FORM(wrapperName, (jsb::detail::kMaxArity<&function>),                                          \
                    (jsb::invokeStaticWithDefaults<&function, minArgs>(s, site, __VA_ARGS__)))

// Function pointers (static_cast picks overloaded names), tried in order.
#define SE_BIND_STATIC_OVERLOADS(wrapperName, ...)                                                             \
    JSB_BINDER_FORM(wrapperName, (jsb::detail::kMaxArity<__VA_ARGS__>),                                        \
                    (jsb::invokeStaticOverloads<__VA_ARGS__>(s, site)))
