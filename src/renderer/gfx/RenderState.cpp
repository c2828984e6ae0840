/*
 * Holds one draw state and keeps the reference counts of the GPU objects it points to. Every
 * setter for a buffer, texture or program goes through assignRetained, so each non-null slot holds
 * one retain that reset or the destructor gives back. The vertex buffer and texture lists grow on
 * demand, and usedStreams and usedTextureUnits mark how far reset has to walk to release them.
 */
#include "renderer/gfx/RenderState.h"

#include <algorithm>
#include <cstdint>

#include "renderer/gfx/IndexBuffer.h"
#include "renderer/gfx/Program.h"
#include "renderer/gfx/Texture.h"
#include "renderer/gfx/VertexBuffer.h"

namespace keel {
namespace renderer {

namespace {

// Retains the new object, releases the old one; nothing when they are the same.
template <typename T>
void assignRetained(T*& slot, T* object) {
    // Setting the object already held does nothing, so its count is unchanged.
    if (slot == object) {
        return;
    }
    if (object != nullptr) {
        object->retain();
    }
    if (slot != nullptr) {
        slot->release();
    }
    slot = object;
}

// Releases the first `count` entries (all by default).
template <typename T>
void releaseAll(std::vector<T*>& list, size_t count = SIZE_MAX) {
    // Clamping lets reset pass usedStreams or usedTextureUnits, and lets the default SIZE_MAX mean
    // the whole list, without reading past the end.
    count = std::min(count, list.size());
    for (size_t i = 0; i < count; ++i) {
        if (list[i] != nullptr) {
            list[i]->release();
            list[i] = nullptr;
        }
    }
}

constexpr size_t kInitialListLength = 10;

} // namespace

// Both pointer lists start with ten null slots. reset runs while usedStreams and usedTextureUnits
// are still 0, so here it releases nothing and only sets the defaults.
RenderState::RenderState()
    : vertexBuffers(kInitialListLength, nullptr),
      vertexBufferOffsets(kInitialListLength, 0),
      textureUnits(kInitialListLength, nullptr) {
    reset();
}

RenderState::~RenderState() {
    // Walks the whole lists rather than the used counts, so an entry at any index is released.
    releaseAll(vertexBuffers);
    releaseAll(textureUnits);
    assignRetained(indexBuffer, static_cast<IndexBuffer*>(nullptr));
    assignRetained(program, static_cast<Program*>(nullptr));
}

void RenderState::reset() {
    blend = false;
    blendSeparation = false;
    blendColor = 0xFFFFFFFF;
    blendEq = GL_FUNC_ADD;
    blendAlphaEq = GL_FUNC_ADD;
    blendSrc = GL_ONE;
    blendDst = GL_ZERO;
    blendSrcAlpha = GL_ONE;
    blendDstAlpha = GL_ZERO;

    depthTest = false;
    depthWrite = false;
    depthFunc = GL_LESS;

    stencilTest = false;
    stencilSeparation = false;
    stencilFuncFront = GL_ALWAYS;
    stencilRefFront = 0;
    stencilMaskFront = 0xFF;
    stencilFailOpFront = GL_KEEP;
    stencilZFailOpFront = GL_KEEP;
    stencilZPassOpFront = GL_KEEP;
    stencilWriteMaskFront = 0xFF;
    stencilFuncBack = GL_ALWAYS;
    stencilRefBack = 0;
    stencilMaskBack = 0xFF;
    stencilFailOpBack = GL_KEEP;
    stencilZFailOpBack = GL_KEEP;
    stencilZPassOpBack = GL_KEEP;
    stencilWriteMaskBack = 0xFF;

    cullMode = GL_BACK;
    primitiveType = GL_TRIANGLES;

    // Only the entries set since the last reset can hold anything.
    releaseAll(vertexBuffers, usedStreams);
    usedStreams = 0;
    maxStream = -1;
    assignRetained(indexBuffer, static_cast<IndexBuffer*>(nullptr));
    releaseAll(textureUnits, usedTextureUnits);
    usedTextureUnits = 0;
    assignRetained(program, static_cast<Program*>(nullptr));
}

void RenderState::setVertexBuffer(size_t index, VertexBuffer* buffer) {
    // An index past the end grows the list with nulls; index 12 on the initial ten makes it 13
    // long.
    if (index >= vertexBuffers.size()) {
        vertexBuffers.resize(index + 1, nullptr);
    }
    assignRetained(vertexBuffers[index], buffer);
    // usedStreams only rises. Setting a slot back to null releases its buffer but leaves the
    // count, so reset still walks over that slot.
    if (buffer != nullptr) {
        usedStreams = std::max(usedStreams, index + 1);
    }
}

void RenderState::setVertexBufferOffset(size_t index, int32_t startVertex) {
    // Offsets grow independently of vertexBuffers and are plain values, with nothing retained.
    if (index >= vertexBufferOffsets.size()) {
        vertexBufferOffsets.resize(index + 1, 0);
    }
    vertexBufferOffsets[index] = startVertex;
}

void RenderState::setIndexBuffer(IndexBuffer* buffer) {
    assignRetained(indexBuffer, buffer);
}

void RenderState::setTexture(size_t slot, Texture* texture) {
    if (slot >= textureUnits.size()) {
        textureUnits.resize(slot + 1, nullptr);
    }
    assignRetained(textureUnits[slot], texture);
    if (texture != nullptr) {
        usedTextureUnits = std::max(usedTextureUnits, slot + 1);
    }
}

void RenderState::setProgram(Program* newProgram) {
    assignRetained(program, newProgram);
}

} // namespace renderer
} // namespace keel
