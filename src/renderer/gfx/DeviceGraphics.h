#pragma once

// The single graphics device: a state machine over GL ES through which every
// native draw passes. Setters write the next render state; `draw` sends GL
// only what differs from the state the previous draw committed, draws, and
// starts the next state from the defaults again.
//
// The `__gl` binding shares the GL context: whatever it changes, it reports
// through markStateStale(), and the device's next draw sends its whole state
// again instead of the differences. A reset of the GL state cache (every
// script-engine start) has the same effect, and so has GL work of another
// device: a device given up but still held (a renderer keeps drawing with
// it) and the new one share the context, and each knows whether GL still
// holds what it last sent.

#include <GLES3/gl3.h>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <unordered_map>
#include <vector>

#include "base/Ref.h"
#include "renderer/gfx/RenderState.h"

namespace keel {
namespace renderer {

class FrameBuffer;
class IndexBuffer;
class Program;
class Texture;
class VertexBuffer;
class VertexFormat;

class DeviceGraphics final : public Ref {
public:
    // One uniform value waiting for, or already sent to, GL.
    struct Uniform {
        std::vector<uint8_t> value;
        size_t count = 0;
        bool dirty = true;
        // The value holds 32-bit integers, not floats (as last set).
        bool isInt = false;
    };

    // Flag bits of clear().
    static constexpr uint8_t kClearColor = 1;
    static constexpr uint8_t kClearDepth = 2;
    static constexpr uint8_t kClearStencil = 4;

    // The device, made on first use with the GL context current now.
    static DeviceGraphics* getInstance();
    // Gives up the device: the next getInstance makes a new one. The device
    // is deleted once the objects that retained it release it.
    static void destroy();
    // The device when one exists; never makes one.
    static DeviceGraphics* getExistingInstance() { return _instance; }
    // GL state was changed behind the device's back (the `__gl` binding):
    // the next draw re-applies the whole state. Cheap; any thread that owns
    // the context may call it, with or without a device.
    static void markStateStale();
    // Whether the next draw re-applies the whole state.
    bool isStateStale() const;
    // Where a new device finds the view's own frame buffer, its default
    // target (the platform sets it; empty: none). Without a source, the
    // frame buffer bound when the device is made stands for the view's.
    static void setViewFrameBufferSource(std::function<GLuint()> source);

    void setFrameBuffer(FrameBuffer* frameBuffer);
    FrameBuffer* getFrameBuffer() const { return _frameBuffer; }
    void setViewport(int32_t x, int32_t y, int32_t width, int32_t height);
    void setScissor(int32_t x, int32_t y, int32_t width, int32_t height);
    void clear(uint8_t flags, const float* color, double depth, int32_t stencil);

    void enableBlend() { _nextState->blend = true; }
    void enableDepthTest() { _nextState->depthTest = true; }
    void enableDepthWrite() { _nextState->depthWrite = true; }
    void enableStencilTest() { _nextState->stencilTest = true; }
    void setStencilFunc(uint16_t func, int32_t ref, uint32_t mask);
    void setStencilFuncFront(uint16_t func, int32_t ref, uint32_t mask);
    void setStencilFuncBack(uint16_t func, int32_t ref, uint32_t mask);
    void setStencilOp(uint16_t failOp, uint16_t zFailOp, uint16_t zPassOp, uint32_t writeMask);
    void setStencilOpFront(uint16_t failOp, uint16_t zFailOp, uint16_t zPassOp, uint32_t writeMask);
    void setStencilOpBack(uint16_t failOp, uint16_t zFailOp, uint16_t zPassOp, uint32_t writeMask);
    void setDepthFunc(uint16_t func) { _nextState->depthFunc = func; }
    // Packed RGBA, red in the high byte.
    void setBlendColor(uint32_t rgba) { _nextState->blendColor = rgba; }
    void setBlendColor(uint8_t r, uint8_t g, uint8_t b, uint8_t a);
    void setBlendFunc(uint16_t src, uint16_t dst);
    void setBlendFuncSeparate(uint16_t src, uint16_t dst, uint16_t srcAlpha, uint16_t dstAlpha);
    void setBlendEquation(uint16_t mode);
    void setBlendEquationSeparate(uint16_t modeRGB, uint16_t modeAlpha);
    void setCullMode(uint16_t mode) { _nextState->cullMode = mode; }
    void setPrimitiveType(uint16_t type) { _nextState->primitiveType = type; }
    // Streams are 0 .. kMaxStreams - 1; a negative start vertex is refused.
    void setVertexBuffer(int stream, VertexBuffer* buffer, int32_t startVertex = 0);
    void setIndexBuffer(IndexBuffer* buffer) { _nextState->setIndexBuffer(buffer); }
    void setProgram(Program* program) { _nextState->setProgram(program); }

