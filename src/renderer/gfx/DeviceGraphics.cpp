/*
 * Wraps one GL context as a reference-counted singleton. The constructor reads the device limits,
 * puts GL into a fixed starting state, and creates two RenderState records. The draw-state setters
 * only fill _nextState, and uniforms are cached by name hash with a dirty flag. Frame buffer,
 * viewport, scissor and clear act on GL immediately. _stateOwner and the glcache reset count
 * together tell whether GL may no longer match _currentState: markStateStale and glcache resets
 * make it stale, and consumeStale reports and clears that. restoreTexture and restoreIndexBuffer
 * put back bindings that uploads changed.
 */
#include "renderer/gfx/DeviceGraphics.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "renderer/gfx/FrameBuffer.h"
#include "renderer/gfx/GFXLog.h"
#include "renderer/gfx/GLStateCache.h"
#include "renderer/gfx/IndexBuffer.h"
#include "renderer/gfx/Program.h"
#include "renderer/gfx/Texture.h"
#include "renderer/gfx/VertexBuffer.h"

namespace keel {
namespace renderer {

namespace {

// Reads one GL integer. If the driver rejects the name, the value stays 0.
GLint readInteger(GLenum name) {
    GLint value = 0;
    glGetIntegerv(name, &value);
    return value;
}

} // namespace

// --- lifetime ---

DeviceGraphics* DeviceGraphics::getInstance() {
    // The device is created on first use. A failed nothrow allocation returns null, and the next
    // call tries again.
    if (_instance == nullptr) {
        _instance = new (std::nothrow) DeviceGraphics();
        if (_instance != nullptr) {
            // This retain is one of the two references that destroy drops.
            _instance->retain();
        }
    }
    return _instance;
}

void DeviceGraphics::destroy() {
    if (_instance == nullptr) {
        return;
    }
    DeviceGraphics* device = _instance;
    // Clearing the pointer first means any getInstance after destroy builds a new device with a
    // new _number.
    _instance = nullptr;
    // The two references the instance holds. Holders that retained the
    // device (the renderers) keep it until they let go: they never reach a
    // freed device.
    device->release();
    device->release();
}

void DeviceGraphics::markStateStale() {
    // 0 is never a device number, because the constructor skips it, so the state counts as stale
    // until consumeStale runs.
    _stateOwner = 0;
}

bool DeviceGraphics::isStateStale() const {
    // The state is stale when this device did not make the last claim on GL, or when glcache was
    // reset since this device last checked.
    return _stateOwner != _number || _seenCacheResets != glcache::resetCount();
}

// Reports staleness and claims the state in one step. A caller that gets true must resend the
// whole state, because the next call reports false.
bool DeviceGraphics::consumeStale() {
    const bool stale = isStateStale();
    _stateOwner = _number;
    _seenCacheResets = glcache::resetCount();
    return stale;
}

// Called before direct GL calls. A device that holds the claim keeps it; any other owner value
// becomes 0, so a stale device stays stale.
void DeviceGraphics::noteGLWork() {
    if (_stateOwner != _number) {
        _stateOwner = 0;
    }
}

void DeviceGraphics::setViewFrameBufferSource(std::function<GLuint()> source) {
    _viewFrameBufferSource = std::move(source);
}

DeviceGraphics::DeviceGraphics() {
    // 0 is reserved to mean "no owner", so if the counter wraps to 0 it is incremented once more.
    _number = ++_devicesMade;
    if (_number == 0) {
        _number = ++_devicesMade;
    }
    _maxVertexTextures = readInteger(GL_MAX_VERTEX_TEXTURE_IMAGE_UNITS);
    // Clamped at 0 because these values become vector sizes and per-state texture slot counts
    // below.
    _maxVertexAttributes = std::max(readInteger(GL_MAX_VERTEX_ATTRIBS), 0);
    _maxFragUniforms = readInteger(GL_MAX_FRAGMENT_UNIFORM_VECTORS);
    _maxTextureUnits = std::max(readInteger(GL_MAX_TEXTURE_IMAGE_UNITS), 0);
    gfxLog("D/renderer (626): Device caps: maxVextexTextures: %d, maxFragUniforms: %d, maxTextureUints: %d, "
           "maxVertexAttributes: %d, maxDrawBuffers: %d, maxColorAttatchments: %d\n",
           _maxVertexTextures, _maxFragUniforms, _maxTextureUnits, _maxVertexAttributes, _maxDrawBuffers,
           _maxColorAttachments);

    // The starting GL state: blending off with ONE, ZERO and ADD; back faces culled; depth test
    // and depth writes off; stencil off with ALWAYS and KEEP; scissor off. Clears default to depth
    // 1, colour 0 and stencil 0.
    glDisable(GL_BLEND);
    glBlendFunc(GL_ONE, GL_ZERO);
    glBlendEquation(GL_FUNC_ADD);
    glBlendColor(1, 1, 1, 1);
    glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    glEnable(GL_CULL_FACE);
    glCullFace(GL_BACK);
    glDisable(GL_DEPTH_TEST);
    glDepthFunc(GL_LESS);
    glDepthMask(GL_FALSE);
    glDisable(GL_POLYGON_OFFSET_FILL);
    glDepthRangef(0, 1);
    glDisable(GL_STENCIL_TEST);
    glStencilFunc(GL_ALWAYS, 0, 0xFF);
    glStencilMask(0xFF);
    glStencilOp(GL_KEEP, GL_KEEP, GL_KEEP);
    glClearDepthf(1);
    glClearColor(0, 0, 0, 0);
    glClearStencil(0);
    glDisable(GL_SCISSOR_TEST);

    _enabledAttributes.assign(static_cast<size_t>(_maxVertexAttributes), 0);
    _newAttributes.assign(static_cast<size_t>(_maxVertexAttributes), 0);
    _uniforms.max_load_factor(1.0f);

    _currentState = new RenderState();
    // Both states get one texture slot per texture unit, and all slots start empty.
    _currentState->setTexture(static_cast<size_t>(_maxTextureUnits), nullptr);
    _nextState = new RenderState();
    _nextState->setTexture(static_cast<size_t>(_maxTextureUnits), nullptr);

    // The view's own frame buffer, whatever a script has bound just now.
    const auto bound = static_cast<GLuint>(readInteger(GL_FRAMEBUFFER_BINDING));
    _defaultFrameBuffer = _viewFrameBufferSource ? _viewFrameBufferSource() : bound;
    // GL now holds what both states say, but for a frame buffer of the
    // scripts left bound: then the first draw binds the view's again, with
    // the whole state.
    _seenCacheResets = glcache::resetCount();
    _stateOwner = bound == _defaultFrameBuffer ? _number : 0;
}

DeviceGraphics::~DeviceGraphics() {
    // Releases the reference that setFrameBuffer took. The two states are owned outright.
    if (_frameBuffer != nullptr) {
        _frameBuffer->release();
        _frameBuffer = nullptr;
    }
    delete _nextState;
    delete _currentState;
}

// --- frame buffer, viewport, scissor, clear ---

void DeviceGraphics::bindCurrentFrameBuffer() {
    // Binds directly, bypassing setFrameBuffer, so the held frame buffer and the cached viewport
    // do not change.
    glBindFramebuffer(GL_FRAMEBUFFER, _frameBuffer != nullptr ? _frameBuffer->getHandle() : _defaultFrameBuffer);
}

namespace {

// A null target detaches whatever the slot held, because renderbuffer 0 clears an attachment of
// either kind. A Texture2D attaches its level 0, and any other target is attached as a
// renderbuffer.
void attachTarget(GLenum attachment, RenderTarget* target) {
    if (target == nullptr) {
        glFramebufferRenderbuffer(GL_FRAMEBUFFER, attachment, GL_RENDERBUFFER, 0);
    } else if (dynamic_cast<Texture2D*>(target) != nullptr) {
        glFramebufferTexture2D(GL_FRAMEBUFFER, attachment, GL_TEXTURE_2D, target->getHandle(), 0);
    } else {
        glFramebufferRenderbuffer(GL_FRAMEBUFFER, attachment, GL_RENDERBUFFER, target->getHandle());
    }
}

} // namespace

void DeviceGraphics::setFrameBuffer(FrameBuffer* frameBuffer) {
    if (frameBuffer == _frameBuffer) {
        return;
    }
    noteGLWork();
    // Zeroing the cached viewport makes the next setViewport call reach GL, unless that call asks
    // for all zeros.
    _viewport[0] = _viewport[1] = _viewport[2] = _viewport[3] = 0;
    if (frameBuffer != nullptr) {
        // The new frame buffer is retained before the old one is released.
        frameBuffer->retain();
    }
    if (_frameBuffer != nullptr) {
        _frameBuffer->release();
    }
    _frameBuffer = frameBuffer;
    if (frameBuffer == nullptr) {
        // Switching to null returns to the view's frame buffer. The attachments of the previous
        // frame buffer are left alone.
        glBindFramebuffer(GL_FRAMEBUFFER, _defaultFrameBuffer);
        return;
    }
    glBindFramebuffer(GL_FRAMEBUFFER, frameBuffer->getHandle());
    // One colour attachment: a later entry replaces an earlier one.
    bool colorAttached = false;
    for (RenderTarget* target : frameBuffer->getColorBuffers()) {
        if (target != nullptr) {
            attachTarget(GL_COLOR_ATTACHMENT0, target);
            colorAttached = true;
        }
    }
    if (!colorAttached) {
        glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, 0, 0);
    }
    // Every depth and stencil slot is set, so targets a frame buffer dropped
    // since it was last set do not stay attached.
    if (RenderTarget* depthStencil = frameBuffer->getDepthStencilBuffer()) {
        // A combined depth-stencil target fills both slots. Otherwise each slot gets its own
        // target or is detached.
        attachTarget(GL_DEPTH_ATTACHMENT, depthStencil);
        attachTarget(GL_STENCIL_ATTACHMENT, depthStencil);
    } else {
        attachTarget(GL_DEPTH_ATTACHMENT, frameBuffer->getDepthBuffer());
        attachTarget(GL_STENCIL_ATTACHMENT, frameBuffer->getStencilBuffer());
    }
    // An incomplete frame buffer is only logged; it stays bound and held.
    const GLenum status = glCheckFramebufferStatus(GL_FRAMEBUFFER);
    if (status != GL_FRAMEBUFFER_COMPLETE) {
        gfxLog("E/renderer (127): Framebuffer status error: 0x%x\n", status);
    }
}

void DeviceGraphics::setViewport(int32_t x, int32_t y, int32_t width, int32_t height) {
    // A repeat of the last rectangle is skipped, so the cached values must be reset whenever GL's
    // viewport may have changed, as setFrameBuffer does.
    if (_viewport[0] == x && _viewport[1] == y && _viewport[2] == width && _viewport[3] == height) {
        return;
    }
    _viewport[0] = x;
    _viewport[1] = y;
    _viewport[2] = width;
    _viewport[3] = height;
    noteGLWork();
    glcache::viewport(x, y, width, height);
}

void DeviceGraphics::setScissor(int32_t x, int32_t y, int32_t width, int32_t height) {
    // Only the rectangle is set here. Enabling the scissor test is left to the render state.
    if (_scissor[0] == x && _scissor[1] == y && _scissor[2] == width && _scissor[3] == height) {
        return;
    }
    _scissor[0] = x;
    _scissor[1] = y;
    _scissor[2] = width;
    _scissor[3] = height;
    noteGLWork();
    glcache::scissor(x, y, width, height);
}

void DeviceGraphics::clear(uint8_t flags, const float* color, double depth, int32_t stencil) {
    // The clear lands in this device's frame buffer and viewport even after
    // outside changes; the next draw still sends the whole state.
    if (isStateStale()) {
        reapplyUnmanagedState();
    }
    noteGLWork();
    // If no flag is set, glClear(0) leaves every buffer untouched.
    GLbitfield mask = 0;
    if ((flags & kClearColor) != 0) {
        // color must point to four floats when kClearColor is set. The clear colour remains set in
        // GL afterwards.
        glClearColor(color[0], color[1], color[2], color[3]);
        mask |= GL_COLOR_BUFFER_BIT;
    }
    if ((flags & kClearDepth) != 0) {
        mask |= GL_DEPTH_BUFFER_BIT;
        glClearDepthf(static_cast<GLfloat>(depth));
        // Depth clears obey the depth write mask, so writes are switched on. The depth test and
        // function are restored from _currentState after the clear.
        glEnable(GL_DEPTH_TEST);
        glDepthMask(GL_TRUE);
        glDepthFunc(GL_ALWAYS);
    }
    if ((flags & kClearStencil) != 0) {
        mask |= GL_STENCIL_BUFFER_BIT;
        glClearStencil(stencil);
        // The clear obeys the write mask: a mask left by the last draw would
        // keep the other bits.
        glStencilMask(0xFFFFFFFF);
    }
    glClear(mask);
    if ((flags & kClearStencil) != 0) {
        // For example, a draw that left stencil write masks of 0x0F on the front and 0xF0 on the
        // back gets them back after the clear wrote every bit.
        const RenderState& current = *_currentState;
        if (current.stencilSeparation) {
            glStencilMaskSeparate(GL_FRONT, current.stencilWriteMaskFront);
            glStencilMaskSeparate(GL_BACK, current.stencilWriteMaskBack);
        } else {
            glStencilMask(current.stencilWriteMaskFront);
        }
    }
    if ((flags & kClearDepth) != 0) {
        const RenderState& current = *_currentState;
        if (!current.depthTest) {
            glDisable(GL_DEPTH_TEST);
        } else {
            // With the depth test on, only a write mask or function that differs from what the
            // clear set is put back; TRUE and ALWAYS already match.
            if (!current.depthWrite) {
                glDepthMask(GL_FALSE);
            }
            if (current.depthFunc != GL_ALWAYS) {
                glDepthFunc(current.depthFunc);
            }
        }
    }
}

// --- next-state setters ---

void DeviceGraphics::setStencilFunc(uint16_t func, int32_t ref, uint32_t mask) {
    // The shared setters turn separation off and write both faces, so they undo an earlier
    // per-face call.
    RenderState& n = *_nextState;
    n.stencilSeparation = false;
    n.stencilFuncFront = n.stencilFuncBack = func;
    n.stencilRefFront = n.stencilRefBack = ref;
    n.stencilMaskFront = n.stencilMaskBack = mask;
}

void DeviceGraphics::setStencilFuncFront(uint16_t func, int32_t ref, uint32_t mask) {
    RenderState& n = *_nextState;
    n.stencilSeparation = true;
    n.stencilFuncFront = func;
    n.stencilRefFront = ref;
    n.stencilMaskFront = mask;
}

void DeviceGraphics::setStencilFuncBack(uint16_t func, int32_t ref, uint32_t mask) {
    RenderState& n = *_nextState;
    n.stencilSeparation = true;
    n.stencilFuncBack = func;
    n.stencilRefBack = ref;
    n.stencilMaskBack = mask;
}

// Unlike setStencilFunc, this leaves stencilSeparation unchanged.
void DeviceGraphics::setStencilOp(uint16_t failOp, uint16_t zFailOp, uint16_t zPassOp, uint32_t writeMask) {
    RenderState& n = *_nextState;
    n.stencilFailOpFront = n.stencilFailOpBack = failOp;
    n.stencilZFailOpFront = n.stencilZFailOpBack = zFailOp;
    n.stencilZPassOpFront = n.stencilZPassOpBack = zPassOp;
    n.stencilWriteMaskFront = n.stencilWriteMaskBack = writeMask;
}

void DeviceGraphics::setStencilOpFront(uint16_t failOp, uint16_t zFailOp, uint16_t zPassOp, uint32_t writeMask) {
    RenderState& n = *_nextState;
    n.stencilSeparation = true;
    n.stencilFailOpFront = failOp;
    n.stencilZFailOpFront = zFailOp;
    n.stencilZPassOpFront = zPassOp;
    n.stencilWriteMaskFront = writeMask;
}

void DeviceGraphics::setStencilOpBack(uint16_t failOp, uint16_t zFailOp, uint16_t zPassOp, uint32_t writeMask) {
    RenderState& n = *_nextState;
    n.stencilSeparation = true;
    n.stencilFailOpBack = failOp;
    n.stencilZFailOpBack = zFailOp;
    n.stencilZPassOpBack = zPassOp;
    n.stencilWriteMaskBack = writeMask;
}

void DeviceGraphics::setBlendColor(uint8_t r, uint8_t g, uint8_t b, uint8_t a) {
    // Packs one byte per channel with red in the highest byte: (255, 128, 0, 64) becomes
    // 0xFF800040.
    _nextState->blendColor = (static_cast<uint32_t>(r) << 24) | (static_cast<uint32_t>(g) << 16) |
                             (static_cast<uint32_t>(b) << 8) | a;
}

void DeviceGraphics::setBlendFunc(uint16_t src, uint16_t dst) {
    RenderState& n = *_nextState;
    // blendSeparation is a single flag for both functions and equations, so this also turns off a
    // separate alpha equation set earlier.
    n.blendSeparation = false;
    n.blendSrc = src;
    n.blendDst = dst;
}

void DeviceGraphics::setBlendFuncSeparate(uint16_t src, uint16_t dst, uint16_t srcAlpha, uint16_t dstAlpha) {
    RenderState& n = *_nextState;
    n.blendSeparation = true;
    n.blendSrc = src;
    n.blendDst = dst;
    n.blendSrcAlpha = srcAlpha;
    n.blendDstAlpha = dstAlpha;
}

void DeviceGraphics::setBlendEquation(uint16_t mode) {
    RenderState& n = *_nextState;
    n.blendSeparation = false;
    n.blendEq = mode;
}

void DeviceGraphics::setBlendEquationSeparate(uint16_t modeRGB, uint16_t modeAlpha) {
    RenderState& n = *_nextState;
    n.blendSeparation = true;
    n.blendEq = modeRGB;
    n.blendAlphaEq = modeAlpha;
}

void DeviceGraphics::setVertexBuffer(int stream, VertexBuffer* buffer, int32_t startVertex) {
    if (stream < 0 || stream >= kMaxStreams || startVertex < 0) {
        gfxLog("W/renderer: vertex stream %d with start vertex %d refused", stream, startVertex);
        return;
    }
    RenderState& n = *_nextState;
    n.setVertexBuffer(static_cast<size_t>(stream), buffer);
    n.setVertexBufferOffset(static_cast<size_t>(stream), startVertex);
    // maxStream only grows here; setting a low stream later does not lower it.
    n.maxStream = std::max(n.maxStream, static_cast<int32_t>(stream));
}

// --- textures and uniforms ---

void DeviceGraphics::setTexture(size_t nameHash, Texture* texture, int slot) {
    if (slot < 0 || slot >= _maxTextureUnits) {
        gfxLog("W/renderer (352): Can not set texture %zu at stage %d, max texture exceed: %d\n", nameHash, slot,
               _maxTextureUnits);
        return;
    }
    _nextState->setTexture(static_cast<size_t>(slot), texture);
    // The sampler uniform receives the slot number as one 4-byte int, so the shader reads the unit
    // that was just filled.
    setUniform(nameHash, &slot, 4, true, 1);
}

void DeviceGraphics::setTextureArray(size_t nameHash, const std::vector<Texture*>& textures,
                                     const std::vector<int>& slots) {
    if (textures.size() > static_cast<size_t>(_maxTextureUnits)) {
        gfxLog("W/renderer (366): Can not set %d textures for %zu, max texture exceed: %d\n",
               static_cast<int>(textures.size()), nameHash, _maxTextureUnits);
        return;
    }
    // Every entry in slots must be a valid unit, including any entries beyond the texture count.
    const bool slotsUsable = slots.size() >= textures.size() &&
                             std::all_of(slots.begin(), slots.end(),
                                         [this](int slot) { return slot >= 0 && slot < _maxTextureUnits; });
    if (!slotsUsable) {
        gfxLog("W/renderer: texture slots for %zu refused: %d slots for %d textures, units 0..%d", nameHash,
               static_cast<int>(slots.size()), static_cast<int>(textures.size()), _maxTextureUnits - 1);
        return;
    }
    for (size_t i = 0; i < textures.size(); ++i) {
        _nextState->setTexture(static_cast<size_t>(slots[i]), textures[i]);
    }
    setUniform(nameHash, slots.data(), slots.size() * 4, true, slots.size());
}

void DeviceGraphics::setUniform(size_t nameHash, const void* value, size_t bytes, bool isInt, size_t count) {
    // A null value is accepted only for a zero-byte uniform.
    if (value == nullptr && bytes != 0) {
        return;
    }
    // The first use of a hash creates a default record, which then takes the value below.
    Uniform& uniform = _uniforms[nameHash];
    const auto* begin = static_cast<const uint8_t*>(value);
    // The value GL already has for the programs that were drawn with it:
    // nothing to send again (a change of program sends every value anyway).
    if (!uniform.dirty && uniform.count == count && uniform.isInt == isInt && uniform.value.size() == bytes &&
        (bytes == 0 || std::memcmp(uniform.value.data(), begin, bytes) == 0)) {
        return;
    }
    // A value of the same size reuses the record's storage; a value of a different size replaces
    // it.
    if (uniform.value.size() == bytes) {
        if (bytes != 0) {
            std::memcpy(uniform.value.data(), begin, bytes);
        }
    } else {
        uniform.value.assign(begin, begin + bytes);
    }
    uniform.count = count;
    uniform.isInt = isInt;
    // dirty marks the record as needing to be sent. A later equal value does not clear it, because
    // the skip above requires dirty to be false.
    uniform.dirty = true;
}

void DeviceGraphics::setUniformVec4(size_t nameHash, float x, float y, float z, float w) {
    const float value[4] = {x, y, z, w};
    setUniform(nameHash, value, sizeof(value), false, 1);
}

// The pointer stays valid while the record exists, because unordered_map does not move elements on
// rehash. Later setUniform calls change the data it points to.
const DeviceGraphics::Uniform* DeviceGraphics::getUniformRecord(size_t nameHash) const {
    auto it = _uniforms.find(nameHash);
    return it != _uniforms.end() ? &it->second : nullptr;
}

// --- restoring after uploads ---

void DeviceGraphics::restoreTexture(uint32_t unit) {
    noteGLWork();
    Texture* texture = _currentState->getTexture(unit);
    // Only 2D textures are rebound. Any other target, or an empty slot, unbinds GL_TEXTURE_2D. The
    // bind goes to whichever unit GL has active.
    if (texture != nullptr && texture->getTarget() == GL_TEXTURE_2D) {
        glBindTexture(texture->getTarget(), texture->getHandle());
    } else {
        glBindTexture(GL_TEXTURE_2D, 0);
    }
}

void DeviceGraphics::restoreIndexBuffer() {
    noteGLWork();
    IndexBuffer* buffer = _currentState->getIndexBuffer();
    // Puts back _currentState's index buffer, or none, after an upload has moved the element
    // binding.
    glcache::bindBuffer(GL_ELEMENT_ARRAY_BUFFER, buffer != nullptr ? buffer->getHandle() : 0);
}

} // namespace renderer
} // namespace keel
