/*
 * Checks that Image decodes PNG, JPEG, TIFF and WebP into uncompressed pixel buffers, unwraps gzip
 * and klz containers, and reads files through initWithImageFile. Test files are built at run time
 * by encoders (encodePng, encodeJpeg, writeTiff, libwebp), so the expected pixels are known
 * exactly. Damaged, truncated or missing input must return false, leave getData null and still
 * report the detected file type. Lossy JPEG output and premultiplied rounding are compared with
 * expectNear and a tolerance. Each decode passes noCapability, since none of these formats depends
 * on GPU support.
 */
#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <fstream>

#include <webp/encode.h>

#include "image_fixtures.h"

namespace keel_test {
namespace {

using keel::Image;
using PF = Image::PixelFormat;

// Compares byte by byte within a tolerance. The size ASSERT comes first so that the loop never
// reads past the shorter buffer.
void expectNear(const Bytes& actual, const Bytes& expected, int tolerance, const std::string& label) {
    ASSERT_EQ(actual.size(), expected.size()) << label;
    for (size_t i = 0; i < actual.size(); ++i) {
        EXPECT_NEAR(actual[i], expected[i], tolerance) << label << " byte " << i;
    }
}

TEST(ImageDecodePng, ExpandsEveryLayoutToEightBitChannels) {
    // Palette cases: the tRNS-style list has only two entries, so the third colour is opaque and
    // the result is RGBA. In the 2-bit case, 0x19 unpacks to the indices 0, 1, 2 and 1, which
    // gives red, green, blue and green as RGB888.
    const std::vector<png_color> rgbPalette = {{255, 0, 0}, {0, 255, 0}, {0, 0, 255}};
    // 16-bit channels keep their high byte: 0x1234 becomes 0x12 and 0x8001 becomes 0x80. The 1-bit
    // grey bytes 0xB0 and 0x80 give the bits 1011000010 for the 10 pixels, each widened to 0 or
    // 255. The interlaced case must come back in plain row order.
    const struct {
        const char* name;
        PngLayout layout;
        PF format;
        Bytes pixels;
    } cases[] = {
        {"rgba",
         {2, 2, PNG_COLOR_TYPE_RGB_ALPHA, 8, {255, 0, 0, 255, 0, 255, 0, 128, 0, 0, 255, 0, 10, 20, 30, 40}},
         PF::RGBA8888,
         {255, 0, 0, 255, 0, 255, 0, 128, 0, 0, 255, 0, 10, 20, 30, 40}},
        {"rgb", {2, 1, PNG_COLOR_TYPE_RGB, 8, {1, 2, 3, 4, 5, 6}}, PF::RGB888, {1, 2, 3, 4, 5, 6}},
        {"grey", {3, 1, PNG_COLOR_TYPE_GRAY, 8, {0, 128, 255}}, PF::I8, {0, 128, 255}},
        {"grey with alpha", {2, 1, PNG_COLOR_TYPE_GRAY_ALPHA, 8, {10, 200, 20, 100}}, PF::AI88, {10, 200, 20, 100}},
        {"16-bit rgba",
         {1, 2, PNG_COLOR_TYPE_RGB_ALPHA, 16,
          {0x12, 0x34, 0x56, 0x78, 0x9A, 0xBC, 0xFF, 0xFF, 0x00, 0x00, 0x80, 0x01, 0xFF, 0x00, 0x00, 0x10}},
         PF::RGBA8888,
         {0x12, 0x56, 0x9A, 0xFF, 0x00, 0x80, 0xFF, 0x00}},
        {"palette with transparency",
         {3, 1, PNG_COLOR_TYPE_PALETTE, 8, {0, 1, 2}, rgbPalette, {255, 128}},
         PF::RGBA8888,
         {255, 0, 0, 255, 0, 255, 0, 128, 0, 0, 255, 255}},
        {"2-bit palette", {4, 1, PNG_COLOR_TYPE_PALETTE, 2, {0x19}, rgbPalette}, PF::RGB888,
         {255, 0, 0, 0, 255, 0, 0, 0, 255, 0, 255, 0}},
        {"1-bit grey", {10, 1, PNG_COLOR_TYPE_GRAY, 1, {0xB0, 0x80}}, PF::I8, {255, 0, 255, 255, 0, 0, 0, 0, 255, 0}},
        {"interlaced rgb",
         {3, 3, PNG_COLOR_TYPE_RGB, 8, countingBytes(27), {}, {}, true},
         PF::RGB888,
         countingBytes(27)},
    };
    for (const auto& c : cases) {
        Image image;
        // A failed decode stops the test here, because the later checks would only compare an
        // empty image.
        ASSERT_TRUE(decodeFor(image, encodePng(c.layout), noCapability())) << c.name;
        EXPECT_EQ(image.getFileType(), Image::Format::PNG) << c.name;
        EXPECT_EQ(image.getRenderFormat(), c.format) << c.name;
        EXPECT_EQ(image.getWidth(), static_cast<int>(c.layout.width)) << c.name;
        EXPECT_EQ(image.getHeight(), static_cast<int>(c.layout.height)) << c.name;
        EXPECT_EQ(imageBytes(image), c.pixels) << c.name;
        EXPECT_FALSE(image.hasPremultipliedAlpha()) << c.name;
        EXPECT_FALSE(image.isCompressed()) << c.name;
        EXPECT_EQ(image.getNumberOfMipmaps(), 0) << c.name;
    }
}

TEST(ImageDecodePng, DamagedFilesFail) {
    const Bytes good = rgbaPng(4, 4, countingBytes(64));
    Bytes badCrc = good;
    badCrc[good.size() - 20] ^= 0xFF; // inside the IDAT chunk
    const struct {
        const char* name;
        Bytes bytes;
    } cases[] = {
        {"cut in the header", prefixOf(good, 20)},
        {"cut in the pixels", prefixOf(good, good.size() - 16)},
        {"damaged pixels", badCrc},
    };
    // A failing PNG still reports PNG as its file type and leaves no pixel data.
    for (const auto& c : cases) {
        Image image;
        EXPECT_FALSE(decodeFor(image, c.bytes, noCapability())) << c.name;
        EXPECT_EQ(image.getData(), nullptr) << c.name;
        EXPECT_EQ(image.getFileType(), Image::Format::PNG) << c.name;
    }
}

// A chunk of `type` put right after IHDR, with its CRC.
Bytes withChunkAfterHeader(const Bytes& png, const char type[4], const Bytes& content) {
    // The chunk is laid out as a 4-byte big-endian length and a 4-byte type, then the content,
    // then a 4-byte CRC.
    Bytes chunk(8, 0);
    putBE32(chunk, 0, static_cast<uint32_t>(content.size()));
    memcpy(chunk.data() + 4, type, 4);
    chunk = concat(chunk, content);
    chunk.resize(chunk.size() + 4);
    // The CRC covers the type and the content but not the length: it starts at offset 4 and skips
    // the 8 bytes of length and CRC.
    putBE32(chunk, chunk.size() - 4, static_cast<uint32_t>(crc32(0, chunk.data() + 4, chunk.size() - 8)));
    const size_t afterHeader = 8 + 25; // signature, then IHDR's 13 bytes with length, type and CRC
    Bytes file = prefixOf(png, afterHeader);
    file = concat(file, chunk);
    // The original chunks from IDAT onwards follow unchanged, so the pixels stay the same whatever
    // chunk is inserted.
    return concat(file, Bytes(png.begin() + afterHeader, png.end()));
}

TEST(ImageDecodePng, AncillaryChunksAreSkipped) {
    const Bytes pixels = countingBytes(2 * 2 * 4);
    const Bytes png = rgbaPng(2, 2, pixels);
    // The sPLT content is a NUL-ended palette name and a sample depth of 8, then 300 entries of 6
    // bytes each.
    Bytes palette = {'p', 'a', 'l', 0, 8};
    palette.resize(palette.size() + 6 * 300, 7);
    const struct {
        const char* name;
        Bytes file;
    } cases[] = {
        {"large text", withChunkAfterHeader(png, "tEXt", concat({'k', 0}, Bytes(1 << 20, 'x')))},
        {"suggested palette", withChunkAfterHeader(png, "sPLT", palette)},
        {"private chunk", withChunkAfterHeader(png, "prVt", countingBytes(100))},
    };
    for (const auto& c : cases) {
        Image image;
        ASSERT_TRUE(decodeFor(image, c.file, noCapability())) << c.name;
        EXPECT_EQ(imageBytes(image), pixels) << c.name;
    }
}

// Deflate turns a byte into at most 1032: a flat image packs close to that,
// and must stay within what its file can hold.
TEST(ImageDecodePng, FlatImagesAtTheBestRatioDecode) {
    // 2048 x 2048 grey pixels is 4,194,304 bytes, all zero, which is the best case for deflate.
    const uint32_t side = 2048;
    const Bytes png = encodePng({side, side, PNG_COLOR_TYPE_GRAY, 8, Bytes(side * side, 0)});
    // The file must be over 900 times smaller than its pixels, about 4.6 KB at most, or the test
    // would not reach near the limit.
    ASSERT_LT(png.size() * 900, size_t(side) * side) << "not packed close to the deflate limit";
    Image image;
    ASSERT_TRUE(decodeFor(image, png, noCapability()));
    EXPECT_EQ(image.getWidth(), static_cast<int>(side));
    EXPECT_EQ(imageBytes(image), Bytes(side * side, 0));
}

TEST(ImageDecodeJpeg, RgbAndGreyscale) {
    // Four 8x8 quadrants: red, green, blue, white.
    const uint8_t colours[4][3] = {{255, 0, 0}, {0, 255, 0}, {0, 0, 255}, {255, 255, 255}};
    Bytes rgb(16 * 16 * 3);
    for (int y = 0; y < 16; ++y) {
        for (int x = 0; x < 16; ++x) {
            // The quadrant index is (y / 8) * 2 + x / 8; for example, pixel (10, 3) falls in
            // quadrant 1, which is green.
            memcpy(&rgb[(y * 16 + x) * 3], colours[(y / 8) * 2 + x / 8], 3);
        }
    }
    Image colour;
    ASSERT_TRUE(decodeFor(colour, encodeJpeg(rgb, 16, 16, 3), noCapability()));
    EXPECT_EQ(colour.getFileType(), Image::Format::JPG);
    EXPECT_EQ(colour.getRenderFormat(), PF::RGB888);
    EXPECT_EQ(colour.getWidth(), 16);
    EXPECT_EQ(colour.getHeight(), 16);
    ASSERT_EQ(colour.getDataLen(), 16 * 16 * 3);
    const Bytes decoded = imageBytes(colour);
    for (int quadrant = 0; quadrant < 4; ++quadrant) {
        // The sample is the middle pixel of each quadrant, away from the edges where JPEG blends
        // neighbouring colours. For quadrant 3 that is (12, 12), at byte offset (12 * 16 + 12) * 3
        // = 612.
        const int x = (quadrant % 2) * 8 + 4;
        const int y = (quadrant / 2) * 8 + 4;
        const size_t at = static_cast<size_t>((y * 16 + x) * 3);
        expectNear(Bytes(decoded.begin() + static_cast<long>(at), decoded.begin() + static_cast<long>(at) + 3),
                   Bytes(colours[quadrant], colours[quadrant] + 3), 12, "quadrant " + std::to_string(quadrant));
    }

    Image grey;
    ASSERT_TRUE(decodeFor(grey, encodeJpeg(Bytes(8 * 8, 100), 8, 8, 1), noCapability()));
    EXPECT_EQ(grey.getRenderFormat(), PF::I8);
    // A flat grey image is expected to come back within 2 of its value, a tighter bound than the
    // colour image's 12.
    expectNear(imageBytes(grey), Bytes(64, 100), 2, "grey");
}

TEST(ImageDecodeJpeg, LibraryErrorsReturnFalseInsteadOfExiting) {
    const Bytes good = encodeJpeg(Bytes(8 * 8 * 3, 50), 8, 8, 3);
    // The file starts like a JPEG and is then padded with 0x5A bytes up to 64.
    Bytes garbageAfterStart = {0xFF, 0xD8, 0xFF, 0xDB, 0x00, 0x02};
    garbageAfterStart.resize(64, 0x5A);
    const Bytes cases[] = {prefixOf(good, 40), garbageAfterStart, {0xFF, 0xD8, 0x00, 0x00, 0x00}};
    for (const Bytes& bytes : cases) {
        Image image;
        EXPECT_FALSE(decodeFor(image, bytes, noCapability()));
        // Each broken file must make the decode return false with no data, rather than the library
        // ending the process.
        EXPECT_EQ(image.getData(), nullptr);
    }
}

// libjpeg pads a file that ends early with grey and only warns; that is a
// damaged file, down to a missing end marker.
TEST(ImageDecodeJpeg, FilesEndingEarlyFail) {
    const Bytes good = encodeJpeg(countingBytes(32 * 32 * 3), 32, 32, 3);
    const Bytes progressive = encodeJpeg(countingBytes(32 * 32 * 3), 32, 32, 3, true);
    // These checks confirm that the file ends with the two bytes the "end marker missing" case
    // removes.
    ASSERT_EQ(good[good.size() - 2], 0xFF);
    ASSERT_EQ(good[good.size() - 1], 0xD9);
    // The search starts at size - 2 so that lastScan + 1 stays in range. It walks back to the last
    // 0xFF 0xDA pair, and stops at 0 if there is none.
    size_t lastScan = progressive.size() - 2;
    while (lastScan > 0 && !(progressive[lastScan] == 0xFF && progressive[lastScan + 1] == 0xDA)) {
        --lastScan;
    }
    const struct {
        const char* name;
        Bytes file;
    } cases[] = {
        {"end marker missing", prefixOf(good, good.size() - 2)},
        {"last blocks missing", prefixOf(good, good.size() - 10)},
        {"cut at two thirds", prefixOf(good, good.size() * 2 / 3)},
        // Every row is there, only the last refinement is not.
        {"progressive missing its last scan", prefixOf(progressive, lastScan)},
        {"progressive cut at two thirds", prefixOf(progressive, progressive.size() * 2 / 3)},
    };
    for (const auto& c : cases) {
        Image image;
        EXPECT_FALSE(decodeFor(image, c.file, noCapability())) << c.name;
        EXPECT_EQ(image.getData(), nullptr) << c.name;
        EXPECT_EQ(image.getFileType(), Image::Format::JPG) << c.name;
    }
    Image whole;
    // The whole progressive file decodes, so the failures above come from the cuts and not from
    // progressive mode.
    EXPECT_TRUE(decodeFor(whole, progressive, noCapability()));
}

TEST(ImageDecodeTiff, ReadsRgbaTopRowFirstAsPremultiplied) {
    const Bytes rgb = {10, 20, 30, 40, 50, 60, 70, 80, 90, 100, 110, 120, 130, 140, 150, 160, 170, 180};
    Image opaque;
    ASSERT_TRUE(decodeFor(opaque, writeTiff(3, 2, 3, rgb), noCapability()));
    EXPECT_EQ(opaque.getFileType(), Image::Format::TIFF);
    EXPECT_EQ(opaque.getRenderFormat(), PF::RGBA8888);
    EXPECT_EQ(opaque.getWidth(), 3);
    EXPECT_EQ(opaque.getHeight(), 2);
    EXPECT_TRUE(opaque.hasPremultipliedAlpha());
    // Three-channel TIFF input comes out as RGBA with alpha 255, and it is still flagged as
    // premultiplied.
    EXPECT_EQ(imageBytes(opaque), Bytes({10, 20, 30, 255, 40, 50, 60, 255, 70, 80, 90, 255, 100, 110, 120, 255,
                                         130, 140, 150, 255, 160, 170, 180, 255}));

    Image translucent;
    ASSERT_TRUE(decodeFor(translucent, writeTiff(1, 1, 4, {200, 100, 50, 128}), noCapability()));
    // Worked example: 200 x 128 / 255 ≈ 100.4, 100 x 128 / 255 ≈ 50.2 and 50 x 128 / 255 ≈ 25.1. A
    // tolerance of 1 allows either rounding.
    expectNear(imageBytes(translucent), {100, 50, 25, 128}, 1, "premultiplied");
}

TEST(ImageDecodeTiff, FailedReadsAreReported) {
    const Bytes file = writeTiff(64, 64, 3, countingBytes(64 * 64 * 3));
    // The strip is cut short: the file opens but its pixels cannot be read.
    Bytes cut = file;
    // In writeTiff's layout the strip's pixels start at offset 8, which is where the erase below
    // counts from.
    const size_t stripStart = 8;
    // This keeps only the first 100 of the strip's 64 x 64 x 3 = 12288 bytes.
    cut.erase(cut.begin() + stripStart + 100, cut.begin() + stripStart + 64 * 64 * 3);
    // The cases are the cut strip, the header alone and a 200-byte prefix.
    const Bytes cases[] = {cut, prefixOf(file, 8), prefixOf(file, 200)};
    for (const Bytes& bytes : cases) {
        Image image;
        EXPECT_FALSE(decodeFor(image, bytes, noCapability()));
        EXPECT_EQ(image.getData(), nullptr);
    }
}

// Flat pixels pack far below their size; the bound on what strips can
// decode to must leave every codec's real files alone.
TEST(ImageDecodeTiff, CompressedStripsDecode) {
    const uint32_t side = 512;
    const Bytes flat(side * side * 3, 90);
    for (const uint16_t compression : {COMPRESSION_PACKBITS, COMPRESSION_LZW, COMPRESSION_ADOBE_DEFLATE}) {
        const Bytes file = writeTiff(side, side, 3, flat, compression);
        // The file must be at least 20 times smaller than its pixels, so a bound on decoded strip
        // size is really exercised.
        ASSERT_LT(file.size(), flat.size() / 20) << compression;
        Image image;
        ASSERT_TRUE(decodeFor(image, file, noCapability())) << compression;
        EXPECT_EQ(image.getWidth(), static_cast<int>(side)) << compression;
        // Three-channel input comes out as RGBA: 512 x 512 x 4 = 1,048,576 bytes.
        EXPECT_EQ(image.getDataLen(), int64_t(side) * side * 4) << compression;
    }
}

Bytes webpLossless(const Bytes& pixels, int width, int height, bool alpha) {
    uint8_t* out = nullptr;
    // The stride is the row width times 4 or 3 bytes, to match the pixel layout passed in.
    const size_t size = alpha ? WebPEncodeLosslessRGBA(pixels.data(), width, height, width * 4, &out)
                              : WebPEncodeLosslessRGB(pixels.data(), width, height, width * 3, &out);
    // The encoded bytes are copied out before WebPFree releases libwebp's buffer.
    Bytes file(out, out + size);
    WebPFree(out);
    return file;
}

TEST(ImageDecodeWebp, AlphaIsPremultipliedAndOpaqueIsRgb) {
    Image withAlpha;
    ASSERT_TRUE(decodeFor(withAlpha, webpLossless({200, 100, 50, 128, 1, 2, 3, 255}, 2, 1, true), noCapability()));
    EXPECT_EQ(withAlpha.getFileType(), Image::Format::WEBP);
    EXPECT_EQ(withAlpha.getRenderFormat(), PF::RGBA8888);
    EXPECT_TRUE(withAlpha.hasPremultipliedAlpha());
    // These are the same numbers as the TIFF case: 200, 100 and 50 under alpha 128 become about
    // 100, 50 and 25, while the opaque pixel keeps its values.
    expectNear(imageBytes(withAlpha), {100, 50, 25, 128, 1, 2, 3, 255}, 1, "premultiplied");

    Image opaque;
    ASSERT_TRUE(decodeFor(opaque, webpLossless({9, 8, 7, 6, 5, 4}, 1, 2, false), noCapability()));
    EXPECT_EQ(opaque.getRenderFormat(), PF::RGB888);
    EXPECT_FALSE(opaque.hasPremultipliedAlpha());
    EXPECT_EQ(opaque.getWidth(), 1);
    EXPECT_EQ(opaque.getHeight(), 2);
    EXPECT_EQ(imageBytes(opaque), Bytes({9, 8, 7, 6, 5, 4}));

    Image truncated;
    const Bytes file = webpLossless(countingBytes(16 * 16 * 4), 16, 16, true);
    // Half of a lossless file must fail instead of returning a partly filled image.
    EXPECT_FALSE(decodeFor(truncated, prefixOf(file, file.size() / 2), noCapability()));
    EXPECT_EQ(truncated.getData(), nullptr);
}

TEST(ImageDecodeContainers, GzipAndKlzAreUnpackedFirst) {
    const Bytes pixels = countingBytes(3 * 2 * 4);
    const Bytes png = rgbaPng(3, 2, pixels);
    for (const Bytes& wrapped : {gzipped(png), klz(png)}) {
        Image image;
        // The unpacked bytes are detected again, so the reported type is the inner PNG, not the
        // container.
        ASSERT_TRUE(decodeFor(image, wrapped, noCapability()));
        EXPECT_EQ(image.getFileType(), Image::Format::PNG);
        EXPECT_EQ(imageBytes(image), pixels);
    }
    // A container that cannot be unpacked is a failure, not a TGA guess.
    Bytes damaged = gzipped(png);
    damaged.resize(damaged.size() / 2);
    Bytes badKlz = klz(png);
    // This writes png.size() + 1 big-endian at offset 12 of the klz file, which must then fail to
    // unpack.
    putBE32(badKlz, 12, static_cast<uint32_t>(png.size() + 1));
    for (const Bytes& bytes : {damaged, badKlz}) {
        Image image;
        EXPECT_FALSE(decodeFor(image, bytes, noCapability()));
        // A failed unwrap leaves the file type UNKNOWN, because detection never sees the inner
        // PNG.
        EXPECT_EQ(image.getFileType(), Image::Format::UNKNOWN);
    }
}

TEST(ImageDecodeFile, ReadsThroughFileUtilsAndKeepsThePath) {
    char folder[] = "/tmp/keel-image-XXXXXX";
    // mkdtemp turns the XXXXXX into a unique name and creates the folder, so parallel runs do not
    // clash.
    ASSERT_NE(mkdtemp(folder), nullptr);
    const std::string path = std::string(folder) + "/tiny.png";
    const Bytes png = rgbaPng(1, 1, {1, 2, 3, 4});
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(png.data()),
                                                static_cast<std::streamsize>(png.size()));

