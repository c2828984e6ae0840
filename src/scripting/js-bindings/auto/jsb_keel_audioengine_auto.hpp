#pragma once

// The generated audio module: the classes "AudioProfile" (a scriptable
// keel::AudioProfile) and "AudioEngine" (the static front end
// keel::AudioEngine) on the "jsb" namespace object. Their messages name the
// module's source.

#include "scripting/js-bindings/jswrapper/SeApi.h"

#define JSB_AUDIOENGINE_AUTO_SOURCE "scripting/js-bindings/auto/jsb_keel_audioengine_auto"

// The classes and prototypes of the last registration; null after a cleanup.
extern se::Object* jsb_keel_AudioProfile_proto;
extern se::Class* jsb_keel_AudioProfile_class;
extern se::Object* jsb_keel_AudioEngine_proto;
extern se::Class* jsb_keel_AudioEngine_class;

bool js_register_audioengine_AudioProfile(se::Object* obj);
bool js_register_audioengine_AudioEngine(se::Object* obj);

// The module's registration callback: finds or makes "jsb" and registers
// "AudioProfile", then "AudioEngine".
bool register_all_audioengine(se::Object* obj);
