#include <gtest/gtest.h>

#include "image_fixtures.h"

namespace keel_test {
namespace {

using keel::Image;
using PF = Image::PixelFormat;

constexpr uint8_t kTrueColor = 2;
constexpr uint8_t kGrey = 3;
constexpr uint8_t kRunLength = 10;

TEST(ImageTGA, DecodesTheSupportedLayouts) {
    // Two rows of two BGR pixels, as stored.
    const Bytes bgr = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12};
    const struct {
        const char* name;
        Bytes file;
        PF format;
        int width, height;
        Bytes pixels;
    } cases[] = {
        // Stored bottom first: row order kept, blue and red exchanged.
        {"24-bit bottom first", tga(kTrueColor, 2, 2, 24, false, bgr), PF::RGB888, 2, 2,
         {3, 2, 1, 6, 5, 4, 9, 8, 7, 12, 11, 10}},
        // Stored top first: rows reversed.
        {"24-bit top first", tga(kTrueColor, 2, 2, 24, true, bgr), PF::RGB888, 2, 2,
         {9, 8, 7, 12, 11, 10, 3, 2, 1, 6, 5, 4}},
        {"32-bit", tga(kTrueColor, 1, 1, 32, false, {10, 20, 30, 40}), PF::RGBA8888, 1, 1, {30, 20, 10, 40}},
        {"16-bit bytes kept", tga(kTrueColor, 2, 1, 16, false, {0x12, 0x34, 0x56, 0x78}), PF::RGB5A1, 2, 1,
         {0x12, 0x34, 0x56, 0x78}},
        {"8-bit grey", tga(kGrey, 3, 1, 8, false, {7, 8, 9}), PF::I8, 3, 1, {7, 8, 9}},
        // A run of 3 copies of one pixel, then a raw packet of 2 pixels.
        {"run-length 32-bit",
         tga(kRunLength, 5, 1, 32, false, {0x82, 1, 2, 3, 4, 0x01, 5, 6, 7, 8, 9, 10, 11, 12}), PF::RGBA8888, 5, 1,
         {3, 2, 1, 4, 3, 2, 1, 4, 3, 2, 1, 4, 7, 6, 5, 8, 11, 10, 9, 12}},
        // Packets may run across row ends.
        {"run-length 24-bit over rows", tga(kRunLength, 2, 2, 24, false, {0x83, 1, 2, 3}), PF::RGB888, 2, 2,
         {3, 2, 1, 3, 2, 1, 3, 2, 1, 3, 2, 1}},
        // Data that ends early leaves the remaining pixels black, never unset.
        {"truncated run-length", tga(kRunLength, 4, 1, 24, false, {0x01, 1, 2, 3, 4, 5, 6, 0x81, 7}), PF::RGB888,
         4, 1, {3, 2, 1, 6, 5, 4, 0, 0, 0, 0, 0, 0}},
        {"run-length ends inside a raw packet", tga(kRunLength, 3, 1, 32, false, {0x02, 1, 2, 3, 4, 5, 6}),
         PF::RGBA8888, 3, 1, {3, 2, 1, 4, 0, 0, 0, 0, 0, 0, 0, 0}},
    };
    for (const auto& c : cases) {
        Image image;
        ASSERT_TRUE(decodeFor(image, c.file, noCapability())) << c.name;
        EXPECT_EQ(image.getFileType(), Image::Format::TGA) << c.name;
        EXPECT_EQ(image.getRenderFormat(), c.format) << c.name;
        EXPECT_EQ(image.getWidth(), c.width) << c.name;
        EXPECT_EQ(image.getHeight(), c.height) << c.name;
        EXPECT_EQ(imageBytes(image), c.pixels) << c.name;
        EXPECT_FALSE(image.hasPremultipliedAlpha()) << c.name;
    }
}

TEST(ImageTGA, RefusesWhatItCannotHold) {
    const struct {
        const char* name;
        Bytes file;
    } cases[] = {
        {"shorter than a header", Bytes(17, 0)},
        {"colour-mapped", tga(1, 1, 1, 8, false, {0})},
        {"unknown type", tga(9, 1, 1, 8, false, {0})},
        {"pixels cut short", tga(kTrueColor, 4, 4, 32, false, countingBytes(63))},
        {"negative width", tga(kTrueColor, -2, 2, 24, false, countingBytes(12))},
        {"zero height", tga(kTrueColor, 2, 0, 24, false, {})},
        {"depth below a byte", tga(kTrueColor, 2, 2, 4, false, countingBytes(4))},
        {"beyond the side limit", tga(kGrey, 16385, 1, 8, false, countingBytes(16385))},
        {"largest sides", tga(kTrueColor, 32767, 32767, 32, false, countingBytes(64))},
        // 16384 x 16384 x 5 bytes is over the byte limit while each side is within its own.
        {"beyond the byte limit", tga(kTrueColor, 16384, 16384, 40, false, countingBytes(64))},
        {"run-length beyond 32 bits", tga(kRunLength, 1, 1, 40, false, {0x00, 1, 2, 3, 4, 5})},
        {"run-length of 36 bits", tga(kRunLength, 1, 1, 36, false, {0x00, 1, 2, 3, 4})},
        {"raw of 36 bits", tga(kTrueColor, 1, 1, 36, false, {1, 2, 3, 4})},
        {"grey of 16 bits", tga(kGrey, 1, 1, 16, false, {1, 2})},
        {"true colour of 8 bits", tga(kTrueColor, 1, 1, 8, false, {1})},
    };
    for (const auto& c : cases) {
        Image image;
        EXPECT_FALSE(decodeFor(image, c.file, noCapability())) << c.name;
        EXPECT_EQ(image.getData(), nullptr) << c.name;
        EXPECT_EQ(image.getFileType(), Image::Format::UNKNOWN) << c.name;
    }
}

// A run-length packet is a count byte and at least one pixel value, and
// gives at most 128 pixels: the data after the header bounds the size a
// header may declare. Within that bound a short file still decodes, its
// missing pixels black.
TEST(ImageTGA, RunLengthDataBoundsTheDeclaredSize) {
    const Bytes onePixel24 = {0x00, 1, 2, 3};       // one packet's worth of 24-bit data
    const Bytes twoPackets24 = {0x00, 1, 2, 3, 0x00, 4, 5, 6};
    const Bytes onePixel32 = {0x00, 1, 2, 3, 4, 5}; // 6 bytes: still one 32-bit packet
    const Bytes onePixel16 = {0x00, 1, 2};
    const struct {
        const char* name;
        Bytes file;
        bool decodes;
    } cases[] = {
        {"128 pixels from one packet", tga(kRunLength, 128, 1, 24, false, onePixel24), true},
        {"129 pixels from one packet", tga(kRunLength, 129, 1, 24, false, onePixel24), false},
        {"16 x 8 from one packet", tga(kRunLength, 16, 8, 24, false, onePixel24), true},
        {"256 pixels from two packets", tga(kRunLength, 16, 16, 24, false, twoPackets24), true},
        {"257 pixels from two packets", tga(kRunLength, 257, 1, 24, false, twoPackets24), false},
        {"32-bit, 128 pixels", tga(kRunLength, 128, 1, 32, false, onePixel32), true},
        {"32-bit, 129 pixels", tga(kRunLength, 129, 1, 32, false, onePixel32), false},
        {"16-bit, 128 pixels", tga(kRunLength, 128, 1, 16, false, onePixel16), true},
        {"16-bit, 129 pixels", tga(kRunLength, 129, 1, 16, false, onePixel16), false},
        {"a count byte alone", tga(kRunLength, 1, 1, 24, false, {0x80}), false},
        {"no data", tga(kRunLength, 1, 1, 24, false, {}), false},
        {"largest sides from a few packets", tga(kRunLength, 16384, 16384, 32, false, countingBytes(64)), false},
    };
    for (const auto& c : cases) {
        Image image;
        EXPECT_EQ(decodeFor(image, c.file, noCapability()), c.decodes) << c.name;
        EXPECT_EQ(image.getData() != nullptr, c.decodes) << c.name;
    }

    // The one pixel present, then black to the declared end.
    Image truncated;
    ASSERT_TRUE(decodeFor(truncated, tga(kRunLength, 128, 1, 24, false, onePixel24), noCapability()));
    Bytes expected(128 * 3, 0);
    expected[0] = 3;
    expected[1] = 2;
    expected[2] = 1;
    EXPECT_EQ(imageBytes(truncated), expected);
}

} // namespace
} // namespace keel_test
