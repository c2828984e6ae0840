#pragma once

#include <GLES3/gl3.h>

#include <cstdint>

#include "base/Ref.h"

namespace keel {
namespace renderer {

// Base of every GL object of the device: the GL name, 0 when none.
class GraphicsHandle : public Ref {
public:
    GraphicsHandle();

    GLuint getHandle() const { return _glID; }
    // A number that tells this object apart from every other one of the
    // process, for scripts that key their tables by object (never an address).
    uint32_t getObjectId() const { return _objectId; }

protected:
    GLuint _glID = 0;

private:
    uint32_t _objectId;
};

} // namespace renderer
} // namespace keel
