// The canvas drawing into its pixel buffer, seen through the buffer-updated
// callback the way the scripts see it. Text checks are tolerant of the
// system font; exact ones use a box font made for the test.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "platform/CanvasRenderingContext2D.h"
#include "platform/linux/FontRegistry.h"
#include "support/BoxFont.h"

namespace {

using keel::CanvasRenderingContext2D;

// One pixel's four channels, read from the delivered buffer in red, green, blue, alpha order.
struct Pixel {
    int r, g, b, a;
};

// Each test sees the canvas only through what it hands over: make() installs a callback that
// copies every delivered buffer into pixels and counts deliveries, and at() and countInk() read
// that copy, so they show the last buffer handed over, not the canvas's live state.
class CanvasDrawing : public testing::Test {
protected:
    std::unique_ptr<CanvasRenderingContext2D> make(float width, float height) {
        auto canvas = std::make_unique<CanvasRenderingContext2D>(width, height);
        // Each delivery replaces pixels wholesale and recomputes bufferWidth from the canvas's
        // current width, so at() indexes with the layout of the latest buffer.
        canvas->setCanvasBufferUpdatedCallback([this, canvas = canvas.get()](const keel::Data& data) {
            ++deliveries;
            pixels.assign(data.getBytes(), data.getBytes() + data.getSize());
            // Widths that are no number, under one or refused give a buffer one pixel wide.
            const float width = canvas->getWidth();
            // For example, 2.7 gives 2, 0.9 and -5 give 1, NaN fails both comparisons and gives 1,
            // and 40000 gives 1; this matches the sizes the buffer-size tests expect.
            bufferWidth = width >= 1 && width < 32768 ? static_cast<int>(width) : 1;
        });
        return canvas;
    }
    Pixel at(int x, int y) const {
        // Rows run one after another at four bytes a pixel: in a buffer 4 wide, (2, 0) starts at
        // byte 8.
        const size_t i = (static_cast<size_t>(y) * bufferWidth + x) * 4;
        return {pixels[i], pixels[i + 1], pixels[i + 2], pixels[i + 3]};
    }
    // Pixels at least half opaque, and how many of them are mostly red.
    void countInk(int* ink, int* red) const {
        *ink = *red = 0;
        // The i + 3 bound keeps a trailing partial pixel out of the count.
        for (size_t i = 0; i + 3 < pixels.size(); i += 4) {
            if (pixels[i + 3] >= 128) {
                ++*ink;
                *red += pixels[i] > 200 && pixels[i + 1] < 60 && pixels[i + 2] < 60;
            }
        }
    }

