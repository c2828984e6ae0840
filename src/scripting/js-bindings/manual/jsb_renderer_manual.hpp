#pragma once

// The hand-written renderer bindings: the stage registry ("renderer.Config"
// and three functions on "renderer") and methods the generated renderer
// module cannot express, added to the prototypes it made (EffectNative,
// EffectBase, Camera, View, Light).

namespace se {
class Object;
}

// The module's registration callback; runs right after register_all_renderer.
bool register_all_renderer_manual(se::Object* global);