    Image image;
    ASSERT_TRUE(image.initWithImageFile(path));
    // The path given is kept as the file path, both after a successful load and, as the
    // missing-file case shows, after a failed one.
    EXPECT_EQ(image.getFilePath(), path);
    EXPECT_EQ(imageBytes(image), Bytes({1, 2, 3, 4}));

    Image missing;
    EXPECT_FALSE(missing.initWithImageFile(std::string(folder) + "/missing.png"));
    EXPECT_EQ(missing.getFilePath(), std::string(folder) + "/missing.png");
    // The file is removed before the folder, because rmdir only removes empty folders.
    unlink(path.c_str());
    rmdir(folder);
}

TEST(ImageDecodeFile, ReinitialisingReplacesThePreviousImage) {
    Image image;
    ASSERT_TRUE(decodeFor(image, rgbaPng(2, 2, countingBytes(16)), noCapability()));
    // A second decode into the same Image replaces the format and the pixels instead of mixing
    // them with the first image.
    ASSERT_TRUE(decodeFor(image, encodePng({1, 1, PNG_COLOR_TYPE_GRAY, 8, {7}}), noCapability()));
    EXPECT_EQ(image.getRenderFormat(), PF::I8);
    EXPECT_EQ(imageBytes(image), Bytes({7}));
    // A failed decode also clears the previous image: no data is left and the width goes back to
    // 0.
    EXPECT_FALSE(decodeFor(image, Bytes(30, 0), noCapability()));
    EXPECT_EQ(image.getData(), nullptr);
    EXPECT_EQ(image.getWidth(), 0);
}

} // namespace
} // namespace keel_test
