/*
 * Uploads 2D textures and allocates render buffers through GL ES. Texture2D::update copies the
 * options into fields and corrects an unsized internal format and NPOT wrap and mip settings. It
 * then binds the texture on unit 0, uploads each mip level through setImage, and gives unit 0 back
 * through restoreUnitZero. Uncompressed uploads are checked against a byte size computed from
 * format, type, dimensions and unpack alignment, and are copied into a shared scratch buffer when
 * rows must be flipped or colours premultiplied. Compressed uploads are checked for length and for
 * support by the Configuration.
 */
#include "renderer/gfx/Texture.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "base/Configuration.h"
#include "renderer/gfx/DeviceGraphics.h"
#include "renderer/gfx/GFXLog.h"
#include "renderer/gfx/GLStateCache.h"

namespace keel {
namespace renderer {

namespace {

constexpr GLenum kHalfFloatOES = 0x8D61;
constexpr GLenum kBGRA = 0x80E1;

// Zero is excluded explicitly, since 0 & (0 - 1) is 0.
bool isPowerOfTwo(uint32_t v) {
    return v != 0 && (v & (v - 1)) == 0;
}

// Bytes of one pixel of uncompressed data; 0 for a combination not known here.
uint32_t bytesPerPixel(GLenum format, GLenum type) {
    // Packed types fix the pixel size whatever the format, so they are checked before components
    // are counted. Example: GL_RGBA with GL_FLOAT gives 4 components of 4 bytes, 16 in all.
    switch (type) {
    case GL_UNSIGNED_SHORT_5_6_5:
    case GL_UNSIGNED_SHORT_4_4_4_4:
    case GL_UNSIGNED_SHORT_5_5_5_1:
        return 2;
    case GL_UNSIGNED_INT_2_10_10_10_REV:
    case GL_UNSIGNED_INT_10F_11F_11F_REV:
    case GL_UNSIGNED_INT_5_9_9_9_REV:
    case GL_UNSIGNED_INT_24_8:
        return 4;
    case GL_FLOAT_32_UNSIGNED_INT_24_8_REV:
        return 8;
    default:
        break;
    }
    uint32_t components = 0;
    switch (format) {
    case GL_ALPHA:
    case GL_LUMINANCE:
    case GL_RED:
    case GL_RED_INTEGER:
    case GL_DEPTH_COMPONENT:
        components = 1;
        break;
    case GL_LUMINANCE_ALPHA:
    case GL_RG:
    case GL_RG_INTEGER:
        components = 2;
        break;
    case GL_RGB:
    case GL_RGB_INTEGER:
        components = 3;
        break;
    case GL_RGBA:
    case GL_RGBA_INTEGER:
    case kBGRA:
        components = 4;
        break;
    default:
        return 0;
    }
    switch (type) {
    case GL_UNSIGNED_BYTE:
    case GL_BYTE:
        return components;
    case GL_UNSIGNED_SHORT:
    case GL_SHORT:
    case GL_HALF_FLOAT:
    case kHalfFloatOES:
        return components * 2;
    case GL_UNSIGNED_INT:
    case GL_INT:
    case GL_FLOAT:
        return components * 4;
    default:
        return 0;
    }
}

// How GL walks the rows of an upload.
struct PixelLayout {
    size_t rowBytes = 0;  // bytes of the pixels of one row
    size_t rowStride = 0; // bytes from one row to the next
    size_t total = 0;     // bytes GL reads
};

// False for a format and type whose size is not known here.
bool layoutOf(GLenum format, GLenum type, uint32_t width, uint32_t height, GLint alignment, PixelLayout* layout) {
    const uint32_t pixelBytes = bytesPerPixel(format, type);
    if (pixelBytes == 0) {
        return false;
    }
    // An alignment below 1 is treated as 1, so the rounding below never divides by zero.
    const size_t align = static_cast<size_t>(std::max(alignment, 1));
    layout->rowBytes = static_cast<size_t>(width) * pixelBytes;
    // Example: GL_RGB bytes, width 5, height 3, alignment 4 give rowBytes 15, rowStride 16 and
    // total 16 x 2 + 15 = 47, because GL reads no padding after the last row.
    layout->rowStride = (layout->rowBytes + align - 1) / align * align;
    layout->total = width == 0 || height == 0 ? 0 : layout->rowStride * (height - 1) + layout->rowBytes;
    return true;
}

// The unpack alignment for rows of `bitsPerPixel` x width bits: the largest
// of 8, 4, 2 that divides the row, else 1.
GLint alignmentFor(uint32_t bitsPerPixel, uint32_t width) {
    // The masks test bits 3 to 5 of the row's bit count, which is whether its byte count divides
    // by 8, 4 or 2. Example: 32 bits per pixel at width 3 give 96 bits; 96 & 0x38 is 32 but 96 &
    // 0x18 is 0, so the alignment is 4, matching a 12-byte row.
    const uint32_t bits = bitsPerPixel * width;
    if ((bits & 0x38) == 0) {
        return 8;
    }
    if ((bits & 0x18) == 0) {
        return 4;
    }
    if ((bits & 0x8) == 0) {
        return 2;
    }
    return 1;
}

// Whether this context takes compressed data of the format (formats of
// families it lacks are refused here rather than left to fail in GL).
bool compressedFormatSupported(uint32_t format) {
    // Each range is gated by the matching Configuration query; a format outside all of them goes
    // on to GL without a check here.
    const Configuration* configuration = Configuration::getInstance();
    if (format >= 0x9270 && format <= 0x9279) {
        return configuration->supportsETC2();
    }
    if (format >= 0x93B0 && format <= 0x93DD) {
        return configuration->supportsASTC();
    }
    if (format >= 0x8C00 && format <= 0x8C03) {
        return configuration->supportsPVRTC();
    }
    if (format == 0x8D64) {
        return configuration->supportsETC();
    }
    if (format >= 0x83F0 && format <= 0x83F3) {
        return configuration->supportsS3TC();
    }
    return true;
}

// A copy of the pixels with the unpack flags applied: rows flipped by their
// real stride, colours premultiplied for one-byte components. The caller's
// bytes stay as they were. Main thread only, like GL.
const uint8_t* flaggedCopy(const uint8_t* pixels, const PixelLayout& layout, uint32_t height, GLenum format,
                           GLenum type, uint32_t width, bool flipY, bool premultiplyAlpha) {
    // The scratch buffer persists across calls and only grows, so the returned pointer stays valid
    // only until the next flagged upload.
    static std::vector<uint8_t> copy;
    if (copy.size() < layout.total) {
        copy.resize(layout.total);
    }
    std::memcpy(copy.data(), pixels, layout.total);
    // Rows are swapped at rowStride steps but only rowBytes are moved, so padding stays in place;
    // the middle row of an odd height is not moved.
    if (flipY && height >= 2) {
        std::vector<uint8_t> row(layout.rowBytes);
        for (uint32_t i = 0; i < height / 2; ++i) {
            uint8_t* top = copy.data() + static_cast<size_t>(i) * layout.rowStride;
            uint8_t* bottom = copy.data() + static_cast<size_t>(height - 1 - i) * layout.rowStride;
            std::memcpy(row.data(), top, layout.rowBytes);
            std::memcpy(top, bottom, layout.rowBytes);
            std::memcpy(bottom, row.data(), layout.rowBytes);
        }
    }
    // Only one-byte components are premultiplied, one row at a time so that row padding is
    // skipped; other types go up unchanged.
    if (premultiplyAlpha && type == GL_UNSIGNED_BYTE) {
        for (uint32_t i = 0; i < height; ++i) {
            uint8_t* row = copy.data() + static_cast<size_t>(i) * layout.rowStride;
            glcache::premultiplyAlpha(row, row, format, static_cast<GLsizei>(width), 1);
        }
    }
    return copy.data();
}

// The pixels GL shall read for an uncompressed upload: the caller's, a
// flagged copy, or null when the caller's bytes are too few (refused).
bool uncompressedPixels(const uint8_t* data, size_t length, GLenum format, GLenum type, uint32_t width,
                        uint32_t height, GLint alignment, bool flipY, bool premultiplyAlpha, const uint8_t** pixels) {
    *pixels = nullptr;
    // Missing data is accepted with null pixels, which lets glTexImage2D allocate the level
    // without contents.
    if (data == nullptr) {
        return true;
    }
    PixelLayout layout;
    if (!layoutOf(format, type, width, height, alignment, &layout)) {
        gfxLog("E/renderer: texture data of format 0x%x and type 0x%x refused: unknown pixel size", format, type);
        return false;
    }
    // Too few bytes are refused here instead of being handed to GL with a size it would read
    // beyond.
    if (length < layout.total) {
        gfxLog("E/renderer: texture data of %zu bytes refused: %ux%u needs %zu", length, width, height, layout.total);
        return false;
    }
    *pixels = (flipY || premultiplyAlpha) && layout.total != 0
                  ? flaggedCopy(data, layout, height, format, type, width, flipY, premultiplyAlpha)
                  : data;
    return true;
}

bool compressedDataUsable(const uint8_t* data, size_t length, uint32_t format) {
    if (data == nullptr || length == 0) {
        gfxLog("E/renderer: compressed texture data missing");
        return false;
    }
    // The length is cast to GLsizei for GL, so anything above INT32_MAX is refused before the
    // cast.
    if (length > static_cast<size_t>(INT32_MAX)) {
        gfxLog("E/renderer: compressed texture data of %zu bytes refused", length);
        return false;
    }
    if (!compressedFormatSupported(format)) {
        gfxLog("E/renderer: compressed format 0x%x is not supported by this context", format);
        return false;
    }
    return true;
}

void restoreUnitZero() {
    // With a device present, its own record of unit 0's binding is bound again, so its cache
    // matches GL.
    if (DeviceGraphics* device = DeviceGraphics::getExistingInstance()) {
        device->restoreTexture(0);
    } else {
        // A device given up may still draw (held by a renderer): its
        // binding is gone.
        glBindTexture(GL_TEXTURE_2D, 0);
        // After binding 0 directly, the cached state no longer matches GL, so it is marked stale.
        DeviceGraphics::markStateStale();
    }
}

} // namespace

// --- Texture ---

Texture::~Texture() {
    // A zero id means no GL texture was ever generated, and only that case is logged.
    if (_glID != 0) {
        glDeleteTextures(1, &_glID);
    } else {
        gfxLog("E/renderer (68): Invalid texture: %p\n", static_cast<void*>(this));
    }
}

bool Texture::init(DeviceGraphics* device) {
    if (device == nullptr) {
        return false;
    }
    _device = device;
    _anisotropy = 1;
    // Texture2D::init overwrites this target with GL_TEXTURE_2D.
    _target = 0xFFFFFFFF;
    _wrapS = GL_REPEAT;
    _wrapT = GL_REPEAT;
    _width = 4;
    _height = 4;
    _minFilter = 1;
    _magFilter = 1;
    _mipFilter = 1;
    _genMipmaps = false;
    _compressed = false;
    return true;
}

GLenum Texture::glFilter(int8_t filter, int8_t mipFilter) {
    // An unknown filter code falls back to linear, keeping mipmapping whenever a mip filter other
    // than -1 is asked for. Example: filter 1 with mip filter 0 gives GL_LINEAR_MIPMAP_NEAREST.
    if (filter != 0 && filter != 1) {
        gfxLog("W/renderer (106): Unknown filter: %u\n", static_cast<unsigned>(static_cast<uint8_t>(filter)));
        return mipFilter == -1 ? GL_LINEAR : GL_LINEAR_MIPMAP_LINEAR;
    }
    switch (mipFilter) {
    case -1:
        return filter == 0 ? GL_NEAREST : GL_LINEAR;
    case 0:
        return filter == 0 ? GL_NEAREST_MIPMAP_NEAREST : GL_LINEAR_MIPMAP_NEAREST;
    case 1:
        return filter == 0 ? GL_NEAREST_MIPMAP_LINEAR : GL_LINEAR_MIPMAP_LINEAR;
    default:
        gfxLog("W/renderer (112): Unknown mipFilter: %u\n", static_cast<unsigned>(static_cast<uint8_t>(mipFilter)));
        return GL_LINEAR_MIPMAP_LINEAR;
    }
}

// --- Texture2D ---

bool Texture2D::init(DeviceGraphics* device, const Options& options) {
    if (!Texture::init(device)) {
        gfxLog("E/renderer: Texture2D init needs a device");
        return false;
    }
    _target = GL_TEXTURE_2D;
    // The GL id is generated only once, so calling init again reuses the existing texture.
    if (_glID == 0) {
        glGenTextures(1, &_glID);
    }
    // With no images, one empty Image is added, so update uploads level 0 with null data and GL
    // allocates width x height storage.
    if (options.images.empty()) {
        Options withStorage = options;
        withStorage.images.push_back(Image());
        update(withStorage);
    } else {
        update(options);
    }
    return true;
}

void Texture2D::update(const Options& options) {
    if (_glID == 0) {
        gfxLog("E/renderer: texture update before init");
        return;
    }
    // Every field is overwritten from options, so anything the caller left unset takes the Options
    // defaults.
    _width = options.width;
    _height = options.height;
    _anisotropy = options.anisotropy;
    _minFilter = options.minFilter;
    _magFilter = options.magFilter;
    _mipFilter = options.mipFilter;
    _wrapS = options.wrapS;
    _wrapT = options.wrapT;
    _glInternalFormat = options.glInternalFormat;
    _glFormat = options.glFormat;
    _glType = options.glType;
    _compressed = options.compressed;
    _bpp = options.bpp;
    _genMipmaps = options.genMipmaps;

    // Unsized internal formats must name the data's format in GL ES.
    const bool unsizedInternal = _glInternalFormat == GL_ALPHA || _glInternalFormat == GL_LUMINANCE ||
                                 _glInternalFormat == GL_LUMINANCE_ALPHA || _glInternalFormat == GL_RGB ||
                                 _glInternalFormat == GL_RGBA;
    // Example: internal format GL_RGBA with format GL_RGB becomes GL_RGB. Compressed internal
    // formats are left alone.
    if (!_compressed && unsizedInternal && _glInternalFormat != _glFormat) {
        gfxLog("W/renderer: internal format 0x%x does not match format 0x%x, the format is used", _glInternalFormat,
               _glFormat);
        _glInternalFormat = _glFormat;
    }

    const size_t imageCount = options.images.size();
    bool genMipmaps = _genMipmaps;
    // Several images are taken as a full mip chain, so none are generated, and the chain should
    // end at 1 x 1. Example: 256 x 128 with 9 images gives 256 >> 8 = 1. A shorter chain only logs
    // the error and is uploaded as given.
    if (imageCount >= 2) {
        genMipmaps = false;
        const uint32_t largest = std::max(_width, _height);
        // The shift is capped at 31 because shifting a 32-bit value by 32 or more is undefined.
        if ((largest >> (imageCount - 1 < 32 ? imageCount - 1 : 31)) != 1) {
            gfxLog("E/renderer (86): texture-2d mipmap is invalid, should have a 1x1 mipmap.");
        }
    }
    // Non-power-of-two sizes turn off generation for this call only; _genMipmaps itself keeps its
    // value.
    if (!isPowerOfTwo(_width) || !isPowerOfTwo(_height)) {
        genMipmaps = false;
    }

    // Uploads go through unit 0, which restoreUnitZero hands back at the end.
    glActiveTexture(GL_TEXTURE0);
    glBindTexture(GL_TEXTURE_2D, _glID);
    for (size_t i = 0; i < imageCount; ++i) {
        // A level is never smaller than 1 x 1.
        const int shift = static_cast<int>(std::min<size_t>(i, 31));
        ImageOption level;
        level.image = options.images[i];
        level.level = static_cast<int32_t>(i);
        // Example: level 8 of a 256 x 128 texture is 256 >> 8 = 1 wide and 128 >> 8 = 0 high, and
        // the height is raised to 1.
        level.width = static_cast<uint16_t>(std::max(_width >> shift, 1));
        level.height = static_cast<uint16_t>(std::max(_height >> shift, 1));
        level.flipY = options.flipY;
        level.premultiplyAlpha = options.premultiplyAlpha;
        setImage(level);
    }
    // setTexInfo runs while this texture is still bound, since glTexParameteri acts on the bound
    // texture.
    setTexInfo();
    if (genMipmaps) {
        glHint(GL_GENERATE_MIPMAP_HINT, GL_NICEST);
        glGenerateMipmap(GL_TEXTURE_2D);
    }
    restoreUnitZero();
}

void Texture2D::updateImage(const ImageOption& option) {
    if (_glID == 0) {
        gfxLog("E/renderer: texture update before init");
        return;
    }
    glActiveTexture(GL_TEXTURE0);
    glBindTexture(GL_TEXTURE_2D, _glID);
    setImage(option);
    restoreUnitZero();
}

void Texture2D::updateSubImage(const SubImageOption& option) {
    if (_glID == 0) {
        gfxLog("E/renderer: texture update before init");
        return;
    }
    glActiveTexture(GL_TEXTURE0);
    glBindTexture(GL_TEXTURE_2D, _glID);
    setSubImage(option);
    restoreUnitZero();
}

void Texture2D::setImage(const ImageOption& option) {
    // The alignment is computed only for uncompressed data with a known bpp and _genMipmaps set;
    // otherwise rows are taken as tightly packed (1).
    const GLint alignment = !_compressed && _bpp != 0 && _genMipmaps ? alignmentFor(_bpp, option.width) : 1;
    glcache::pixelStorei(GL_UNPACK_ALIGNMENT, alignment);
    glcache::pixelStorei(glcache::UNPACK_FLIP_Y_WEBGL, option.flipY);
    glcache::pixelStorei(glcache::UNPACK_PREMULTIPLY_ALPHA_WEBGL, option.premultiplyAlpha);
    if (_compressed) {
        // Compressed blocks are never flipped or premultiplied.
        if (!compressedDataUsable(option.image.data, option.image.length, _glInternalFormat)) {
            return;
        }
        glCompressedTexImage2D(GL_TEXTURE_2D, option.level, _glInternalFormat, option.width, option.height, 0,
                               static_cast<GLsizei>(option.image.length), option.image.data);
        return;
    }
    const uint8_t* pixels = nullptr;
    if (!uncompressedPixels(option.image.data, option.image.length, _glFormat, _glType, option.width, option.height,
                            alignment, option.flipY, option.premultiplyAlpha, &pixels)) {
        return;
    }
    glTexImage2D(GL_TEXTURE_2D, option.level, static_cast<GLint>(_glInternalFormat), option.width, option.height, 0,
                 _glFormat, _glType, pixels);
}

void Texture2D::setSubImage(const SubImageOption& option) {
    // Sub-images use the computed alignment only when mipmaps are not generated.
    const GLint alignment = !_compressed && _bpp != 0 && !_genMipmaps ? alignmentFor(_bpp, option.width) : 1;
    glcache::pixelStorei(GL_UNPACK_ALIGNMENT, alignment);
    glcache::pixelStorei(glcache::UNPACK_FLIP_Y_WEBGL, option.flipY);
    glcache::pixelStorei(glcache::UNPACK_PREMULTIPLY_ALPHA_WEBGL, option.premultiplyAlpha);
    if (_compressed) {
        if (!compressedDataUsable(option.imageData, option.imageDataLength, _glInternalFormat)) {
            return;
        }
        glCompressedTexSubImage2D(GL_TEXTURE_2D, option.level, option.x, option.y, option.width, option.height,
                                  _glInternalFormat, static_cast<GLsizei>(option.imageDataLength), option.imageData);
        return;
    }
    // Unlike setImage, null data is refused here, since a sub-image has no storage to allocate.
    if (option.imageData == nullptr) {
        gfxLog("E/renderer: sub-image update without data");
        return;
    }
    const uint8_t* pixels = nullptr;
    if (!uncompressedPixels(option.imageData, option.imageDataLength, _glFormat, _glType, option.width,
                            option.height, alignment, option.flipY, option.premultiplyAlpha, &pixels)) {
        return;
    }
    glTexSubImage2D(GL_TEXTURE_2D, option.level, option.x, option.y, option.width, option.height, _glFormat, _glType,
                    pixels);
}

void Texture2D::setTexInfo() {
    // NPOT textures are forced to clamp-to-edge, and the fields are written back so getWrapS and
    // getWrapT report what GL got.
    const bool pot = isPowerOfTwo(_width) && isPowerOfTwo(_height);
    if (!pot && (_wrapS != GL_CLAMP_TO_EDGE || _wrapT != GL_CLAMP_TO_EDGE)) {
        gfxLog("W/renderer (270): WebGL1 doesn't support all wrap modes with NPOT textures");
        _wrapS = GL_CLAMP_TO_EDGE;
        _wrapT = GL_CLAMP_TO_EDGE;
    }
    // The mip filter counts only when mipmaps are generated; -1 selects a plain GL_NEAREST or
    // GL_LINEAR min filter.
    int8_t mipFilter = _genMipmaps ? _mipFilter : -1;
    if (_genMipmaps && mipFilter != -1 && !pot) {
        gfxLog("W/renderer (278): NPOT textures do not support mipmap filter");
        mipFilter = -1;
    }
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, static_cast<GLint>(glFilter(_minFilter, mipFilter)));
    // Magnification never uses mipmaps, so -1 is always passed.
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, static_cast<GLint>(glFilter(_magFilter, -1)));
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, _wrapS);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, _wrapT);
}

