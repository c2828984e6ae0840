// Exposes AudioProfile to scripts as a class they can construct, with the read-write properties
// name, maxInstances and minDelay. One macro generates each property's getter and setter, and
// these forward to getField and setField, which take the profile member as a template argument.
// The script constructor allocates a new profile and records it in
// se::NonRefNativePtrCreatedByCtorMap. The finalizer checks that map, so profiles the engine hands
// out stay alive after their script objects are collected.
#define JSB_SOURCE_FILE JSB_AUDIOENGINE_AUTO_SOURCE

#include <new>

#include "audio/AudioEngine.h"
#include "scripting/js-bindings/auto/jsb_keel_audioengine_auto.hpp"
#include "scripting/js-bindings/manual/JSBClassType.h"
#include "scripting/js-bindings/manual/jsb_bind.h"
#include "scripting/js-bindings/manual/jsb_class_install.h"

se::Object* jsb_keel_AudioProfile_proto = nullptr;
se::Class* jsb_keel_AudioProfile_class = nullptr;

namespace {

using keel::AudioProfile;

// A field of the profile read and written through its script converters.
template <typename T, T AudioProfile::*Field>
bool getField(se::State& s, const jsb::BindingSite& site) {
    // A script object with no native profile behind it, such as a default profile unbound before
    // end(), is reported here rather than read.
    auto* profile = static_cast<AudioProfile*>(s.nativeThisObject());
    if (profile == nullptr) {
        jsb::detail::reportInvalidNative(site);
        return false;
    }
    return jsb::toSeval(profile->*Field, &s.rval());
}

template <typename T, T AudioProfile::*Field>
bool setField(se::State& s, const jsb::BindingSite& site) {
    auto* profile = static_cast<AudioProfile*>(s.nativeThisObject());
    if (profile == nullptr) {
        jsb::detail::reportInvalidNative(site);
        return false;
    }
    // The field is written only after conversion succeeds. For example, setting maxInstances to a
    // value that cannot convert to unsigned int keeps the old count.
    T value{};
    if (!jsb::ArgConverter<T>::convert(s.args()[0], &value)) {
        se::internal::reportPrecondition(site.file, site.line, site.name, "%s : Error processing new value", site.name);
        return false;
    }
    profile->*Field = value;
    return true;
}

// For one field, this macro generates a getter and a setter named after it. Each builds a
// BindingSite holding its own name, file and line, which the shared templates use in their
// messages.
#define JSB_AUDIO_PROFILE_FIELD(field, Type)                                                                   \
    bool js_audioengine_AudioProfile_get_##field(se::State& s) {                                               \
        const jsb::BindingSite site{"js_audioengine_AudioProfile_get_" #field, JSB_SOURCE_FILE, __LINE__};     \
        return getField<Type, &AudioProfile::field>(s, site);                                                  \
    }                                                                                                          \
    SE_BIND_PROP_GET_AT(js_audioengine_AudioProfile_get_##field, JSB_SOURCE_FILE, __LINE__)                   \
    bool js_audioengine_AudioProfile_set_##field(se::State& s) {                                               \
        const jsb::BindingSite site{"js_audioengine_AudioProfile_set_" #field, JSB_SOURCE_FILE, __LINE__};     \
        return setField<Type, &AudioProfile::field>(s, site);                                                  \
    }                                                                                                          \
    SE_BIND_PROP_SET_AT(js_audioengine_AudioProfile_set_##field, JSB_SOURCE_FILE, __LINE__)

// A new field needs a line here and a matching defineProperty in the registration below.
JSB_AUDIO_PROFILE_FIELD(name, std::string)
JSB_AUDIO_PROFILE_FIELD(maxInstances, unsigned int)
JSB_AUDIO_PROFILE_FIELD(minDelay, double)

// Deletes only a profile a script constructor made: the engine's own
// profiles are handed out without ownership.
bool js_keel_AudioProfile_finalize(se::State& s) {
    // The lookup uses the native pointer; only objects from the script constructor below were
    // entered in the map.
    auto made = se::NonRefNativePtrCreatedByCtorMap::find(s.nativeThisObject());
    if (made != se::NonRefNativePtrCreatedByCtorMap::end()) {
        // The entry is erased before the delete, so the map never holds a freed pointer.
        se::NonRefNativePtrCreatedByCtorMap::erase(made);
        delete static_cast<AudioProfile*>(s.nativeThisObject());
    }
    return true;
}
SE_BIND_FINALIZE_FUNC(js_keel_AudioProfile_finalize)

// The arguments are not read.
bool js_audioengine_AudioProfile_constructor(se::State& s) {
    // With std::nothrow, an allocation failure makes the constructor return false instead of
    // throwing.
    auto* profile = new (std::nothrow) AudioProfile();
    if (profile == nullptr) {
        return false;
    }
    // The object is bound first, then marked as script-made, so the finalizer knows it may delete
    // this profile.
    s.thisObject()->setPrivateData(profile);
    se::NonRefNativePtrCreatedByCtorMap::emplace(profile);
    return true;
}
SE_BIND_CTOR_AT(js_audioengine_AudioProfile_constructor, jsb_keel_AudioProfile_class, js_keel_AudioProfile_finalize,
                JSB_SOURCE_FILE, __LINE__)

} // namespace

bool js_register_audioengine_AudioProfile(se::Object* obj) {
    // Unlike AudioEngine, this class gets a constructor, so scripts can create their own profiles.
    se::Class* cls = se::Class::create("AudioProfile", obj, nullptr, _SE(js_audioengine_AudioProfile_constructor));
    // As for AudioEngine, the globals are cleared before the null check, so a failed create never
    // leaves a stale class behind.
    jsb_keel_AudioProfile_proto = nullptr;
    jsb_keel_AudioProfile_class = nullptr;
    if (cls == nullptr) {
        return true; // the scripts go without the class
    }
    cls->defineProperty("name", _SE(js_audioengine_AudioProfile_get_name), _SE(js_audioengine_AudioProfile_set_name));
    cls->defineProperty("maxInstances", _SE(js_audioengine_AudioProfile_get_maxInstances),
                        _SE(js_audioengine_AudioProfile_set_maxInstances));
    cls->defineProperty("minDelay", _SE(js_audioengine_AudioProfile_get_minDelay),
                        _SE(js_audioengine_AudioProfile_set_minDelay));
    // The finalizer has to be attached before install, since it is what frees profiles that
    // scripts create.
    cls->defineFinalizeFunction(_SE(js_keel_AudioProfile_finalize));
    jsb_install_class<AudioProfile>(cls, &jsb_keel_AudioProfile_class, &jsb_keel_AudioProfile_proto);
    return true;
}
