// glibc's heap settings: when the environment lets Keel set them, what they
// keep (a block freed at the end of one frame is taken again the next
// without the kernel faulting its pages in anew, large blocks included) and
// what still goes back (an image decoded and freed on a loading thread).

#include <gtest/gtest.h>

#include <malloc.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "image_fixtures.h"
#include "platform/ImageMemory.h"
#include "platform/linux/HeapSettings.h"
#include "support/ResidentBytes.h"

namespace {

using keel::HeapSettingsChoice;
using keel_test::Bytes;
using keeltest::residentBytes;

bool settingsApplied() {
    return keel::heapSettingsChoice([](const char* name) { return std::getenv(name); }) ==
               HeapSettingsChoice::Apply &&
           keel::applyHeapSettings();
}

long minorFaults() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_minflt;
}

TEST(HeapSettings, TheEnvironmentDecides) {
    const struct {
        std::map<std::string, std::string> environment;
        HeapSettingsChoice expected;
    } cases[] = {
        {{}, HeapSettingsChoice::Apply},
        {{{"KEEL_MALLOC_DEFAULTS", "1"}}, HeapSettingsChoice::KeepDefaults},
        {{{"KEEL_MALLOC_DEFAULTS", "0"}}, HeapSettingsChoice::Apply},
        {{{"KEEL_MALLOC_DEFAULTS", ""}}, HeapSettingsChoice::Apply},
        {{{"MALLOC_TRIM_THRESHOLD_", "1048576"}}, HeapSettingsChoice::LeaveToEnvironment},
        {{{"MALLOC_ARENA_MAX", "2"}}, HeapSettingsChoice::LeaveToEnvironment},
        {{{"GLIBC_TUNABLES", "glibc.malloc.top_pad=0"}}, HeapSettingsChoice::LeaveToEnvironment},
        {{{"GLIBC_TUNABLES", "glibc.rtld.nns=2"}}, HeapSettingsChoice::Apply},
        // Asking for the defaults wins over glibc's own settings.
        {{{"KEEL_MALLOC_DEFAULTS", "yes"}, {"MALLOC_TOP_PAD_", "0"}}, HeapSettingsChoice::KeepDefaults},
    };
    for (const auto& testCase : cases) {
        const auto lookup = [&testCase](const char* name) -> const char* {
            auto it = testCase.environment.find(name);
            return it == testCase.environment.end() ? nullptr : it->second.c_str();
        };
        std::string described;
        for (const auto& entry : testCase.environment) {
            described += entry.first + "=" + entry.second + " ";
        }
        EXPECT_EQ(keel::heapSettingsChoice(lookup), testCase.expected) << described;
    }
}

TEST(HeapSettings, MemoryFreedAtTheEndOfAFrameIsTakenAgainWithoutFaults) {
    if (!settingsApplied()) {
        GTEST_SKIP() << "the environment sets the heap or the allocator is not glibc's";
    }
    // A frame as the GL driver makes one: 72 MiB of 64 KiB blocks, written,
    // then all freed. More than glibc's own trim threshold ever rises to, so
    // with its defaults the heap's top goes back to the kernel at the end.
    constexpr size_t kBlock = 64 * 1024;
    std::vector<char*> blocks(72 * 16);
    const auto frame = [&blocks] {
        for (char*& block : blocks) {
            block = static_cast<char*>(std::malloc(kBlock));
            ASSERT_NE(block, nullptr);
            std::memset(block, 1, kBlock);
        }
        for (char* block : blocks) {
            std::free(block);
        }
    };
    frame();
    const long before = minorFaults();
    frame();
    // 18,000 pages without the settings; a few from anything else.
    EXPECT_LT(minorFaults() - before, 256);
}

