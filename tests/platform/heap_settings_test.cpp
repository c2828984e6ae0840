// glibc's heap settings: when the environment lets Keel set them, what they
// keep (a block freed at the end of one frame is taken again the next
// without the kernel faulting its pages in anew) and what they give back (a
// decoded image freed on a loading thread).

#include <gtest/gtest.h>

#include <malloc.h>
#include <sys/resource.h>

#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "platform/linux/HeapSettings.h"

namespace {

using keel::HeapSettingsChoice;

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

TEST(HeapSettings, AnImageFreedOnALoadingThreadGoesBack) {
    if (!settingsApplied()) {
        GTEST_SKIP() << "the environment sets the heap or the allocator is not glibc's";
    }
    // A 2048 x 2048 image, decoded and freed on a thread of its own: a
    // thread's arena keeps whatever it holds, so the block must be a mapping
    // of its own and unmapped when freed.
    constexpr size_t kImage = 2048 * 2048 * 4;
    size_t mappedWhileHeld = 0;
    size_t mappedAfterFree = 0;
    size_t mappedBefore = 0;
    std::thread loader([&] {
        mappedBefore = mallinfo2().hblkhd;
        // Volatile, so the compiler keeps the allocation.
        void* volatile pixels = std::malloc(kImage);
        ASSERT_NE(pixels, nullptr);
        mappedWhileHeld = mallinfo2().hblkhd;
        std::free(pixels);
        mappedAfterFree = mallinfo2().hblkhd;
    });
    loader.join();
    EXPECT_GE(mappedWhileHeld - mappedBefore, kImage);
    EXPECT_GE(mappedWhileHeld - mappedAfterFree, kImage);
}

} // namespace
