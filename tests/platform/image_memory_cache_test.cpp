// The mappings image memory keeps for the next images: taken again with
// their pages in place, by a block of their size class or of a neighbouring
// one, bounded with the oldest going first, kept only within their class's
// recent demand and given back once their class rested for the idle time,
// by an injected clock.

#include <gtest/gtest.h>

#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cmath>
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

// Loads and collections as a game makes them, against the cache, with
// the watch image memory runs: it looks when a give asks for it and when
// the last look said. Counts the mappings it had to make.
class Loads {
public:
    explicit Loads(ImageMemoryCache& cache) : _cache(cache) {}
    ~Loads() {
        for (const Mapping& mapping : _inUse) {
            munmap(mapping.start, mapping.bytes);
        }
    }

    // An image of `bytes` loaded at `now`, in use until a collection.
    void load(size_t bytes, Clock::time_point now) {
        watchUntil(now);
        const size_t wanted = ImageMemoryCache::mappingBytesFor(bytes);
        ImageMemoryCache::Taken taken = _cache.take(wanted, now, true);
        if (taken.mapping == nullptr) {
            taken = {newMapping(wanted), wanted};
            ASSERT_NE(taken.mapping, nullptr);
            _cache.mapped(wanted);
            ++made;
        } else if (taken.bytes < wanted) {
            void* grown = mremap(taken.mapping, taken.bytes, wanted, MREMAP_MAYMOVE);
            ASSERT_NE(grown, MAP_FAILED);
            _cache.remapped(taken.bytes, wanted);
            taken = {grown, wanted};
            ++grew;
        }
        _inUse.push_back({taken.mapping, taken.bytes});
    }

    // A young collection at `now`: every image but the newest `live` goes.
    void collect(size_t live, Clock::time_point now) {
        watchUntil(now);
        while (_inUse.size() > live) {
            if (_cache.give(_inUse.front().start, _inUse.front().bytes, now)) {
                _nextLook = now;
            }
            _inUse.erase(_inUse.begin());
        }
        watchUntil(now);
    }

    // The watch's looks up to `now`.
    void watchUntil(Clock::time_point now) {
        while (_nextLook <= now) {
            _nextLook = _cache.releaseIdle(_nextLook);
        }
    }

    size_t keptCount(size_t bytes) const { return _cache.keptBytes() / ImageMemoryCache::mappingBytesFor(bytes); }
    size_t inUseCount() const { return _inUse.size(); }

    int made = 0;
    int grew = 0;

private:
    struct Mapping {
        void* start;
        size_t bytes;
    };
    ImageMemoryCache& _cache;
    std::vector<Mapping> _inUse;
    Clock::time_point _nextLook = Clock::time_point::max();
};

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
    const ImageMemoryCache::Taken again = cache.take(bytes, start + milliseconds(10), false);
    ASSERT_EQ(again.mapping, mapping);
    EXPECT_EQ(again.bytes, bytes);
    EXPECT_EQ(cache.keptBytes(), 0u);
    // Faulted in already: the next image writes without a fault. The cache
    // wrote only into the first bytes.
    EXPECT_EQ(residentPages(mapping, bytes), static_cast<long>(bytes / kPage));
    EXPECT_EQ(mapping[bytes / 2], 0x5A);
    EXPECT_EQ(mapping[bytes - 1], 0x5A);
    munmap(mapping, bytes);
}

