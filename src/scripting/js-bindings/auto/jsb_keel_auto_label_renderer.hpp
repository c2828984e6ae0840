#pragma once

// The class "LabelRenderer" of the generated engine module: the native label
// renderer of a label component. The hand-written engine bindings add "init"
// (which makes and binds the shared blocks) and the field tables.

#include "scripting/js-bindings/jswrapper/SeApi.h"

// The class and its prototype as the last registration made them; the
// hand-written engine bindings add to them. Null after a cleanup.
extern se::Object* jsb_keel_LabelRenderer_proto;
extern se::Class* jsb_keel_LabelRenderer_class;

// Registers "LabelRenderer" on the namespace object `obj`.
bool js_register_engine_LabelRenderer(se::Object* obj);
