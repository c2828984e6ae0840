#pragma once

// The hand-written functions of the "spine" object, which load skeleton
// data the scripts hand over and share it by uuid:
//
//   spine.initSkeletonData(uuid, skeleton, atlasText, textures, scale)
//       skeleton: JSON text, or the path of a binary file (".skel", ".bin");
//       textures: {pageName: middleware.Texture2D}. Gives the skeleton data
//       (loaded once per uuid; a later call only takes another use), or
//       undefined when it cannot be read (one log line says why).
//   spine.retainSkeletonData(uuid)      one more use; the data, or undefined
//   spine.disposeSkeletonData(uuid)     one use fewer
//   spine.initSkeletonRenderer(renderer, uuid)
//       the renderer shows the data (what it showed before goes first)
//
// The registration also makes script objects of runtime objects follow the
// runtime: an object the runtime frees is unbound (later calls on it report
// " : Invalid Native Object"), and every engine cleanup lets go of the data
// the scripts loaded, so a restart starts with an empty data manager.

namespace se {
class Object;
}

// The module's registration callback; runs after the generated spine module.
bool register_all_spine_manual(se::Object* global);

// Unbinds the script objects of the runtime object at `address` (and of the
// values that live inside it); the runtime is about to free it.
void jsb_spine_object_freed(void* address);
