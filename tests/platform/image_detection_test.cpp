/*
 * Checks that Image::detectFormat recognises each file signature only when the buffer is longer
 * than that signature needs. It also checks that initWithImageData records the detected type even
 * when decoding fails, and rejects null, empty and negative-length input. The last test reads the
 * static pixel-format table through findPixelFormatInfo. withPrefix and pvr2Tagged build
 * zero-filled buffers with a marker at the start or at offset 44.
 */
#include <gtest/gtest.h>

#include "image_fixtures.h"

namespace keel_test {
namespace {

using keel::Image;
using Format = Image::Format;

// The prefix must not be longer than length, since std::copy writes into the buffer without
// checking.
Bytes withPrefix(std::initializer_list<uint8_t> prefix, size_t length) {
    Bytes bytes(length, 0);
    std::copy(prefix.begin(), prefix.end(), bytes.begin());
    return bytes;
}

// This puts the v2 tag at offset 44, so length must be at least 48.
Bytes pvr2Tagged(size_t length) {
    Bytes bytes(length, 0);
    memcpy(bytes.data() + 44, "PVR!", 4);
    return bytes;
}

TEST(ImageDetection, RecognisesEachSignatureOnlyWhenLongEnough) {
    const uint8_t png[] = {0x89, 0x50, 0x4E, 0x47, 0x0D, 0x0A, 0x1A, 0x0A};
    Bytes riff = withPrefix({'R', 'I', 'F', 'F', 0, 0, 0, 0, 'W', 'E', 'B', 'P'}, 13);
    // This buffer has the PNG signature at its start and the PVR v2 tag at offset 44, and it must
    // be detected as PNG.
    Bytes pngThenPvr = pvr2Tagged(60);
    memcpy(pngThenPvr.data(), png, sizeof(png));
    // Pairs of cases pin each minimum length: PNG needs 9 bytes, JPEG and TIFF 5, WebP 13, PVR 52,
    // and PKM and ASTC 16. DDS is found from 3 bytes. PKM "10" is accepted only with format 0, and
    // PKM "20" only with format 1 or 3. ASTC is accepted with a depth of 1, or as the 3x3x3
    // volume.
    const struct {
        const char* name;
        Bytes bytes;
        Format expected;
    } cases[] = {
        {"png", withPrefix({0x89, 0x50, 0x4E, 0x47, 0x0D, 0x0A, 0x1A, 0x0A}, 9), Format::PNG},
        {"png signature alone", withPrefix({0x89, 0x50, 0x4E, 0x47, 0x0D, 0x0A, 0x1A, 0x0A}, 8), Format::UNKNOWN},
        {"png before pvr", pngThenPvr, Format::PNG},
        {"jpeg", withPrefix({0xFF, 0xD8, 0xFF, 0xE0}, 5), Format::JPG},
        {"jpeg of 4 bytes", withPrefix({0xFF, 0xD8, 0xFF, 0xE0}, 4), Format::UNKNOWN},
        {"tiff little-endian", withPrefix({0x49, 0x49, 0x2A, 0x00}, 5), Format::TIFF},
        {"tiff big-endian", withPrefix({0x4D, 0x4D, 0x00, 0x2A}, 5), Format::TIFF},
        {"tiff of 4 bytes", withPrefix({0x49, 0x49, 0x2A, 0x00}, 4), Format::UNKNOWN},
        {"webp", riff, Format::WEBP},
        {"webp of 12 bytes", prefixOf(riff, 12), Format::UNKNOWN},
        {"pvr v2 tag", pvr2Tagged(52), Format::PVR},
        {"pvr v2 tag in 51 bytes", prefixOf(pvr2Tagged(52), 51), Format::UNKNOWN},
        {"pvr v3 version", withPrefix({0x50, 0x56, 0x52, 0x03}, 52), Format::PVR},
        {"pvr v3 version in 51 bytes", withPrefix({0x50, 0x56, 0x52, 0x03}, 51), Format::UNKNOWN},
        {"pkm 10 format 0", pkm("10", 0, 6, 6, {}), Format::ETC},
        {"pkm 10 format 1", pkm("10", 1, 6, 6, {}), Format::UNKNOWN},
        {"pkm 20 format 1", pkm("20", 1, 6, 6, {}), Format::ETC2},
        {"pkm 20 format 3", pkm("20", 3, 6, 6, {}), Format::ETC2},
        {"pkm 20 format 2", pkm("20", 2, 6, 6, {}), Format::UNKNOWN},
        {"pkm extended by 3", pkm("20", 1, 5, 5, {}, 3), Format::ETC2},
        {"pkm extended by 4", pkm("20", 1, 5, 5, {}, 4), Format::UNKNOWN},
        {"pkm of 15 bytes", prefixOf(pkm("20", 1, 8, 8, {}), 15), Format::UNKNOWN},
        {"astc 4x4", astc(4, 4, 1, 8, 8, {}), Format::ASTC},
        {"astc 12x10", astc(12, 10, 1, 8, 8, {}), Format::ASTC},
        {"astc volume 3x3x3", astc(3, 3, 3, 8, 8, {}), Format::ASTC},
        {"astc 4x4x2", astc(4, 4, 2, 8, 8, {}), Format::UNKNOWN},
        {"astc 7x7", astc(7, 7, 1, 8, 8, {}), Format::UNKNOWN},
        {"astc of 15 bytes", prefixOf(astc(4, 4, 1, 8, 8, {}), 15), Format::UNKNOWN},
        {"dds", withPrefix({'D', 'D', 'S'}, 3), Format::S3TC},
        {"dd", withPrefix({'D', 'D'}, 2), Format::UNKNOWN},
        {"nothing known", Bytes(64, 0x42), Format::UNKNOWN},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Image::detectFormat(c.bytes.data(), static_cast<ssize_t>(c.bytes.size())), c.expected) << c.name;
    }
    // A null pointer with a non-zero length is UNKNOWN, not a read.
    EXPECT_EQ(Image::detectFormat(nullptr, 10), Format::UNKNOWN);
}

TEST(ImageDetection, FileTypeIsSetEvenWhenDecodingFails) {
    const struct {
        const char* name;
        Bytes bytes;
        Format expected;
    } cases[] = {
        {"broken png", withPrefix({0x89, 0x50, 0x4E, 0x47, 0x0D, 0x0A, 0x1A, 0x0A}, 40), Format::PNG},
        {"broken jpeg", withPrefix({0xFF, 0xD8, 0xFF, 0xE0}, 40), Format::JPG},
        {"dds", withPrefix({'D', 'D', 'S', ' '}, 128), Format::S3TC},
        {"etc1", pkm("10", 0, 4, 4, Bytes(8, 0)), Format::ETC},
        {"4-byte jpeg start goes to tga", withPrefix({0xFF, 0xD8, 0xFF, 0xE0}, 4), Format::UNKNOWN},
    };
    for (const auto& c : cases) {
        Image image;
        EXPECT_FALSE(decodeFor(image, c.bytes, everyCapability())) << c.name;
        EXPECT_EQ(image.getFileType(), c.expected) << c.name;
        EXPECT_EQ(image.getData(), nullptr) << c.name;
    }
}

TEST(ImageDetection, EmptyOrNullInputFails) {
    Image image;
    const uint8_t byte = 0;
    // Each of null data, a zero length and a negative length fails, and none of them sets a file
    // type or a render format.
    EXPECT_FALSE(image.initWithImageData(nullptr, 10, everyCapability()));
    EXPECT_FALSE(image.initWithImageData(&byte, 0, everyCapability()));
    EXPECT_FALSE(image.initWithImageData(&byte, -1, everyCapability()));
    EXPECT_EQ(image.getFileType(), Format::UNKNOWN);
    EXPECT_EQ(image.getRenderFormat(), Image::PixelFormat::NONE);
}

// Compressed rows have no GL format or type, so they hold Image::kNoGLEnum. Their bpp is the
// table's figure, such as 5 for ASTC_6x6 and 1 for ASTC_12x12.
TEST(ImageDetection, PixelFormatTable) {
    const struct {
        Image::PixelFormat format;
        uint32_t internalFormat, glFormat, glType;
        int bpp;
        bool compressed, alpha;
    } rows[] = {
        {Image::PixelFormat::BGRA8888, 0x80E1, 0x80E1, 0x1401, 32, false, true},
        {Image::PixelFormat::RGBA8888, 0x1908, 0x1908, 0x1401, 32, false, true},
        {Image::PixelFormat::RGB888, 0x1907, 0x1907, 0x1401, 24, false, false},
        {Image::PixelFormat::RGB565, 0x1907, 0x1907, 0x8363, 16, false, false},
        {Image::PixelFormat::AI88, 0x190A, 0x190A, 0x1401, 16, false, true},
        {Image::PixelFormat::RGB5A1, 0x1908, 0x1908, 0x8034, 16, false, true},
        {Image::PixelFormat::PVRTC2A, 0x8C03, Image::kNoGLEnum, Image::kNoGLEnum, 2, true, true},
        {Image::PixelFormat::ETC2_RGB, 0x9274, Image::kNoGLEnum, Image::kNoGLEnum, 4, true, false},
        {Image::PixelFormat::ASTC_6x6, 0x93B4, Image::kNoGLEnum, Image::kNoGLEnum, 5, true, true},
        {Image::PixelFormat::ASTC_12x12, 0x93BD, Image::kNoGLEnum, Image::kNoGLEnum, 1, true, true},
    };
    for (const auto& row : rows) {
        const Image::PixelFormatInfo* info = Image::findPixelFormatInfo(row.format);
        ASSERT_NE(info, nullptr) << static_cast<int>(row.format);
        EXPECT_EQ(info->internalFormat, row.internalFormat) << static_cast<int>(row.format);
        EXPECT_EQ(info->format, row.glFormat) << static_cast<int>(row.format);
        EXPECT_EQ(info->type, row.glType) << static_cast<int>(row.format);
        EXPECT_EQ(info->bpp, row.bpp) << static_cast<int>(row.format);
        EXPECT_EQ(info->compressed, row.compressed) << static_cast<int>(row.format);
        EXPECT_EQ(info->alpha, row.alpha) << static_cast<int>(row.format);
    }
    // ETC and NONE have no row, so the lookup returns nullptr for them.
    EXPECT_EQ(Image::findPixelFormatInfo(Image::PixelFormat::ETC), nullptr);
    EXPECT_EQ(Image::findPixelFormatInfo(Image::PixelFormat::NONE), nullptr);
    // An image without a render format answers from an empty row.
    Image empty;
    // An image with no render format gets 0 bits per pixel, no alpha and no compression instead of
    // failing the lookup.
    EXPECT_EQ(empty.getBitPerPixel(), 0);
    EXPECT_FALSE(empty.hasAlpha());
    EXPECT_FALSE(empty.isCompressed());
}

} // namespace
} // namespace keel_test
