// Glyph bitmaps of every FreeType pixel mode and pitch become coverage bytes.

#include <gtest/gtest.h>

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_BITMAP_H

#include <cstdint>
#include <string>
#include <vector>

#include "renderer/label/GlyphBitmap.h"

namespace keeltest {
namespace {

using keel::GlyphCoverage;
using keel::glyphCoverageFromBitmap;

// Wraps the caller's bytes in an FT_Bitmap without copying them, so the vector must outlive the
// returned bitmap. FT_Bitmap_Init zeroes the fields that are not set here.
FT_Bitmap bitmapOf(unsigned char mode, unsigned width, unsigned rows, int pitch, std::vector<uint8_t>& bytes,
                   unsigned short grays = 256) {
    FT_Bitmap bitmap;
    FT_Bitmap_Init(&bitmap);
    bitmap.pixel_mode = mode;
    bitmap.width = width;
    bitmap.rows = rows;
    bitmap.pitch = pitch;
    bitmap.num_grays = grays;
    bitmap.buffer = bytes.data();
    return bitmap;
}

// One input bitmap and the coverage it must become. Width and rows are in FreeType's units, so the
// LCD cases triple one of them.
struct ModeCase {
    const char* name;
    unsigned char mode;
    unsigned width; // samples per row as FreeType counts them
    unsigned rows;
    int pitch;
    std::vector<uint8_t> bytes;
    unsigned short grays;
    std::vector<uint8_t> expected; // top-down, 2 x 2 pixels
};

// Every case is the 2 x 2 picture (full, empty / empty, half) in its mode,
// stored with padded rows; the bottom-up cases store the rows reversed.
TEST(LabelGlyphBitmap, EveryModeAndPitchGivesTopDownCoverage) {
    // Worked values: in "gray, 16 levels", 5 of 15 levels gives 5 * 255 / 15 = 85. "gray2" packs
    // 0x10 as 00 01, so the second pixel is 1 of 3 levels, 85. In "gray4", 0x08 is 8 of 15, 136.
    // Padding bytes are 9 so that reading one would show. The LCD cases hold three equal samples
    // per pixel. BGRA takes its coverage from the fourth byte, the alpha, and ignores the colour
    // bytes.
    const std::vector<ModeCase> cases = {
        {"gray, padded", FT_PIXEL_MODE_GRAY, 2, 2, 4, {255, 0, 9, 9, 0, 128, 9, 9}, 256, {255, 0, 0, 128}},
        {"gray, bottom-up", FT_PIXEL_MODE_GRAY, 2, 2, -3, {0, 128, 9, 255, 0, 9}, 256, {255, 0, 0, 128}},
        {"gray, 16 levels", FT_PIXEL_MODE_GRAY, 2, 2, 2, {15, 0, 0, 5}, 16, {255, 0, 0, 85}},
        {"mono", FT_PIXEL_MODE_MONO, 2, 2, 4, {0x80, 0, 0, 0, 0x40, 0, 0, 0}, 2, {255, 0, 0, 255}},
        {"mono, bottom-up", FT_PIXEL_MODE_MONO, 2, 2, -1, {0x40, 0x80}, 2, {255, 0, 0, 255}},
        {"gray2", FT_PIXEL_MODE_GRAY2, 2, 2, 1, {0xC0, 0x10}, 4, {255, 0, 0, 85}},
        {"gray4", FT_PIXEL_MODE_GRAY4, 2, 2, 2, {0xF0, 9, 0x08, 9}, 16, {255, 0, 0, 136}},
        {"lcd", FT_PIXEL_MODE_LCD, 6, 2, 8, {255, 255, 255, 0, 0, 0, 9, 9, 0, 0, 0, 90, 90, 90, 9, 9}, 256,
         {255, 0, 0, 90}},
        {"lcd vertical", FT_PIXEL_MODE_LCD_V, 2, 6, 2, {255, 0, 255, 0, 255, 0, 0, 30, 0, 30, 0, 30}, 256,
         {255, 0, 0, 30}},
        {"bgra", FT_PIXEL_MODE_BGRA, 2, 2, 8, {1, 2, 3, 255, 0, 0, 0, 0, 0, 0, 0, 0, 5, 5, 5, 128}, 256,
         {255, 0, 0, 128}},
    };
    // Each case is copied because bitmapOf needs a mutable vector that stays alive through the
    // call.
    for (ModeCase c : cases) {
        SCOPED_TRACE(c.name);
        FT_Bitmap bitmap = bitmapOf(c.mode, c.width, c.rows, c.pitch, c.bytes, c.grays);
        GlyphCoverage coverage;
        // 64 is the largest side allowed, far above these 2 x 2 pictures; one refused case below
        // sets it under the width.
        ASSERT_TRUE(glyphCoverageFromBitmap(bitmap, 64, &coverage));
        EXPECT_EQ(coverage.width, 2);
        EXPECT_EQ(coverage.rows, 2);
        EXPECT_EQ(coverage.pixels, c.expected);
    }
}

TEST(LabelGlyphBitmap, BitmapsThatCannotBeReadAreRefused) {
    // One shared zeroed buffer backs every case, so a refusal depends only on the shape the header
    // fields describe.
    std::vector<uint8_t> bytes(64, 0);
    struct Refused {
        const char* name;
        FT_Bitmap bitmap;
        int32_t maxSide;
    };
    // Each case breaks one rule. A gray width of 8 needs 8 bytes per row, but the pitch is 4.
    // Seventeen mono pixels need 3 bytes per row, but the pitch is 2. A width of 8 exceeds a
    // maximum side of 7.
    const std::vector<Refused> cases = {
        {"unknown mode", bitmapOf(FT_PIXEL_MODE_NONE, 2, 2, 2, bytes), 64},
        {"rows shorter than their pixels", bitmapOf(FT_PIXEL_MODE_GRAY, 8, 2, 4, bytes), 64},
        {"mono rows shorter than their bits", bitmapOf(FT_PIXEL_MODE_MONO, 17, 2, 2, bytes), 64},
        {"wider than allowed", bitmapOf(FT_PIXEL_MODE_GRAY, 8, 2, 8, bytes), 7},
        {"no buffer", bitmapOf(FT_PIXEL_MODE_GRAY, 2, 2, 2, bytes), 64},
    };
    for (Refused c : cases) {
        SCOPED_TRACE(c.name);
        // bitmapOf always sets a buffer, so the null buffer is put in here, by the case's name.
        if (std::string(c.name) == "no buffer") {
            c.bitmap.buffer = nullptr;
        }
        GlyphCoverage coverage;
        EXPECT_FALSE(glyphCoverageFromBitmap(c.bitmap, c.maxSide, &coverage));
        // A refused bitmap leaves the output without pixels.
        EXPECT_TRUE(coverage.pixels.empty());
    }
    // An empty glyph (a space) is fine and has no pixels.
    GlyphCoverage space;
    // Width, rows and pitch are all zero, yet the call succeeds.
    EXPECT_TRUE(glyphCoverageFromBitmap(bitmapOf(FT_PIXEL_MODE_GRAY, 0, 0, 0, bytes), 64, &space));
    EXPECT_EQ(space.width, 0);
    EXPECT_TRUE(space.pixels.empty());
}

// A 1-bit strike as FreeType renders it, against FreeType's own conversion.
TEST(LabelGlyphBitmap, MonoGlyphFromFreeTypeMatchesItsOwnConversion) {
    FT_Library library = nullptr;
    ASSERT_EQ(FT_Init_FreeType(&library), 0);
    FT_Face face = nullptr;
    // The test needs the DejaVu Sans file at this system path and stops at this assertion without
    // it.
    ASSERT_EQ(FT_New_Face(library, "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf", 0, &face), 0);
    ASSERT_EQ(FT_Set_Pixel_Sizes(face, 0, 29), 0);
    for (FT_ULong c : {FT_ULong('A'), FT_ULong('g'), FT_ULong('W')}) {
        // FT_LOAD_RENDER with FT_LOAD_TARGET_MONO yields a 1-bit bitmap, eight pixels to a byte.
        ASSERT_EQ(FT_Load_Char(face, c, FT_LOAD_RENDER | FT_LOAD_TARGET_MONO), 0);
        const FT_Bitmap& mono = face->glyph->bitmap;
        ASSERT_EQ(mono.pixel_mode, FT_PIXEL_MODE_MONO);
        FT_Bitmap reference;
        FT_Bitmap_Init(&reference);
        // FT_Bitmap_Convert with alignment 1 turns the 1-bit bitmap into one byte per pixel
        // holding 0 or 1; this is the reference.
        ASSERT_EQ(FT_Bitmap_Convert(library, &mono, &reference, 1), 0);

        GlyphCoverage coverage;
        ASSERT_TRUE(glyphCoverageFromBitmap(mono, 1024, &coverage));
        ASSERT_EQ(coverage.width, static_cast<int32_t>(reference.width));
        ASSERT_EQ(coverage.rows, static_cast<int32_t>(reference.rows));
        size_t set = 0;
        for (unsigned y = 0; y < reference.rows; ++y) {
            for (unsigned x = 0; x < reference.width; ++x) {
                // A nonzero reference byte must be full coverage, 255. The row step uses the
                // reference's pitch, not its width.
                const uint8_t expected = reference.buffer[y * static_cast<unsigned>(reference.pitch) + x] ? 255 : 0;
                ASSERT_EQ(coverage.pixels[y * reference.width + x], expected) << "at " << x << ", " << y;
                set += expected != 0;
            }
        }
        // At least one lit pixel is required, so the comparison cannot pass on a blank glyph.
        EXPECT_GT(set, 0u);
        // The converted bitmap's buffer belongs to the library and is freed on each pass; mono
        // belongs to the glyph slot.
        FT_Bitmap_Done(library, &reference);
    }
    FT_Done_Face(face);
    FT_Done_FreeType(library);
}

} // namespace
} // namespace keeltest
