#pragma once

// A stopgap until the skeleton classes have their script bindings: one
// function on the "spine" object that shows a skeleton animation at a node,
// loaded from a skeleton file and its atlas, playing one animation in a
// loop. It gives nothing back: the animation lives until the script engine
// is cleaned up.
//
//   spine.playSkeletonAnimation(nodeProxy, effectVariant, skeletonFile, atlasFile, animationName, scale)
//
// The skeleton file is read as binary when its name ends in ".skel" or
// ".bin", as JSON otherwise. The result is true when the skeleton loaded.

namespace se {
class Object;
}

// The module's registration callback; runs after the middleware bindings.
bool register_spine_sample_bindings(se::Object* global);
