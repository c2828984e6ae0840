/*
 * Registers the timeline RTTI root and defaults the base lifetime.
 */
#include "editor-support/spine/Timeline.h"

namespace spine {

SPINE_RTTI_IMPL_ROOT(Timeline)

Timeline::Timeline() = default;
Timeline::~Timeline() = default;

} // namespace spine
