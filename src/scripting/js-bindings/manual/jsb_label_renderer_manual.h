#pragma once

// The label renderer's shared blocks: "init" of jsb.LabelRenderer, which
// makes the configuration ("_cfg") and layout ("_layout") buffers on the
// renderer's script object and binds the native renderer to them, and the
// published field tables jsb.LabelRenderer._cfgFields / _layoutFields with
// jsb.__isLittleEndian__.

#include "scripting/js-bindings/jswrapper/SeApi.h"

// Defines "init" on the prototype the generated registration recorded
// (nothing when the class is missing).
void register_label_renderer_init();
// Publishes the byte-order flag and the two field tables.
void register_label_renderer_fields(se::Object* global);
