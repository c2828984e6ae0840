#pragma once

// Script functions as the audio engine's callbacks. The native callback
// calls its function on the main thread while the script-engine run that
// made it lasts; after a restart it calls nothing. The function stays rooted
// for as long as the native callback (and its copies) live: a finish
// callback until its instance ends, a load callback until its file is
// decoded. The engine keeps and releases them on the main thread.

#include <functional>
#include <string>

#include "scripting/js-bindings/jswrapper/SeApi.h"

namespace keel {
class AudioProfile;
}

// Empty for any value that is not a function.
std::function<void(bool)> jsb_audio_load_callback(const se::Value& function);
std::function<void(int, const std::string&)> jsb_audio_finish_callback(const se::Value& function);

// Unbinds the script object of a profile the engine is about to delete, so
// a script that kept it finds no native profile instead of freed memory.
void jsb_audio_profile_released(keel::AudioProfile* profile);
