#pragma once

// One complete draw state of the device: what the next draw asks for, or
// what the last draw committed to GL.

#include <GLES3/gl3.h>

#include <cstddef>
#include <cstdint>
#include <vector>

namespace keel {
namespace renderer {

class VertexBuffer;
class IndexBuffer;
class Texture;
class Program;

struct RenderState {
    RenderState();
    ~RenderState();
    RenderState(const RenderState&) = delete;
    RenderState& operator=(const RenderState&) = delete;

    // Back to the defaults; releases what it holds. Lists keep their length.
    void reset();

    void setVertexBuffer(size_t index, VertexBuffer* buffer);
    VertexBuffer* getVertexBuffer(size_t index) const {
        return index < vertexBuffers.size() ? vertexBuffers[index] : nullptr;
    }
    void setVertexBufferOffset(size_t index, int32_t startVertex);
    int32_t getVertexBufferOffset(size_t index) const {
        return index < vertexBufferOffsets.size() ? vertexBufferOffsets[index] : 0;
    }
    void setIndexBuffer(IndexBuffer* buffer);
    IndexBuffer* getIndexBuffer() const { return indexBuffer; }
    void setTexture(size_t slot, Texture* texture);
    Texture* getTexture(size_t slot) const { return slot < textureUnits.size() ? textureUnits[slot] : nullptr; }
    void setProgram(Program* newProgram);
    Program* getProgram() const { return program; }

    bool blend = false;
    bool blendSeparation = false;
    uint32_t blendColor = 0xFFFFFFFF;
    uint16_t blendEq = GL_FUNC_ADD;
    uint16_t blendAlphaEq = GL_FUNC_ADD;
    uint16_t blendSrc = GL_ONE;
    uint16_t blendDst = GL_ZERO;
    uint16_t blendSrcAlpha = GL_ONE;
    uint16_t blendDstAlpha = GL_ZERO;

    bool depthTest = false;
    bool depthWrite = false;
    uint16_t depthFunc = GL_LESS;

    bool stencilTest = false;
    bool stencilSeparation = false;
    uint16_t stencilFuncFront = GL_ALWAYS;
    int32_t stencilRefFront = 0;
    uint32_t stencilMaskFront = 0xFF;
    uint16_t stencilFailOpFront = GL_KEEP;
    uint16_t stencilZFailOpFront = GL_KEEP;
    uint16_t stencilZPassOpFront = GL_KEEP;
    uint32_t stencilWriteMaskFront = 0xFF;
    uint16_t stencilFuncBack = GL_ALWAYS;
    int32_t stencilRefBack = 0;
    uint32_t stencilMaskBack = 0xFF;
    uint16_t stencilFailOpBack = GL_KEEP;
    uint16_t stencilZFailOpBack = GL_KEEP;
    uint16_t stencilZPassOpBack = GL_KEEP;
    uint32_t stencilWriteMaskBack = 0xFF;

    // 0 means no culling.
    uint16_t cullMode = GL_BACK;
    uint16_t primitiveType = GL_TRIANGLES;

    // The highest stream set, -1 when none.
    int32_t maxStream = -1;
    std::vector<VertexBuffer*> vertexBuffers;
    // One past the highest stream that holds a buffer.
    size_t usedStreams = 0;
    std::vector<int32_t> vertexBufferOffsets;
    IndexBuffer* indexBuffer = nullptr;
    std::vector<Texture*> textureUnits;
    // One past the highest unit that holds a texture: the units worth visiting.
    size_t usedTextureUnits = 0;
    Program* program = nullptr;
};

} // namespace renderer
} // namespace keel
