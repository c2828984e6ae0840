#pragma once

// Script constructors and finalizers of bound engine classes, one line
// each:
//
//   SE_BIND_CTOR_DEFAULT(js_x_Foo_constructor, jsb_x_Foo_class, js_x_Foo_finalize, Foo)
//   SE_BIND_CTOR_FORM(js_x_Foo_constructor, jsb_x_Foo_class, js_x_Foo_finalize, (jsb::newNative<Foo, std::string, bool>))
//   SE_BIND_CTOR_FORMS(js_x_Foo_constructor, jsb_x_Foo_class, js_x_Foo_finalize,
//                      jsb::newNative<Foo>, (jsb::newNative<Foo, Bar*>), (jsb::newNative<Foo, std::string, float>))
//   SE_BIND_RELEASE_LATER_FINALIZER(js_x_Foo_finalize, Foo)
//
// A default constructor ignores its arguments. A single form converts as
// many arguments as it takes and refuses fewer (the count message). Several
// forms are tried as overloads: by count, then in order by whether their
// arguments convert. The script "_ctor" is called afterwards in every case
// (se::internal::invokeConstructor), when it is a function.
//
// Finalizers run inside the collector's second pass. Releasing or deleting
// a native there could free runtime objects and reach script callbacks, so
// the finalizers here only hand the native to the autorelease pool, whose
// next drain (outside the collection) releases or deletes it.

#include <new>
#include <tuple>
#include <type_traits>
#include <utility>

#include "base/Ref.h"
#include "scripting/js-bindings/manual/CleanupTask.h"
#include "scripting/js-bindings/manual/jsb_bind.h"

namespace jsb {

// A constructor form: the native made from the converted arguments with a
// non-throwing allocation (the native's own default arguments fill in the
// rest).
template <typename Native, typename... Args>
Native* newNative(Args... args) {
    return new (std::nothrow) Native(std::move(args)...);
}

// Binds a native a script constructor made to the new script object; one
// that is not reference counted is recorded as made by a constructor (only
// those are deleted by their finalizer).
template <typename Native>
bool bindConstructed(se::State& s, Native* native) {
    if (native == nullptr) {
        return false;
    }
    s.thisObject()->setPrivateData(native);
    if constexpr (!std::is_base_of_v<keel::Ref, Native>) {
        se::NonRefNativePtrCreatedByCtorMap::emplace(native);
    }
    return true;
}

namespace detail {

// Runs the form when it takes as many arguments as given and they all
// convert; *made tells whether a native came of it.
template <auto Maker>
bool tryConstructForm(se::State& s, bool* made) {
    using Sig = Signature<decltype(Maker)>;
    using Args = typename Sig::Args;
    if (s.args().size() != std::tuple_size_v<Args>) {
        return false;
    }
    Args args{};
    constexpr auto indices = std::make_index_sequence<std::tuple_size_v<Args>>();
    if (!convertArgsUntilFailure(s.args(), args, indices, nullptr)) {
        return false;
    }
    auto make = [](auto&&... values) { return Maker(std::forward<decltype(values)>(values)...); };
    *made = bindConstructed(s, callWithArgs<typename Sig::Params>(make, args, indices));
    return true;
}

} // namespace detail

template <auto... Makers>
bool constructFromForms(se::State& s, const BindingSite& site) {
    bool made = false;
    if (!(detail::tryConstructForm<Makers>(s, &made) || ...)) {
        detail::reportArgumentCountOnly(site, s.args().size());
        return false;
    }
    return made;
}

// One form: its arguments must be given (more are ignored: "_ctor" gets them).
template <auto Maker>
bool constructFromForm(se::State& s, const BindingSite& site) {
    using Sig = detail::Signature<decltype(Maker)>;
    using Args = typename Sig::Args;
    constexpr size_t arity = std::tuple_size_v<Args>;
    if (s.args().size() < arity) {
        detail::reportArgumentCount(site, s.args().size(), arity);
        return false;
    }
    Args args{};
    constexpr auto indices = std::make_index_sequence<arity>();
    if (!detail::convertArgs(s.args(), args, indices)) {
        detail::reportBadArguments(site);
        return false;
    }
    auto make = [](auto&&... values) { return Maker(std::forward<decltype(values)>(values)...); };
    return bindConstructed(s, detail::callWithArgs<typename Sig::Params>(make, args, indices));
}

// The script object's reference on a reference-counted native goes at the
// next drain of the autorelease pool.
template <typename Native>
void releaseLater(void* native) {
    static_cast<Native*>(native)->autorelease();
}

// A native a script constructor made is deleted at the next drain; any
// other (a singleton handed out, say) stays.
template <typename Native>
void deleteLaterIfConstructed(void* native) {
    auto made = se::NonRefNativePtrCreatedByCtorMap::find(native);
    if (made == se::NonRefNativePtrCreatedByCtorMap::end()) {
        return;
    }
    se::NonRefNativePtrCreatedByCtorMap::erase(made);
    auto* typed = static_cast<Native*>(native);
    CleanupTask::pushTaskToAutoReleasePool([typed] { delete typed; });
}

} // namespace jsb

#define SE_BIND_CTOR_DEFAULT(wrapperName, cls, finalizer, Native)                                              \
    static bool wrapperName(se::State& s) {                                                                    \
        return jsb::bindConstructed(s, jsb::newNative<Native>());                                              \
    }                                                                                                          \
    SE_BIND_CTOR_AT(wrapperName, cls, finalizer, JSB_SOURCE_FILE, __LINE__)

#define SE_BIND_CTOR_FORM(wrapperName, cls, finalizer, maker)                                                  \
    static bool wrapperName(se::State& s) {                                                                    \
        const jsb::BindingSite site{#wrapperName, JSB_SOURCE_FILE, __LINE__};                                  \
        return jsb::constructFromForm<maker>(s, site);                                                        \
    }                                                                                                          \
    SE_BIND_CTOR_AT(wrapperName, cls, finalizer, JSB_SOURCE_FILE, __LINE__)

#define SE_BIND_CTOR_FORMS(wrapperName, cls, finalizer, ...)                                                   \
    static bool wrapperName(se::State& s) {                                                                    \
        const jsb::BindingSite site{#wrapperName, JSB_SOURCE_FILE, __LINE__};                                  \
        return jsb::constructFromForms<__VA_ARGS__>(s, site);                                                  \
    }                                                                                                          \
    SE_BIND_CTOR_AT(wrapperName, cls, finalizer, JSB_SOURCE_FILE, __LINE__)

#define SE_BIND_RELEASE_LATER_FINALIZER(wrapperName, Native)                                                   \
    void wrapperName##Registry(void* nativeThisObject) {                                                       \
        if (nativeThisObject != nullptr) {                                                                     \
            jsb::releaseLater<Native>(nativeThisObject);                                                       \
        }                                                                                                      \
    }

#define SE_BIND_DELETE_LATER_FINALIZER(wrapperName, Native)                                                    \
    void wrapperName##Registry(void* nativeThisObject) {                                                       \
        if (nativeThisObject != nullptr) {                                                                     \
            jsb::deleteLaterIfConstructed<Native>(nativeThisObject);                                           \
        }                                                                                                      \
    }
