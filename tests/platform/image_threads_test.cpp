/*
 * Decodes each of nine files once on the test thread to record whether it decoded and which bytes
 * it gave. Three threads then decode every file 20 times over and count, in an atomic, each result
 * that differs from that record. The 64 bytes of 0x42 exercise the failure path as well.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include <webp/encode.h>

#include "image_fixtures.h"

namespace keel_test {
namespace {

using keel::Image;

using ImageThreads = LiveGLImageTest;

// The script image loader decodes on three pool threads at once, asking the
// live Configuration (made on this thread first) about compressed formats.
TEST_F(ImageThreads, ThreeWorkersDecodeAtOnce) {
    uint8_t* webp = nullptr;
    const Bytes webpPixels = countingBytes(9 * 7 * 4);
    // The encoder allocates its output through webp; the bytes are copied out and then freed with
    // WebPFree.
    const size_t webpSize = WebPEncodeLosslessRGBA(webpPixels.data(), 9, 7, 9 * 4, &webp);
    const Bytes webpFile(webp, webp + webpSize);
    WebPFree(webp);
    const std::vector<Bytes> files = {
        rgbaPng(17, 9, countingBytes(17 * 9 * 4)),
        encodeJpeg(countingBytes(24 * 16 * 3), 24, 16, 3),
        writeTiff(5, 6, 4, countingBytes(5 * 6 * 4)),
        webpFile,
        pkm("20", 1, 8, 8, countingBytes(32)),
        astc(4, 4, 1, 8, 8, countingBytes(64)),
        tga(10, 4, 3, 24, false, {0x8B, 1, 2, 3}),
        gzipped(rgbaPng(3, 3, countingBytes(36))),
        Bytes(64, 0x42),
    };
    struct Expected {
        bool decoded;
        Bytes pixels;
    };
    std::vector<Expected> expected;
    for (const Bytes& file : files) {
        Image image;
        const bool decoded = decode(image, file);
        expected.push_back({decoded, imageBytes(image)});
    }
    ASSERT_TRUE(expected[0].decoded);
    // The ETC2 file's result has to follow what the live configuration reports.
    ASSERT_EQ(expected[4].decoded, configuration->supportsETC2());

    std::atomic<int> mismatches{0};
    std::vector<std::thread> workers;
    for (int worker = 0; worker < 3; ++worker) {
        workers.emplace_back([&, worker] {
            for (int round = 0; round < 20; ++round) {
                for (size_t i = 0; i < files.size(); ++i) {
                    // Each worker starts at a different file (worker 1 takes file 1 first), so the
                    // threads mostly decode different formats at the same moment.
                    const size_t which = (i + static_cast<size_t>(worker)) % files.size();
                    Image image;
                    const bool decoded = decode(image, files[which]);
                    if (decoded != expected[which].decoded || imageBytes(image) != expected[which].pixels) {
                        ++mismatches;
                    }
                }
            }
        });
    }
    for (std::thread& worker : workers) {
        worker.join();
    }
    EXPECT_EQ(mismatches.load(), 0);
}

} // namespace
} // namespace keel_test
