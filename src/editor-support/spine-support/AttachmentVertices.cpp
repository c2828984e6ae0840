/*
 * Owns an attachment's prepared vertex records and one reference to its texture; the index list is
 * only pointed at.
 */
#include "editor-support/spine-support/AttachmentVertices.h"

#include <algorithm>
#include <new>

#include "editor-support/middleware/Texture2D.h"

namespace spine {

const uint16_t AttachmentVertices::kQuadIndices[6] = {0, 1, 2, 2, 3, 0};

AttachmentVertices::AttachmentVertices(keel::middleware::Texture2D* texture, int32_t vertCount,
                                       const uint16_t* indices, int32_t indexCount)
    : _texture(texture), _triangles(new Triangles()) {
    if (_texture != nullptr) {
        _texture->retain();
    }
    const int32_t count = std::max(vertCount, 0);
    // A negative count becomes 0. The records are value-initialised, so every field starts at
    // zero; if the allocation fails, the count drops to 0 instead of throwing.
    _triangles->verts = new (std::nothrow) V2F_T2F_C4B[static_cast<size_t>(count)]();
    _triangles->vertCount = _triangles->verts != nullptr ? count : 0;
    _triangles->indices = indices;
    _triangles->indexCount = indices != nullptr ? std::max(indexCount, 0) : 0;
}

AttachmentVertices::~AttachmentVertices() {
    delete[] _triangles->verts;
    delete _triangles;
    if (_texture != nullptr) {
        _texture->release();
    }
}

} // namespace spine
