#pragma once

// The WebGL-style binding: the functions of the `__gl` object, the WebGL
// object classes and the batched command buffer behind `__gl._flushCommands`.

#include <cstdint>

namespace se {
class Object;
class Value;
} // namespace se

// The registration callback: the WebGL object classes on the global object
// and the functions on `__gl` (made by the global-variable registration).
bool JSB_register_opengl(se::Object* global);

// A typed array's viewed bytes or an ArrayBuffer's bytes; undefined and null
// give no data and 0 bytes. False for anything else (an object other than
// those two is reported on standard error).
bool JSB_get_arraybufferview_dataptr(const se::Value& value, uint32_t* byteCount, void** data);
