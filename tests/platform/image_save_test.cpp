/*
 * Tests Image::saveToFile on a 16 x 16 premultiplied RGBA image that each test gets in a fresh
 * temporary folder, made in SetUp and removed in TearDown. A name with png in it, in either case
 * and even before another suffix, gives a PNG file; any other name, including one with no suffix,
 * gives a JPEG. The flag asks for three channels. Each saved file is read back through the
 * fixture's PNG or JPEG reader and compared pixel by pixel. Listing the folder afterwards shows
 * whether a save, or a failed save, left any other file behind.
 */
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <iterator>

#include "image_fixtures.h"

namespace keel_test {
namespace {

using keel::Image;

Bytes readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return Bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// The names are sorted so that comparing them does not depend on the order the directory returns.
// Every entry counts, so a leftover temporary file would show up in the list.
std::vector<std::string> entriesOf(const std::string& folder) {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        names.push_back(entry.path().filename().string());
    }
    std::sort(names.begin(), names.end());
    return names;
}

// 16 x 16 RGBA, premultiplied: opaque (200, 100, 50) except two pixels in the
// top-left corner: half-transparent (64, 32, 0, 128) and fully transparent.
Bytes premultipliedPixels() {
    Bytes rgba;
    for (int i = 0; i < 16 * 16; ++i) {
        rgba.insert(rgba.end(), {200, 100, 50, 255});
    }
    const uint8_t half[] = {64, 32, 0, 128};
    // The first four bytes are pixel (0, 0); the next four, zeroed below, are pixel (1, 0).
    memcpy(&rgba[0], half, 4);
    memset(&rgba[4], 0, 4);
    return rgba;
}

Bytes pixelAt(const ReadBack& image, int x, int y) {
    // For example, pixel (15, 15) of a 16-wide RGBA image starts at byte (15 * 16 + 15) * 4 =
    // 1020.
    const size_t at = (static_cast<size_t>(y) * image.width + static_cast<size_t>(x)) * image.channels;
    return Bytes(image.pixels.begin() + static_cast<long>(at),
                 image.pixels.begin() + static_cast<long>(at) + image.channels);
}

class ImageSave : public ::testing::Test {
protected:
    void SetUp() override {
        // mkdtemp overwrites the Xs in place, so the pattern has to be a writable array and not a
        // literal.
        char pattern[] = "/tmp/keel-image-save-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        folder = pattern;
        const Bytes pixels = premultipliedPixels();
        // The 1024 bytes are 16 * 16 pixels of 4 bytes each.
        ASSERT_TRUE(rgba.initWithRawData(pixels.data(), static_cast<ssize_t>(pixels.size()), 16, 16, 8, false));
    }
    void TearDown() override { std::filesystem::remove_all(folder); }

