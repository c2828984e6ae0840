// Images come from the network: every header field is hostile. These run
// under AddressSanitizer in CI, which turns any read or write outside a
// buffer into a failure.

#include <gtest/gtest.h>
#include <zlib.h>

#include <webp/encode.h>

#include "image_fixtures.h"

namespace keel_test {
namespace {

using keel::Image;

// Four channels, r, g, b and a, at 8 bits each, so each pixel is 4 bytes.
const uint64_t kRGBA8888 = pvr3Format("rgba", {8, 8, 8, 8});

// A PNG whose header claims another size (with its checksum fixed).
Bytes pngClaiming(uint32_t width, uint32_t height) {
    // The PNG layout is an 8-byte signature, then the IHDR length at 8 and its type at 12. Width
    // and height follow at 16 and 20.
    Bytes file = rgbaPng(2, 2, countingBytes(16));
    putBE32(file, 16, width);
    putBE32(file, 20, height);
    // The IHDR CRC covers the 4-byte type and the 13 data bytes, 17 bytes from offset 12. So it
    // sits at 12 + 17 = 29. Recomputing it means the lie is in the sizes alone, not a bad
    // checksum.
    putBE32(file, 29, static_cast<uint32_t>(crc32(0, file.data() + 12, 17)));
    return file;
}

// A JPEG whose frame header claims another size.
Bytes jpegClaiming(uint16_t width, uint16_t height, bool progressive = false) {
    Bytes file = encodeJpeg(countingBytes(8 * 8 * 3), 8, 8, 3, progressive);
    // 0xC0 is the baseline frame marker and 0xC2 the progressive one. Only the frame matching the
    // encoder's mode is searched for.
    const uint8_t frameMarker = progressive ? 0xC2 : 0xC0;
    // After the marker come a 2-byte length and a 1-byte precision, then height at i + 5 and width
    // at i + 7. The bound keeps both writes inside the file, and only the first match is changed.
    for (size_t i = 0; i + 8 < file.size(); ++i) {
        if (file[i] == 0xFF && file[i + 1] == frameMarker) {
            putBE16(file, i + 5, height);
            putBE16(file, i + 7, width);
            break;
        }
    }
    return file;
}

// An 8x8 RGB TIFF in one strip whose directory then claims another size.
Bytes tiffClaiming(uint32_t width, uint32_t height, uint16_t compression) {
    Bytes file = writeTiff(8, 8, 3, countingBytes(8 * 8 * 3), compression);
    // Reads the first directory offset from bytes 4 to 7, little-endian, then the 2-byte entry
    // count at that offset.
    const uint32_t directory = file[4] | (file[5] << 8) | (file[6] << 16) | (uint32_t(file[7]) << 24);
    const uint16_t entries = static_cast<uint16_t>(file[directory] | (file[directory + 1] << 8));
    for (uint32_t i = 0; i < entries; ++i) {
        // Each entry is 12 bytes: tag, type, count, then the value at + 8.
        const size_t entry = directory + 2 + i * 12;
        const uint16_t tag = static_cast<uint16_t>(file[entry] | (file[entry + 1] << 8));
        // Both the length tag and the rows-per-strip tag get the height. The file therefore still
        // claims a single strip covering the whole claimed image.
        const uint32_t value = tag == TIFFTAG_IMAGEWIDTH ? width : height;
        if (tag == TIFFTAG_IMAGEWIDTH || tag == TIFFTAG_IMAGELENGTH || tag == TIFFTAG_ROWSPERSTRIP) {
            // A SHORT value takes only the first 2 bytes of the value field. Any other type is
            // written as 32 bits.
            if (file[entry + 2] == TIFF_SHORT) {
                putLE16(file, entry + 8, value);
            } else {
                putLE32(file, entry + 8, value);
            }
        }
    }
    return file;
}

// Whatever an image reports after a successful init stays inside its own data.
void expectConsistent(const Image& image, const std::string& label) {
    ASSERT_NE(image.getData(), nullptr) << label;
    ASSERT_GT(image.getDataLen(), 0) << label;
    EXPECT_GT(image.getWidth(), 0) << label;
    EXPECT_GT(image.getHeight(), 0) << label;
    EXPECT_LE(image.getWidth(), Image::kMaxDimension) << label;
    EXPECT_LE(image.getHeight(), Image::kMaxDimension) << label;
    // Uncompressed non-PVR data must be exactly one level of width * height * bits / 8 bytes. For
    // example, a 5x5 image at 32 bits is 100 bytes. The product is taken in 64 bits so huge sides
    // cannot wrap.
    if (!image.isCompressed() && image.getFileType() != Image::Format::PVR) {
        EXPECT_EQ(image.getDataLen(),
                  static_cast<int64_t>(image.getWidth()) * image.getHeight() * image.getBitPerPixel() / 8)
            << label;
    }
    // Asserted before the loop, so indexing getMipmaps never goes past its fixed capacity.
    ASSERT_LE(image.getNumberOfMipmaps(), Image::MIPMAP_MAX) << label;
    for (int level = 0; level < image.getNumberOfMipmaps(); ++level) {
        const Image::MipmapInfo& mipmap = image.getMipmaps()[level];
        EXPECT_GE(mipmap.address, image.getData()) << label;
        EXPECT_GT(mipmap.len, 0) << label;
        // Each level must start and end inside the image's own buffer.
        EXPECT_LE(mipmap.address + mipmap.len, image.getData() + image.getDataLen()) << label;
    }
}

void expectCleanFailure(const Image& image, const std::string& label) {
    // A failed init must leave no data pointer, no length and no levels behind.
    EXPECT_EQ(image.getData(), nullptr) << label;
    EXPECT_EQ(image.getDataLen(), 0) << label;
    EXPECT_EQ(image.getNumberOfMipmaps(), 0) << label;
}

TEST(ImageHostile, LyingHeadersFailCleanly) {
    // Claims 0xFFFFFFF0 bytes of metadata in front of a 16-byte payload.
    Bytes pvr3HugeMetadata = pvr3(2, 2, kRGBA8888, 1, 0, {}, countingBytes(16), 0xFFFFFFF0u);
    // A real, valid PNG, one byte wide, whose 70000 rows exceed what a 16-bit count can hold.
    Bytes realTallPng = encodePng({1, 70000, PNG_COLOR_TYPE_GRAY, 8, Bytes(70000, 9)});
    // A RIFF header claiming 0x20 bytes, the WEBP tag, then 40 counting bytes that are not a WebP
    // bitstream.
    Bytes riffGarbage = concat({'R', 'I', 'F', 'F', 0x20, 0, 0, 0, 'W', 'E', 'B', 'P'}, countingBytes(40));
    const struct {
        const char* name;
        Bytes file;
        Image::Format type;
    } cases[] = {
        {"png taller than 65535 rows", realTallPng, Image::Format::PNG},
        {"png claiming 100000 x 100000", pngClaiming(100000, 100000), Image::Format::PNG},
        {"png claiming 0 x 2", pngClaiming(0, 2), Image::Format::PNG},
        // Within the limits, but far more than deflate can make of its bytes.
        {"png claiming 16384 x 16384", pngClaiming(16384, 16384), Image::Format::PNG},
        {"jpeg claiming 65000 x 65000", jpegClaiming(65000, 65000), Image::Format::JPG},
        // The scan ends after the first block: libjpeg would pad the rest.
        {"jpeg claiming 16384 x 16384", jpegClaiming(16384, 16384), Image::Format::JPG},
        // Within the side limit, but its coefficients alone would need 1.5 GiB.
        {"progressive jpeg claiming 16384 x 16384", jpegClaiming(16384, 16384, true), Image::Format::JPG},
        {"tiff claiming 20000 x 20000", writeTiff(20000, 20000, 3, {}), Image::Format::TIFF},
        // One strip of 8x8 pixels for a 16384 x 16384 image.
        {"tiff claiming 16384 x 16384", tiffClaiming(16384, 16384, COMPRESSION_NONE), Image::Format::TIFF},
        {"deflate tiff claiming 16384 x 16384", tiffClaiming(16384, 16384, COMPRESSION_ADOBE_DEFLATE),
         Image::Format::TIFF},
        {"tiff header only", {0x49, 0x49, 0x2A, 0x00, 0x08, 0x00, 0x00, 0x00}, Image::Format::TIFF},
        {"tiff directory past the end", {0x49, 0x49, 0x2A, 0x00, 0xFF, 0xFF, 0xFF, 0x7F, 0}, Image::Format::TIFF},
        {"webp garbage", riffGarbage, Image::Format::WEBP},
        {"pvr v2 huge sides", pvr2(0xFFFFFFFFu, 0xFFFFFFFFu, 0x12, 16, countingBytes(16)), Image::Format::PVR},
        {"pvr v2 zero width", pvr2(0, 4, 0x12, 16, countingBytes(16)), Image::Format::PVR},
        {"pvr v2 data length beyond the file", pvr2(4, 4, 0x12, 0xFFFFFFF0u, countingBytes(64)),
         Image::Format::PVR},
        {"pvr v2 no data", pvr2(4, 4, 0x12, 0, {}), Image::Format::PVR},
        // 1x1 levels each take 2x2 pixels: 17 levels of 16 bytes.
        {"pvr v2 more than 16 levels", pvr2(1, 1, 0x12, 17 * 16, countingBytes(17 * 16)), Image::Format::PVR},
        {"pvr v2 unknown pixel type", pvr2(4, 4, 0x14, 64, countingBytes(64)), Image::Format::PVR},
        {"pvr v3 17 levels", pvr3(2, 2, kRGBA8888, 17, 0, {}, countingBytes(17 * 16)), Image::Format::PVR},
        {"pvr v3 level count 2^32-1", pvr3(2, 2, kRGBA8888, 0xFFFFFFFFu, 0, {}, countingBytes(64)),
         Image::Format::PVR},
        {"pvr v3 no levels", pvr3(2, 2, kRGBA8888, 0, 0, {}, countingBytes(16)), Image::Format::PVR},
        {"pvr v3 metadata past the end", pvr3HugeMetadata, Image::Format::PVR},
        {"pvr v3 metadata one past the end", pvr3(2, 2, kRGBA8888, 1, 0, {}, countingBytes(16), 17),
         Image::Format::PVR},
        {"pvr v3 levels beyond the data", pvr3(4, 4, kRGBA8888, 3, 0, {}, countingBytes(64)), Image::Format::PVR},
        {"pvr v3 no data", pvr3(4, 4, kRGBA8888, 1, 0, {}, {}), Image::Format::PVR},
        {"pvr v3 height above the limit", pvr3(4, 16385, kRGBA8888, 1, 0, {}, countingBytes(64)),
         Image::Format::PVR},
        {"pvr v3 unknown format", pvr3(4, 4, pvr3Format("rgba", {9, 9, 9, 9}), 1, 0, {}, countingBytes(64)),
         Image::Format::PVR},
        {"etc2 truncated blocks", pkm("20", 1, 8, 8, countingBytes(31)), Image::Format::ETC2},
        {"etc2 zero width", pkm("20", 1, 0, 8, countingBytes(32)), Image::Format::ETC2},
        {"etc2 rgba with rgb-sized blocks", pkm("20", 3, 8, 8, countingBytes(32)), Image::Format::ETC2},
        {"astc truncated blocks", astc(4, 4, 1, 8, 8, countingBytes(63)), Image::Format::ASTC},
        {"astc huge sides", astc(4, 4, 1, 0xFFFFFF, 0xFFFFFF, countingBytes(64)), Image::Format::ASTC},
        {"astc zero height", astc(4, 4, 1, 8, 0, countingBytes(64)), Image::Format::ASTC},
        {"astc 4x12 blocks sized as 4x12", astc(4, 12, 1, 8, 12, countingBytes(2 * 16)), Image::Format::ASTC},
    };
    // Every case must fail and leave nothing behind. The format is still reported, so each file
    // was recognised from its magic before it was refused.
    for (const auto& c : cases) {
        Image image;
        EXPECT_FALSE(decodeFor(image, c.file, everyCapability())) << c.name;
        EXPECT_EQ(image.getFileType(), c.type) << c.name;
        expectCleanFailure(image, c.name);
    }
}

Bytes fixtureFile(const std::string& name) {
    // The name is appended directly to KEEL_TEST_FIXTURES, so that path must end with a separator.
    std::ifstream in(std::string(KEEL_TEST_FIXTURES) + name, std::ios::binary);
    EXPECT_TRUE(in.good()) << name;
    return Bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// Small files that once cost a gigabyte each; each header claims far more
// than its bytes can hold, and is refused before any pixel block exists.
TEST(ImageHostile, ReportedFilesFailBeforeAllocating) {
    const struct {
        const char* name;
        Image::Format type;
    } cases[] = {
        // 1x1 palette, then an sPLT chunk whose length says 0x3fffffff.
        {"png-huge-ancillary-chunk.png", Image::Format::PNG},
        // Run-length, 16384 x 16384 at 36 bits per pixel, 5 bytes of data.
        {"tga-rle-depth36-16384.tga", Image::Format::UNKNOWN},
        // An 8x8 JPEG whose frame header says 16384 x 16384.
        {"jpeg-truncated-16384.jpg", Image::Format::JPG},
    };
    for (const auto& c : cases) {
        const Bytes file = fixtureFile(c.name);
        ASSERT_FALSE(file.empty()) << c.name;
        Image image;
        EXPECT_FALSE(decodeFor(image, file, everyCapability())) << c.name;
        EXPECT_EQ(image.getFileType(), c.type) << c.name;
        // A width still at 0 shows that nothing of the claimed size was kept.
        EXPECT_EQ(image.getWidth(), 0) << c.name;
        expectCleanFailure(image, c.name);
    }
}

TEST(ImageHostile, SixteenLevelsIsTheMost) {
    Image image;
    // Sixteen 1x1 levels of 16 bytes each, 256 bytes in all. This is the accepted edge next to the
    // 17-level case that must fail.
    ASSERT_TRUE(decodeFor(image, pvr2(1, 1, 0x12, 16 * 16, countingBytes(16 * 16)), everyCapability()));
    EXPECT_EQ(image.getNumberOfMipmaps(), 16);
    expectConsistent(image, "16 levels");
}

TEST(ImageHostile, RawDataIsCheckedAgainstItsLength) {
    // 2 x 3 pixels at 4 bytes each gives 24 bytes.
    const Bytes pixels = countingBytes(2 * 3 * 4);
    Image image;
    // A length of 23 is one byte short of 2 * 3 * 4.
    EXPECT_FALSE(image.initWithRawData(pixels.data(), 23, 2, 3, 8, false));
    EXPECT_FALSE(image.initWithRawData(pixels.data(), 24, 0, 3, 8, false));
    EXPECT_FALSE(image.initWithRawData(pixels.data(), 24, 2, -3, 8, false));
    EXPECT_FALSE(image.initWithRawData(nullptr, 24, 2, 3, 8, false));
    // 65536 x 65536 claimed with only 24 bytes.
    EXPECT_FALSE(image.initWithRawData(pixels.data(), 24, 0x10000, 0x10000, 8, false));
    // 2^40 bytes is still far short of 0x7FFFFFFF squared times 4, which is about 2^64. The size
    // product must be checked without wrapping.
    EXPECT_FALSE(image.initWithRawData(pixels.data(), static_cast<ssize_t>(1) << 40, 0x7FFFFFFF, 0x7FFFFFFF, 8,
                                       false));
    // The same image was reused for every failed call, so none of them left any state behind.
    expectCleanFailure(image, "raw");

    // The last argument is reported back by hasPremultipliedAlpha.
    ASSERT_TRUE(image.initWithRawData(pixels.data(), 24, 2, 3, 8, true));
    EXPECT_EQ(imageBytes(image), pixels);
    EXPECT_EQ(image.getRenderFormat(), Image::PixelFormat::RGBA8888);
    EXPECT_TRUE(image.hasPremultipliedAlpha());
    EXPECT_EQ(image.getFileType(), Image::Format::UNKNOWN);
    expectConsistent(image, "raw");
}

// Every prefix of a valid file, and every header byte set to a few extreme
// values, either decodes to a consistent image or fails; nothing reads or
// writes outside a buffer.
TEST(ImageHostile, TruncatedAndMutatedFilesStayInBounds) {
    uint8_t* webp = nullptr;
    const Bytes webpPixels = countingBytes(6 * 5 * 4);
    // Stride is 6 * 4 bytes per row at quality 80. WebPFree releases the encoder's buffer after
    // the copy.
    const size_t webpSize = WebPEncodeRGBA(webpPixels.data(), 6, 5, 6 * 4, 80, &webp);
    const Bytes webpFile(webp, webp + webpSize);
    WebPFree(webp);
    const struct {
        const char* name;
        Bytes file;
        size_t headerBytes;
    } fixtures[] = {
        {"png", rgbaPng(5, 5, countingBytes(100)), 33},
        {"interlaced png", encodePng({5, 4, PNG_COLOR_TYPE_RGB, 8, countingBytes(60), {}, {}, true}), 33},
        {"jpeg", encodeJpeg(countingBytes(16 * 9 * 3), 16, 9, 3), 0},
        {"tiff", writeTiff(8, 8, 4, countingBytes(8 * 8 * 4)), 8},
        {"webp", webpFile, 30},
        {"pvr v2", pvr2(8, 8, 0x19, 64, countingBytes(64)), 52},
        {"pvr v3", pvr3(8, 8, kRGBA8888, 4, 0, countingBytes(8), countingBytes(256 + 64 + 16 + 16)), 52},
        {"etc2", pkm("20", 3, 8, 8, countingBytes(64)), 16},
        {"astc", astc(5, 5, 1, 10, 10, countingBytes(64)), 16},
        {"tga", tga(2, 3, 2, 32, true, countingBytes(24)), 18},
        {"tga run-length", tga(10, 4, 3, 24, false, {0x83, 1, 2, 3, 0x03, 4, 5, 6, 7, 8, 9, 1, 2, 3, 4, 5, 6, 0x83}),
         18},
        {"gzip png", gzipped(rgbaPng(3, 3, countingBytes(36))), 0},
    };
    const uint8_t extremes[] = {0x00, 0x01, 0x7F, 0x80, 0xFF};
    for (const auto& fixture : fixtures) {
        // Every length from 0 to the full file is tried, so each field is cut at every byte.
        for (size_t length = 0; length <= fixture.file.size(); ++length) {
            Image image;
            const std::string label = std::string(fixture.name) + " cut at " + std::to_string(length);
            if (decodeFor(image, prefixOf(fixture.file, length), everyCapability())) {
                expectConsistent(image, label);
            } else {
                expectCleanFailure(image, label);
            }
        }
        // Each header byte is set to each of the five extremes in turn. For PNG that is 33 * 5 =
        // 165 decodes per fixture.
        for (size_t at = 0; at < fixture.headerBytes && at < fixture.file.size(); ++at) {
            for (uint8_t value : extremes) {
                Bytes mutated = fixture.file;
                mutated[at] = value;
                Image image;
                const std::string label = std::string(fixture.name) + " byte " + std::to_string(at) + " = " +
                                          std::to_string(value);
                if (decodeFor(image, mutated, everyCapability())) {
                    expectConsistent(image, label);
                } else {
                    expectCleanFailure(image, label);
                }
            }
        }
    }
}

} // namespace
} // namespace keel_test
