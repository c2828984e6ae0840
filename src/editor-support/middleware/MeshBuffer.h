#pragma once

// The geometry of one middleware vertex format for a frame: a vertex and an
// index I/O buffer the producers append to, and the device buffer pairs the
// bytes are uploaded into. Indices are 16-bit and relative to the pair, so a
// pair holds at most 65,535 vertices: when a producer's next primitive would
// pass that (or the index maximum), the mesh buffer uploads what it holds,
// moves on to the next pair (made on first need) and reports the buffer full,
// and the producer starts a new batch at position 0.
//
// Vertex formats are counted in 32-bit words per vertex: 5 (x, y, u, v and
// an RGBA byte colour) and 6 (the same and a dark colour) are drawn with the
// device's shared formats; buffers of other formats are never initialised.

#include <cstddef>
#include <vector>

#include "editor-support/middleware/IOBuffer.h"

namespace keel {
namespace renderer {
class IndexBuffer;
class VertexBuffer;
} // namespace renderer

namespace middleware {

class MeshBuffer {
public:
    static constexpr size_t kMaxVertices = 65535;
    static constexpr size_t kMaxIndexBytes = 1024000;

    // Index room 1,024,000 bytes, 65,535 vertices.
    explicit MeshBuffer(int vertexFormat);
    // `indexSize` in bytes, `vertexSize` in vertices (each capped at the maximum).
    MeshBuffer(int vertexFormat, size_t indexSize, size_t vertexSize);
    virtual ~MeshBuffer();
    MeshBuffer(const MeshBuffer&) = delete;
    MeshBuffer& operator=(const MeshBuffer&) = delete;

    IOBuffer& getVB() { return _vb; }
    IOBuffer& getIB() { return _ib; }
    size_t getBufferPos() const { return _bufferPos; }
    int getVertexFormat() const { return _vertexFormat; }
    size_t getPairCount() const { return _vbArr.size(); }
    // The current pair.
    renderer::VertexBuffer* getVertexBuffer() const { return _vbArr[_bufferPos]; }
    renderer::IndexBuffer* getIndexBuffer() const { return _ibArr[_bufferPos]; }

    // Upload the filled part into the current pair; nothing when empty.
    void uploadVB();
    void uploadIB();
    // Back to the first pair, both buffers empty.
    void reset();

private:
    // Uploads the current pair and moves on to the next.
    void next();
    void addPair();

    std::vector<renderer::IndexBuffer*> _ibArr;
    std::vector<renderer::VertexBuffer*> _vbArr;
    size_t _bufferPos = 0;
    IOBuffer _vb;
    IOBuffer _ib;
    int _vertexFormat = 0;
};

} // namespace middleware
} // namespace keel