    std::string folder;
    Image rgba;
};

TEST_F(ImageSave, PathChoosesPngOrJpegAndTheFlagChoosesChannels) {
    const struct {
        const char* name;
        bool toRGB;
        bool png;
        int channels;
    } cases[] = {
        {"shot.PNG", false, true, 4},   {"shot.png", true, true, 3},  {"archive.png.bak", false, true, 4},
        {"shot.jpeg", false, false, 3}, {"shot", false, false, 3},    {"shot.jpg", true, false, 3},
    };
    for (const auto& c : cases) {
        const std::string path = folder + "/" + c.name;
        ASSERT_TRUE(rgba.saveToFile(path, c.toRGB)) << c.name;
        const Bytes file = readFile(path);
        ReadBack back;
        if (c.png) {
            ASSERT_TRUE(readPng(file, &back)) << c.name;
        } else {
            // Every JPEG begins with the start-of-image marker FF D8.
            ASSERT_EQ(Bytes(file.begin(), file.begin() + 2), Bytes({0xFF, 0xD8})) << c.name;
            ASSERT_TRUE(readJpeg(file, &back)) << c.name;
        }
        EXPECT_EQ(back.width, 16u) << c.name;
        EXPECT_EQ(back.height, 16u) << c.name;
        EXPECT_EQ(back.channels, c.channels) << c.name;
        // Straight alpha divides by alpha: 64 * 255 / 128 = 127.5, which rounds to 128, and 32 *
        // 255 / 128 = 63.75, which rounds to 64.
        if (c.png && c.channels == 4) {
            // Stored straight: the premultiplied colour divided by alpha.
            EXPECT_EQ(pixelAt(back, 0, 0), Bytes({128, 64, 0, 128})) << c.name;
            EXPECT_EQ(pixelAt(back, 1, 0), Bytes({0, 0, 0, 0})) << c.name;
            EXPECT_EQ(pixelAt(back, 15, 15), Bytes({200, 100, 50, 255})) << c.name;
        } else if (c.png) {
            // Alpha dropped, colour bytes as they are.
            EXPECT_EQ(pixelAt(back, 0, 0), Bytes({64, 32, 0})) << c.name;
            EXPECT_EQ(pixelAt(back, 15, 15), Bytes({200, 100, 50})) << c.name;
        } else {
            // JPEG is lossy, so the check allows a difference of up to 4, at a pixel away from the
            // two odd corner pixels.
            const Bytes far = pixelAt(back, 12, 12);
            EXPECT_NEAR(far[0], 200, 4) << c.name;
            EXPECT_NEAR(far[1], 100, 4) << c.name;
            EXPECT_NEAR(far[2], 50, 4) << c.name;
        }
    }
}

TEST_F(ImageSave, RgbImagesRoundTrip) {
    // 4 wide by 3 high with 3 channels makes 36 bytes.
    const Bytes rgb = countingBytes(4 * 3 * 3);
    Image image;
    ASSERT_TRUE(decodeFor(image, encodePng({4, 3, PNG_COLOR_TYPE_RGB, 8, rgb}), noCapability()));
    ASSERT_TRUE(image.saveToFile(folder + "/rgb.png", false));
    ReadBack back;
    ASSERT_TRUE(readPng(readFile(folder + "/rgb.png"), &back));
    EXPECT_EQ(back.channels, 3);
    EXPECT_EQ(back.pixels, rgb);
}

TEST_F(ImageSave, ReplacesTheTargetAtomically) {
    const std::string path = folder + "/shot.png";
    // The old file must be replaced, and the listing below must show no temporary file next to it.
    std::ofstream(path) << "old contents";
    ASSERT_TRUE(rgba.saveToFile(path, false));
    ReadBack back;
    EXPECT_TRUE(readPng(readFile(path), &back));
    EXPECT_EQ(entriesOf(folder), std::vector<std::string>({"shot.png"}));
}

TEST_F(ImageSave, FailuresAreReported) {
    // A directory in the way: the rename fails and the temporary file goes.
    ASSERT_EQ(mkdir((folder + "/taken.png").c_str(), 0755), 0);
    EXPECT_FALSE(rgba.saveToFile(folder + "/taken.png", false));
    // These saves fail because the parent folder is missing, the path names a folder, or the path
    // is empty.
    EXPECT_FALSE(rgba.saveToFile(folder + "/missing/shot.png", false));
    EXPECT_FALSE(rgba.saveToFile(folder + "/", false));
    EXPECT_FALSE(rgba.saveToFile("", false));
    // None of the failed saves may leave a file behind.
    EXPECT_EQ(entriesOf(folder), std::vector<std::string>({"taken.png"}));

    Image grey;
    ASSERT_TRUE(decodeFor(grey, encodePng({2, 2, PNG_COLOR_TYPE_GRAY, 8, {1, 2, 3, 4}}), noCapability()));
    Image compressed;
    ASSERT_TRUE(decodeFor(compressed, astc(4, 4, 1, 4, 4, countingBytes(16)), everyCapability()));
    Image empty;
    // The grey image, the compressed image and the empty image are each refused for both PNG and
    // JPEG, and none of them may create a file.
    for (Image* image : {&grey, &compressed, &empty}) {
        EXPECT_FALSE(image->saveToFile(folder + "/other.png", false));
        EXPECT_FALSE(image->saveToFile(folder + "/other.jpg", false));
    }
    EXPECT_EQ(entriesOf(folder), std::vector<std::string>({"taken.png"}));
}

} // namespace
} // namespace keel_test
