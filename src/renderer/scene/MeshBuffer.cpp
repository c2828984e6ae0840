/*
 * Keeps the batcher's geometry for one vertex format as CPU arrays of floats and 16-bit indices,
 * grown by doubling, plus a list of GPU vertex and index buffer pairs with one pair per page. Each
 * request hands out the current byte, index and vertex offsets and then advances them. When a
 * request would push the page past its vertex or index limit, the page is uploaded, the batcher's
 * open batch is flushed, and the offsets restart at zero in the next pair. Because every page
 * reuses the CPU arrays from their start, a page must be uploaded before the switch overwrites it.
 * reset returns to the first pair without freeing anything.
 */
#include "renderer/scene/MeshBuffer.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "renderer/gfx/GFXLog.h"
#include "renderer/gfx/IndexBuffer.h"
#include "renderer/gfx/VertexBuffer.h"
#include "renderer/gfx/VertexFormat.h"
#include "renderer/scene/ModelBatcher.h"
#include "renderer/scene/RenderFlow.h"

namespace keel {
namespace renderer {

namespace {

// With a 24-byte vertex format, the vertex array starts at 16384 * 24 / 4 = 98,304 floats.
constexpr uint32_t kInitialVertices = 16384;
constexpr uint32_t kInitialIndices = 24576;

} // namespace

MeshBuffer::MeshBuffer(ModelBatcher* batcher, VertexFormat* format) : _vertexFormat(format), _batcher(batcher) {
    if (_vertexFormat != nullptr) {
        _vertexFormat->retain();
        _bytesPerVertex = _vertexFormat->getBytes();
    }
    // At least one float, so that doubling always grows.
    _vertexDataCapacity = std::max<uint32_t>(1, kInitialVertices * _bytesPerVertex / 4);
    _indexDataCapacity = kInitialIndices;
    _vertexData.reset(new (std::nothrow) float[_vertexDataCapacity]);
    _indexData.reset(new (std::nothrow) uint16_t[_indexDataCapacity]);
    // If either allocation fails, both capacities are set to 0, so the first request grows from
    // nothing and copies no old bytes.
    if (_vertexData == nullptr || _indexData == nullptr) {
        _vertexDataCapacity = 0;
        _indexDataCapacity = 0;
    }
    // The first pair is always pushed, even as null entries when there is no device, so index 0
    // exists for the constructor and for reset.
    addPair();
    _vertexBuffer = _vertexBuffers[0];
    _indexBuffer = _indexBuffers[0];
}

// Destroys and releases each GPU buffer in every page, then releases the format retained by the
// constructor.
MeshBuffer::~MeshBuffer() {
    for (VertexBuffer* buffer : _vertexBuffers) {
        if (buffer != nullptr) {
            buffer->destroy();
            buffer->release();
        }
    }
    for (IndexBuffer* buffer : _indexBuffers) {
        if (buffer != nullptr) {
            buffer->destroy();
            buffer->release();
        }
    }
    if (_vertexFormat != nullptr) {
        _vertexFormat->release();
    }
}

// Without a batcher, flow or device, the pair is pushed as two nulls, so both vectors keep one
// entry per page and _arrayOffset still indexes them.
void MeshBuffer::addPair() {
    DeviceGraphics* device = nullptr;
    if (_batcher != nullptr && _batcher->getFlow() != nullptr) {
        device = _batcher->getFlow()->getDevice();
    }
    VertexBuffer* vertexBuffer = nullptr;
    IndexBuffer* indexBuffer = nullptr;
    if (device != nullptr) {
        vertexBuffer = new (std::nothrow) VertexBuffer();
        if (vertexBuffer != nullptr &&
            !vertexBuffer->init(device, _vertexFormat, GL_DYNAMIC_DRAW, nullptr, 0, 0)) {
            vertexBuffer->release();
            vertexBuffer = nullptr;
        }
        indexBuffer = new (std::nothrow) IndexBuffer();
        if (indexBuffer != nullptr &&
            !indexBuffer->init(device, GL_UNSIGNED_SHORT, GL_STATIC_DRAW, nullptr, 0, 0)) {
            indexBuffer->release();
            indexBuffer = nullptr;
        }
    }
    _vertexBuffers.push_back(vertexBuffer);
    _indexBuffers.push_back(indexBuffer);
}

// If another buffer was current, its open batch is flushed first, so one batch never draws indices
// from two buffers.
bool MeshBuffer::request(uint32_t vertexCount, uint32_t indexCount, OffsetInfo* offsets) {
    if (_batcher != nullptr && _batcher->getCurrentBuffer() != this) {
        _batcher->flush();
        _batcher->setCurrentBuffer(this);
    }
    return requestStatic(vertexCount, indexCount, offsets);
}

bool MeshBuffer::requestStatic(uint32_t vertexCount, uint32_t indexCount, OffsetInfo* offsets) {
    // Switching pages cannot help geometry that is larger than a whole page, so it is refused
    // here.
    if (vertexCount > kMaxPageVertices || indexCount > kMaxPageIndices) {
        gfxLog("W/renderer: geometry of %u vertices and %u indices skipped: one draw holds at most %u and %u",
               vertexCount, indexCount, kMaxPageVertices, kMaxPageIndices);
        return false;
    }
    // The switch must come first so that the offsets below belong to the page the geometry will
    // land in.
    checkAndSwitchBuffer(vertexCount, indexCount);
    // Computed in 64 bits. For example, 65,535 vertices of 24 bytes from offset 0 ends at
    // 1,572,840 bytes.
    const uint64_t byteOffset = _byteOffset + static_cast<uint64_t>(vertexCount) * _bytesPerVertex;
    // Both arrays are grown before any offset moves, so a failure leaves the reservation
    // untouched.
    if (!growVertexData(byteOffset) || !growIndexData(static_cast<uint64_t>(_indexOffset) + indexCount)) {
        gfxLog("W/renderer: geometry of %u vertices skipped: no memory for the mesh buffer", vertexCount);
        return false;
    }
    // The caller writes at the page's positions as they stood before this request.
    offsets->byteOffset = _byteOffset;
    offsets->indexOffset = _indexOffset;
    offsets->vertexOffset = _vertexOffset;
    _vertexOffset += vertexCount;
    _indexOffset += indexCount;
    _byteOffset = static_cast<uint32_t>(byteOffset);
    _dirty = true;
    return true;
}

// The capacity counts floats and the request counts bytes, hence the factor of 4. For example,
// 98,304 floats hold 393,216 bytes, so a request that needs 400,000 bytes doubles the capacity to
// 196,608 floats.
bool MeshBuffer::growVertexData(uint64_t bytes) {
    uint64_t capacity = _vertexDataCapacity;
    if (bytes <= capacity * 4) {
        return true;
    }
    while (bytes > capacity * 4) {
        capacity = std::max<uint64_t>(capacity * 2, 1);
    }
    float* grown = new (std::nothrow) float[capacity];
    if (grown == nullptr) {
        return false;
    }
    if (_vertexData != nullptr) {
        // The old contents are copied because the current page's geometry is still waiting for
        // upload.
        std::memcpy(grown, _vertexData.get(), static_cast<size_t>(_vertexDataCapacity) * 4);
    }
    _vertexData.reset(grown);
    _vertexDataCapacity = static_cast<uint32_t>(capacity);
    return true;
}

// Same doubling as for vertices, counted in indices, with 2 bytes copied per index.
bool MeshBuffer::growIndexData(uint64_t indices) {
    uint64_t capacity = _indexDataCapacity;
    if (indices <= capacity) {
        return true;
    }
    while (indices > capacity) {
        capacity = std::max<uint64_t>(capacity * 2, 1);
    }
    uint16_t* grown = new (std::nothrow) uint16_t[capacity];
    if (grown == nullptr) {
        return false;
    }
    if (_indexData != nullptr) {
        std::memcpy(grown, _indexData.get(), static_cast<size_t>(_indexDataCapacity) * 2);
    }
    _indexData.reset(grown);
    _indexDataCapacity = static_cast<uint32_t>(capacity);
    return true;
}

// The sums are taken in 64 bits so they cannot wrap. For example, a vertex offset of 65,000 plus
// 600 gives 65,600, which is over 65,535, so the buffer switches.
void MeshBuffer::checkAndSwitchBuffer(uint32_t vertexCount, uint32_t indexCount) {
    if (static_cast<uint64_t>(_vertexOffset) + vertexCount > kMaxPageVertices ||
        static_cast<uint64_t>(_indexOffset) + indexCount > kMaxPageIndices) {
        // The page is uploaded and the batch is flushed before switchBuffer resets the offsets and
        // the index start the flush reads.
        uploadData();
        if (_batcher != nullptr) {
            _batcher->flush();
        }
        switchBuffer();
    }
}

void MeshBuffer::switchBuffer() {
    ++_arrayOffset;
    _byteOffset = 0;
    _indexStart = 0;
    _indexOffset = 0;
    _vertexOffset = 0;
    // A pair is added only when this page is beyond the pairs made so far; pairs kept from earlier
    // frames are reused.
    if (_arrayOffset >= _vertexBuffers.size()) {
        addPair();
    }
    _vertexBuffer = _vertexBuffers[_arrayOffset];
    _indexBuffer = _indexBuffers[_arrayOffset];
}

// Writes from offset 0 because each page starts at the beginning of the CPU arrays. Null entries
// and empty pages are skipped, but the dirty flag is still cleared.
void MeshBuffer::uploadData() {
    if (_vertexBuffer != nullptr && _byteOffset != 0) {
        _vertexBuffer->update(0, _vertexData.get(), _byteOffset);
    }
    if (_indexBuffer != nullptr && _indexOffset != 0) {
        _indexBuffer->update(0, _indexData.get(), static_cast<size_t>(_indexOffset) * 2);
    }
    _dirty = false;
}

// Nothing is uploaded or freed here; the first pair is always present because the constructor made
// it.
void MeshBuffer::reset() {
    _arrayOffset = 0;
    _vertexBuffer = _vertexBuffers[0];
    _indexBuffer = _indexBuffers[0];
    _dirty = false;
    _byteOffset = 0;
    _indexStart = 0;
    _indexOffset = 0;
    _vertexOffset = 0;
}

} // namespace renderer
} // namespace keel