// --- RenderBuffer ---

RenderBuffer::~RenderBuffer() {
    destroy();
}

RenderBuffer* RenderBuffer::create(DeviceGraphics* device, uint32_t format, uint16_t width, uint16_t height) {
    // Allocation failure yields null instead of an exception.
    auto* buffer = new (std::nothrow) RenderBuffer();
    if (buffer == nullptr) {
        return nullptr;
    }
    if (!buffer->init(device, format, width, height)) {
        // When init fails, the new buffer is released rather than autoreleased and the caller gets
        // null.
        buffer->release();
        return nullptr;
    }
    buffer->autorelease();
    return buffer;
}

bool RenderBuffer::init(DeviceGraphics* device, uint32_t format, uint16_t width, uint16_t height) {
    if (device == nullptr) {
        gfxLog("E/renderer: RenderBuffer init needs a device");
        return false;
    }
    _device = device;
    _format = format;
    if (_glID == 0) {
        glGenRenderbuffers(1, &_glID);
    }
    // Storage is allocated right away. If glGenRenderbuffers leaves the id at 0, update returns
    // false, and so does init.
    return update(width, height);
}

bool RenderBuffer::update(uint16_t width, uint16_t height) {
    // The size is recorded even when there is no GL object to resize.
    _width = width;
    _height = height;
    if (_glID == 0) {
        return false;
    }
    GLint previous = 0;
    // The previous renderbuffer binding is read and bound again afterwards, so resizing leaves the
    // caller's binding as it was.
    glGetIntegerv(GL_RENDERBUFFER_BINDING, &previous);
    glBindRenderbuffer(GL_RENDERBUFFER, _glID);
    glRenderbufferStorage(GL_RENDERBUFFER, _format, width, height);
    glBindRenderbuffer(GL_RENDERBUFFER, static_cast<GLuint>(previous));
    return true;
}

void RenderBuffer::destroy() {
    // Zeroing the id lets destroy run again, for example from the destructor after an explicit
    // destroy, without a second delete.
    if (_glID != 0) {
        glDeleteRenderbuffers(1, &_glID);
        _glID = 0;
    }
}

} // namespace renderer
} // namespace keel
