/*
 * Converts a FreeType bitmap in any supported pixel mode into GlyphCoverage. It first checks the
 * mode, size, buffer and row stride. It then walks the source rows through a pointer that follows
 * the sign of the pitch and, per pixel, unpacks bits, scales grey levels, averages LCD subpixels
 * or takes alpha. The output is cleared first, so a false return leaves it empty.
 */
#include "renderer/label/GlyphBitmap.h"

#include <ft2build.h>
#include FT_FREETYPE_H

#include <cstddef>
#include <cstdlib>

namespace keel {

namespace {

// Bytes one row of `width` samples takes in the mode (before padding).
size_t rowBytesOf(unsigned char mode, unsigned width) {
    switch (mode) {
    case FT_PIXEL_MODE_MONO:
        // Eight 1-bit pixels per byte, so a width of 10 needs 2 bytes. GRAY2 packs four per byte,
        // GRAY4 two, and BGRA takes four bytes each. LCD widths already count subpixels, so the
        // default is one byte per sample.
        return (static_cast<size_t>(width) + 7) / 8;
    case FT_PIXEL_MODE_GRAY2:
        return (static_cast<size_t>(width) + 3) / 4;
    case FT_PIXEL_MODE_GRAY4:
        return (static_cast<size_t>(width) + 1) / 2;
    case FT_PIXEL_MODE_BGRA:
        return static_cast<size_t>(width) * 4;
    default:
        return width;
    }
}

uint8_t scaledGrey(unsigned value, unsigned levels) {
    // Values pass through unchanged for 256 levels or a level count too small to scale by.
    // Otherwise the top level maps to 255: with 4 levels, 2 becomes 170.
    if (levels < 2 || levels == 256) {
        return static_cast<uint8_t>(value > 255 ? 255 : value);
    }
    const unsigned scaled = value * 255 / (levels - 1);
    return static_cast<uint8_t>(scaled > 255 ? 255 : scaled);
}

} // namespace

bool glyphCoverageFromBitmap(const FT_Bitmap& bitmap, int32_t maxSide, GlyphCoverage* out) {
    out->width = 0;
    out->rows = 0;
    out->pixels.clear();

    const unsigned char mode = bitmap.pixel_mode;
    unsigned width = bitmap.width;
    unsigned rows = bitmap.rows;
    switch (mode) {
    case FT_PIXEL_MODE_MONO:
    case FT_PIXEL_MODE_GRAY2:
    case FT_PIXEL_MODE_GRAY4:
    case FT_PIXEL_MODE_GRAY:
    case FT_PIXEL_MODE_BGRA:
        break;
    case FT_PIXEL_MODE_LCD:
        // An LCD row holds three subpixels per output pixel: 30 samples give 10 pixels.
        width /= 3;
        break;
    case FT_PIXEL_MODE_LCD_V:
        rows /= 3;
        break;
    default:
        return false;
    }
    // A negative maxSide rejects every bitmap.
    if (maxSide < 0 || width > static_cast<unsigned>(maxSide) || rows > static_cast<unsigned>(maxSide)) {
        return false;
    }
    // An empty glyph, such as a space, succeeds with zero size and no pixels.
    if (width == 0 || rows == 0) {
        return true;
    }
    const size_t stride = static_cast<size_t>(std::abs(bitmap.pitch));
    // The stride check uses the raw width, because rowBytesOf counts samples, not output pixels.
    if (bitmap.buffer == nullptr || stride < rowBytesOf(mode, bitmap.width)) {
        return false;
    }

    // The pitch is what one adds to go one row down; a negative pitch means
    // the buffer starts with the bottom row.
    const unsigned sourceRows = bitmap.rows;
    // With 3 rows and stride 8 the top row is at offset 16; stepping by the negative pitch reaches
    // 8 and then 0.
    const uint8_t* top = bitmap.buffer + (bitmap.pitch < 0 ? stride * (sourceRows - 1) : 0);
    auto sourceRow = [&](unsigned r) { return top + static_cast<ptrdiff_t>(bitmap.pitch) * static_cast<ptrdiff_t>(r); };

    out->width = static_cast<int32_t>(width);
    out->rows = static_cast<int32_t>(rows);
    out->pixels.resize(static_cast<size_t>(width) * rows);
    uint8_t* target = out->pixels.data();
    const unsigned levels = static_cast<unsigned>(bitmap.num_grays);
    for (unsigned y = 0; y < rows; ++y) {
        uint8_t* line = target + static_cast<size_t>(y) * width;
        if (mode == FT_PIXEL_MODE_LCD_V) {
            // Each output row averages three source rows, so 9 source rows give 3.
            const uint8_t* a = sourceRow(3 * y);
            const uint8_t* b = sourceRow(3 * y + 1);
            const uint8_t* c = sourceRow(3 * y + 2);
            for (unsigned x = 0; x < width; ++x) {
                line[x] = static_cast<uint8_t>((a[x] + b[x] + c[x]) / 3);
            }
            continue;
        }
        const uint8_t* row = sourceRow(y);
        for (unsigned x = 0; x < width; ++x) {
            switch (mode) {
            case FT_PIXEL_MODE_MONO:
                // The most significant bit is leftmost: x = 10 reads byte 1, bit 5.
                line[x] = ((row[x >> 3] >> (7 - (x & 7))) & 1) != 0 ? 255 : 0;
                break;
            case FT_PIXEL_MODE_GRAY2:
                // Two-bit values 0 to 3 times 85 span 0 to 255; likewise four-bit values times 17
                // below, with even x in the high nibble.
                line[x] = static_cast<uint8_t>(((row[x >> 2] >> (6 - 2 * (x & 3))) & 3) * 85);
                break;
            case FT_PIXEL_MODE_GRAY4:
                line[x] = static_cast<uint8_t>(((row[x >> 1] >> ((x & 1) != 0 ? 0 : 4)) & 15) * 17);
                break;
            case FT_PIXEL_MODE_LCD:
                // Averages the three subpixel samples of the pixel.
                line[x] = static_cast<uint8_t>((row[3 * x] + row[3 * x + 1] + row[3 * x + 2]) / 3);
                break;
            case FT_PIXEL_MODE_BGRA:
                // Colour glyphs are premultiplied: alpha is the coverage.
                line[x] = row[4 * x + 3];
                break;
            default:
                // Grey bitmaps are scaled by num_grays to a full 0 to 255 range.
                line[x] = scaledGrey(row[x], levels);
                break;
            }
        }
    }
    return true;
}

} // namespace keel
