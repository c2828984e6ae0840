#pragma once

// The skeleton the skeletal benchmarks pose and draw: 50 bones in five
// limbs of ten; 30 slots on every other limb bone but the root, alternating
// regions and 16-vertex meshes weighted to two bones, all on one 64x64 page
// ("page.png", region "img"). Animations "a" and "b" rotate and move every
// bone on eased curves and fade the slots.

#include <string>

namespace keelbench {

extern const char kBenchAtlas[];

// The skeleton's JSON text.
std::string benchSkeleton();

} // namespace keelbench