    // Tests take this count before and after a call to see whether that call handed a buffer over.
    int deliveries = 0;
    int bufferWidth = 0;
    std::vector<unsigned char> pixels;
};

TEST_F(CanvasDrawing, BufferSizesTruncateWithOneAsTheLeast) {
    const struct {
        float width, height;
        size_t bytes;
    } cases[] = {{0, 0, 4}, {2.7f, 3.2f, 24}, {0.9f, 5, 20}, {-5, 3, 12}, {NAN, 2, 8}};
    for (const auto& c : cases) {
        auto canvas = make(c.width, c.height);
        // A drawing call is what makes the canvas hand a buffer over; without it pixels would
        // still be empty.
        canvas->fillRect(0, 0, 1, 1);
        EXPECT_EQ(pixels.size(), c.bytes) << c.width << " x " << c.height;
    }
}

TEST_F(CanvasDrawing, OversizedBuffersAreRefusedNotAllocated) {
    // Every size here is refused, so the buffer handed over is the single pixel, 4 bytes, rather
    // than an allocation of that size.
    const float sizes[][2] = {{1e9f, 1e9f}, {40000, 1}, {16384, 16385}, {INFINITY, 4}};
    for (const auto& size : sizes) {
        auto canvas = make(size[0], size[1]);
        canvas->fillRect(0, 0, 10, 10);
        EXPECT_EQ(pixels.size(), 4u) << size[0] << " x " << size[1];
    }
    auto canvas = make(8, 8);
    // Setting the width alone hands a buffer over: the refused width gives 4 bytes, and going back
    // to 8 gives 8 x 8 x 4 = 256 with no drawing in between.
    canvas->set__width(3e38f);
    EXPECT_EQ(pixels.size(), 4u);
    canvas->set__width(8);
    EXPECT_EQ(pixels.size(), 256u);
}

TEST_F(CanvasDrawing, FirstDrawingHandsOverTheBlankBufferFirst) {
    auto canvas = make(16, 16);
    // Empty text draws nothing and hands nothing over; the first text that draws hands over the
    // blank buffer and then the drawn one, hence two, and each later drawing adds one.
    canvas->fillText("", 0, 10, -1);
    EXPECT_EQ(deliveries, 0);
    canvas->fillText("Hi", 0, 12, -1);
    EXPECT_EQ(deliveries, 2);
    canvas->fillText("Hi", 0, 12, -1);
    EXPECT_EQ(deliveries, 3);
}

TEST_F(CanvasDrawing, DefaultsReportedAreTheOnesDrawnWith) {
    auto canvas = make(64, 32);
    EXPECT_EQ(canvas->getFillStyle(), "#000");
    EXPECT_EQ(canvas->getStrokeStyle(), "#000");
    EXPECT_EQ(canvas->getTextAlign(), "start");
    EXPECT_EQ(canvas->getTextBaseline(), "alphabetic");
    EXPECT_EQ(canvas->getFont(), "10px sans-serif");
    EXPECT_FLOAT_EQ(canvas->getLineWidth(), 1.0f);
    // Default text is opaque black at 10 pixels, not transparent.
    canvas->fillText("Hello", 2, 20, -1);
    int ink = 0, red = 0;
    countInk(&ink, &red);
    EXPECT_GT(ink, 5);
    // Every pixel the text touched must be pure black; its smoothed edges may differ only in
    // alpha.
    for (size_t i = 0; i + 3 < pixels.size(); i += 4) {
        if (pixels[i + 3] > 0) {
            ASSERT_EQ(pixels[i] + pixels[i + 1] + pixels[i + 2], 0) << i;
        }
    }
    // Values the drawing does not take leave what is reported.
    canvas->set_textAlign("center");
    // "end" is not taken, so "center" stays reported, as "hanging" leaves "alphabetic" and "round"
    // leaves "miter".
    canvas->set_textAlign("end");
    EXPECT_EQ(canvas->getTextAlign(), "center");
    canvas->set_textBaseline("hanging");
    EXPECT_EQ(canvas->getTextBaseline(), "alphabetic");
    canvas->set_fillStyle("red");
    EXPECT_EQ(canvas->getFillStyle(), "red");
    canvas->set_lineJoin("round");
    EXPECT_EQ(canvas->getLineJoin(), "miter");
}

TEST_F(CanvasDrawing, RedTextGivesRedPixels) {
    auto canvas = make(160, 48);
    canvas->set_fillStyle("red");
    canvas->set_font("bold 28px sans-serif");
    canvas->fillText("Keel", 4, 36, -1);
    int ink = 0, red = 0;
    countInk(&ink, &red);
    // More than 40 ink pixels, and every one of them mostly red.
    EXPECT_GT(ink, 40);
    EXPECT_EQ(red, ink);
}

TEST_F(CanvasDrawing, PixelsReachTheScriptsAsRGBA) {
    auto canvas = make(4, 1);
    canvas->set_fillStyle("#ff8000");
    canvas->fillRect(0, 0, 1, 1);
    canvas->set_fillStyle("#0000ff");
    canvas->fillRect(1, 0, 1, 1);
    canvas->set_fillStyle("rgba(255, 0, 0, 0.5)");
    canvas->fillRect(2, 0, 1, 1);
    // #ff8000 arrives as 255, 128, 0, 255 and #0000ff as 0, 0, 255, 255: bytes reach the scripts
    // in RGBA order.
    EXPECT_EQ((std::vector<int>{at(0, 0).r, at(0, 0).g, at(0, 0).b, at(0, 0).a}), (std::vector<int>{255, 128, 0, 255}));
    EXPECT_EQ((std::vector<int>{at(1, 0).r, at(1, 0).g, at(1, 0).b, at(1, 0).a}), (std::vector<int>{0, 0, 255, 255}));
    // Half-transparent red has alpha near 128, allowing one for rounding, and red back at 255
    // because the buffer is un-premultiplied before delivery.
    const Pixel half = at(2, 0);
    EXPECT_NEAR(half.a, 128, 1);
    EXPECT_EQ(half.r, 255);
    // Pixel 3 was never drawn, so it stays fully transparent.
    EXPECT_EQ(at(3, 0).a, 0);
    // An empty stroke still hands a buffer over; with premultiply on, the half-transparent red
    // pixel's red equals its alpha.
    canvas->setPremultiply(true);
    canvas->stroke();
    EXPECT_EQ(at(2, 0).r, at(2, 0).a);
}

TEST_F(CanvasDrawing, ClearRectClearsTheRectangleItIsGiven) {
    auto canvas = make(16, 16);
    canvas->set_fillStyle("red");
    canvas->fillRect(0, 0, 16, 16);
    canvas->clearRect(4, 4, 4, 4);
    // A width of 0.5 at x 0 clears no whole pixel: the loop below finds (0, 0) still opaque red.
    canvas->clearRect(0, 0, 0.5f, 100);
    canvas->stroke(); // hands the buffer over
    EXPECT_EQ(at(4, 4).a, 0);
    EXPECT_EQ(at(7, 7).a, 0);
    // Pixels just outside the cleared 4..7 square and at the corners stay opaque red.
    for (const auto& [x, y] : {std::pair{3, 3}, {8, 8}, {0, 15}, {15, 0}, {0, 0}}) {
        EXPECT_EQ(at(x, y).a, 255) << x << "," << y;
        EXPECT_EQ(at(x, y).r, 255) << x << "," << y;
    }
}

TEST_F(CanvasDrawing, StrokeDrawsAnywhereAndBeginPathStartsANewPath) {
    auto canvas = make(16, 16);
    canvas->set_strokeStyle("#00f");
    // A 2-pixel line along y 4 covers rows 3 and 4 fully, so (8, 4) is opaque blue.
    canvas->set_lineWidth(2);
    canvas->moveTo(0, 4);
    canvas->lineTo(16, 4);
    canvas->stroke();
    EXPECT_EQ(at(8, 4).a, 255);
    EXPECT_EQ(at(8, 4).b, 255);
    // Clearing pixels keeps the path; beginPath drops the first line, so the stroke below draws
    // only along y 12.
    canvas->clearRect(0, 0, 16, 16);
    canvas->beginPath();
    canvas->moveTo(0, 12);
    canvas->lineTo(16, 12);
    canvas->save();
    canvas->stroke();
    canvas->restore();
    // The unmatched restore must leave the state and the pixels as they are.
    canvas->restore(); // one more than saved: ignored
    EXPECT_EQ(at(8, 4).a, 0);
    EXPECT_EQ(at(8, 12).a, 255);
    canvas->beginPath();
    // With no current point after beginPath, the first lineTo only sets the start, so the path
    // runs from (2, 0) to (2, 16).
    canvas->lineTo(2, 0);
    canvas->lineTo(2, 16);
    canvas->stroke();
    EXPECT_EQ(at(2, 8).a, 255);
}

TEST_F(CanvasDrawing, InvalidUtf8IsReportedAndNotDrawn) {
    auto canvas = make(32, 16);
    // This empty fill gets the blank buffer's first delivery done, so before is not thrown off by
    // it.
    canvas->fillRect(0, 0, 0, 0);
    const int before = deliveries;
    testing::internal::CaptureStderr();
    canvas->fillText("a\xff", 0, 12, -1);
    canvas->strokeText("\xc3", 0, 12, -1);
    const std::string err = testing::internal::GetCapturedStderr();
    // Each message ends with the quoted text and no newline after it, so the two run together.
    EXPECT_EQ(err,
              "CanvasRenderingContext2D::fillText failed to convert text to UTF8\n  text:\"a\xff\""
              "CanvasRenderingContext2D::strokeText failed to convert text to UTF8\n  text:\"\xc3\"");
    EXPECT_EQ(deliveries, before);
    // Measuring takes the text without its broken bytes.
    EXPECT_EQ(canvas->measureText("ab\xff").width, canvas->measureText("ab").width);
    EXPECT_GT(canvas->measureText("ab").width, 0);
}

// Text in the box font: each character a 20 x 20 square at 20 pixels, its
// top 16 pixels above the baseline.
class BoxFontCanvas : public CanvasDrawing {
protected:
    // The box font is written to a file in a fresh temporary folder and its bytes are registered
    // under that path.
    void SetUp() override {
        char pattern[] = "/tmp/keel-canvas-font-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        folder = pattern;
        const std::string path = folder + "/box.ttf";
        ASSERT_TRUE(keeltest::BoxFont::write(path, "KeelCanvasBox"));
        const std::vector<uint8_t> bytes = keeltest::BoxFont::make("KeelCanvasBox");
        std::string error;
        ASSERT_TRUE(keel::FontRegistry::registerFontFile(path, bytes.data(), bytes.size(), &error)) << error;
    }
    void TearDown() override {
        // Unregistering and clearing the family map keep the box font and any alias out of later
        // tests.
        keel::FontRegistry::unregisterAll();
        keel::getFontFamilyNameMap().clear();
        std::filesystem::remove_all(folder);
    }

