#pragma once

// What a region or mesh attachment draws with, prepared once when the
// attachment is loaded: its page's texture and one vertex record per vertex
// holding the texture coordinates. Renderers copy the records, let the
// runtime write the positions and write the colours themselves.

#include <cstdint>

namespace keel {
namespace middleware {
class Texture2D;
}
} // namespace keel

namespace spine {

// One vertex as the one-colour vertex format lays it out: 20 bytes.
struct V2F_T2F_C4B {
    float x;
    float y;
    float u;
    float v;
    uint8_t color[4];
};
static_assert(sizeof(V2F_T2F_C4B) == 20, "the one-colour vertex format is 20 bytes");

struct Triangles {
    V2F_T2F_C4B* verts = nullptr;
    // Not owned: the attachment's own triangle list, or the shared quad list.
    const uint16_t* indices = nullptr;
    int32_t vertCount = 0;
    int32_t indexCount = 0;
};

class AttachmentVertices {
public:
    // 0, 1, 2, 2, 3, 0: every region attachment's two triangles.
    static const uint16_t kQuadIndices[6];

    // Retains the texture (may be null: the page has none). Positions and
    // colours start zeroed.
    AttachmentVertices(keel::middleware::Texture2D* texture, int32_t vertCount, const uint16_t* indices,
                       int32_t indexCount);
    virtual ~AttachmentVertices();
    AttachmentVertices(const AttachmentVertices&) = delete;
    AttachmentVertices& operator=(const AttachmentVertices&) = delete;

    keel::middleware::Texture2D* _texture = nullptr;
    Triangles* _triangles = nullptr;
};

} // namespace spine
