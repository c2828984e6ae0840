#pragma once

// "loadImage" and "saveImageData" of the `jsb` object: images decoded for the
// scripts off the main thread (files, "file://", "data:" base64 and HTTP(S)
// URLs), and pixels saved as PNG or JPEG.

#include <cstdint>
#include <functional>
#include <string>

#include "scripting/js-bindings/jswrapper/SeApi.h"

// Starts one load; the callback hears of it on a later frame. False when a
// data URL cannot be decoded or a file cannot be found.
bool jsb_global_load_image(const std::string& path, const se::Value& callback);

// Forgets the callbacks of loads still running: they belong to an engine
// that is being cleaned up.
void jsb_image_loader_cleanup();

// Called as the engine's cleanup begins, before the image-loading pool goes:
// decodes still queued for the ending run return without decoding, so the
// pool's end waits only for those already running.
void jsb_image_loader_drop_queued_decodes();

// The largest image body a remote load takes. A larger one fails early, on
// its declared length or as its bytes come, and the callback gets the
// downloader's message in "errorMsg".
constexpr uint64_t kMaxImageDownloadBytes = 64 * 1024 * 1024;

// For tests. Replaces the downloader with one whose limit is `bytes`; no
// remote load may be running.
void jsb_image_loader_set_download_limit(uint64_t bytes);
// For tests. Runs on the pool thread right before each decode; empty for none.
void jsb_image_loader_set_decode_hook(std::function<void()> hook);

SE_DECLARE_FUNC(js_loadImage);
SE_DECLARE_FUNC(js_saveImageData);
