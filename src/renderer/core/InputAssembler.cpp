#include "renderer/core/InputAssembler.h"

#include "renderer/gfx/IndexBuffer.h"
#include "renderer/gfx/VertexBuffer.h"

namespace keel {
namespace renderer {

namespace {

// Retains the new object before releasing the old: they may be one object
// held only here.
template <typename T> void assign(T*& field, T* object) {
    if (object != nullptr) {
        object->retain();
    }
    if (field != nullptr) {
        field->release();
    }
    field = object;
}

} // namespace

InputAssembler::InputAssembler(const InputAssembler& other) { *this = other; }

InputAssembler& InputAssembler::operator=(const InputAssembler& other) {
    assign(_vertexBuffer, other._vertexBuffer);
    assign(_indexBuffer, other._indexBuffer);
    _primitiveType = other._primitiveType;
    _start = other._start;
    _count = other._count;
    return *this;
}

InputAssembler::~InputAssembler() { clear(); }

void InputAssembler::setVertexBuffer(VertexBuffer* buffer) { assign(_vertexBuffer, buffer); }

void InputAssembler::setIndexBuffer(IndexBuffer* buffer) { assign(_indexBuffer, buffer); }

void InputAssembler::clear() {
    assign<VertexBuffer>(_vertexBuffer, nullptr);
    assign<IndexBuffer>(_indexBuffer, nullptr);
    _primitiveType = GL_TRIANGLES;
    _start = 0;
    _count = -1;
}

uint32_t InputAssembler::getPrimitiveCount() const {
    if (_count != -1) {
        return _count < 0 ? 0 : static_cast<uint32_t>(_count);
    }
    if (_indexBuffer != nullptr) {
        return _indexBuffer->getCount();
    }
    return _vertexBuffer != nullptr ? _vertexBuffer->getCount() : 0;
}

bool InputAssembler::isMergeable(const InputAssembler& other) const {
    return _vertexBuffer == other._vertexBuffer && _indexBuffer == other._indexBuffer &&
           static_cast<int64_t>(_start) + _count == other._start;
}

} // namespace renderer
} // namespace keel
