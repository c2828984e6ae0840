#pragma once

// The batcher's geometry of one vertex format for a frame: a growing CPU copy
// of vertices and 16-bit indices, uploaded into a pair of GPU buffers. One
// pair addresses at most 65,535 vertices: a request that would pass that
// uploads the page, closes the open batch and continues in the next pair
// (made on first need, kept for later frames).

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

namespace keel {
namespace renderer {

class IndexBuffer;
class ModelBatcher;
class VertexBuffer;
class VertexFormat;

class MeshBuffer {
public:
    struct OffsetInfo {
        uint32_t byteOffset = 0;
        uint32_t indexOffset = 0;
        uint32_t vertexOffset = 0;
    };

    // Vertices and indices one page (one GPU pair) holds.
    static constexpr uint32_t kMaxPageVertices = 65535;
    static constexpr uint32_t kMaxPageIndices = 1u << 22;

    // Keeps the format (retained): the batcher finds buffers by its address.
    MeshBuffer(ModelBatcher* batcher, VertexFormat* format);
    ~MeshBuffer();
    MeshBuffer(const MeshBuffer&) = delete;
    MeshBuffer& operator=(const MeshBuffer&) = delete;

    // Room for the vertices and indices, this buffer made the batcher's
    // current one. False (nothing reserved, logged) for more than one page
    // holds: a request never wraps the 16-bit indices.
    bool request(uint32_t vertexCount, uint32_t indexCount, OffsetInfo* offsets);
    // The same without changing the batcher's current buffer.
    bool requestStatic(uint32_t vertexCount, uint32_t indexCount, OffsetInfo* offsets);
    // Uploads what this page holds into its GPU pair.
    void uploadData();
    // Back to the first pair, empty; the CPU arrays keep their size.
    void reset();

    VertexFormat* getVertexFormat() const { return _vertexFormat; }
    uint32_t getBytesPerVertex() const { return _bytesPerVertex; }
    uint8_t* getVertexBytes() { return reinterpret_cast<uint8_t*>(_vertexData.get()); }
    float* getVertexData() { return _vertexData.get(); }
    uint16_t* getIndexData() { return _indexData.get(); }
    uint32_t getByteOffset() const { return _byteOffset; }
    uint32_t getIndexStart() const { return _indexStart; }
    void setIndexStart(uint32_t start) { _indexStart = start; }
    uint32_t getIndexOffset() const { return _indexOffset; }
    uint32_t getVertexOffset() const { return _vertexOffset; }
    // In floats and in indices.
    uint32_t getVertexDataCapacity() const { return _vertexDataCapacity; }
    uint32_t getIndexDataCapacity() const { return _indexDataCapacity; }
    bool isDirty() const { return _dirty; }
    size_t getArrayOffset() const { return _arrayOffset; }
    size_t getPageCount() const { return _vertexBuffers.size(); }
    // The current pair; an entry may be null when GL could not make it.
    VertexBuffer* getVertexBuffer() const { return _vertexBuffer; }
    IndexBuffer* getIndexBuffer() const { return _indexBuffer; }

private:
    void checkAndSwitchBuffer(uint32_t vertexCount, uint32_t indexCount);
    void switchBuffer();
    void addPair();
    bool growVertexData(uint64_t bytes);
    bool growIndexData(uint64_t indices);

    std::unique_ptr<float[]> _vertexData;
    std::unique_ptr<uint16_t[]> _indexData;
    VertexFormat* _vertexFormat = nullptr;
    uint32_t _byteOffset = 0;
    uint32_t _indexStart = 0;
    uint32_t _indexOffset = 0;
    uint32_t _vertexOffset = 0;
    uint32_t _bytesPerVertex = 0;
    uint32_t _vertexDataCapacity = 0;
    uint32_t _indexDataCapacity = 0;
    bool _dirty = false;
    ModelBatcher* _batcher = nullptr;
    size_t _arrayOffset = 0;
    std::vector<VertexBuffer*> _vertexBuffers;
    std::vector<IndexBuffer*> _indexBuffers;
    VertexBuffer* _vertexBuffer = nullptr;
    IndexBuffer* _indexBuffer = nullptr;
};

} // namespace renderer
} // namespace keel
