#pragma once

// The class "CanvasRenderingContext2D" of the generated engine module: the
// 2D canvas keel::CanvasRenderingContext2D with its drawing, path and
// measuring functions (new jsb.CanvasRenderingContext2D(width, height)). The
// hand-written engine bindings add its properties.

#include "scripting/js-bindings/jswrapper/SeApi.h"

// The class and its prototype as the last registration made them. Null
// after a cleanup.
extern se::Object* jsb_keel_CanvasRenderingContext2D_proto;
extern se::Class* jsb_keel_CanvasRenderingContext2D_class;

// Registers "CanvasRenderingContext2D" on the namespace object `obj`.
bool js_register_engine_CanvasRenderingContext2D(se::Object* obj);