    std::string folder;
};

TEST_F(BoxFontCanvas, TextCoversItsBoxesAtTheDrawPoint) {
    auto canvas = make(64, 40);
    canvas->set_font("20px KeelCanvasBox");
    EXPECT_FLOAT_EQ(canvas->measureText("abc").width, 60);
    EXPECT_FLOAT_EQ(canvas->measureText("abc").height, 20);
    canvas->set_fillStyle("red");
    canvas->fillText("ab", 10, 30, -1); // baseline at 30: boxes from y 14 to 34
    // "ab" is two 20-pixel boxes from x 10 to 49 and y 14 to 33: each check is inside an edge or
    // one pixel past it.
    EXPECT_EQ(at(10, 14).a, 255);
    EXPECT_EQ(at(49, 33).a, 255);
    EXPECT_EQ(at(49, 33).r, 255);
    EXPECT_EQ(at(9, 20).a, 0);
    EXPECT_EQ(at(50, 20).a, 0);
    EXPECT_EQ(at(20, 13).a, 0);
    EXPECT_EQ(at(20, 34).a, 0);

    canvas->clearRect(0, 0, 64, 40);
    canvas->set_textAlign("right");
    canvas->set_textBaseline("top");
    canvas->fillText("a", 60, 0, -1); // top: the line box from 0 + 20 - 16
    // Right-aligned at 60, the box spans x 40 to 59, and with the top baseline it spans y 4 to 23.
    EXPECT_EQ(at(40, 4).a, 255);
    EXPECT_EQ(at(59, 23).a, 255);
    EXPECT_EQ(at(39, 10).a, 0);
    EXPECT_EQ(at(50, 3).a, 0);
}

TEST_F(BoxFontCanvas, StrokedTextDrawsOutlinesOnly) {
    auto canvas = make(64, 40);
    canvas->set_font("20px KeelCanvasBox");
    canvas->set_strokeStyle("red");
    canvas->set_lineWidth(2);
    // The left edge of the box at x 10 gets red ink from the 2-pixel outline, while (20, 24)
    // inside the box stays clear.
    canvas->strokeText("a", 10, 30, -1);
    EXPECT_GT(at(10, 24).a, 0);
    EXPECT_EQ(at(10, 24).r, 255);
    EXPECT_EQ(at(20, 24).a, 0);
}

TEST_F(BoxFontCanvas, LoadedFamiliesResolveThroughTheFamilyMap) {
    auto canvas = make(8, 8);
    canvas->set_font("20px MyGameFont");
    const float fallback = canvas->measureText("ab").width;
    // An unknown family falls back to another font, whose two characters are not 40 wide.
    EXPECT_NE(fallback, 40);
    // Mapping the name to the box family makes the same string resolve to it: two 20-pixel boxes,
    // 40 wide.
    keel::getFontFamilyNameMap()["MyGameFont"] = "KeelCanvasBox";
    canvas->set_font("normal 20px MyGameFont");
    EXPECT_FLOAT_EQ(canvas->measureText("ab").width, 40);
    // Once unregistered, the family is gone and the name falls back again.
    keel::FontRegistry::unregisterAll();
    EXPECT_FALSE(keel::FontRegistry::hasFamily("KeelCanvasBox"));
    canvas->set_font("20px KeelCanvasBox");
    EXPECT_NE(canvas->measureText("ab").width, 40);
}

} // namespace
