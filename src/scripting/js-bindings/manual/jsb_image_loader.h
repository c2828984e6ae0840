#pragma once

// "loadImage" and "saveImageData" of the `jsb` object: images decoded for the
// scripts off the main thread (files, "file://", "data:" base64 and HTTP(S)
// URLs), and pixels saved as PNG or JPEG.

#include <string>

#include "scripting/js-bindings/jswrapper/SeApi.h"

// Starts one load; the callback hears of it on a later frame. False when a
// data URL cannot be decoded or a file cannot be found.
bool jsb_global_load_image(const std::string& path, const se::Value& callback);

// Forgets the callbacks of loads still running: they belong to an engine
// that is being cleaned up.
void jsb_image_loader_cleanup();

SE_DECLARE_FUNC(js_loadImage);
SE_DECLARE_FUNC(js_saveImageData);
