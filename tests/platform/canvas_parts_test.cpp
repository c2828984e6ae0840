// The canvas's pure pieces: the font-string reading, the draw point and
// the un-premultiplication of the pixels handed to the scripts.

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "platform/CanvasRenderingContext2D.h"
#include "platform/linux/CanvasRenderingContext2DImpl.h"

namespace {

using keel::CanvasFont;
using keel::parseCanvasFont;
using Impl = keel::CanvasRenderingContext2DImpl;

// Unreadable strings give Arial at 30, not bold. Bold counts only as the word right before the
// size: "italic bold 24px" is bold and "bold italic 24px" is not. A trailing space, a dot in a
// quoted name or "24.px" fails the read, while "x 12 13px" and "1.x5px" take the last size written
// in px.
TEST(CanvasFontString, ReadsSizeFamilyAndBoldLikeThePattern) {
    const struct {
        std::string font;
        std::string family;
        double size;
        bool bold;
    } cases[] = {
        {"10px sans-serif", "sans-serif", 10, false},
        {"bold 24px Arial", "Arial", 24, true},
        {"italic bold 24px Arial", "Arial", 24, true},
        {"bold italic 24px Arial", "Arial", 24, false},
        {"bold24px Arial", "Arial", 24, true},
        {"24.5px Arial", "Arial", 24.5, false},
        {"0.5px a", "a", 0.5, false},
        {std::string(400, '9') + "px a", "a", HUGE_VAL, false},
        {"0." + std::string(400, '0') + "1px a", "a", 0, false},
        {"24.px Arial", "Arial", 30, false},
        {"20px Arial, Helvetica, sans-serif", "Arial", 20, false},
        {"Arial", "Arial", 30, false},
        {"", "Arial", 30, false},
        {"24px", "Arial", 30, false},
        {"24px\t\tMy-Font_2 x", "My-Font_2", 24, false},
        {"16px \"My Font\"", "\"My Font\"", 16, false},
        {"16px \"My Font\" ", "Arial", 30, false},
        {"16px \"My.Font\"", "Arial", 30, false},
        {"x 12 13px a", "a", 13, false},
        {"1.x5px Mono", "Mono", 5, false},
        {"bold 12pt Arial 14px Helvetica", "Helvetica", 14, false},
    };
    for (const auto& c : cases) {
        const CanvasFont font = parseCanvasFont(c.font);
        EXPECT_EQ(font.family, c.family) << c.font;
        EXPECT_DOUBLE_EQ(font.size, c.size) << c.font;
        EXPECT_EQ(font.bold, c.bold) << c.font;
    }
}

TEST(CanvasFontString, LongStringsAreReadWithoutDeepRecursion) {
    // A regular-expression engine that recurses per character runs out of
    // stack on these.
    const std::string digits(1 << 20, '7');
    // A string of digits alone has no px size, so it falls back to Arial.
    EXPECT_EQ(parseCanvasFont(digits).family, "Arial");
    const std::string family(1 << 20, 'a');
    const CanvasFont font = parseCanvasFont("12px " + family);
    EXPECT_EQ(font.family.size(), family.size());
    EXPECT_DOUBLE_EQ(font.size, 12);
    // A megabyte of leading spaces is skipped before "9px x".
    EXPECT_EQ(parseCanvasFont(std::string(1 << 20, ' ') + "9px x").family, "x");
}

TEST(CanvasDrawPoint, AlignmentBaselineAndAscender) {
    // A text 100 pixels wide at x 200; a 20-pixel font whose ascender is 18, at y 10.
    const struct {
        Impl::TextAlign align;
        Impl::TextBaseline baseline;
        float x;
        float y;
    } cases[] = {
        {Impl::kAlignLeft, Impl::kBaselineTop, 200, 12},
        {Impl::kAlignCenter, Impl::kBaselineMiddle, 150, 2},
        {Impl::kAlignRight, Impl::kBaselineBottom, 100, -8},
    };
    for (const auto& c : cases) {
        // x moves left by none, half or all of the 100-pixel width: 200, 150, 100. y is 10 + 20 -
        // 18 = 12 at the top, 10 + 10 - 18 = 2 at the middle and 10 - 18 = -8 at the bottom.
        const keel::Vec2 point = Impl::convertDrawPoint(200, 10, 100, c.align, c.baseline, 20, 18);
        EXPECT_FLOAT_EQ(point.x, c.x) << c.align;
        EXPECT_FLOAT_EQ(point.y, c.y) << c.baseline;
    }
}

TEST(CanvasPixels, UnpremultiplyTruncatesCapsAndSkipsTransparentPixels) {
    // 64 at alpha 128 becomes 64 * 255 / 128 = 127.5, truncated to 127; alpha 0 leaves 9, 8, 7 as
    // they are; 200 at alpha 100 gives 510, capped at 255; the trailing 5, 5 is not a whole pixel
    // and stays.
    std::vector<unsigned char> pixels = {64, 0, 0, 128, 9, 8, 7, 0, 255, 128, 1, 255, 200, 200, 200, 100, 5, 5};
    keel::unpremultiplyAlpha(pixels.data(), pixels.size());
    EXPECT_EQ(pixels, (std::vector<unsigned char>{127, 0, 0, 128, 9, 8, 7, 0, 255, 128, 1, 255, 255, 255, 255, 100,
                                                  5, 5}));
}

} // namespace