TEST(ImageMemoryCache, ATakeFindsItsOwnClassTheOneAboveOrToGrowOneOfTheFourBelow) {
    ASSERT_EQ(kPage, 4 * kKiB) << "the classes below are those of 4 KiB pages";
    // Around the 1 MiB class: 640, 768, 896 KiB, 1, 1.25, 1.5, 1.75, 2, 2.5 MiB.
    const size_t kept = 1 * kMiB;
    const struct {
        size_t asked;
        bool growable;
        bool found;
    } cases[] = {
        {kept, false, true},           {kept, true, true},
        {896 * kKiB, false, true},     {768 * kKiB, true, false},
        {1280 * kKiB, false, false},   {1280 * kKiB, true, true},
        {2 * kMiB, true, true},        {2560 * kKiB, true, false},
    };
    ImageMemoryCache cache(64 * kMiB, std::chrono::seconds(1));
    void* mapping = newMapping(kept);
    ASSERT_NE(mapping, nullptr);
    for (const auto& c : cases) {
        ASSERT_EQ(ImageMemoryCache::mappingBytesFor(c.asked), c.asked);
        cache.give(mapping, kept, Clock::time_point());
        const ImageMemoryCache::Taken taken = cache.take(c.asked, Clock::time_point(), c.growable);
        EXPECT_EQ(taken.mapping != nullptr, c.found) << c.asked << (c.growable ? " to grow" : "");
        if (taken.mapping != nullptr) {
            EXPECT_EQ(taken.mapping, mapping);
            EXPECT_EQ(taken.bytes, kept);
        } else {
            EXPECT_EQ(cache.take(kept, Clock::time_point(), false).mapping, mapping);
        }
    }
    munmap(mapping, kept);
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
    EXPECT_EQ(cache.take(bytes, now, false).mapping, given[3]);
    cache.give(given[3], bytes, now += milliseconds(1));
    given.push_back(newMapping(bytes));
    ASSERT_NE(given.back(), nullptr);
    cache.give(given[4], bytes, now += milliseconds(1));
    EXPECT_EQ(residentPages(given[1], bytes), -1);
    for (const int i : {4, 3, 2}) {
        EXPECT_EQ(cache.take(bytes, now, false).mapping, given[i]) << i;
    }
    EXPECT_EQ(cache.take(bytes, now, false).mapping, nullptr);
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
    // A large image, then small ones now and then: the large one's mapping
    // goes back while the small ones go on, and the rest once they stop.
    ImageMemoryCache cache(64 * kMiB, std::chrono::seconds(1));
    const Clock::time_point start;
    EXPECT_EQ(cache.releaseIdle(start), Clock::time_point::max());
    const size_t large = ImageMemoryCache::mappingBytesFor(3 * kMiB);
    const size_t small = ImageMemoryCache::mappingBytesFor(200 * kKiB);
    EXPECT_EQ(cache.take(large, start, true).mapping, nullptr);
    void* burst = newMapping(large);
    ASSERT_NE(burst, nullptr);
    cache.mapped(large);
    EXPECT_EQ(cache.take(small, start + milliseconds(500), true).mapping, nullptr);
    void* icon = newMapping(small);
    ASSERT_NE(icon, nullptr);
    cache.mapped(small);
    EXPECT_TRUE(cache.give(burst, large, start));
    // Not empty any more, and within its class's demand: no new look.
    EXPECT_FALSE(cache.give(icon, small, start + milliseconds(500)));
    EXPECT_EQ(cache.releaseIdle(start + milliseconds(999)), start + milliseconds(1000));
    EXPECT_EQ(cache.keptBytes(), large + small);
    EXPECT_EQ(cache.releaseIdle(start + milliseconds(1000)), start + milliseconds(1500));
    EXPECT_EQ(residentPages(burst, large), -1);
    EXPECT_EQ(cache.keptBytes(), small);
    // The small one is taken and given back: kept a second from then.
    ASSERT_EQ(cache.take(small, start + milliseconds(1200), true).mapping, icon);
    cache.give(icon, small, start + milliseconds(1200));
    EXPECT_EQ(cache.releaseIdle(start + milliseconds(1500)), start + milliseconds(2200));
    EXPECT_EQ(cache.keptBytes(), small);
    EXPECT_EQ(cache.releaseIdle(start + milliseconds(2200)), Clock::time_point::max());
    EXPECT_EQ(cache.keptBytes(), 0u);
    EXPECT_EQ(residentPages(icon, small), -1);
}

TEST(ImageMemoryCache, AGiveAsksForALookWhenItsClassOutlivesItsDemandBeforeTheNextOne) {
    // An image loaded long ago is let go of while the watch waits for
    // another class's idle time: its class's demand lapses sooner.
    ImageMemoryCache cache(64 * kMiB, std::chrono::seconds(1));
    const Clock::time_point start;
    const size_t icon = ImageMemoryCache::mappingBytesFor(100 * kKiB);
    const size_t image = ImageMemoryCache::mappingBytesFor(1 * kMiB);
    ASSERT_EQ(cache.take(image, start, true).mapping, nullptr);
    void* old = newMapping(image);
    void* recent = newMapping(icon);
    ASSERT_NE(old, nullptr);
    ASSERT_NE(recent, nullptr);
    cache.mapped(image);
    ASSERT_EQ(cache.take(icon, start + milliseconds(2000), true).mapping, nullptr);
    cache.mapped(icon);
    EXPECT_TRUE(cache.give(recent, icon, start + milliseconds(2000)));
    EXPECT_EQ(cache.releaseIdle(start + milliseconds(2000)), start + milliseconds(3000));
    // Asked for in the first span, which leaves the window at 2.25 s.
    EXPECT_TRUE(cache.give(old, image, start + milliseconds(2100)));
    EXPECT_EQ(cache.releaseIdle(start + milliseconds(2100)), start + milliseconds(2250));
    EXPECT_EQ(cache.releaseIdle(start + milliseconds(2250)), start + milliseconds(3000));
    EXPECT_EQ(residentPages(old, image), -1);
    EXPECT_EQ(cache.keptBytes(), icon);
}

