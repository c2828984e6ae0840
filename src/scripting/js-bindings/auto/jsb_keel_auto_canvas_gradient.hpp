#pragma once

// The class "CanvasGradient" of the generated engine module: the canvas's
// placeholder gradient, which only reports itself.

#include "scripting/js-bindings/jswrapper/SeApi.h"

// The class and its prototype as the last registration made them. Null
// after a cleanup.
extern se::Object* jsb_keel_CanvasGradient_proto;
extern se::Class* jsb_keel_CanvasGradient_class;

// Registers "CanvasGradient" on the namespace object `obj`.
bool js_register_engine_CanvasGradient(se::Object* obj);
