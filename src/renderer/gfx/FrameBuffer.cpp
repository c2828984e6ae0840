/*
 * Keeps a GL framebuffer name and the colour, depth, stencil and depth-stencil render targets to
 * attach, holding a reference to each stored target. init records the device and size and makes
 * the GL name; destroy drops every target and the name, and the destructor calls it.
 */
#include "renderer/gfx/FrameBuffer.h"

#include "base/Ref.h"

#include <GLES3/gl3.h>

#include "renderer/gfx/GFXLog.h"
#include "renderer/gfx/Texture.h"

namespace keel {
namespace renderer {

namespace {

// Colour slots beyond this are not taken (the device attaches one).
constexpr int kMaxColorBuffers = 8;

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
    // A second init keeps the existing GL name and only replaces device and size.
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
    // Grows the list up to the index, padding with null: index 3 on an empty list gives four
    // slots, 0 to 2 null.
    if (static_cast<size_t>(index) >= _colorBuffers.size()) {
        _colorBuffers.resize(static_cast<size_t>(index) + 1, nullptr);
    }
    keel::replaceRetained(_colorBuffers[static_cast<size_t>(index)], target);
}

// Retaining the new list before releasing the old keeps a target that is in both lists referenced
// throughout; releasing first could drop its last reference between the two loops.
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
    keel::replaceRetained(_depthBuffer, target);
}

void FrameBuffer::setStencilBuffer(RenderTarget* target) {
    keel::replaceRetained(_stencilBuffer, target);
}

void FrameBuffer::setDepthStencilBuffer(RenderTarget* target) {
    keel::replaceRetained(_depthStencilBuffer, target);
}

void FrameBuffer::destroy() {
    for (RenderTarget* target : _colorBuffers) {
        if (target != nullptr) {
            target->release();
        }
    }
    _colorBuffers.clear();
    keel::replaceRetained(_depthBuffer, nullptr);
    keel::replaceRetained(_stencilBuffer, nullptr);
    keel::replaceRetained(_depthStencilBuffer, nullptr);
    // Zeroing the name lets a second destroy, such as the destructor's, skip the GL delete.
    if (_glID != 0) {
        glDeleteFramebuffers(1, &_glID);
        _glID = 0;
    }
}

} // namespace renderer
} // namespace keel
