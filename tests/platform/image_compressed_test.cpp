/*
 * Checks how Image decodes compressed-texture containers: PVR v2 and v3, PKM, ASTC and DDS. It
 * covers which render format each header maps to, how PVR payloads are cut into mipmap levels, and
 * which files are refused for a given set of GPU capabilities. The image_fixtures.h builders
 * (pvr3, pvr2, pkm, astc, countingBytes) make synthetic files, each case decodes one into a fresh
 * Image, and the getters are compared with hand-computed values. The last test swaps the fixed
 * capability sets for what a live GL context reports through its configuration.
 */
#include <gtest/gtest.h>

#include "image_fixtures.h"

namespace keel_test {
namespace {

using keel::Image;
using PF = Image::PixelFormat;

// A PVR v3 pixel format built by pvr3Format from a channel order and per-channel bit widths; the
// format table in the second test builds its other entries the same way.
const uint64_t kRGBA8888 = pvr3Format("rgba", {8, 8, 8, 8});
// A plain numeric v3 format code that the first test expects to come out as PF::PVRTC4; codes 0, 1
// and 3 appear in the format table below.
const uint64_t kPVR3PVRTC4 = 2;

// Checks that the mipmaps are packed back to back from getData: each level starts where the
// previous one ended and has the expected length. The sum of the levels may stay below getDataLen;
// in the v2 case with a 40-byte payload the single level covers only 16 bytes.
void expectLevels(const Image& image, const std::vector<int>& lengths, const std::string& label) {
    // ASSERT returns from the helper on a wrong count, so the loop never indexes getMipmaps past
    // its end.
    ASSERT_EQ(image.getNumberOfMipmaps(), static_cast<int>(lengths.size())) << label;
    int64_t offset = 0;
    for (size_t level = 0; level < lengths.size(); ++level) {
        const Image::MipmapInfo& mipmap = image.getMipmaps()[level];
        EXPECT_EQ(mipmap.address, image.getData() + offset) << label << " level " << level;
        EXPECT_EQ(mipmap.len, lengths[level]) << label << " level " << level;
        offset += mipmap.len;
    }
    EXPECT_LE(offset, image.getDataLen()) << label;
}

TEST(ImagePVR, CutsMipmapLevelsByFormat) {
    // Worked levels for the first case: 32x32x4 = 4096, then 16x16x4 = 1024, then 8x8x4 = 256,
    // which adds up to 5376. In the v3 cut case a 4x4 level takes 64 bytes, and the 2x2 level
    // would need 16 but only 10 remain. In the v2 pvrtc2 case the 8x4 level counts the same 2x2
    // blocks as the 16x8 level, so both are 32 bytes.
    const struct {
        const char* name;
        Bytes file;
        PF format;
        int width, height;
        std::vector<int> levels;
        int64_t dataLength;
    } cases[] = {
        {"v3 rgba8888 32x32, 3 levels", pvr3(32, 32, kRGBA8888, 3, 0, {}, countingBytes(4096 + 1024 + 256)),
         PF::RGBA8888, 32, 32, {4096, 1024, 256}, 5376},
        // 8x8 and 4x4 levels both count 2x2 blocks of 16 pixels at 4 bits.
        {"v3 pvrtc4 8x8, 2 levels", pvr3(8, 8, kPVR3PVRTC4, 2, 0, {}, countingBytes(64)), PF::PVRTC4, 8, 8,
         {32, 32}, 64},
        {"v3 metadata skipped", pvr3(2, 2, kRGBA8888, 1, 0, countingBytes(12), countingBytes(16)), PF::RGBA8888, 2,
         2, {16}, 16},
        {"v3 last level cut by the data", pvr3(4, 4, kRGBA8888, 2, 0, {}, countingBytes(64 + 10)), PF::RGBA8888, 4,
         4, {64, 10}, 74},
        // Levels run while the offset is below the header's data length; 1x1 still counts 2x2 pixels.
        {"v2 rgba8888 4x4", pvr2(4, 4, 0x12, 96, countingBytes(96)), PF::RGBA8888, 4, 4, {64, 16, 16}, 96},
        {"v2 pvrtc4 8x8", pvr2(8, 8, 0x19, 64, countingBytes(64)), PF::PVRTC4A, 8, 8, {32, 32}, 64},
        {"v2 pvrtc2 16x8 blocks of 8x4", pvr2(16, 8, 0x18, 64, countingBytes(64)), PF::PVRTC2A, 16, 8, {32, 32},
         64},
        {"v2 payload longer than the header's data length", pvr2(2, 2, 0x12, 16, countingBytes(40)), PF::RGBA8888,
         2, 2, {16}, 40},
    };
    // Every case expects success, so a failing decode stops the whole test through ASSERT rather
    // than running on with an empty image.
    for (const auto& c : cases) {
        Image image;
        ASSERT_TRUE(decodeFor(image, c.file, everyCapability())) << c.name;
        EXPECT_EQ(image.getFileType(), Image::Format::PVR) << c.name;
        EXPECT_EQ(image.getRenderFormat(), c.format) << c.name;
        EXPECT_EQ(image.getWidth(), c.width) << c.name;
        EXPECT_EQ(image.getHeight(), c.height) << c.name;
        // The data length is the whole payload, including bytes that lie beyond the last level.
        EXPECT_EQ(image.getDataLen(), c.dataLength) << c.name;
        expectLevels(image, c.levels, c.name);
        // The data block is the payload as the file holds it.
        EXPECT_EQ(imageBytes(image), countingBytes(static_cast<size_t>(c.dataLength))) << c.name;
    }
}

// The fifth argument of pvr3 is 2 here and 0 in every other call, and it is the only difference
// from the plain RGBA case that turns on premultiplied alpha.
TEST(ImagePVR, PremultipliedFlagAndFormatTables) {
    Image premultiplied;
    ASSERT_TRUE(decodeFor(premultiplied, pvr3(2, 2, kRGBA8888, 1, 2, {}, countingBytes(16)), everyCapability()));
    EXPECT_TRUE(premultiplied.hasPremultipliedAlpha());

    const struct {
        uint64_t pixelFormat;
        PF format;
    } v3Formats[] = {
        {0, PF::PVRTC2},
        {1, PF::PVRTC2A},
        {3, PF::PVRTC4A},
        {pvr3Format("bgra", {8, 8, 8, 8}), PF::BGRA8888},
        {pvr3Format("rgba", {4, 4, 4, 4}), PF::RGBA4444},
        {pvr3Format("rgba", {5, 5, 5, 1}), PF::RGB5A1},
        {pvr3Format("rgb", {5, 6, 5}), PF::RGB565},
        {pvr3Format("rgb", {8, 8, 8}), PF::RGB888},
        {pvr3Format("a", {8}), PF::A8},
        {pvr3Format("l", {8}), PF::I8},
        {pvr3Format("la", {8, 8}), PF::AI88},
    };
    // An 8x8 image with 256 bytes is enough for the widest format in the table, at 8 x 8 x 4
    // bytes.
    for (const auto& row : v3Formats) {
        Image image;
        // EXPECT rather than ASSERT lets every row be reported; the format is streamed as an int
        // because the enum has no printer.
        EXPECT_TRUE(decodeFor(image, pvr3(8, 8, row.pixelFormat, 1, 0, {}, countingBytes(256)), everyCapability()))
            << static_cast<int>(row.format);
        EXPECT_EQ(image.getRenderFormat(), row.format);
    }
    const struct {
        uint8_t pixelType;
        PF format;
    } v2Formats[] = {{0x10, PF::RGBA4444}, {0x11, PF::RGB5A1}, {0x13, PF::RGB565}, {0x15, PF::RGB888},
                     {0x16, PF::I8},       {0x17, PF::AI88},   {0x1A, PF::BGRA8888}, {0x1B, PF::A8}};
    // Each v2 row is a 2x2 image with 16 bytes, which covers 2 x 2 x 4 for the widest listed type.
    for (const auto& row : v2Formats) {
        Image image;
        EXPECT_TRUE(decodeFor(image, pvr2(2, 2, row.pixelType, 16, countingBytes(16)), everyCapability()))
            << static_cast<int>(row.pixelType);
        EXPECT_EQ(image.getRenderFormat(), row.format);
    }
}

TEST(ImagePVR, RefusedWithoutTheGpuCapabilities) {
    // Each set is everyCapability with a single flag cleared, so any refusal can be traced to that
    // one flag.
    keel::Configuration::Capabilities noBgra = everyCapability();
    noBgra.supportsBGRA8888 = false;
    keel::Configuration::Capabilities noNpot = everyCapability();
    noNpot.supportsNPOT = false;
    const struct {
        const char* name;
        Bytes file;
        keel::Configuration::Capabilities gpu;
    } cases[] = {
        // Every PVR file needs the PVRTC capability, whatever its pixel format.
        {"v3 rgba without pvrtc", pvr3(2, 2, kRGBA8888, 1, 0, {}, countingBytes(16)), noCapability()},
        {"v2 rgba without pvrtc", pvr2(2, 2, 0x12, 16, countingBytes(16)), noCapability()},
        {"v2 bgra", pvr2(2, 2, 0x1A, 16, countingBytes(16)), noBgra},
        {"v3 bgra", pvr3(2, 2, pvr3Format("bgra", {8, 8, 8, 8}), 1, 0, {}, countingBytes(16)), noBgra},
        {"v2 npot", pvr2(3, 2, 0x12, 24, countingBytes(24)), noNpot},
        // ETC1 blocks inside PVR would need expanding: refused like ETC1 files.
        {"v3 etc1", pvr3(4, 4, 6, 1, 0, {}, countingBytes(8)), everyCapability()},
    };
    // A refused file still records PVR as its file type, but it leaves no data and no mipmaps.
    for (const auto& c : cases) {
        Image image;
        EXPECT_FALSE(decodeFor(image, c.file, c.gpu)) << c.name;
        EXPECT_EQ(image.getFileType(), Image::Format::PVR) << c.name;
        EXPECT_EQ(image.getData(), nullptr) << c.name;
        EXPECT_EQ(image.getNumberOfMipmaps(), 0) << c.name;
    }
}

// A 6x7 image rounds up to 8x8, which is 2x2 ETC2 blocks of 4x4 pixels: 4 blocks of 8 bytes for
// RGB and 4 of 16 bytes for RGBA.
TEST(ImageCompressed, Etc2KeepsTheBlocks) {
    const struct {
        uint16_t pkmFormat;
        PF format;
        size_t payload;
    } cases[] = {{1, PF::ETC2_RGB, 4 * 8}, {3, PF::ETC2_RGBA, 4 * 16}};
    for (const auto& c : cases) {
        Image image;
        ASSERT_TRUE(decodeFor(image, pkm("20", c.pkmFormat, 6, 7, countingBytes(c.payload)), everyCapability()));
        EXPECT_EQ(image.getFileType(), Image::Format::ETC2);
        EXPECT_EQ(image.getRenderFormat(), c.format);
        EXPECT_EQ(image.getWidth(), 6);
        EXPECT_EQ(image.getHeight(), 7);
        // ETC2 payloads are kept as compressed blocks exactly as stored, with no mipmap split.
        EXPECT_TRUE(image.isCompressed());
        EXPECT_EQ(image.getNumberOfMipmaps(), 0);
        EXPECT_EQ(imageBytes(image), countingBytes(c.payload));
    }
}

// The last five rows use block sizes outside the standard list, and each expects the square format
// chosen by block width alone, such as 10x4 giving ASTC_10x10.
TEST(ImageCompressed, AstcBlockSizesPickTheFormat) {
    const struct {
        uint8_t blockWidth, blockHeight;
        PF format;
    } cases[] = {
        {4, 4, PF::ASTC_4x4},     {5, 4, PF::ASTC_5x4},     {5, 5, PF::ASTC_5x5},     {6, 5, PF::ASTC_6x5},
        {6, 6, PF::ASTC_6x6},     {8, 5, PF::ASTC_8x5},     {8, 6, PF::ASTC_8x6},     {8, 8, PF::ASTC_8x8},
        {10, 5, PF::ASTC_10x5},   {10, 6, PF::ASTC_10x6},   {10, 8, PF::ASTC_10x8},   {10, 10, PF::ASTC_10x10},
        {12, 10, PF::ASTC_12x10}, {12, 12, PF::ASTC_12x12}, {4, 12, PF::ASTC_4x4},    {5, 12, PF::ASTC_5x5},
        {8, 12, PF::ASTC_8x8},    {10, 4, PF::ASTC_10x10},  {12, 4, PF::ASTC_12x12},
    };
    for (const auto& c : cases) {
        // 24 x 24 pixels in 4x4 blocks is the most any of these formats needs.
        const Bytes payload = countingBytes(6 * 6 * 16);
        // The same 576-byte payload, 6 x 6 blocks of 16 bytes, is used for every block size, and
        // the data must come back unchanged.
        Image image;
        ASSERT_TRUE(decodeFor(image, astc(c.blockWidth, c.blockHeight, 1, 24, 24, payload), everyCapability()))
            << int(c.blockWidth) << "x" << int(c.blockHeight);
        EXPECT_EQ(image.getFileType(), Image::Format::ASTC);
        EXPECT_EQ(image.getRenderFormat(), c.format) << int(c.blockWidth) << "x" << int(c.blockHeight);
        EXPECT_EQ(imageBytes(image), payload);
        EXPECT_EQ(image.getNumberOfMipmaps(), 0);
    }
    Image sixBySix;
    ASSERT_TRUE(decodeFor(sixBySix, astc(6, 6, 1, 6, 6, countingBytes(16)), everyCapability()));
    // The bits per pixel and the alpha flag come from the ASTC_6x6 row of the pixel-format table,
    // not from the payload.
    EXPECT_EQ(sixBySix.getBitPerPixel(), 5);
    EXPECT_TRUE(sixBySix.hasAlpha());
}

// Each of these files is detected, so its file type is set, yet decoding it returns false; even a
// volume ASTC file still reports ASTC.
TEST(ImageCompressed, Etc1DdsAndVolumeAstcAreRefused) {
    const struct {
        const char* name;
        Bytes file;
        Image::Format type;
    } cases[] = {
        {"etc1", pkm("10", 0, 4, 4, countingBytes(8)), Image::Format::ETC},
        {"dds", concat({'D', 'D', 'S', ' '}, countingBytes(124)), Image::Format::S3TC},
        {"astc 3x3x3 blocks", astc(3, 3, 3, 6, 6, countingBytes(64)), Image::Format::ASTC},
    };
    for (const auto& c : cases) {
        Image image;
        EXPECT_FALSE(decodeFor(image, c.file, everyCapability())) << c.name;
        EXPECT_EQ(image.getFileType(), c.type) << c.name;
    }
}

using ImageLiveGpu = LiveGLImageTest;

// Acceptance follows what the live context reports (Mesa llvmpipe: ETC2,
// usually ASTC, never PVRTC).
TEST_F(ImageLiveGpu, AcceptsWhatTheContextSupports) {
    // The expected acceptance for ETC2, ASTC and PVR comes from the live configuration's queries;
    // ETC1 and DDS are expected to fail on any context.
    const struct {
        const char* name;
        Bytes file;
        bool supported;
    } cases[] = {
        {"etc2", pkm("20", 1, 4, 4, countingBytes(8)), configuration->supportsETC2()},
        {"astc", astc(4, 4, 1, 4, 4, countingBytes(16)), configuration->supportsASTC()},
        {"pvr v3", pvr3(2, 2, kRGBA8888, 1, 0, {}, countingBytes(16)), configuration->supportsPVRTC()},
        {"pvr v2", pvr2(2, 2, 0x12, 16, countingBytes(16)), configuration->supportsPVRTC()},
        {"etc1", pkm("10", 0, 4, 4, countingBytes(8)), false},
        {"dds", concat({'D', 'D', 'S', ' '}, countingBytes(124)), false},
    };
    // These checks pin down the context itself, so a host that reports other support shows up here
    // and not as a per-file mismatch.
    EXPECT_TRUE(configuration->supportsETC2());
    EXPECT_FALSE(configuration->supportsPVRTC());
    for (const auto& c : cases) {
        Image image;
        // decode takes no capability set, so the result depends on the fixture's context.
        EXPECT_EQ(decode(image, c.file), c.supported) << c.name;
        // Data is expected to be present exactly when the file is accepted.
        EXPECT_EQ(image.getData() != nullptr, c.supported) << c.name;
    }
}

} // namespace
} // namespace keel_test
