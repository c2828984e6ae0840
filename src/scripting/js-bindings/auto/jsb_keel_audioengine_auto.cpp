// Exposes the static audio front end to scripts as the class "AudioEngine", where each script
// function forwards to one static AudioEngine function and the SE_BIND_STATIC macros convert
// arguments and results. Script functions passed as callbacks go through two small wrapper types,
// whose converters turn them into std::function values before AudioEngine sees them. Overloaded
// statics are pinned to one signature each by casts and then joined into a single script function.
// register_all_audioengine is the module's entry point: it registers both classes on the namespace
// object, then hooks the engine's profile release handler and scheduler reset.
#define JSB_SOURCE_FILE JSB_AUDIOENGINE_AUTO_SOURCE

#include "scripting/js-bindings/auto/jsb_keel_audioengine_auto.hpp"

#include <functional>
#include <string>

#include "audio/AudioEngine.h"
#include "scripting/js-bindings/manual/JSBClassType.h"
#include "scripting/js-bindings/manual/jsb_audio_callbacks.h"
#include "scripting/js-bindings/manual/jsb_bind.h"
#include "scripting/js-bindings/manual/jsb_class_install.h"
#include "scripting/js-bindings/manual/jsb_namespace.h"

// jsb_install_class fills these at the end of registration; registration clears them first.
se::Object* jsb_keel_AudioEngine_proto = nullptr;
se::Class* jsb_keel_AudioEngine_class = nullptr;

namespace {

using keel::AudioEngine;
using keel::AudioProfile;

// Callback arguments: a function becomes a native callback, any other value
// an empty one. Types of this file only, so their conversions are too.
struct ScriptLoadCallback {
    std::function<void(bool)> callback;
};
struct ScriptFinishCallback {
    std::function<void(int, const std::string&)> callback;
};

} // namespace

namespace jsb {
template <>
struct ArgConverter<ScriptLoadCallback> {
    // This conversion never fails. Whatever value is passed, the call goes ahead, with an empty
    // callback when the value is not a function.
    static bool convert(const se::Value& v, ScriptLoadCallback* out) {
        out->callback = jsb_audio_load_callback(v);
        return true;
    }
};
template <>
struct ArgConverter<ScriptFinishCallback> {
    // Like the load callback, any value is accepted here.
    static bool convert(const se::Value& v, ScriptFinishCallback* out) {
        out->callback = jsb_audio_finish_callback(v);
        return true;
    }
};
} // namespace jsb

