#include "math/Color.h"

namespace keel {

// constexpr constructors make these constant-initialised, so they are valid
// even in other files' static initialisers.
const Color4B Color4B::WHITE(255, 255, 255, 255);
const Color4B Color4B::BLACK(0, 0, 0, 255);
const Color4F Color4F::WHITE(1.0f, 1.0f, 1.0f, 1.0f);
const Color4F Color4F::BLACK(0.0f, 0.0f, 0.0f, 1.0f);

} // namespace keel
