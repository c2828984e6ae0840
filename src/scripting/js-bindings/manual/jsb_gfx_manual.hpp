#pragma once

// The hand-written gfx bindings: functions and accessors added to the
// prototypes the generated gfx module made, and the "VertexFormatNative" class.

namespace se {
class Object;
}

// The module's registration callback; runs right after register_all_gfx.
bool register_all_gfx_manual(se::Object* global);

// The parts, registered in this order.
bool jsb_register_gfx_VertexFormatNative(se::Object* ns);
bool jsb_register_gfx_device_manual();
bool jsb_register_gfx_buffers_manual();