TEST(ImageMemoryCache, ImagesLoadedEveryFrameFindWhatTheLastCollectionLetGoOf) {
    // One image a frame, the newest kept by the game: a young collection
    // lets go of a few tens at once, which the next frames take one by one,
    // for longer than the idle time at 20 frames a second, and at uneven
    // intervals when the game's other garbage brings collections sooner.
    const struct {
        int framesPerSecond;
        std::vector<int> framesBetweenCollections;
    } cases[] = {
        {60, {32}},
        {20, {32}},
        {20, {32, 13, 13, 32, 36, 20}},
    };
    for (const auto& c : cases) {
        ImageMemoryCache cache(64 * kMiB, std::chrono::seconds(1));
        Loads loads(cache);
        const auto frame = std::chrono::microseconds(1000000 / c.framesPerSecond);
        Clock::time_point now;
        size_t interval = 0;
        int sinceCollection = 0;
        for (int i = 0; i < 15 * c.framesPerSecond; ++i) {
            loads.load(256 * kKiB, now += frame);
            if (++sinceCollection == c.framesBetweenCollections[interval]) {
                loads.collect(1, now);
                sinceCollection = 0;
                interval = (interval + 1) % c.framesBetweenCollections.size();
            }
        }
        // Each mapping was made once: as many as were in use at most, the
        // collected and the game's newest.
        const int mostInUse =
            *std::max_element(c.framesBetweenCollections.begin(), c.framesBetweenCollections.end()) + 1;
        EXPECT_EQ(loads.made, mostInUse) << c.framesPerSecond << " frames a second";
    }
}

TEST(ImageMemoryCache, WhatABurstLeftGoesBackWhileImagesOfItsSizeGoOnLoading) {
    // 16 images at once, then one of the same size every half second, a
    // young collection every fourth; each class holds, in use and kept, no
    // more than it was asked for over the last two seconds.
    ImageMemoryCache cache(64 * kMiB, std::chrono::seconds(1));
    Loads loads(cache);
    const size_t image = 1 * kMiB;
    Clock::time_point now;
    for (int i = 0; i < 16; ++i) {
        loads.load(image, now);
    }
    loads.collect(0, now += milliseconds(200));
    EXPECT_EQ(loads.keptCount(image), 16u);
    for (int trickled = 1; trickled <= 20; ++trickled) {
        // Just before the next load, the last two seconds held four.
        loads.watchUntil(now + milliseconds(450));
        if (now < Clock::time_point(milliseconds(1500))) {
            // The burst is recent: what it left waits.
            EXPECT_GE(loads.keptCount(image), 12u) << trickled;
        } else if (now >= Clock::time_point(milliseconds(2500))) {
            EXPECT_LE(loads.keptCount(image) + loads.inUseCount(), 4u) << trickled;
        }
        loads.load(image, now += milliseconds(500));
        if (trickled % 4 == 0) {
            loads.collect(1, now);
        }
    }
    // Once loading stops, everything goes back a second later.
    loads.watchUntil(now + milliseconds(1000));
    EXPECT_EQ(cache.keptBytes(), 0u);
}

TEST(ImageMemoryCache, GrowingSizesGrowTheMappingsOfTheSizesBefore) {
    // 2,000 loads of images growing slowly from 64 KiB to 1 MiB, each five
    // times in a row, 16 in flight, and a collection every 64 loads: most
    // loads find a kept mapping, as it is or to grow.
    ImageMemoryCache cache(128 * kMiB, std::chrono::seconds(1));
    Loads loads(cache);
    Clock::time_point now;
    for (int i = 0; i < 2000; ++i) {
        const double growth = static_cast<double>(i / 5) / 399;
        loads.load(static_cast<size_t>(64 * kKiB * std::pow(16.0, growth)), now += milliseconds(1));
        if (i % 64 == 63) {
            loads.collect(16, now);
        }
    }
    EXPECT_GT(loads.grew, 0);
    EXPECT_LT(loads.made, 200) << loads.grew << " grown";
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
    EXPECT_EQ(cache.take(bytes, Clock::time_point(), true).mapping, nullptr);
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
                auto* mapping = static_cast<volatile int*>(cache.take(bytes, Clock::now(), false).mapping);
                if (mapping == nullptr) {
                    mapping = static_cast<volatile int*>(newMapping(bytes));
                    ASSERT_NE(mapping, nullptr);
                    cache.mapped(bytes);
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
