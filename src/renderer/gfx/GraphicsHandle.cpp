#include "renderer/gfx/GraphicsHandle.h"

namespace keel {
namespace renderer {

namespace {
uint32_t s_nextObjectId = 1;
}

GraphicsHandle::GraphicsHandle() : _objectId(s_nextObjectId++) {}

} // namespace renderer
} // namespace keel