namespace {

// Taking ScriptLoadCallback instead of std::function makes the binding macro use the converter
// above. The wrapper then passes the unwrapped callback on to AudioEngine::preload.
void preloadWithCallback(const std::string& filePath, ScriptLoadCallback callback) {
    AudioEngine::preload(filePath, callback.callback);
}

// Like preloadWithCallback, this routes the script value through the converter; the audio id
// passes through unchanged.
void setFinishCallback(int audioID, ScriptFinishCallback callback) {
    AudioEngine::setFinishCallback(audioID, callback.callback);
}

// AudioEngine::preload is overloaded, so this cast picks the path-only form. The callback form is
// this file's own function and needs no cast.
constexpr auto kPreload = static_cast<void (*)(const std::string&)>(&AudioEngine::preload);
constexpr auto kPreloadWithCallback = &preloadWithCallback;
// The two getProfile forms, by name and by id, are pinned here for the overload binding.
constexpr auto kProfileByName = static_cast<AudioProfile* (*)(const std::string&)>(&AudioEngine::getProfile);
constexpr auto kProfileById = static_cast<AudioProfile* (*)(int)>(&AudioEngine::getProfile);

// Each SE_BIND_STATIC forwards to the static of the same name, but scripts see one only if it also
// has a row in the table at registration. play2d is bound with defaults for omitted trailing
// arguments, the last being a null profile pointer.
SE_BIND_STATIC(js_audioengine_AudioEngine_lazyInit, AudioEngine::lazyInit)
SE_BIND_STATIC(js_audioengine_AudioEngine_setCurrentTime, AudioEngine::setCurrentTime)
SE_BIND_STATIC(js_audioengine_AudioEngine_getVolume, AudioEngine::getVolume)
SE_BIND_STATIC(js_audioengine_AudioEngine_uncache, AudioEngine::uncache)
SE_BIND_STATIC(js_audioengine_AudioEngine_resumeAll, AudioEngine::resumeAll)
SE_BIND_STATIC(js_audioengine_AudioEngine_stopAll, AudioEngine::stopAll)
SE_BIND_STATIC(js_audioengine_AudioEngine_pause, AudioEngine::pause)
SE_BIND_STATIC(js_audioengine_AudioEngine_end, AudioEngine::end)
SE_BIND_STATIC(js_audioengine_AudioEngine_getMaxAudioInstance, AudioEngine::getMaxAudioInstance)
SE_BIND_STATIC(js_audioengine_AudioEngine_isEnabled, AudioEngine::isEnabled)
SE_BIND_STATIC(js_audioengine_AudioEngine_getDurationFromFile, AudioEngine::getDurationFromFile)
SE_BIND_STATIC(js_audioengine_AudioEngine_getCurrentTime, AudioEngine::getCurrentTime)
SE_BIND_STATIC(js_audioengine_AudioEngine_setMaxAudioInstance, AudioEngine::setMaxAudioInstance)
SE_BIND_STATIC(js_audioengine_AudioEngine_isLoop, AudioEngine::isLoop)
SE_BIND_STATIC(js_audioengine_AudioEngine_pauseAll, AudioEngine::pauseAll)
SE_BIND_STATIC(js_audioengine_AudioEngine_uncacheAll, AudioEngine::uncacheAll)
SE_BIND_STATIC(js_audioengine_AudioEngine_setVolume, AudioEngine::setVolume)
SE_BIND_STATIC_OVERLOADS(js_audioengine_AudioEngine_preload, kPreload, kPreloadWithCallback)
SE_BIND_STATIC(js_audioengine_AudioEngine_setEnabled, AudioEngine::setEnabled)
SE_BIND_STATIC_DEFAULTS(js_audioengine_AudioEngine_play2d, AudioEngine::play2d, 1, false, 1.0f,
                        static_cast<const AudioProfile*>(nullptr))
SE_BIND_STATIC(js_audioengine_AudioEngine_getState, AudioEngine::getState)
SE_BIND_STATIC(js_audioengine_AudioEngine_resume, AudioEngine::resume)
SE_BIND_STATIC(js_audioengine_AudioEngine_stop, AudioEngine::stop)
SE_BIND_STATIC(js_audioengine_AudioEngine_getDuration, AudioEngine::getDuration)
SE_BIND_STATIC(js_audioengine_AudioEngine_setLoop, AudioEngine::setLoop)
SE_BIND_STATIC(js_audioengine_AudioEngine_getDefaultProfile, AudioEngine::getDefaultProfile)
SE_BIND_STATIC(js_audioengine_AudioEngine_setFinishCallback, setFinishCallback)
// A name always converts, so the by-id form is reached only by a name that cannot.
SE_BIND_STATIC_OVERLOADS(js_audioengine_AudioEngine_getProfile, kProfileByName, kProfileById)
SE_BIND_STATIC(js_audioengine_AudioEngine_getPlayingAudioCount, AudioEngine::getPlayingAudioCount)

} // namespace

