#pragma once

// What the files of the hand-written renderer bindings share: their
// messages name one source with the fixed line of each check.

#include <cstddef>

#include "scripting/js-bindings/jswrapper/SeApi.h"

#define JSB_RENDERER_MANUAL_SOURCE "scripting/js-bindings/manual/jsb_renderer_manual"

// The wrapper of a binding function; a failure names the function's end line.
#define JSB_RENDERER_MANUAL_BIND(funcName, endLine) SE_BIND_FUNC_AT(funcName, JSB_RENDERER_MANUAL_SOURCE, endLine)

// The file-and-line header, then the message.
void jsb_renderer_manual_fail(int line, const char* function, const char* message);
// "function : Invalid Native Object" when there is no native; the native.
void* jsb_renderer_manual_receiver(se::State& s, const char* function, int line);
// The count message unless `given` is `expected`.
bool jsb_renderer_manual_count_is(size_t given, size_t expected, int line);

// The callbacks, by prototype.
SE_DECLARE_FUNC(js_renderer_Camera_screenToWorld);
SE_DECLARE_FUNC(js_renderer_Camera_worldToScreen);
SE_DECLARE_FUNC(js_renderer_Camera_setNode);
SE_DECLARE_FUNC(js_renderer_Camera_getNode);
SE_DECLARE_FUNC(js_renderer_Light_extractView);
SE_DECLARE_FUNC(js_renderer_Light_setNode);
SE_DECLARE_FUNC(js_renderer_View_getForward);
SE_DECLARE_FUNC(js_renderer_View_getPosition);
SE_DECLARE_FUNC(js_renderer_Effect_self);
SE_DECLARE_FUNC(js_renderer_Effect_init);
SE_DECLARE_FUNC(js_renderer_EffectBase_setProperty);
