/*
 * Writes single-quad sprites. The 2D fillBuffers checks the local data, the mesh and its six
 * indices, then requests room in the batcher's buffer for the vertex format. Only when the
 * vertices changed does it recompute the four world corners from left, bottom, right, top and the
 * node's world matrix. It then copies the mesh's vertices and rebases its indices by the buffer's
 * vertex offset. The 3D kind writes the local corners into the mesh instead.
 */
#include "renderer/scene/assembler/SimpleSprite.h"

#include <cstring>

#include "renderer/scene/MeshBuffer.h"
#include "renderer/scene/ModelBatcher.h"
#include "renderer/scene/NodeProxy.h"
#include "renderer/scene/assembler/RenderData.h"

namespace keel {
namespace renderer {

namespace {

constexpr size_t kQuadVertices = 4;
constexpr size_t kQuadIndices = 6;

} // namespace

void SimpleSprite2D::fillBuffers(NodeProxy* node, ModelBatcher* batcher, size_t /*index*/) {
    if (_vertexFormat == nullptr || !hasLocalFloats(4)) {
        return;
    }
    RenderData* mesh = firstMeshWith(kQuadVertices);
    if (mesh == nullptr) {
        return;
    }
    const SharedBlock& indices = mesh->indexBlock();
    // Six 16-bit indices need at least 12 bytes.
    if (indices.byteLength() < kQuadIndices * 2) {
        reportOnce("sprite skipped: its mesh holds %zu index bytes, it needs 6 indices", indices.byteLength());
        return;
    }
    for (size_t i = 0; i < kQuadIndices; ++i) {
        // Each of the six indices must name one of the quad's four vertices (0 to 3).
        if (indices.load<uint16_t>(i * 2) >= kQuadVertices) {
            reportOnce("sprite skipped: index %zu names a vertex outside its quad", i);
            return;
        }
    }
    MeshBuffer* buffer = batcher->getBuffer(_vertexFormat);
    MeshBuffer::OffsetInfo offsets;
    // When the buffer cannot give room for 4 vertices and 6 indices, the sprite is skipped for
    // this pass.
    if (buffer == nullptr || !buffer->request(kQuadVertices, kQuadIndices, &offsets)) {
        return;
    }
    if (verticesChanged(node)) {
        const float left = localAt(0);
        const float bottom = localAt(1);
        const float right = localAt(2);
        const float top = localAt(3);
        const float* m = node->getWorldMatrix().m;
        // Vertex 0 is left-bottom, 1 right-bottom, 2 left-top and 3 right-top. The scripts'
        // indices refer to this order.
        const float corners[kQuadVertices][2] = {{left, bottom}, {right, bottom}, {left, top}, {right, top}};
        for (size_t v = 0; v < kQuadVertices; ++v) {
            const float x = corners[v][0];
            const float y = corners[v][1];
            // This is the 2D part of a column-major transform. For example, an identity matrix
            // with translation (10, 5) moves corner (0, 0) to (10, 5).
            writePosition(mesh, v, m[0] * x + m[4] * y + m[12], m[1] * x + m[5] * y + m[13], false);
        }
        disableDirty(VERTICES_DIRTY);
    }
    // The mesh is copied even when unchanged, using the positions written on an earlier pass.
    std::memcpy(buffer->getVertexBytes() + offsets.byteOffset, mesh->getVertices(), kQuadVertices * _bytesPerVertex);
    uint16_t* out = buffer->getIndexData() + offsets.indexOffset;
    for (size_t i = 0; i < kQuadIndices; ++i) {
        // For example, with a vertex offset of 8, index 3 becomes 11.
        out[i] = static_cast<uint16_t>(indices.load<uint16_t>(i * 2) + offsets.vertexOffset);
    }
}

void SimpleSprite3D::updateLocalVerts() {
    if (!hasLocalFloats(4)) {
        return;
    }
    // Nothing is written when no mesh has room for four vertices.
    RenderData* mesh = firstMeshWith(kQuadVertices);
    if (mesh == nullptr) {
        return;
    }
    const float left = localAt(0);
    const float bottom = localAt(1);
    const float right = localAt(2);
    const float top = localAt(3);
    writePosition(mesh, 0, left, bottom, true);
    writePosition(mesh, 1, right, bottom, true);
    writePosition(mesh, 2, left, top, true);
    writePosition(mesh, 3, right, top, true);
}

} // namespace renderer
} // namespace keel