    void setTexture(size_t nameHash, Texture* texture, int slot);
    // Up to maxTextureUnits textures, each in the slot of the same index.
    void setTextureArray(size_t nameHash, const std::vector<Texture*>& textures, const std::vector<int>& slots);
    void setUniform(size_t nameHash, const void* value, size_t bytes, bool isInt, size_t count = 1);
    void setUniformi(size_t nameHash, int value) { setUniform(nameHash, &value, 4, true, 1); }
    void setUniformiv(size_t nameHash, size_t elements, const int* values, size_t count) {
        setUniform(nameHash, values, elements * 4, true, count);
    }
    void setUniformf(size_t nameHash, float value) { setUniform(nameHash, &value, 4, false, 1); }
    void setUniformfv(size_t nameHash, size_t elements, const float* values, size_t count) {
        setUniform(nameHash, values, elements * 4, false, count);
    }
    void setUniformVec4(size_t nameHash, float x, float y, float z, float w);
    void setUniformMat4(size_t nameHash, const float* matrix) { setUniform(nameHash, matrix, 64, false, 1); }
    // What the next draw will commit so far.
    const RenderState& getNextState() const { return *_nextState; }
    // The record of a uniform name, or null.
    const Uniform* getUniformRecord(size_t nameHash) const;

    void draw(size_t base, int32_t count);
    uint32_t getDrawCalls() const { return _drawCalls; }
    void resetDrawCalls() { _drawCalls = 0; }

    // Uploads bind objects of their own; these put the draw state's back.
    void restoreTexture(uint32_t unit);
    void restoreIndexBuffer();

    int getMaxTextureUnits() const { return _maxTextureUnits; }
    int getMaxVertexAttributes() const { return _maxVertexAttributes; }
    int getMaxVertexTextures() const { return _maxVertexTextures; }
    int getMaxFragUniforms() const { return _maxFragUniforms; }
    GLuint getDefaultFrameBuffer() const { return _defaultFrameBuffer; }

    static constexpr int kMaxStreams = 16;

private:
    DeviceGraphics();
    ~DeviceGraphics() override;

    bool consumeStale();
    // GL work outside a draw: what GL holds is no longer all this device's
    // unless it already was.
    void noteGLWork();
    void reapplyUnmanagedState();
    void bindCurrentFrameBuffer();
    bool drawIsInRange(size_t base, int32_t count) const;
    void commitBlendStates(bool force);
    void commitDepthStates(bool force);
    void commitStencilStates(bool force);
    void commitCullMode(bool force);
    void commitVertexBuffer(bool force);
    void disableUnusedAttributes(bool force);
    void commitIndexBuffer(bool force);
    bool commitProgram(bool force);
    void commitTextures(bool force);
    void commitUniforms(bool programChanged);
    void sendBlendFunctions();
    void sendStencil();
    void sendBlendColor();

    // What the last stream commit pointed the attributes at.
    struct CommittedStream {
        VertexBuffer* buffer = nullptr;
        VertexFormat* format = nullptr;
        GLuint name = 0;
        int32_t startVertex = 0;
    };

    static inline DeviceGraphics* _instance = nullptr;
    static inline std::function<GLuint()> _viewFrameBufferSource;
    // Devices are numbered from 1; the state owner is the number of the
    // device whose state GL holds, 0 for none (after outside changes).
    static inline uint32_t _devicesMade = 0;
    static inline uint32_t _stateOwner = 0;

    int32_t _viewport[4] = {0, 0, 0, 0};
    int32_t _scissor[4] = {0, 0, 0, 0};
    uint32_t _drawCalls = 0;
    GLuint _defaultFrameBuffer = 0;
    int _maxVertexTextures = 0;
    int _maxFragUniforms = 0;
    int _maxTextureUnits = 0;
    int _maxVertexAttributes = 0;
    int _maxDrawBuffers = 1;
    int _maxColorAttachments = 1;
    FrameBuffer* _frameBuffer = nullptr;
    std::vector<int32_t> _enabledAttributes;
    std::vector<int32_t> _newAttributes;
    std::unordered_map<size_t, Uniform> _uniforms;
    RenderState* _nextState = nullptr;
    RenderState* _currentState = nullptr;

    std::vector<CommittedStream> _committedStreams;
    Program* _committedProgram = nullptr;
    GLuint _committedProgramName = 0;
    // The program GL was last told to use through the device.
    GLuint _usedProgram = 0;
    uint32_t _seenCacheResets = 0;
    uint32_t _number = 0;
};

} // namespace renderer
} // namespace keel
