/*
 * Computes sprite vertex positions on the native side. Local positions come from the scripts'
 * local float data. Every record's vertices are then moved to world space in place, in the
 * scripts' vertex arrays, and each range is copied to the batcher untransformed. fillBuffers
 * recomputes only when verticesChanged sees a dirty flag. hasLocalFloats and firstMeshWith check
 * sizes and log once, so writePosition can store without checks.
 */
#include "renderer/scene/assembler/AssemblerSprite.h"

#include "renderer/scene/NodeProxy.h"
#include "renderer/scene/assembler/RenderData.h"

namespace keel {
namespace renderer {

AssemblerSprite::AssemblerSprite() = default;

// The float count hasLocalFloats must find before fillBuffers does anything; the default
// constructor keeps 0, which always passes.
AssemblerSprite::AssemblerSprite(size_t localFloats) : _localFloats(localFloats) {}

AssemblerSprite::~AssemblerSprite() = default;

void AssemblerSprite::setLocalData(se::Object* typedArray) {
    if (typedArray != nullptr) {
        _localData.bind(typedArray);
        // A new binding re-arms reportOnce.
        clearReported();
    }
}

void AssemblerSprite::setLocalDataMemory(void* data, size_t byteLength) {
    _localData.bindMemory(data, byteLength);
    clearReported();
}

bool AssemblerSprite::verticesChanged(const NodeProxy* node) const {
    return isDirty(VERTICES_DIRTY) ||
           (node->getDirtyFlags() & (NodeProxy::CHANGED_WORLD | NodeProxy::CHANGED_OPACITY)) != 0;
}

bool AssemblerSprite::hasLocalFloats(size_t count) {
    // Checked in bytes: 8 floats need at least 32 bytes.
    if (_localData.byteLength() < count * 4) {
        reportOnce("sprite skipped: its local data holds %zu bytes, it needs %zu floats", _localData.byteLength(),
                   count);
        return false;
    }
    return true;
}

RenderData* AssemblerSprite::firstMeshWith(size_t count) {
    RenderData* mesh = _renderDataList != nullptr ? _renderDataList->getRenderData(0) : nullptr;
    if (mesh == nullptr || _bytesPerVertex == 0) {
        return nullptr;
    }
    // Example: 16 vertices of 24 bytes need 384 vertex bytes in mesh 0.
    if (mesh->getVBytes() < count * _bytesPerVertex) {
        reportOnce("sprite skipped: its mesh holds %zu vertex bytes, it needs %zu vertices of %u bytes",
                   mesh->getVBytes(), count, _bytesPerVertex);
        return nullptr;
    }
    return mesh;
}

void AssemblerSprite::writePosition(RenderData* mesh, size_t vertex, float x, float y, bool withZ) const {
    const SharedBlock& vertices = mesh->vertexBlock();
    const size_t offset = vertex * _bytesPerVertex + _posOffset * 4;
    vertices.store<float>(offset, x);
    vertices.store<float>(offset + 4, y);
    // z is cleared only when the format's position has three components; with two, the float after
    // y belongs to the next attribute.
    if (withZ && _posElement->num == 3) {
        vertices.store<float>(offset + 8, 0.0f);
    }
}

void AssemblerSprite::updateLocalVerts() {}

void AssemblerSprite::writeSlicedGrid(bool withZ) {
    constexpr size_t kLines = 4;
    if (!hasLocalFloats(kLines * 2)) {
        return;
    }
    // Sixteen vertices in row order. Row 1, column 2 is vertex 6, with x from local float 4 and y
    // from local float 3.
    RenderData* mesh = firstMeshWith(kLines * kLines);
    if (mesh == nullptr) {
        return;
    }
    for (size_t row = 0; row < kLines; ++row) {
        const float y = localAt(row * 2 + 1);
        for (size_t column = 0; column < kLines; ++column) {
            writePosition(mesh, row * kLines + column, localAt(column * 2), y, withZ);
        }
    }
}

void AssemblerSprite::updateWorldVerts(const Mat4& world) {
    if (_renderDataList == nullptr || _vertexFormat == nullptr) {
        return;
    }
    const float* m = world.m;
    // Each record is resolved on its own; one that fails is skipped and the rest are still moved.
    for (size_t i = 0; i < _iaData.size(); ++i) {
        Range range;
        if (!resolve(i, _bytesPerVertex, &range)) {
            continue;
        }
        const SharedBlock& vertices = range.mesh->vertexBlock();
        for (uint32_t v = 0; v < range.vertexCount; ++v) {
            const size_t offset = (static_cast<size_t>(range.vertexStart) + v) * _bytesPerVertex + _posOffset * 4;
            const float x = vertices.load<float>(offset);
            const float y = vertices.load<float>(offset + 4);
            if (_posElement->num == 3) {
                Vec3 point(x, y, vertices.load<float>(offset + 8));
                Vec3::transformMat4(point, world, &point);
                vertices.store<float>(offset, point.x);
                vertices.store<float>(offset + 4, point.y);
                vertices.store<float>(offset + 8, point.z);
            } else {
                vertices.store<float>(offset, m[0] * x + m[4] * y + m[12]);
                vertices.store<float>(offset + 4, m[1] * x + m[5] * y + m[13]);
            }
        }
    }
    // Cleared after the loop, whether or not every record resolved.
    disableDirty(VERTICES_DIRTY);
}

void AssemblerSprite::fillBuffers(NodeProxy* node, ModelBatcher* batcher, size_t index) {
    if (_renderDataList == nullptr || _vertexFormat == nullptr || index >= _iaData.size() ||
        !hasLocalFloats(_localFloats)) {
        return;
    }
    Range range;
    if (!resolve(index, _bytesPerVertex, &range)) {
        return;
    }
    // Recomputes every record, not only this index, before the copy.
    if (verticesChanged(node)) {
        updateLocalVerts();
        updateWorldVerts(node->getWorldMatrix());
    }
    // Already in world space.
    copyRange(batcher, _vertexFormat, _bytesPerVertex, range, nullptr);
}

} // namespace renderer
} // namespace keel
