#pragma once

// FreeType hands glyph bitmaps in several pixel modes (1-bit strikes, 2- and
// 4-bit greys, 8-bit grey, LCD stripes, colour) with rows that may be padded
// or stored bottom-up. The atlases keep one coverage byte per pixel, so every
// bitmap goes through here first.

#include <cstdint>
#include <vector>

struct FT_Bitmap_;

namespace keel {

// One byte of coverage per pixel (0 empty, 255 full), rows top-down, no padding.
struct GlyphCoverage {
    int32_t width = 0;
    int32_t rows = 0;
    std::vector<uint8_t> pixels;
};

// Converts a rendered FreeType bitmap, honouring its pixel mode, grey levels
// and pitch (padding and sign). False for a mode not known here, for a row
// shorter than its pixels, or for a bitmap wider or taller than `maxSide`.
bool glyphCoverageFromBitmap(const FT_Bitmap_& bitmap, int32_t maxSide, GlyphCoverage* out);

} // namespace keel
