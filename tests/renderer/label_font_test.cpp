// FreeType faces: loading, plain and distance-field glyphs, kerning.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "renderer/label/DistanceField.h"
#include "renderer/label/FontFreeType.h"
#include "support/GfxTest.h"

namespace keeltest {
namespace {

using keel::FontFreeType;
namespace distancefield = keel::distancefield;

const std::string kFontDir = "/usr/share/fonts/truetype/dejavu/";

TEST(LabelDistanceField, PaddingIsAFifthOfTheLargerSideButAtLeast3) {
    struct Case {
        int32_t width, rows, padding;
    };
    for (const Case& c : std::vector<Case>{{10, 40, 8}, {40, 10, 8}, {5, 5, 3}, {0, 0, 3}, {19, 19, 3}, {20, 20, 4}}) {
        EXPECT_EQ(distancefield::paddingFor(c.width, c.rows), c.padding) << c.width << " x " << c.rows;
    }
}

// A filled 8 x 8 square: the field is above 128 inside, 128 near the edge,
// below it outside, and falls off with the distance.
TEST(LabelDistanceField, FieldOfASquareFallsFromInsideToOutside) {
    const int32_t side = 8;
    const int32_t padding = 6;
    const std::vector<uint8_t> square(side * side, 255);
    const std::vector<uint8_t> field = distancefield::fromCoverage(square.data(), side, side, padding);
    const int32_t w = side + 2 * padding;
    ASSERT_EQ(field.size(), static_cast<size_t>(w * w));
    auto at = [&](int32_t x, int32_t y) { return static_cast<int>(field[y * w + x]); };
    const int32_t mid = w / 2;
    EXPECT_GT(at(mid, mid), 128 + 16 * 3);
    EXPECT_NEAR(at(padding, mid), 128 + 8, 9);      // first inside pixel, half a pixel in
    EXPECT_NEAR(at(padding - 1, mid), 128 - 8, 9);  // first outside pixel
    EXPECT_LT(at(0, mid), 128 - 16 * 5);
    // Symmetric, and never rising away from the centre along a row.
    for (int32_t x = 0; x < w; ++x) {
        EXPECT_NEAR(at(x, mid), at(w - 1 - x, mid), 1) << x;
        if (x > 0 && x <= mid) {
            EXPECT_GE(at(x, mid), at(x - 1, mid)) << x;
        }
    }
}

// Partial coverage moves the edge inside the pixel: a half-covered edge
// column lies between the full and the empty one.
TEST(LabelDistanceField, PartialCoverageMovesTheEdge) {
    std::vector<double> image = {1, 1, 0.5, 0, 0, 1, 1, 0.5, 0, 0, 1, 1, 0.5, 0, 0};
    std::vector<double> distances;
    distancefield::edtaa3(image, 5, 3, &distances);
    EXPECT_DOUBLE_EQ(distances[5], 0.0);
    EXPECT_NEAR(distances[7], 0.0, 1e-9);
    EXPECT_NEAR(distances[8], 1.0, 1e-6);
    EXPECT_NEAR(distances[9], 2.0, 1e-6);
}

TEST(LabelFont, MissingAndUnparsableFontsFailToLoad) {
    FontFreeType missing("/nonexistent/font.ttf", 20);
    EXPECT_FALSE(missing.loadFont());
    EXPECT_EQ(missing.getGlyphBitmap('A', false), nullptr);
    EXPECT_EQ(missing.getHorizontalKerningForTextUTF32(U"AV"), nullptr);

    const std::string garbage = testing::TempDir() + "label_font_garbage.ttf";
    FILE* file = fopen(garbage.c_str(), "wb");
    ASSERT_NE(file, nullptr);
    fputs("this is not a font file at all, just text", file);
    fclose(file);
    FontFreeType unparsable(garbage, 20);
    const std::string log = captureStdout([&] { EXPECT_FALSE(unparsable.loadFont()); });
    EXPECT_EQ(log, "[error] failed to parse font " + garbage + "\n");
}

TEST(LabelFont, PlainGlyphsCarryCoverageAndMetrics) {
    FontFreeType font(kFontDir + "DejaVuSansMono.ttf", 32);
    ASSERT_TRUE(font.loadFont());
    auto glyph = font.getGlyphBitmap('H', false);
    ASSERT_NE(glyph, nullptr);
    EXPECT_EQ(glyph->border, 0);
    EXPECT_GT(glyph->width, 10);
    EXPECT_GT(glyph->height, 15);
    EXPECT_EQ(glyph->pixels.size(), static_cast<size_t>(glyph->width * glyph->height));
    EXPECT_EQ(glyph->pixelMode, 1);
    // y down: the top of a capital is above the baseline.
    EXPECT_LT(glyph->rect.origin.y, -15);
    EXPECT_NEAR(glyph->rect.size.height, glyph->height, 1);
    EXPECT_EQ(glyph->advance, 19); // every glyph of the mono face at 32 pixels
    EXPECT_EQ(font.getGlyphBitmap('i', false)->advance, 19);

    auto space = font.getGlyphBitmap(' ', false);
    ASSERT_NE(space, nullptr);
    EXPECT_TRUE(space->pixels.empty());
    EXPECT_EQ(space->advance, 19);
}

TEST(LabelFont, DistanceFieldGlyphsArePaddedOnEachSide) {
    FontFreeType font(kFontDir + "DejaVuSans.ttf", 40);
    ASSERT_TRUE(font.loadFont());
    auto plain = font.getGlyphBitmap('l', false);
    auto field = font.getGlyphBitmap('l', true);
    ASSERT_NE(plain, nullptr);
    ASSERT_NE(field, nullptr);
    const int32_t p = distancefield::paddingFor(plain->width, plain->height);
    EXPECT_EQ(field->border, p);
    EXPECT_EQ(field->width, plain->width + 2 * p);
    EXPECT_EQ(field->height, plain->height + 2 * p);
    EXPECT_EQ(field->pixels.size(), static_cast<size_t>(field->width * field->height));
    EXPECT_EQ(field->rect.origin, plain->rect.origin);
    EXPECT_EQ(field->rect.size.width, plain->rect.size.width + 2 * p);
    EXPECT_EQ(field->advance, plain->advance);
    // The stem's middle is inside, the corner of the frame far outside.
    const int32_t row = field->height / 2;
    EXPECT_GT(field->pixels[row * field->width + field->width / 2], 128);
    EXPECT_LT(field->pixels[0], 64);
}

// A glyph past its side bound is not rendered: a plain one larger than a
// page, a distance field (with its border) larger than its own bound.
TEST(LabelFont, GlyphsPastTheirSideBoundAreNotRendered) {
    struct Case {
        float size;
        bool distanceField;
        bool rendered;
    };
    const Case cases[] = {{700, false, true}, {1400, false, false}, {120, true, true}, {200, true, false}};
    for (const Case& c : cases) {
        FontFreeType font(kFontDir + "DejaVuSans.ttf", c.size);
        ASSERT_TRUE(font.loadFont());
        auto glyph = font.getGlyphBitmap('W', c.distanceField);
        EXPECT_EQ(glyph != nullptr, c.rendered) << c.size << (c.distanceField ? " field" : " plain");
        if (glyph != nullptr) {
            const int32_t bound = c.distanceField ? FontFreeType::kMaxDistanceFieldSide : FontFreeType::kMaxGlyphSide;
            EXPECT_LE(glyph->width, bound);
            EXPECT_LE(glyph->height, bound);
            EXPECT_GT(glyph->width, c.size / 2);
        }
    }
}

TEST(LabelFont, KerningListHasOneEntryPerCodePointStartingAt0) {
    FontFreeType sans(kFontDir + "DejaVuSans.ttf", 40);
    ASSERT_TRUE(sans.loadFont());
    ASSERT_TRUE(sans.hasKerning());
    auto kernings = sans.getHorizontalKerningForTextUTF32(U"AVA\x10FFFF");
    ASSERT_NE(kernings, nullptr);
    ASSERT_EQ(kernings->size(), 4u);
    EXPECT_EQ((*kernings)[0], 0);
    EXPECT_LT((*kernings)[1], 0); // A, V pull together
    EXPECT_LT((*kernings)[2], 0);
    EXPECT_EQ((*kernings)[3], 0); // a code point the face lacks
}

} // namespace
} // namespace keeltest
