/*
 * Manages, per vertex format, a chain of device vertex and index buffer pairs fed from two
 * IOBuffers. When either IOBuffer reaches its maximum, next() uploads the current pair, rewinds
 * both buffers and advances _bufferPos, creating a pair if the chain has run out. reset returns to
 * pair 0, and pairs made earlier are reused.
 */
#include "editor-support/middleware/MeshBuffer.h"

#include <algorithm>

#include "renderer/gfx/DeviceGraphics.h"
#include "renderer/gfx/IndexBuffer.h"
#include "renderer/gfx/VertexBuffer.h"
#include "renderer/gfx/VertexFormat.h"

namespace keel {
namespace middleware {

namespace {

// Words per vertex as sizes count them: a format the scripts or a producer
// name wrongly never makes the sizes overflow.
size_t wordsOf(int vertexFormat) { return static_cast<size_t>(std::clamp(vertexFormat, 1, 64)); }

// Only formats 5 and 6 map to device formats; any other yields null, and its vertex buffers stay
// uninitialised.
renderer::VertexFormat* sharedFormatOf(int vertexFormat) {
    switch (vertexFormat) {
    case 5:
        return renderer::VertexFormat::posUvColor();
    case 6:
        return renderer::VertexFormat::posUvColorColor0();
    default:
        return nullptr;
    }
}

} // namespace

MeshBuffer::MeshBuffer(int vertexFormat) : MeshBuffer(vertexFormat, kMaxIndexBytes, kMaxVertices) {}

// Vertex bytes are vertices times words per vertex times 4: format 5 with 65,535 vertices gives
// 1,310,700 bytes.
MeshBuffer::MeshBuffer(int vertexFormat, size_t indexSize, size_t vertexSize)
    : _vb(std::min(vertexSize, kMaxVertices) * wordsOf(vertexFormat) * 4), _ib(std::min(indexSize, kMaxIndexBytes)),
      _vertexFormat(vertexFormat) {
    // The same product as the maximum keeps a pair at no more than 65,535 vertices, which 16-bit
    // indices can address.
    _vb.setMaxSize(wordsOf(vertexFormat) * kMaxVertices * 4);
    _ib.setMaxSize(kMaxIndexBytes);
    // Both switch pairs: an index buffer rewound in place would overwrite
    // the indices of batches already recorded.
    _vb.setFullCallback([this] { next(); });
    _ib.setFullCallback([this] { next(); });
    // The first pair is made at once, so getVertexBuffer and getIndexBuffer are valid from
    // construction.
    addPair();
}

MeshBuffer::~MeshBuffer() {
    for (renderer::VertexBuffer* buffer : _vbArr) {
        buffer->release();
    }
    for (renderer::IndexBuffer* buffer : _ibArr) {
        buffer->release();
    }
}

void MeshBuffer::addPair() {
    renderer::DeviceGraphics* device = renderer::DeviceGraphics::getExistingInstance();
    auto* indexBuffer = new renderer::IndexBuffer();
    if (device != nullptr) {
        // Sized in 2-byte indices from the current capacity: 1,024,000 bytes give 512,000 indices.
        // Without a device the buffer is left uninitialised.
        indexBuffer->init(device, GL_UNSIGNED_SHORT, GL_STATIC_DRAW, nullptr, 0,
                          static_cast<uint32_t>(_ib.getCapacity() / 2));
    }
    _ibArr.push_back(indexBuffer);
    auto* vertexBuffer = new renderer::VertexBuffer();
    renderer::VertexFormat* format = sharedFormatOf(_vertexFormat);
    if (device != nullptr && format != nullptr) {
        vertexBuffer->init(device, format, GL_DYNAMIC_DRAW, nullptr, 0,
                           static_cast<uint32_t>(_vb.getCapacity() / format->getBytes()));
    }
    _vbArr.push_back(vertexBuffer);
}

void MeshBuffer::uploadVB() {
    renderer::VertexBuffer* buffer = getVertexBuffer();
    // Skips an empty buffer and a device buffer whose handle is 0.
    if (_vb.getCurPos() != 0 && buffer->getHandle() != 0) {
        buffer->update(0, _vb.getBuffer(), _vb.getCurPos());
    }
}

void MeshBuffer::uploadIB() {
    renderer::IndexBuffer* buffer = getIndexBuffer();
    if (_ib.getCurPos() != 0 && buffer->getHandle() != 0) {
        buffer->update(0, _ib.getBuffer(), _ib.getCurPos());
    }
}

void MeshBuffer::next() {
    // Uploading must come before reset, which zeroes the positions that give the upload length.
    uploadVB();
    uploadIB();
    _vb.reset();
    _ib.reset();
    ++_bufferPos;
    // Pairs are only ever added, so pairs made in one frame are reused by later frames.
    if (_bufferPos >= _vbArr.size()) {
        addPair();
    }
}

void MeshBuffer::reset() {
    _bufferPos = 0;
    _vb.reset();
    _ib.reset();
}

} // namespace middleware
} // namespace keel
