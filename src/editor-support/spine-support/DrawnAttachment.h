#pragma once

// What a slot draws this frame, found the same way by the renderer and the
// skeleton cache: a region or mesh attachment with its prepared vertices,
// its page's texture and the triangle list it draws now.

#include <cstddef>
#include <cstdint>

namespace keel {
namespace middleware {
class Texture2D;
}
namespace renderer {
class Texture2D;
}
} // namespace keel

namespace spine {

class AttachmentVertices;
class Color;
class MeshAttachment;
class RegionAttachment;
class SkeletonClipping;
class Slot;

struct DrawnAttachment {
    // Exactly one of the two is set.
    RegionAttachment* region = nullptr;
    MeshAttachment* mesh = nullptr;
    const Color* color = nullptr;
    AttachmentVertices* prepared = nullptr;
    keel::middleware::Texture2D* texture = nullptr;
    keel::renderer::Texture2D* native = nullptr;
    // A mesh's own list as it is now (whole triangles only), else the
    // prepared one; not checked against `vertexCount`.
    const uint16_t* indices = nullptr;
    size_t vertexCount = 0;
    size_t indexCount = 0;

    // Fills `out` when the slot's attachment can draw. Otherwise false, and
    // the clipper has seen the slot: a clipping attachment starts a clip,
    // anything else ends the one that ends at this slot.
    static bool of(Slot& slot, SkeletonClipping& clipper, DrawnAttachment& out);
};

} // namespace spine
