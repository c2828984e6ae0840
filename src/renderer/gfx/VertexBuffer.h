#pragma once

#include <GLES3/gl3.h>

#include <cstddef>
#include <cstdint>

#include "renderer/gfx/GraphicsHandle.h"

namespace keel {
namespace renderer {

class DeviceGraphics;
class VertexFormat;

// Vertices of one format in a GL buffer object. Uploads leave no array
// buffer bound.
class VertexBuffer final : public GraphicsHandle {
public:
    VertexBuffer() = default;
    ~VertexBuffer() override;

    // False (nothing made) without a device or a format, or for a store
    // larger than kMaxBufferBytes. Data, when given, fills the start of the store.
    bool init(DeviceGraphics* device, VertexFormat* format, uint16_t usage, const void* data, size_t dataByteLength,
              uint32_t numVertices);
    void update(uint32_t offset, const void* data, size_t dataByteLength);
    void destroy();

    VertexFormat* getFormat() const { return _format; }
    void setFormat(VertexFormat* format);
    uint16_t getUsage() const { return _usage; }
    void setUsage(uint16_t usage) { _usage = usage; }
    uint32_t getCount() const { return _numVertices; }
    void setCount(uint32_t count) { _numVertices = count; }
    uint32_t getBytes() const { return _bytes; }
    uint32_t getStoreBytes() const { return _storeBytes; }

private:
    DeviceGraphics* _device = nullptr;
    VertexFormat* _format = nullptr;
    uint16_t _usage = GL_STATIC_DRAW;
    uint32_t _numVertices = 0;
    uint32_t _bytes = 0;
    uint32_t _storeBytes = 0;
    bool _needNewBuffer = true;
};

// The largest GL buffer store a buffer's init asks for (a count from a
// script must not make GL allocate without limit).
constexpr uint64_t kMaxBufferBytes = 256ull * 1024 * 1024;

} // namespace renderer
} // namespace keel
