#pragma once

// GPU images and what frame buffers attach: textures and render buffers.

#include <GLES3/gl3.h>

#include <cstddef>
#include <cstdint>
#include <vector>

#include "renderer/gfx/GraphicsHandle.h"

namespace keel {
namespace renderer {

class DeviceGraphics;

// Anything a frame buffer can attach: a Texture2D or a RenderBuffer.
class RenderTarget : public GraphicsHandle {
protected:
    RenderTarget() = default;
};

class Texture : public RenderTarget {
public:
    // Pixel bytes of one upload; not owned, never written.
    struct Image {
        const uint8_t* data = nullptr;
        size_t length = 0;
    };
    struct Options {
        std::vector<Image> images;
        int32_t anisotropy = 1;
        uint32_t glInternalFormat = GL_RGBA;
        uint32_t glFormat = GL_RGB;
        uint32_t glType = GL_UNSIGNED_BYTE;
        uint16_t width = 4;
        uint16_t height = 4;
        uint8_t bpp = 0;
        uint16_t wrapS = GL_CLAMP_TO_EDGE;
        uint16_t wrapT = GL_CLAMP_TO_EDGE;
        int8_t minFilter = 1;
        int8_t magFilter = 1;
        int8_t mipFilter = 1;
        bool genMipmaps = false;
        bool flipY = false;
        bool premultiplyAlpha = false;
        bool compressed = false;
    };
    struct ImageOption {
        Image image;
        int32_t level = 0;
        uint16_t width = 4;
        uint16_t height = 4;
        bool flipY = false;
        bool premultiplyAlpha = false;
    };
    struct SubImageOption {
        uint32_t imageDataLength = 0;
        uint16_t x = 0;
        uint16_t y = 0;
        uint16_t width = 0;
        uint16_t height = 0;
        const uint8_t* imageData = nullptr;
        uint8_t level = 0;
        bool flipY = false;
        bool premultiplyAlpha = false;
    };

    ~Texture() override;

    // False without a device; otherwise the fresh texture's values.
    bool init(DeviceGraphics* device);
    // The GL filter for a filter code (0 point, 1 linear) and a mip filter
    // code (-1 none, 0 point, 1 linear).
    static GLenum glFilter(int8_t filter, int8_t mipFilter);

    uint16_t getWidth() const { return _width; }
    uint16_t getHeight() const { return _height; }
    GLenum getTarget() const { return _target; }
    bool isAlphaAtlas() const { return _alphaAtlas; }
    void setAlphaAtlas(bool alphaAtlas) { _alphaAtlas = alphaAtlas; }
    uint16_t getWrapS() const { return _wrapS; }
    uint16_t getWrapT() const { return _wrapT; }
    uint32_t getGLInternalFormat() const { return _glInternalFormat; }
    uint32_t getGLFormat() const { return _glFormat; }
    bool hasMipmaps() const { return _genMipmaps; }
    bool isCompressed() const { return _compressed; }

protected:
    Texture() = default;

    DeviceGraphics* _device = nullptr;
    int32_t _anisotropy = 1;
    GLenum _target = 0;
    uint16_t _wrapS = GL_REPEAT;
    uint16_t _wrapT = GL_REPEAT;
    uint16_t _width = 4;
    uint16_t _height = 4;
    uint8_t _bpp = 0;
    int8_t _minFilter = 1;
    int8_t _magFilter = 1;
    int8_t _mipFilter = 1;
    uint32_t _glInternalFormat = GL_RGBA;
    uint32_t _glFormat = GL_RGBA;
    uint32_t _glType = GL_UNSIGNED_BYTE;
    bool _genMipmaps = false;
    bool _compressed = false;
    bool _alphaAtlas = false;
};

class Texture2D final : public Texture {
public:
    Texture2D() = default;

    // False without a device. No image means storage of width x height
    // without data.
    bool init(DeviceGraphics* device, const Options& options);
    void update(const Options& options);
    void updateImage(const ImageOption& option);
    void updateSubImage(const SubImageOption& option);

private:
    void setImage(const ImageOption& option);
    void setSubImage(const SubImageOption& option);
    void setTexInfo();
};

class RenderBuffer final : public RenderTarget {
public:
    RenderBuffer() = default;
    ~RenderBuffer() override;

    // A new autoreleased render buffer, or null when it cannot be made.
    static RenderBuffer* create(DeviceGraphics* device, uint32_t format, uint16_t width, uint16_t height);

    // False without a device.
    bool init(DeviceGraphics* device, uint32_t format, uint16_t width, uint16_t height);
    bool update(uint16_t width, uint16_t height);
    void destroy();

    uint32_t getFormat() const { return _format; }
    uint16_t getWidth() const { return _width; }
    uint16_t getHeight() const { return _height; }

private:
    DeviceGraphics* _device = nullptr;
    uint32_t _format = GL_RGBA4;
    uint16_t _width = 0;
    uint16_t _height = 0;
};

} // namespace renderer
} // namespace keel
