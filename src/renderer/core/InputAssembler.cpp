/*
 * Describes one draw's geometry: copies and setters swap buffers through replaceRetained, the
 * destructor clears, and getPrimitiveCount and isMergeable read the range against the buffers.
 */
#include "renderer/core/InputAssembler.h"

#include "renderer/gfx/IndexBuffer.h"
#include "renderer/gfx/VertexBuffer.h"

namespace keel {
namespace renderer {

// Members start at their defaults before the assignment takes the other's buffers and range.
InputAssembler::InputAssembler(const InputAssembler& other) { *this = other; }

InputAssembler& InputAssembler::operator=(const InputAssembler& other) {
    replaceRetained(_vertexBuffer, other._vertexBuffer);
    replaceRetained(_indexBuffer, other._indexBuffer);
    _primitiveType = other._primitiveType;
    _start = other._start;
    _count = other._count;
    return *this;
}

InputAssembler::~InputAssembler() { clear(); }

void InputAssembler::setVertexBuffer(VertexBuffer* buffer) { replaceRetained(_vertexBuffer, buffer); }

void InputAssembler::setIndexBuffer(IndexBuffer* buffer) { replaceRetained(_indexBuffer, buffer); }

void InputAssembler::clear() {
    replaceRetained<VertexBuffer>(_vertexBuffer, nullptr);
    replaceRetained<IndexBuffer>(_indexBuffer, nullptr);
    _primitiveType = GL_TRIANGLES;
    _start = 0;
    _count = -1;
}

uint32_t InputAssembler::getPrimitiveCount() const {
    if (_count != -1) {
        // Counts other than -1 that are negative give 0, e.g. -5.
        return _count < 0 ? 0 : static_cast<uint32_t>(_count);
    }
    if (_indexBuffer != nullptr) {
        return _indexBuffer->getCount();
    }
    return _vertexBuffer != nullptr ? _vertexBuffer->getCount() : 0;
}

bool InputAssembler::isMergeable(const InputAssembler& other) const {
    // Widened to 64 bits so start plus count cannot overflow; start 6 with count 6 merges with a
    // range starting at 12.
    return _vertexBuffer == other._vertexBuffer && _indexBuffer == other._indexBuffer &&
           static_cast<int64_t>(_start) + _count == other._start;
}

} // namespace renderer
} // namespace keel
