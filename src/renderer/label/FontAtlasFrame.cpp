/*
 * Manages one atlas page: a CPU pixel buffer filled left to right in rows by append, a dirty
 * rectangle covering every glyph placed since the last upload, and a GL texture that getTexture
 * makes on its first call and then refreshes from the dirty rows. reinit must run before append,
 * since a default page has zero size and refuses every bitmap; reinit also drops the texture.
 * Moves hand the texture pointer to the new owner, so only one frame releases it.
 */
#include <algorithm>
#include <cstring>
#include <new>
#include <utility>

#include "renderer/gfx/DeviceGraphics.h"
#include "renderer/gfx/Texture.h"
#include "renderer/label/FontAtlas.h"

namespace keel {

namespace {

// Pages beyond this side are not made (texture sizes are 16-bit, and one
// page must stay a bounded allocation).
constexpr int32_t kMaxPageSide = 4096;
// Gap kept between glyphs and around the page border.
constexpr int32_t kGap = 2;

} // namespace

int32_t FontAtlasFrame::bytesPerPixel(int32_t pixelMode) {
    switch (pixelMode) {
    case 0:
        return 2;
    case 1:
        return 1;
    case 2:
        return 3;
    case 3:
        return 4;
    default:
        return 0;
    }
}

FontAtlasFrame::~FontAtlasFrame() {
    releaseTexture();
}

// Members start at their defaults, so the releaseTexture inside the assignment has nothing to
// free.
FontAtlasFrame::FontAtlasFrame(FontAtlasFrame&& other) noexcept {
    *this = std::move(other);
}

FontAtlasFrame& FontAtlasFrame::operator=(FontAtlasFrame&& other) noexcept {
    if (this != &other) {
        // This frame's own texture is released before it takes over the other's.
        releaseTexture();
        _pixels = std::move(other._pixels);
        _dirtyFlags = other._dirtyFlags;
        _dirtyRegion = other._dirtyRegion;
        _width = other._width;
        _height = other._height;
        _cursorY = other._cursorY;
        _cursorX = other._cursorX;
        _rowHeight = other._rowHeight;
        _pixelMode = other._pixelMode;
        _texture = other._texture;
        // The source keeps no texture, no pixels and zero sizes, so its destructor frees nothing.
        other._texture = nullptr;
        other._pixels.clear();
        other._width = other._height = 0;
    }
    return *this;
}

void FontAtlasFrame::releaseTexture() {
    if (_texture != nullptr) {
        _texture->release();
        _texture = nullptr;
    }
}

void FontAtlasFrame::reinit(int32_t pixelMode, int32_t width, int32_t height) {
    _pixelMode = pixelMode;
    // Sides are clamped to 0..4096, so the uint16_t sizes in getTexture hold them; 1024 x 1024 in
    // mode 1 is 1 MiB of pixels, and an unknown mode gives an empty buffer.
    _width = std::min(std::max(width, 0), kMaxPageSide);
    _height = std::min(std::max(height, 0), kMaxPageSide);
    _cursorX = kGap;
    _cursorY = kGap;
    _rowHeight = 0;
    _pixels.assign(static_cast<size_t>(_width) * _height * bytesPerPixel(_pixelMode), 0);
    _dirtyFlags = 0;
    _dirtyRegion = Rect();
    // A texture of earlier contents would show them around new glyphs.
    releaseTexture();
}

bool FontAtlasFrame::fitsEmpty(int32_t w, int32_t h) const {
    // An empty page has room when a glyph fits the first row, or a row below it.
    return w >= 0 && h >= 0 && _width >= w + kGap && _height - kGap >= h + kGap;
}

bool FontAtlasFrame::hasSpace(int32_t w, int32_t h) {
    // Room at the cursor on the current row.
    if (_width - _cursorX >= w + kGap && _height - _cursorY >= h + kGap) {
        return true;
    }
    // Else a new row starts below the tallest glyph of this row: with row height 20 at y = 2 the
    // next row starts at y = 24. The cursor moves here, so hasSpace is called only right before
    // copying.
    if (_width >= w + kGap && _height - (_cursorY + _rowHeight) >= h + kGap) {
        _cursorY += _rowHeight + kGap;
        _cursorX = kGap;
        _rowHeight = 0;
        return true;
    }
    return false;
}

bool FontAtlasFrame::append(int32_t w, int32_t h, const std::vector<uint8_t>& pixels, Rect* out, bool* refused) {
    const int32_t bpp = bytesPerPixel(_pixelMode);
    const size_t rowBytes = static_cast<size_t>(std::max(w, 0)) * bpp;
    // A negative size, an unknown mode or a short bitmap sets refused, which tells addLetter not
    // to try another page.
    if (w < 0 || h < 0 || bpp == 0 || pixels.size() < rowBytes * static_cast<size_t>(h)) {
        if (refused != nullptr) {
            *refused = true;
        }
        return true;
    }
    if (!hasSpace(w, h)) {
        return true;
    }
    // Each source row is copied into the page's row stride at the cursor.
    const size_t pageRowBytes = static_cast<size_t>(_width) * bpp;
    for (int32_t row = 0; row < h; ++row) {
        std::memcpy(_pixels.data() + static_cast<size_t>(_cursorY + row) * pageRowBytes +
                        static_cast<size_t>(_cursorX) * bpp,
                    pixels.data() + static_cast<size_t>(row) * rowBytes, rowBytes);
    }
    const Rect placed(static_cast<float>(_cursorX), static_cast<float>(_cursorY), static_cast<float>(w),
                      static_cast<float>(h));
    // The first glyph since the last upload sets the region; later ones widen it.
    if ((_dirtyFlags & 1u) == 0) {
        _dirtyRegion = placed;
    } else {
        _dirtyRegion.merge(placed);
    }
    _dirtyFlags |= 1u;
    *out = placed;
    _rowHeight = std::max(_rowHeight, h);
    // A 10-wide glyph at x = 2 leaves the cursor at x = 14.
    _cursorX += w + kGap;
    return false;
}

renderer::Texture2D* FontAtlasFrame::getTexture() {
    if (_texture == nullptr) {
        renderer::DeviceGraphics* device = renderer::DeviceGraphics::getExistingInstance();
        // With no device or an empty page it gives null, and the next call tries again.
        if (device == nullptr || _width == 0 || _height == 0) {
            return nullptr;
        }
        auto* texture = new (std::nothrow) renderer::Texture2D();
        if (texture == nullptr) {
            return nullptr;
        }
        renderer::Texture::Options options;
        options.images.push_back({_pixels.data(), _pixels.size()});
        options.width = static_cast<uint16_t>(_width);
        options.height = static_cast<uint16_t>(_height);
        options.glInternalFormat = GL_ALPHA;
        options.glFormat = GL_ALPHA;
        options.glType = GL_UNSIGNED_BYTE;
        options.wrapS = GL_CLAMP_TO_EDGE;
        options.wrapT = GL_CLAMP_TO_EDGE;
        options.minFilter = 1;
        options.magFilter = 1;
        options.mipFilter = 1;
        options.anisotropy = 1;
        options.genMipmaps = false;
        options.flipY = false;
        options.premultiplyAlpha = false;
        options.compressed = false;
        // On failure the texture is released and nothing is kept, so a later call retries.
        if (!texture->init(device, options)) {
            texture->release();
            return nullptr;
        }
        _texture = texture;
        // The whole page went up with the texture.
        _dirtyFlags = 0;
        return _texture;
    }
    // Uploads a full-width band of the dirty rows: a region spanning y 24 to 44 sends 20 rows
    // starting at row 24.
    if ((_dirtyFlags & 1u) != 0) {
        const int32_t bpp = bytesPerPixel(_pixelMode);
        const auto top = static_cast<int32_t>(_dirtyRegion.getMinY());
        const auto rows = static_cast<int32_t>(_dirtyRegion.getMaxY()) - top;
        renderer::Texture::SubImageOption band;
        band.x = 0;
        band.y = static_cast<uint16_t>(top);
        band.width = static_cast<uint16_t>(_width);
        band.height = static_cast<uint16_t>(rows);
        band.imageData = _pixels.data() + static_cast<size_t>(top) * _width * bpp;
        band.imageDataLength = static_cast<uint32_t>(static_cast<size_t>(bpp) * rows * _width);
        _texture->updateSubImage(band);
        _dirtyFlags = 0;
    }
    return _texture;
}

} // namespace keel
