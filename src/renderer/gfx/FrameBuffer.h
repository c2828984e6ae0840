#pragma once

#include <cstdint>
#include <vector>

#include "renderer/gfx/GraphicsHandle.h"

namespace keel {
namespace renderer {

class DeviceGraphics;
class RenderTarget;

// Colour, depth and stencil targets the device attaches when it sets this
// frame buffer. Holds a reference to each target.
class FrameBuffer final : public GraphicsHandle {
public:
    FrameBuffer() = default;
    ~FrameBuffer() override;

    // False without a device.
    bool init(DeviceGraphics* device, uint16_t width, uint16_t height);
    void setColorBuffer(RenderTarget* target, int index);
    void setColorBuffers(const std::vector<RenderTarget*>& targets);
    void setDepthBuffer(RenderTarget* target);
    void setStencilBuffer(RenderTarget* target);
    void setDepthStencilBuffer(RenderTarget* target);
    void destroy();

    const std::vector<RenderTarget*>& getColorBuffers() const { return _colorBuffers; }
    RenderTarget* getDepthBuffer() const { return _depthBuffer; }
    RenderTarget* getStencilBuffer() const { return _stencilBuffer; }
    RenderTarget* getDepthStencilBuffer() const { return _depthStencilBuffer; }
    uint16_t getWidth() const { return _width; }
    uint16_t getHeight() const { return _height; }

private:
    DeviceGraphics* _device = nullptr;
    std::vector<RenderTarget*> _colorBuffers;
    RenderTarget* _depthBuffer = nullptr;
    RenderTarget* _stencilBuffer = nullptr;
    RenderTarget* _depthStencilBuffer = nullptr;
    uint16_t _width = 0;
    uint16_t _height = 0;
};

} // namespace renderer
} // namespace keel
