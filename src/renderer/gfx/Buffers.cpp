/*
 * Keeps GL index and vertex buffer storage matched to the sizes callers declare. init computes the
 * store size from element size times count in 64 bits, refuses sizes over kMaxBufferBytes, creates
 * the GL name once, and passes the first data to update. update writes in place when the bytes
 * fit. A write that does not fit is accepted only at offset 0, and it then replaces the store with
 * one of exactly that size and recounts the elements. The GL store itself is made by upload, on
 * the first write after _needNewBuffer is set.
 */
#include <limits>

#include "renderer/gfx/DeviceGraphics.h"
#include "renderer/gfx/GFXLog.h"
#include "renderer/gfx/GLStateCache.h"
#include "renderer/gfx/IndexBuffer.h"
#include "renderer/gfx/VertexBuffer.h"
#include "renderer/gfx/VertexFormat.h"

namespace keel {
namespace renderer {

namespace {

// Returns the bytes per index for a GL index type. An unknown type gives 0, which makes the store
// size and later index counts 0.
uint32_t bytesPerIndexOf(uint16_t format) {
    switch (format) {
    case GL_UNSIGNED_BYTE:
        return 1;
    case GL_UNSIGNED_SHORT:
        return 2;
    case GL_UNSIGNED_INT:
        return 4;
    default:
        return 0;
    }
}

// The size arrives as 64 bits, so an element size times a count that exceeds 32 bits still
// compares correctly against the limit.
bool storeSizeAllowed(uint64_t bytes, const char* what) {
    if (bytes > kMaxBufferBytes) {
        gfxLog("E/renderer: %s of %llu bytes refused, the limit is %llu", what, static_cast<unsigned long long>(bytes),
               static_cast<unsigned long long>(kMaxBufferBytes));
        return false;
    }
    return true;
}

// A new store of `storeBytes` (allocated empty, never read from `data`),
// or the existing one; then the given bytes at their offset.
void upload(GLenum target, bool* needNewBuffer, uint32_t storeBytes, uint32_t* allocated, uint16_t usage,
            uint32_t offset, const void* data, size_t length) {
    // glBufferData with null data allocates without defining the contents, so bytes outside this
    // write stay undefined until they are written.
    if (*needNewBuffer) {
        glBufferData(target, static_cast<GLsizeiptr>(storeBytes), nullptr, usage);
        *allocated = storeBytes;
        *needNewBuffer = false;
    }
    glBufferSubData(target, static_cast<GLintptr>(offset), static_cast<GLsizeiptr>(length), data);
}

} // namespace

// --- IndexBuffer ---

IndexBuffer::~IndexBuffer() {
    destroy();
}

bool IndexBuffer::init(DeviceGraphics* device, uint16_t format, uint16_t usage, const void* data,
                       size_t dataByteLength, uint32_t numIndices) {
    if (device == nullptr) {
        gfxLog("E/renderer: IndexBuffer init needs a device");
        return false;
    }
    const uint32_t bytesPerIndex = bytesPerIndexOf(format);
    // For example, GL_UNSIGNED_SHORT with 300 indices gives 600 bytes.
    const uint64_t bytes = static_cast<uint64_t>(bytesPerIndex) * numIndices;
    if (!storeSizeAllowed(bytes, "index buffer")) {
        return false;
    }
    _device = device;
    _format = format;
    _usage = usage;
    _numIndices = numIndices;
    _needNewBuffer = true;
    _bytesPerIndex = bytesPerIndex;
    _bytes = static_cast<uint32_t>(bytes);
    // A re-initialised buffer keeps its GL name; only the store is replaced, because
    // _needNewBuffer is set.
    if (_glID == 0) {
        glGenBuffers(1, &_glID);
    }
    // With null data nothing is uploaded yet, and the store is created on the first real write.
    update(0, data, dataByteLength);
    return true;
}

void IndexBuffer::update(uint32_t offset, const void* data, size_t dataByteLength) {
    if (_glID == 0) {
        gfxLog("E/renderer (85): The buffer is destroyed");
        return;
    }
    if (data == nullptr || dataByteLength == 0) {
        return;
    }
    // For example, with a 600-byte store: 1000 bytes at offset 0 create a new 1000-byte store
    // holding 500 two-byte indices. 600 bytes at offset 100 need 700 bytes, so they are refused.
    if (offset + static_cast<uint64_t>(dataByteLength) > _bytes) {
        if (offset != 0) {
            gfxLog("E/renderer (97): Failed to update index buffer data, bytes exceed.");
            return;
        }
        if (!storeSizeAllowed(dataByteLength, "index buffer")) {
            return;
        }
        _needNewBuffer = true;
        _bytes = static_cast<uint32_t>(dataByteLength);
        _numIndices = _bytesPerIndex != 0 ? _bytes / _bytesPerIndex : 0;
    }
    glcache::bindBuffer(GL_ELEMENT_ARRAY_BUFFER, _glID);
    upload(GL_ELEMENT_ARRAY_BUFFER, &_needNewBuffer, _bytes, &_storeBytes, _usage, offset, data, dataByteLength);
    // The element binding belongs to the draw state.
    if (DeviceGraphics* device = DeviceGraphics::getExistingInstance()) {
        device->restoreIndexBuffer();
    }
}

// After destroy, update logs and returns until init creates a new name.
void IndexBuffer::destroy() {
    if (_glID == 0) {
        return;
    }
    glcache::deleteBuffers(1, &_glID);
    _glID = 0;
    _storeBytes = 0;
    _needNewBuffer = true;
}

// --- VertexBuffer ---

VertexBuffer::~VertexBuffer() {
    destroy();
    // A buffer destroyed before keeps the format it had then.
    setFormat(nullptr);
}

// Retains the new format before releasing the old one. Passing the same format again returns
// early, so its count is not touched.
void VertexBuffer::setFormat(VertexFormat* format) {
    if (format == _format) {
        return;
    }
    if (format != nullptr) {
        format->retain();
    }
    if (_format != nullptr) {
        _format->release();
    }
    _format = format;
}

bool VertexBuffer::init(DeviceGraphics* device, VertexFormat* format, uint16_t usage, const void* data,
                        size_t dataByteLength, uint32_t numVertices) {
    if (device == nullptr || format == nullptr) {
        gfxLog("E/renderer: VertexBuffer init needs a device and a vertex format");
        return false;
    }
    // For example, a 20-byte vertex format with 100 vertices gives a 2000-byte store.
    const uint64_t bytes = static_cast<uint64_t>(format->getBytes()) * numVertices;
    if (!storeSizeAllowed(bytes, "vertex buffer")) {
        return false;
    }
    _device = device;
    setFormat(format);
    _usage = usage;
    _needNewBuffer = true;
    _numVertices = numVertices;
    _bytes = static_cast<uint32_t>(bytes);
    if (_glID == 0) {
        glGenBuffers(1, &_glID);
    }
    update(0, data, dataByteLength);
    return true;
}

void VertexBuffer::update(uint32_t offset, const void* data, size_t dataByteLength) {
    if (data == nullptr || dataByteLength == 0) {
        return;
    }
    if (_glID == 0) {
        gfxLog("E/renderer (86): The buffer is destroyed");
        return;
    }
    if (offset + static_cast<uint64_t>(dataByteLength) > _bytes) {
        if (offset != 0) {
            gfxLog("E/renderer (93): Failed to update data, bytes exceed.");
            return;
        }
        if (!storeSizeAllowed(dataByteLength, "vertex buffer")) {
            return;
        }
        _needNewBuffer = true;
        const uint32_t vertexBytes = _format != nullptr ? _format->getBytes() : 0;
        // For example, a 20-byte format and 1000 bytes give 50 vertices; without a format the
        // count is 0.
        _numVertices = vertexBytes != 0 ? static_cast<uint32_t>(dataByteLength / vertexBytes) : 0;
        _bytes = static_cast<uint32_t>(dataByteLength);
    }
    glcache::bindBuffer(GL_ARRAY_BUFFER, _glID);
    upload(GL_ARRAY_BUFFER, &_needNewBuffer, _bytes, &_storeBytes, _usage, offset, data, dataByteLength);
    // Leaves no array buffer bound. Index buffers instead restore the draw state's element
    // binding.
    glcache::bindBuffer(GL_ARRAY_BUFFER, 0);
}

void VertexBuffer::destroy() {
    if (_glID == 0) {
        return;
    }
    // Also drops the format, so a destroyed buffer no longer holds it.
    setFormat(nullptr);
    glcache::deleteBuffers(1, &_glID);
    _glID = 0;
    _storeBytes = 0;
    _needNewBuffer = true;
}

} // namespace renderer
} // namespace keel
