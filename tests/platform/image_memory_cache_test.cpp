// The mappings image memory keeps for the next images: taken again with
// their pages in place, only by a block of their size class, bounded with
// the oldest going first, and each given back once no image of its size
// class took one for the idle time, by an injected clock.

#include <gtest/gtest.h>

#include <sys/mman.h>
#include <unistd.h>

#include <atomic>
#include <cstring>
#include <thread>
#include <vector>

#include "platform/linux/ImageMemoryCache.h"

namespace {

using keel::ImageMemoryCache;
using Clock = ImageMemoryCache::Clock;
using std::chrono::milliseconds;

const size_t kPage = static_cast<size_t>(sysconf(_SC_PAGESIZE));
constexpr size_t kKiB = 1024;
constexpr size_t kMiB = 1024 * 1024;

void* newMapping(size_t bytes) {
    void* start = mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    return start == MAP_FAILED ? nullptr : start;
}

// Pages of the range in memory; -1 once the range is no longer mapped.
long residentPages(void* start, size_t bytes) {
    std::vector<unsigned char> pages((bytes + kPage - 1) / kPage);
    if (mincore(start, bytes, pages.data()) != 0) {
        return -1;
    }
    long resident = 0;
    for (const unsigned char page : pages) {
        resident += page & 1;
    }
    return resident;
}

TEST(ImageMemoryCache, SizeClassesAreWholePagesAtMostAQuarterLarger) {
    const struct {
        size_t bytes;
        size_t mapping;
    } cases[] = {
        {1, kPage},
        {4 * kPage, 4 * kPage},
        // The smallest mapped block: 64 KiB and a header.
        {64 * kKiB + 64, 80 * kKiB},
        {256 * kKiB, 256 * kKiB},
        {256 * kKiB + 1, 320 * kKiB},
        // A 1448 x 1448 RGBA image and a header.
        {1448 * 1448 * 4 + 64, 8 * kMiB},
        {16 * kMiB + 64, 20 * kMiB},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(ImageMemoryCache::mappingBytesFor(c.bytes), c.mapping) << c.bytes;
    }
    for (size_t bytes = 1; bytes < 64 * kMiB; bytes = bytes * 9 / 8 + 1) {
        const size_t mapping = ImageMemoryCache::mappingBytesFor(bytes);
        EXPECT_GE(mapping, bytes);
        EXPECT_EQ(mapping % kPage, 0u) << bytes;
        EXPECT_LE(mapping, bytes + bytes / 4 + kPage) << bytes;
        // A class's own size is its class.
        EXPECT_EQ(ImageMemoryCache::mappingBytesFor(mapping), mapping) << bytes;
    }
}

TEST(ImageMemoryCache, AMappingGivenBackIsTakenAgainWithItsPagesInPlace) {
    ImageMemoryCache cache(64 * kMiB, std::chrono::seconds(1));
    const Clock::time_point start;
    const size_t bytes = ImageMemoryCache::mappingBytesFor(1 * kMiB);
    auto* mapping = static_cast<unsigned char*>(newMapping(bytes));
    ASSERT_NE(mapping, nullptr);
    std::memset(mapping, 0x5A, bytes);
    EXPECT_TRUE(cache.give(mapping, bytes, start));
    EXPECT_EQ(cache.keptBytes(), bytes);
    // Another size class does not take it.
    EXPECT_EQ(cache.take(ImageMemoryCache::mappingBytesFor(bytes + 1), start), nullptr);
    auto* again = static_cast<unsigned char*>(cache.take(bytes, start + milliseconds(10)));
    ASSERT_EQ(again, mapping);
    EXPECT_EQ(cache.keptBytes(), 0u);
    // Faulted in already: the next image writes without a fault. The cache
    // wrote only into the first bytes.
    EXPECT_EQ(residentPages(again, bytes), static_cast<long>(bytes / kPage));
    EXPECT_EQ(again[bytes / 2], 0x5A);
    EXPECT_EQ(again[bytes - 1], 0x5A);
    munmap(again, bytes);
}

TEST(ImageMemoryCache, WhatIsKeptIsBoundedAndTheOldestGoFirst) {
    const size_t bytes = ImageMemoryCache::mappingBytesFor(100 * kKiB);
    ImageMemoryCache cache(3 * bytes, std::chrono::seconds(1));
    Clock::time_point now;
    std::vector<void*> given;
    for (int i = 0; i < 4; ++i) {
        given.push_back(newMapping(bytes));
        ASSERT_NE(given.back(), nullptr);
        cache.give(given.back(), bytes, now += milliseconds(1));
    }
    EXPECT_EQ(cache.keptBytes(), 3 * bytes);
    // The first one went back to the system.
    EXPECT_EQ(residentPages(given[0], bytes), -1);
    // The newest comes out first; given again, it is the newest again, and
    // one more pushes out the oldest left.
    EXPECT_EQ(cache.take(bytes, now), given[3]);
    cache.give(given[3], bytes, now += milliseconds(1));
    given.push_back(newMapping(bytes));
    ASSERT_NE(given.back(), nullptr);
    cache.give(given[4], bytes, now += milliseconds(1));
    EXPECT_EQ(residentPages(given[1], bytes), -1);
    for (const int i : {4, 3, 2}) {
        EXPECT_EQ(cache.take(bytes, now), given[i]) << i;
    }
    EXPECT_EQ(cache.take(bytes, now), nullptr);
    // One mapping beyond the limit by itself is not kept, and takes nothing
    // that is.
    cache.give(given[2], bytes, now);
    const size_t huge = ImageMemoryCache::mappingBytesFor(4 * bytes);
    void* hugeMapping = newMapping(huge);
    ASSERT_NE(hugeMapping, nullptr);
    EXPECT_FALSE(cache.give(hugeMapping, huge, now));
    EXPECT_EQ(residentPages(hugeMapping, huge), -1);
    EXPECT_EQ(cache.keptBytes(), bytes);
    for (const int i : {3, 4}) {
        munmap(given[i], bytes);
    }
}

TEST(ImageMemoryCache, AMappingGoesBackOnceNoImageOfItsSizeWasTakenForTheIdleTime) {
    // A burst of large images, then small ones now and then: what the burst
    // left goes back while the small ones go on, and the rest once they stop.
    ImageMemoryCache cache(64 * kMiB, std::chrono::seconds(1));
    const Clock::time_point start;
    EXPECT_EQ(cache.releaseIdle(start), Clock::time_point::max());
    const size_t large = ImageMemoryCache::mappingBytesFor(3 * kMiB);
    const size_t small = ImageMemoryCache::mappingBytesFor(200 * kKiB);
    void* burst = newMapping(large);
    void* icon = newMapping(small);
    ASSERT_NE(burst, nullptr);
    ASSERT_NE(icon, nullptr);
    EXPECT_TRUE(cache.give(burst, large, start));
    // Not empty any more: no new start for the idle watch.
    EXPECT_FALSE(cache.give(icon, small, start + milliseconds(500)));
    EXPECT_EQ(cache.releaseIdle(start + milliseconds(999)), start + milliseconds(1000));
    EXPECT_EQ(cache.keptBytes(), large + small);
    EXPECT_EQ(cache.releaseIdle(start + milliseconds(1000)), start + milliseconds(1500));
    EXPECT_EQ(residentPages(burst, large), -1);
    EXPECT_EQ(cache.keptBytes(), small);
    // The small one is taken and given back: kept a second from then.
    ASSERT_EQ(cache.take(small, start + milliseconds(1200)), icon);
    cache.give(icon, small, start + milliseconds(1200));
    EXPECT_EQ(cache.releaseIdle(start + milliseconds(1500)), start + milliseconds(2200));
    EXPECT_EQ(cache.keptBytes(), small);
    EXPECT_EQ(cache.releaseIdle(start + milliseconds(2200)), Clock::time_point::max());
    EXPECT_EQ(cache.keptBytes(), 0u);
    EXPECT_EQ(residentPages(icon, small), -1);
}

TEST(ImageMemoryCache, ImagesOfOneSizeLoadingSlowlyKeepWhatACollectionLetGoOfForThem) {
    // A young collection lets go of many images of one size at once; a game
    // loading one such image now and then takes them one by one, slower
    // than the idle time would keep each by itself.
    ImageMemoryCache cache(64 * kMiB, std::chrono::seconds(1));
    const Clock::time_point start;
    const size_t bytes = ImageMemoryCache::mappingBytesFor(1 * kMiB);
    std::vector<void*> dropped;
    for (int i = 0; i < 4; ++i) {
        dropped.push_back(newMapping(bytes));
        ASSERT_NE(dropped.back(), nullptr);
        cache.give(dropped.back(), bytes, start);
    }
    for (int i = 3; i >= 1; --i) {
        const Clock::time_point now = start + milliseconds(700) * (4 - i);
        EXPECT_EQ(cache.releaseIdle(now), now - milliseconds(700) + std::chrono::seconds(1)) << i;
        EXPECT_EQ(cache.take(bytes, now), dropped[i]) << i;
    }
    // Taken 2.1 s after it was given, with its pages.
    EXPECT_EQ(cache.releaseIdle(start + milliseconds(2800)), start + milliseconds(3100));
    EXPECT_EQ(cache.take(bytes, start + milliseconds(2800)), dropped[0]);
    for (void* mapping : dropped) {
        munmap(mapping, bytes);
    }
}

TEST(ImageMemoryCache, ReleaseAllGivesEverythingBackAtOnce) {
    ImageMemoryCache cache(64 * kMiB, std::chrono::seconds(1));
    const size_t bytes = ImageMemoryCache::mappingBytesFor(300 * kKiB);
    void* mapping = newMapping(bytes);
    ASSERT_NE(mapping, nullptr);
    cache.give(mapping, bytes, Clock::time_point());
    cache.releaseAll();
    EXPECT_EQ(cache.keptBytes(), 0u);
    EXPECT_EQ(residentPages(mapping, bytes), -1);
    EXPECT_EQ(cache.take(bytes, Clock::time_point()), nullptr);
}

TEST(ImageMemoryCache, LoadingThreadsShareItWithoutHandingOneMappingOutTwice) {
    // Loading threads take and give while the main thread gives what
    // scripts let go of; a mapping handed out twice would show another
    // thread's mark.
    const size_t sizes[] = {ImageMemoryCache::mappingBytesFor(70 * kKiB),
                            ImageMemoryCache::mappingBytesFor(300 * kKiB),
                            ImageMemoryCache::mappingBytesFor(1 * kMiB)};
    const size_t limit = 4 * sizes[2];
    ImageMemoryCache cache(limit, std::chrono::seconds(1));
    std::atomic<int> clashes{0};
    std::vector<std::thread> threads;
    for (int thread = 0; thread < 4; ++thread) {
        threads.emplace_back([&, thread] {
            for (int round = 0; round < 400; ++round) {
                const size_t bytes = sizes[(round + thread) % 3];
                auto* mapping = static_cast<volatile int*>(cache.take(bytes, Clock::now()));
                if (mapping == nullptr) {
                    mapping = static_cast<volatile int*>(newMapping(bytes));
                    ASSERT_NE(mapping, nullptr);
                }
                const size_t mark = bytes / sizeof(int) - 1;
                mapping[mark] = thread;
                std::this_thread::yield();
                if (mapping[mark] != thread) {
                    ++clashes;
                }
                cache.give(const_cast<int*>(mapping), bytes, Clock::now());
            }
        });
    }
    for (auto& thread : threads) {
        thread.join();
    }
    EXPECT_EQ(clashes.load(), 0);
    EXPECT_LE(cache.keptBytes(), limit);
}

} // namespace
