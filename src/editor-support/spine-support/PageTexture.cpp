/*
 * Decodes an atlas page image file and uploads it to the existing graphics device as a renderer
 * texture. That texture is then wrapped in a middleware texture that records the pixel size. Each
 * failing step logs one line, releases what it made so far and returns null. The page's GL
 * sampling values are reduced to the device's point or linear codes, with mip filtering switched
 * off.
 */
#include "editor-support/spine-support/PageTexture.h"

#include <GLES3/gl3.h>

#include <string>

#include "base/Log.h"
#include "platform/Image.h"
#include "renderer/gfx/DeviceGraphics.h"
#include "renderer/gfx/Texture.h"

namespace spine {

namespace {

// The device's filter code of a GL filter: 0 point, 1 linear.
int8_t filterCode(uint32_t glFilter) {
    // Decided by the texel filter, the first part of a GL mipmap name, because the mip part is
    // dropped: GL_NEAREST_MIPMAP_LINEAR gives 0, GL_LINEAR_MIPMAP_NEAREST gives 1. Unknown values
    // give linear.
    switch (glFilter) {
    case GL_NEAREST:
    case GL_NEAREST_MIPMAP_NEAREST:
    case GL_NEAREST_MIPMAP_LINEAR:
        return 0;
    default:
        return 1;
    }
}

} // namespace

keel::middleware::Texture2D* createPageTexture(const char* path, const keel::middleware::Texture2D::TexParams& params) {
    // An upload needs a device that already exists; none is created here.
    keel::renderer::DeviceGraphics* device = keel::renderer::DeviceGraphics::getExistingInstance();
    if (device == nullptr) {
        keel::log("Spine: no graphics device to upload the atlas page %s", path);
        return nullptr;
    }
    keel::Image* image = new keel::Image();
    if (!image->initWithImageFile(path)) {
        keel::log("Spine: cannot read the atlas page image %s", path);
        image->release();
        return nullptr;
    }
    const keel::Image::PixelFormatInfo& format = image->getPixelFormatInfo();
    // Compressed data is refused, and so are sizes over 65535, because the options hold width and
    // height in 16 bits: a width of 70000 would wrap to 4464.
    if (format.compressed || image->getWidth() > 65535 || image->getHeight() > 65535) {
        keel::log("Spine: the atlas page image %s is not in a format a page can use", path);
        image->release();
        return nullptr;
    }
    keel::renderer::Texture::Options options;
    // The decoded bytes go in as the single image level; mipFilter -1 below keeps mipmaps off.
    options.images.push_back({image->getData(), static_cast<size_t>(image->getDataLen())});
    options.width = static_cast<uint16_t>(image->getWidth());
    options.height = static_cast<uint16_t>(image->getHeight());
    options.glInternalFormat = format.internalFormat;
    options.glFormat = format.format;
    options.glType = format.type;
    options.bpp = static_cast<uint8_t>(format.bpp);
    options.minFilter = filterCode(params.minFilter);
    options.magFilter = filterCode(params.magFilter);
    options.mipFilter = -1;
    // GL wrap values are passed through unchanged, narrowed to 16 bits.
    options.wrapS = static_cast<uint16_t>(params.wrapS);
    options.wrapT = static_cast<uint16_t>(params.wrapT);
    auto* native = new keel::renderer::Texture2D();
    const bool uploaded = native->init(device, options);
    // The size is read before the image is released.
    const int width = image->getWidth();
    const int height = image->getHeight();
    image->release();
    if (!uploaded) {
        keel::log("Spine: cannot upload the atlas page image %s", path);
        native->release();
        return nullptr;
    }
    auto* texture = new keel::middleware::Texture2D();
    texture->setNativeTexture(native);
    // The native texture's creating reference is dropped once it is set on the wrapper.
    native->release();
    texture->setPixelsWide(width);
    texture->setPixelsHigh(height);
    return texture;
}

} // namespace spine