TEST(HeapSettings, LargeBlocksFreedEachFrameAreTakenAgainFromTheHeap) {
    if (!settingsApplied()) {
        GTEST_SKIP() << "the environment sets the heap or the allocator is not glibc's";
    }
    // A script's scratch array each frame: megabytes made, written, dropped.
    for (const size_t size : {size_t(4) << 20, size_t(16) << 20}) {
        // From a heap without free space at its top, as a process has it
        // before its first such frame.
        malloc_trim(0);
        const auto frame = [size] {
            // Volatile, so the compiler keeps the allocation.
            char* volatile block = static_cast<char*>(std::malloc(size));
            ASSERT_NE(block, nullptr);
            std::memset(block, 1, size);
            std::free(block);
        };
        frame();
        const size_t mappedBefore = mallinfo2().hblkhd;
        const long faultsBefore = minorFaults();
        int mappedRounds = 0;
        for (int round = 0; round < 8; ++round) {
            char* volatile block = static_cast<char*>(std::malloc(size));
            ASSERT_NE(block, nullptr);
            // In the heap, not a mapping made for it and unmapped when freed.
            mappedRounds += mallinfo2().hblkhd != mappedBefore ? 1 : 0;
            std::memset(block, 1, size);
            std::free(block);
        }
        EXPECT_EQ(mappedRounds, 0) << size;
        // A fresh mapping each round would fault every one of its pages.
        EXPECT_LT(minorFaults() - faultsBefore, 256) << size;
    }
}

TEST(HeapSettings, AnImageFreedOnALoadingThreadGoesBack) {
    if (!settingsApplied()) {
        GTEST_SKIP() << "the environment sets the heap or the allocator is not glibc's";
    }
    // 2048 x 2048 images decoded and released on a thread of their own, as
    // the loading threads do. A thread's arena keeps what it once held, so
    // neither the pixels nor a buffer as large as them may come from it.
    constexpr int kSide = 2048;
    constexpr long kImage = long(kSide) * kSide * 4;
    Bytes pixels(static_cast<size_t>(kImage));
    for (size_t i = 0; i < pixels.size(); ++i) {
        pixels[i] = static_cast<uint8_t>(i / 4096);
    }
    const Bytes tgaFile = keel_test::tga(2, kSide, kSide, 32, true, pixels);
    const Bytes rgb(pixels.begin(), pixels.begin() + kImage / 4 * 3);
    char tgaPath[] = "/tmp/keel-heap-XXXXXX";
    const int fd = mkstemp(tgaPath);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(write(fd, tgaFile.data(), tgaFile.size()), static_cast<ssize_t>(tgaFile.size()));
    close(fd);
    const struct {
        const char* name;
        Bytes file; // empty: read from tgaPath
    } cases[] = {
        {"PNG", keel_test::rgbaPng(kSide, kSide, pixels)},
        // Keeps every coefficient of the image until its last scan.
        {"progressive JPEG", keel_test::encodeJpeg(rgb, kSide, kSide, 3, true)},
        {"TGA", tgaFile},
        {"gzipped TGA", keel_test::gzipped(tgaFile)},
        {"KLZ TGA", keel_test::klz(tgaFile)},
        {"TGA file", {}},
    };
    for (const auto& testCase : cases) {
        bool decoded = false;
        long imageBytes = 0;
        long grownWhileHeld = 0;
        long grownAfterRelease = 0;
        std::thread loader([&] {
            const long before = residentBytes();
            {
                keel::Image image;
                decoded = testCase.file.empty() ? image.initWithImageFile(tgaPath)
                                                : keel_test::decode(image, testCase.file);
                imageBytes = image.getDataLen();
                grownWhileHeld = residentBytes() - before;
            }
            // What image memory keeps for the next image goes back once
            // loading rests; an arena would keep it for good.
            keel::releaseKeptImageMemory();
            grownAfterRelease = residentBytes() - before;
        });
        loader.join();
        ASSERT_TRUE(decoded) << testCase.name;
        EXPECT_GE(grownWhileHeld, imageBytes) << testCase.name;
        EXPECT_LT(grownAfterRelease, imageBytes / 8) << testCase.name;
    }
    unlink(tgaPath);
}

} // namespace
