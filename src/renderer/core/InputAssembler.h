#pragma once

// The geometry of one draw: a vertex buffer, an optional index buffer, a
// primitive type and a range. Holds a reference on each buffer.

#include <GLES3/gl3.h>

#include <cstdint>

namespace keel {
namespace renderer {

class IndexBuffer;
class VertexBuffer;

class InputAssembler {
public:
    InputAssembler() = default;
    InputAssembler(const InputAssembler& other);
    InputAssembler& operator=(const InputAssembler& other);
    ~InputAssembler();

    void setVertexBuffer(VertexBuffer* buffer);
    VertexBuffer* getVertexBuffer() const { return _vertexBuffer; }
    void setIndexBuffer(IndexBuffer* buffer);
    IndexBuffer* getIndexBuffer() const { return _indexBuffer; }
    void setPrimitiveType(uint32_t type) { _primitiveType = type; }
    uint32_t getPrimitiveType() const { return _primitiveType; }
    void setStart(int32_t start) { _start = start; }
    int32_t getStart() const { return _start; }
    // -1: everything the buffer holds.
    void setCount(int32_t count) { _count = count; }
    int32_t getCount() const { return _count; }

    // Releases both buffers; every field back to its initial value.
    void clear();
    // The count, or for -1 the index buffer's indices, else the vertex
    // buffer's vertices; 0 without buffers.
    uint32_t getPrimitiveCount() const;
    // Same buffers, and this range ends where the other's starts.
    bool isMergeable(const InputAssembler& other) const;

private:
    VertexBuffer* _vertexBuffer = nullptr;
    IndexBuffer* _indexBuffer = nullptr;
    uint32_t _primitiveType = GL_TRIANGLES;
    int32_t _start = 0;
    int32_t _count = -1;
};

} // namespace renderer
} // namespace keel