// The class has no parent and no constructor, so scripts reach it only through its static
// functions.
bool js_register_audioengine_AudioEngine(se::Object* obj) {
    se::Class* cls = se::Class::create("AudioEngine", obj, nullptr, nullptr);
    // Clearing these before the null check means a failed create leaves them null rather than
    // pointing at a class from an earlier registration.
    jsb_keel_AudioEngine_proto = nullptr;
    jsb_keel_AudioEngine_class = nullptr;
    if (cls == nullptr) {
        return true; // the scripts go without the class
    }
    // Each row pairs a script name with its callback. Adding a binding above without a row here
    // leaves it unreachable from scripts.
    const struct {
        const char* name;
        v8::FunctionCallback function;
    } functions[] = {
        {"lazyInit", _SE(js_audioengine_AudioEngine_lazyInit)},
        {"setCurrentTime", _SE(js_audioengine_AudioEngine_setCurrentTime)},
        {"getVolume", _SE(js_audioengine_AudioEngine_getVolume)},
        {"uncache", _SE(js_audioengine_AudioEngine_uncache)},
        {"resumeAll", _SE(js_audioengine_AudioEngine_resumeAll)},
        {"stopAll", _SE(js_audioengine_AudioEngine_stopAll)},
        {"pause", _SE(js_audioengine_AudioEngine_pause)},
        {"end", _SE(js_audioengine_AudioEngine_end)},
        {"getMaxAudioInstance", _SE(js_audioengine_AudioEngine_getMaxAudioInstance)},
        {"isEnabled", _SE(js_audioengine_AudioEngine_isEnabled)},
        {"getDurationFromFile", _SE(js_audioengine_AudioEngine_getDurationFromFile)},
        {"getCurrentTime", _SE(js_audioengine_AudioEngine_getCurrentTime)},
        {"setMaxAudioInstance", _SE(js_audioengine_AudioEngine_setMaxAudioInstance)},
        {"isLoop", _SE(js_audioengine_AudioEngine_isLoop)},
        {"pauseAll", _SE(js_audioengine_AudioEngine_pauseAll)},
        {"uncacheAll", _SE(js_audioengine_AudioEngine_uncacheAll)},
        {"setVolume", _SE(js_audioengine_AudioEngine_setVolume)},
        {"preload", _SE(js_audioengine_AudioEngine_preload)},
        {"setEnabled", _SE(js_audioengine_AudioEngine_setEnabled)},
        {"play2d", _SE(js_audioengine_AudioEngine_play2d)},
        {"getState", _SE(js_audioengine_AudioEngine_getState)},
        {"resume", _SE(js_audioengine_AudioEngine_resume)},
        {"stop", _SE(js_audioengine_AudioEngine_stop)},
        {"getDuration", _SE(js_audioengine_AudioEngine_getDuration)},
        {"setLoop", _SE(js_audioengine_AudioEngine_setLoop)},
        {"getDefaultProfile", _SE(js_audioengine_AudioEngine_getDefaultProfile)},
        {"setFinishCallback", _SE(js_audioengine_AudioEngine_setFinishCallback)},
        {"getProfile", _SE(js_audioengine_AudioEngine_getProfile)},
        {"getPlayingAudioCount", _SE(js_audioengine_AudioEngine_getPlayingAudioCount)},
    };
    // Every entry becomes a static on the class, called as AudioEngine.play2d(...) and not on an
    // instance.
    for (const auto& function : functions) {
        cls->defineStaticFunction(function.name, function.function);
    }
    // The class is installed only after all its functions are defined, and this also sets the
    // class and prototype globals.
    jsb_install_class<AudioEngine>(cls, &jsb_keel_AudioEngine_class, &jsb_keel_AudioEngine_proto);
    return true;
}

bool register_all_audioengine(se::Object* obj) {
    const se::Value nsValue = jsb_namespace_object(obj, "jsb");
    se::Object* ns = nsValue.toObject();
    // AudioProfile is registered before AudioEngine, whose functions take and return profiles.
    js_register_audioengine_AudioProfile(ns);
    js_register_audioengine_AudioEngine(ns);
    // A default profile's script object is unbound before end() deletes it.
    AudioEngine::setProfileReleasedHandler(jsb_audio_profile_released);
    // Sounds play on across a restart, whose start cleared the timers.
    AudioEngine::onSchedulerReset();
    // This always returns true: both registration functions report success even when their class
    // could not be created.
    return true;
}
