// Image memory: blocks that keep their bytes through every size and
// reallocation, small ones with their pages in place, are kept for the next
// image when released from any thread and then go back to the system, and
// refuse a block that is not theirs.

#include <gtest/gtest.h>

#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "platform/ImageMemory.h"
#include "platform/linux/image-memory/ImageMemoryClock.h"
#include "support/ResidentBytes.h"

#if defined(__SANITIZE_ADDRESS__)
#define KEEL_TEST_UNDER_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define KEEL_TEST_UNDER_ASAN 1
#endif
#endif

namespace {

using keel::ImageMemoryBlock;
using keeltest::residentBytes;
using Clock = keel::ImageMemoryCache::Clock;

std::atomic<Clock::rep> heldTime{0};

Clock::time_point heldNow() {
    return Clock::time_point(Clock::duration(heldTime.load()));
}

// Image memory's clock stands still while a test that counts on what is
// kept runs: the idle time (a fifth of a second) would otherwise give a
// block back whenever the test is slow (a loaded machine, a sanitizer).
class HeldClock {
public:
    HeldClock() {
        heldTime = Clock::now().time_since_epoch().count();
        keel::setImageMemoryClock(heldNow);
    }
    ~HeldClock() { keel::setImageMemoryClock(nullptr); }
    HeldClock(const HeldClock&) = delete;
    HeldClock& operator=(const HeldClock&) = delete;
};

void fill(unsigned char* bytes, size_t size) {
    for (size_t i = 0; i < size; ++i) {
        bytes[i] = static_cast<unsigned char>(i * 7 + i / 251);
    }
}

// The length of the prefix that still holds fill's pattern.
size_t filledPrefix(const unsigned char* bytes, size_t size) {
    for (size_t i = 0; i < size; ++i) {
        if (bytes[i] != static_cast<unsigned char>(i * 7 + i / 251)) {
            return i;
        }
    }
    return size;
}

// Around the size where blocks leave malloc for mappings of their own.
constexpr size_t kSizes[] = {0, 1, 4096, 64 * 1024 - 1, 64 * 1024, 5 * 1024 * 1024 + 3};

TEST(ImageMemory, BlocksOfEverySizeAreWritableAndZeroedWhenAsked) {
    for (const size_t size : kSizes) {
        ImageMemoryBlock zeroed(keel::allocateZeroedImageMemory(size));
        ASSERT_NE(zeroed, nullptr) << size;
        for (size_t i = 0; i < size; ++i) {
            if (zeroed[i] != 0) {
                ADD_FAILURE() << "byte " << i << " of " << size << " is not zero";
                break;
            }
        }
        ImageMemoryBlock block(keel::allocateImageMemory(size));
        ASSERT_NE(block, nullptr) << size;
        fill(block.get(), size);
        EXPECT_EQ(filledPrefix(block.get(), size), size);
    }
}

TEST(ImageMemory, ReallocationKeepsTheBytesAcrossEveryKindOfBlock) {
    // Growing from malloc into a mapping, growing a mapping, shrinking it,
    // and a null block, as a decoder growing its rows does.
    const size_t steps[] = {100, 60 * 1024, 200 * 1024, 20 * 1024 * 1024, 1000, 70 * 1024};
    unsigned char* block = keel::reallocateImageMemory(nullptr, 10);
    ASSERT_NE(block, nullptr);
    fill(block, 10);
    size_t filled = 10;
    for (const size_t size : steps) {
        block = keel::reallocateImageMemory(block, size);
        ASSERT_NE(block, nullptr) << size;
        const size_t kept = std::min(filled, size);
        EXPECT_EQ(filledPrefix(block, kept), kept) << size;
        fill(block, size);
        filled = size;
    }
    keel::releaseImageMemory(block);
    keel::releaseImageMemory(nullptr);
}

TEST(ImageMemory, ALargeBlockReleasedOnAnotherThreadIsTheNextImagesAndThenLeavesTheProcess) {
#if defined(KEEL_TEST_UNDER_ASAN)
    GTEST_SKIP() << "under AddressSanitizer blocks come from its allocator, which holds freed memory back";
#endif
    // As a script's pixels are: decoded on one thread, let go on another.
    constexpr size_t kImage = 16 * 1024 * 1024;
    // The rest of the process may give back a few pages meanwhile (the
    // thread's own, a sanitizer's): a block kept holds nearly all of its.
    constexpr long kKeptAtLeast = static_cast<long>(kImage - kImage / 64);
    const HeldClock clock;
    keel::releaseKeptImageMemory();
    const long before = residentBytes();
    unsigned char* pixels = keel::allocateImageMemory(kImage);
    ASSERT_NE(pixels, nullptr);
    std::memset(pixels, 0x5A, kImage);
    const long held = residentBytes();
    std::thread([pixels] { keel::releaseImageMemory(pixels); }).join();
    // Kept for the next image of its size, with its pages.
    EXPECT_GE(residentBytes() - before, kKeptAtLeast);
    unsigned char* next = keel::allocateImageMemory(kImage + 100000);
    EXPECT_EQ(next, pixels);
    ImageMemoryBlock zeroed(keel::allocateZeroedImageMemory(kImage));
    ASSERT_NE(zeroed, nullptr);
    keel::releaseImageMemory(next);
    // The kept block comes back zeroed when zeroes are asked for.
    ImageMemoryBlock reused(keel::allocateZeroedImageMemory(kImage));
    ASSERT_EQ(reused.get(), next);
    EXPECT_EQ(*std::max_element(reused.get(), reused.get() + kImage), 0);
    reused.reset();
    zeroed.reset();
    keel::releaseKeptImageMemory();
    const long after = residentBytes();
    EXPECT_GE(held - before, kKeptAtLeast);
    EXPECT_LT(after - before, static_cast<long>(kImage / 8));
}

TEST(ImageMemory, ABlockALittleLargerGrowsTheOneReleasedBeforeItWithItsPagesAndComesBackZeroedWhenAsked) {
#if defined(KEEL_TEST_UNDER_ASAN)
    GTEST_SKIP() << "under AddressSanitizer blocks come from its allocator";
#endif
    // Images growing slowly: each a size class above the one before.
    constexpr size_t kBefore = 900 * 1024;
    constexpr size_t kNext = 1100 * 1024;
    const auto page = static_cast<size_t>(sysconf(_SC_PAGESIZE));
    const HeldClock clock;
    for (const bool zeroed : {false, true}) {
        keel::releaseKeptImageMemory();
        unsigned char* before = keel::allocateImageMemory(kBefore);
        ASSERT_NE(before, nullptr);
        std::memset(before, 0x5A, kBefore);
        keel::releaseImageMemory(before);
        ImageMemoryBlock next(zeroed ? keel::allocateZeroedImageMemory(kNext) : keel::allocateImageMemory(kNext));
        ASSERT_NE(next, nullptr);
        if (zeroed) {
            EXPECT_EQ(*std::max_element(next.get(), next.get() + kNext), 0);
        } else {
            // The pages the block before faulted in are in place.
            auto* start = reinterpret_cast<unsigned char*>(reinterpret_cast<uintptr_t>(next.get()) / page * page);
            std::vector<unsigned char> resident(kBefore / page);
            ASSERT_EQ(mincore(start, resident.size() * page, resident.data()), 0);
            EXPECT_EQ(std::count(resident.begin(), resident.end(), 0), 0);
        }
    }
    keel::releaseKeptImageMemory();
}

TEST(ImageMemory, ASmallNewBlockWrittenWholeHasItsPagesInPlaceAtOnce) {
#if defined(KEEL_TEST_UNDER_ASAN)
    GTEST_SKIP() << "under AddressSanitizer blocks come from its allocator";
#endif
    // A small image's decode is short beside faulting its pages one by one;
    // a large one's, or a buffer that grows, gets them as it writes them.
    const auto page = static_cast<size_t>(sysconf(_SC_PAGESIZE));
    const struct {
        const char* what;
        size_t size;
        bool grows;
        bool inPlace;
    } cases[] = {
        {"a small image", 100 * 1024, false, true},
        {"a large image", 1024 * 1024, false, false},
        {"a small buffer that grows", 100 * 1024, true, false},
    };
    const HeldClock clock;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // A new mapping, not one kept from before.
        keel::releaseKeptImageMemory();
        ImageMemoryBlock block(c.grows ? keel::reallocateImageMemory(nullptr, c.size)
                                       : keel::allocateImageMemory(c.size));
        ASSERT_NE(block, nullptr);
        auto* start = reinterpret_cast<unsigned char*>(reinterpret_cast<uintptr_t>(block.get()) / page * page);
        const size_t pages = (static_cast<size_t>(block.get() - start) + c.size + page - 1) / page;
        std::vector<unsigned char> resident(pages);
        ASSERT_EQ(mincore(start, pages * page, resident.data()), 0);
        const auto inPlace = static_cast<size_t>(std::count_if(resident.begin(), resident.end(),
                                                               [](unsigned char p) { return (p & 1) != 0; }));
        // Without: only the page its header was written into.
        EXPECT_EQ(inPlace, c.inPlace ? pages : 1u);
    }
    keel::releaseKeptImageMemory();
}

TEST(ImageMemory, ReleasingABlockFromElsewhereEndsTheProcess) {
    // free() and releaseImageMemory are not interchangeable; a mix-up stops
    // at once instead of corrupting the heap.
    EXPECT_DEATH(
        {
            auto* foreign = static_cast<unsigned char*>(std::calloc(1, 256));
            keel::releaseImageMemory(foreign + 128);
        },
        "not a block of image memory");
}

} // namespace
