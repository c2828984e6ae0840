#include "renderer/gfx/FrameBuffer.h"

#include <GLES3/gl3.h>

#include "renderer/gfx/GFXLog.h"
#include "renderer/gfx/Texture.h"

namespace keel {
namespace renderer {

namespace {

// Colour slots beyond this are not taken (the device attaches one).
constexpr int kMaxColorBuffers = 8;

void assignRetained(RenderTarget*& slot, RenderTarget* target) {
    if (slot == target) {
        return;
    }
    if (target != nullptr) {
        target->retain();
    }
    if (slot != nullptr) {
        slot->release();
    }
    slot = target;
}

} // namespace

FrameBuffer::~FrameBuffer() {
    destroy();
}

bool FrameBuffer::init(DeviceGraphics* device, uint16_t width, uint16_t height) {
    if (device == nullptr) {
        gfxLog("E/renderer: FrameBuffer init needs a device");
        return false;
    }
    _device = device;
    _width = width;
    _height = height;
    if (_glID == 0) {
        glGenFramebuffers(1, &_glID);
    }
    return true;
}

void FrameBuffer::setColorBuffer(RenderTarget* target, int index) {
    if (index < 0 || index >= kMaxColorBuffers) {
        gfxLog("W/renderer: colour buffer index %d out of range", index);
        return;
    }
    if (static_cast<size_t>(index) >= _colorBuffers.size()) {
        _colorBuffers.resize(static_cast<size_t>(index) + 1, nullptr);
    }
    assignRetained(_colorBuffers[static_cast<size_t>(index)], target);
}

void FrameBuffer::setColorBuffers(const std::vector<RenderTarget*>& targets) {
    for (RenderTarget* target : targets) {
        if (target != nullptr) {
            target->retain();
        }
    }
    for (RenderTarget* target : _colorBuffers) {
        if (target != nullptr) {
            target->release();
        }
    }
    _colorBuffers = targets;
}

void FrameBuffer::setDepthBuffer(RenderTarget* target) {
    assignRetained(_depthBuffer, target);
}

void FrameBuffer::setStencilBuffer(RenderTarget* target) {
    assignRetained(_stencilBuffer, target);
}

void FrameBuffer::setDepthStencilBuffer(RenderTarget* target) {
    assignRetained(_depthStencilBuffer, target);
}

void FrameBuffer::destroy() {
    for (RenderTarget* target : _colorBuffers) {
        if (target != nullptr) {
            target->release();
        }
    }
    _colorBuffers.clear();
    assignRetained(_depthBuffer, nullptr);
    assignRetained(_stencilBuffer, nullptr);
    assignRetained(_depthStencilBuffer, nullptr);
    if (_glID != 0) {
        glDeleteFramebuffers(1, &_glID);
        _glID = 0;
    }
}

} // namespace renderer
} // namespace keel
