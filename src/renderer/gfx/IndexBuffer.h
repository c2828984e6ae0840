#pragma once

#include <GLES3/gl3.h>

#include <cstddef>
#include <cstdint>

#include "renderer/gfx/GraphicsHandle.h"

namespace keel {
namespace renderer {

class DeviceGraphics;

// Indices in a GL buffer object. Uploads leave the device's current index
// buffer bound.
class IndexBuffer final : public GraphicsHandle {
public:
    IndexBuffer() = default;
    ~IndexBuffer() override;

    // False (nothing made) without a device or for a store larger than
    // kMaxBufferBytes. Data, when given, fills the start of the store.
    bool init(DeviceGraphics* device, uint16_t format, uint16_t usage, const void* data, size_t dataByteLength,
              uint32_t numIndices);
    void update(uint32_t offset, const void* data, size_t dataByteLength);
    void destroy();

    uint16_t getFormat() const { return _format; }
    void setFormat(uint16_t format) { _format = format; }
    uint16_t getUsage() const { return _usage; }
    void setUsage(uint16_t usage) { _usage = usage; }
    uint32_t getCount() const { return _numIndices; }
    void setCount(uint32_t count) { _numIndices = count; }
    uint32_t getBytesPerIndex() const { return _bytesPerIndex; }
    void setBytesPerIndex(uint32_t bytesPerIndex) { _bytesPerIndex = bytesPerIndex; }
    uint32_t getBytes() const { return _bytes; }
    // Bytes GL holds for the buffer: 0 until the first upload.
    uint32_t getStoreBytes() const { return _storeBytes; }

private:
    DeviceGraphics* _device = nullptr;
    uint16_t _format = GL_UNSIGNED_SHORT;
    uint16_t _usage = GL_STATIC_DRAW;
    uint32_t _numIndices = 0;
    uint32_t _bytesPerIndex = 0;
    uint32_t _bytes = 0;
    uint32_t _storeBytes = 0;
    bool _needNewBuffer = true;
};

} // namespace renderer
} // namespace keel
