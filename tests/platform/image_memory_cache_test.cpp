// The mappings image memory keeps for the next images: taken again with
// their pages in place, by a block of their size class or of a neighbouring
// one; kept only while their class is asked for, and within what was in
// use at once over the window; bounded with the oldest going first; by an
// injected clock.

#include <gtest/gtest.h>

#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <deque>
#include <functional>
#include <random>
#include <thread>
#include <vector>

#include "platform/linux/image-memory/ImageMemoryCache.h"

namespace {

using keel::ImageMemoryCache;
using Clock = ImageMemoryCache::Clock;
using std::chrono::milliseconds;

const size_t kPage = static_cast<size_t>(sysconf(_SC_PAGESIZE));
constexpr size_t kKiB = 1024;
constexpr size_t kMiB = 1024 * 1024;

// As image memory has them.
constexpr auto kIdle = milliseconds(200);
constexpr auto kWindow = std::chrono::seconds(3);
constexpr ImageMemoryCache::Rules kRules = {64 * kMiB, kIdle, kWindow};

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

// A mapping for a block of `bytes`, taken or made, as image memory gets one.
void* mappingFor(ImageMemoryCache& cache, size_t bytes, Clock::time_point now) {
    void* mapping = cache.take(bytes, now, false).mapping;
    if (mapping == nullptr) {
        mapping = newMapping(bytes);
        cache.mapped(bytes, now);
    }
    return mapping;
}

// Loads and collections as a game makes them, against the cache, with
// the watch image memory runs: it looks when a give asks for it and when
// the last look said. Counts the mappings it had to make, and checks at
// every step that what is in use and kept together stays within a quarter
// more than the most in use at once over the window.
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
            _cache.mapped(wanted, now);
            ++made;
        } else if (taken.bytes < wanted) {
            void* grown = mremap(taken.mapping, taken.bytes, wanted, MREMAP_MAYMOVE);
            ASSERT_NE(grown, MAP_FAILED);
            _cache.remapped(taken.bytes, wanted, now);
            taken = {grown, wanted};
            ++grew;
        }
        _inUse.push_back({taken.mapping, taken.bytes});
        _inUseBytes += taken.bytes;
        ++loads;
        checkBound(now);
    }

    // A young collection at `now`: every image but the newest `live` goes.
    void collect(size_t live, Clock::time_point now) {
        watchUntil(now);
        while (_inUse.size() > live) {
            if (_cache.give(_inUse.front().start, _inUse.front().bytes, now)) {
                _nextLook = std::min(_nextLook, now);
            }
            _inUseBytes -= _inUse.front().bytes;
            _inUse.pop_front();
            checkBound(now);
        }
        watchUntil(now);
    }

    // The watch's looks up to `now`.
    void watchUntil(Clock::time_point now) {
        while (_nextLook <= now) {
            _nextLook = _cache.releaseIdle(_nextLook);
            checkBound(_nextLook == Clock::time_point::max() ? now : _nextLook);
        }
    }

    size_t keptCount(size_t bytes) const { return _cache.keptBytes() / ImageMemoryCache::mappingBytesFor(bytes); }
    size_t inUseCount() const { return _inUse.size(); }

    int loads = 0;
    int made = 0;
    int grew = 0;

private:
    struct Mapping {
        void* start;
        size_t bytes;
    };
    void checkBound(Clock::time_point now) {
        _history.push_back({now, _inUseBytes});
        // The window counts whole spans of a twelfth of it: at most one
        // span more than the window.
        while (now - _history.front().time > kWindow + milliseconds(kWindow) / 12) {
            _history.pop_front();
        }
        size_t most = 0;
        for (const auto& entry : _history) {
            most = std::max(most, entry.inUseBytes);
        }
        const size_t kept = _cache.keptBytes();
        EXPECT_LE(_inUseBytes + kept, most + most / 4) << "at " << now.time_since_epoch().count();
    }

    ImageMemoryCache& _cache;
    std::deque<Mapping> _inUse;
    size_t _inUseBytes = 0;
    struct InUse {
        Clock::time_point time;
        size_t inUseBytes;
    };
    std::deque<InUse> _history;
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
    ImageMemoryCache cache(kRules);
    const Clock::time_point start;
    const size_t bytes = ImageMemoryCache::mappingBytesFor(1 * kMiB);
    auto* mapping = static_cast<unsigned char*>(mappingFor(cache, bytes, start));
    ASSERT_NE(mapping, nullptr);
    std::memset(mapping, 0x5A, bytes);
    EXPECT_TRUE(cache.give(mapping, bytes, start + milliseconds(5)));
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
    ImageMemoryCache cache(kRules);
    const Clock::time_point now;
    void* mapping = mappingFor(cache, kept, now);
    ASSERT_NE(mapping, nullptr);
    for (const auto& c : cases) {
        ASSERT_EQ(ImageMemoryCache::mappingBytesFor(c.asked), c.asked);
        cache.give(mapping, kept, now);
        ASSERT_EQ(cache.keptBytes(), kept);
        const ImageMemoryCache::Taken taken = cache.take(c.asked, now, c.growable);
        EXPECT_EQ(taken.mapping != nullptr, c.found) << c.asked << (c.growable ? " to grow" : "");
        if (taken.mapping != nullptr) {
            EXPECT_EQ(taken.mapping, mapping);
            EXPECT_EQ(taken.bytes, kept);
        } else {
            EXPECT_EQ(cache.take(kept, now, false).mapping, mapping);
        }
    }
    munmap(mapping, kept);
}

TEST(ImageMemoryCache, WhatIsKeptIsBoundedAndTheOldestGoFirst) {
    const size_t bytes = ImageMemoryCache::mappingBytesFor(100 * kKiB);
    ImageMemoryCache cache({3 * bytes, kIdle, kWindow});
    Clock::time_point now;
    std::vector<void*> given;
    for (int i = 0; i < 5; ++i) {
        given.push_back(mappingFor(cache, bytes, now));
        ASSERT_NE(given.back(), nullptr);
    }
    for (int i = 0; i < 4; ++i) {
        cache.give(given[i], bytes, now += milliseconds(1));
    }
    EXPECT_EQ(cache.keptBytes(), 3 * bytes);
    // The first one went back to the system.
    EXPECT_EQ(residentPages(given[0], bytes), -1);
    // The newest comes out first; given again, it is the newest again, and
    // one more pushes out the oldest left.
    EXPECT_EQ(cache.take(bytes, now, false).mapping, given[3]);
    cache.give(given[3], bytes, now += milliseconds(1));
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
    void* hugeMapping = mappingFor(cache, huge, now);
    ASSERT_NE(hugeMapping, nullptr);
    EXPECT_FALSE(cache.give(hugeMapping, huge, now));
    EXPECT_EQ(residentPages(hugeMapping, huge), -1);
    EXPECT_EQ(cache.keptBytes(), bytes);
    for (const int i : {3, 4}) {
        munmap(given[i], bytes);
    }
}

TEST(ImageMemoryCache, AClassKeepsNothingOnceNoBlockAskedForItOverTheIdleTime) {
    ImageMemoryCache cache(kRules);
    const Clock::time_point start;
    EXPECT_EQ(cache.releaseIdle(start), Clock::time_point::max());
    const size_t image = ImageMemoryCache::mappingBytesFor(1 * kMiB);
    const size_t above = ImageMemoryCache::mappingBytesFor(image + 1);
    void* larger = mappingFor(cache, above, start);
    void* largest = mappingFor(cache, above, start);
    void* held = mappingFor(cache, image, start);
    void* loaded = mappingFor(cache, image, start + milliseconds(100));
    ASSERT_TRUE(larger && largest && held && loaded);
    // Given back within the idle time of the last ask of their size: kept
    // until that idle time is over.
    EXPECT_TRUE(cache.give(larger, above, start + milliseconds(150)));
    cache.give(largest, above, start + milliseconds(150));
    EXPECT_EQ(cache.releaseIdle(start + milliseconds(150)), start + milliseconds(200));
    EXPECT_EQ(cache.keptBytes(), 2 * above);
    // A block of the smaller size takes the larger size's mapping as it
    // is, none of its own being kept: an ask of its own size only.
    const ImageMemoryCache::Taken taken = cache.take(image, start + milliseconds(180), true);
    EXPECT_EQ(taken.mapping, largest);
    EXPECT_EQ(cache.releaseIdle(start + milliseconds(180)), start + milliseconds(200));
    EXPECT_EQ(cache.releaseIdle(start + milliseconds(200)), Clock::time_point::max());
    EXPECT_EQ(residentPages(larger, above), -1);
    EXPECT_EQ(cache.keptBytes(), 0u);
    // Given back with no ask of its size for the idle time: at once.
    EXPECT_FALSE(cache.give(taken.mapping, taken.bytes, start + milliseconds(210)));
    EXPECT_EQ(residentPages(largest, above), -1);
    // The smaller size was asked for at 180 ms.
    EXPECT_TRUE(cache.give(loaded, image, start + milliseconds(300)));
    EXPECT_EQ(cache.releaseIdle(start + milliseconds(300)), start + milliseconds(380));
    EXPECT_EQ(cache.keptBytes(), image);
    EXPECT_FALSE(cache.give(held, image, start + milliseconds(380)));
    EXPECT_EQ(residentPages(held, image), -1);
    EXPECT_EQ(cache.releaseIdle(start + milliseconds(380)), Clock::time_point::max());
    EXPECT_EQ(residentPages(loaded, image), -1);
}

TEST(ImageMemoryCache, AGiveAsksForALookWhenWhatItKeepsGoesBeforeTheNextOne) {
    ImageMemoryCache cache(kRules);
    const Clock::time_point start;
    const size_t icon = ImageMemoryCache::mappingBytesFor(100 * kKiB);
    const size_t image = ImageMemoryCache::mappingBytesFor(1 * kMiB);
    void* old = mappingFor(cache, image, start);
    void* recent = mappingFor(cache, icon, start + milliseconds(150));
    ASSERT_NE(old, nullptr);
    ASSERT_NE(recent, nullptr);
    EXPECT_TRUE(cache.give(recent, icon, start + milliseconds(150)));
    EXPECT_EQ(cache.releaseIdle(start + milliseconds(150)), start + milliseconds(350));
    // Its size was asked for at the start: it goes at 200 ms, before the
    // watch would look again.
    EXPECT_TRUE(cache.give(old, image, start + milliseconds(160)));
    EXPECT_EQ(cache.releaseIdle(start + milliseconds(200)), start + milliseconds(350));
    EXPECT_EQ(residentPages(old, image), -1);
    EXPECT_EQ(cache.keptBytes(), icon);
    // Another of a size asked for lately: no sooner look.
    void* another = mappingFor(cache, icon, start + milliseconds(250));
    EXPECT_FALSE(cache.give(another, icon, start + milliseconds(260)));
    EXPECT_EQ(cache.releaseIdle(start + milliseconds(450)), Clock::time_point::max());
    EXPECT_EQ(cache.keptBytes(), 0u);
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
        {20, {14, 14, 30, 30, 30}},
    };
    for (const auto& c : cases) {
        ImageMemoryCache cache(kRules);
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
    // 16 images at once, then one of the same size every 150 ms, a young
    // collection every fourth: the burst's mappings serve the loads after
    // it, and once the burst is a window past, what is in use and kept is
    // what the loads of the window had in use at once, and a quarter more.
    ImageMemoryCache cache(kRules);
    Loads loads(cache);
    const size_t image = 1 * kMiB;
    Clock::time_point now;
    for (int i = 0; i < 16; ++i) {
        loads.load(image, now);
    }
    loads.collect(0, now += milliseconds(30));
    EXPECT_EQ(loads.keptCount(image), 16u);
    for (int trickled = 1; trickled <= 40; ++trickled) {
        loads.watchUntil(now + milliseconds(140));
        if (now < Clock::time_point(milliseconds(2500))) {
            // The burst is recent: what it left waits.
            EXPECT_GE(loads.keptCount(image) + loads.inUseCount(), 12u) << trickled;
        } else if (now >= Clock::time_point(milliseconds(3500))) {
            EXPECT_LE(loads.keptCount(image) + loads.inUseCount(), 6u) << trickled;
        }
        loads.load(image, now += milliseconds(150));
        if (trickled % 4 == 0) {
            loads.collect(1, now);
        }
    }
    EXPECT_EQ(loads.made, 16) << "the burst's mappings served the loads after it";
    // Once loading stops, everything goes back at the idle time.
    loads.watchUntil(now + kIdle);
    EXPECT_EQ(cache.keptBytes(), 0u);
}

TEST(ImageMemoryCache, ImagesOfManySizesHoldLittleMoreThanTheyHaveInUse) {
    // Many sizes loading together: in use and kept never beyond a quarter
    // more than was in use at once over the window (Loads checks it at
    // every step), and a size's mappings kept only while it is asked for:
    // those of sizes loaded now and then, or no longer, go back.
    std::mt19937 draws(7);
    std::vector<size_t> randomSizes;
    for (int i = 0; i < 80; ++i) {
        randomSizes.push_back(static_cast<size_t>(64 * kKiB * std::pow(256.0, std::uniform_real_distribution<>(0, 1)(draws))));
    }
    const auto cycling = [](int i) { return static_cast<size_t>(256 * kKiB * std::pow(48.0, (i % 30) / 29.0)); };
    const struct {
        const char* what;
        int loads;
        milliseconds every;
        std::function<size_t(int)> size;
        int leastMade;
        int mostMade;
    } cases[] = {
        // Sizes drawn at random, their size classes asked for every 150 ms
        // or so: many found again.
        {"random", 1500, milliseconds(5), [&](int) { return randomSizes[draws() % 80]; }, 0, 600},
        // Thirty sizes in turn, each every 150 ms: some found again, though
        // the loads between two of a size hold more than the bound leaves.
        {"cycling quickly", 600, milliseconds(5), cycling, 0, 480},
        // Each every 300 ms: most made anew (what is found again is a
        // neighbouring size's).
        {"cycling slowly", 600, milliseconds(10), cycling, 500, 600},
        // Each size three times, then a smaller one: found again only by
        // the next loads of its size.
        {"shrinking", 120, milliseconds(20),
         [](int i) { return static_cast<size_t>(16 * kMiB * std::pow(1 / 256.0, (i / 3) / 39.0)); }, 90, 120},
    };
    for (const auto& c : cases) {
        ImageMemoryCache cache(kRules);
        Loads loads(cache);
        Clock::time_point now;
        for (int i = 0; i < c.loads; ++i) {
            loads.load(c.size(i), now += c.every);
            if (i % 12 == 11) {
                loads.collect(2, now);
            }
        }
        EXPECT_LE(loads.made, c.mostMade) << c.what;
        EXPECT_GE(loads.made, c.leastMade) << c.what;
        loads.watchUntil(now + kIdle);
        EXPECT_EQ(cache.keptBytes(), 0u) << c.what;
    }
}

TEST(ImageMemoryCache, GrowingSizesGrowTheMappingsOfTheSizesBefore) {
    // 2,000 loads of images growing slowly from 64 KiB to 1 MiB, each five
    // times in a row, 16 in flight, and a collection every 64 loads: most
    // loads find a kept mapping, as it is or to grow.
    ImageMemoryCache cache({128 * kMiB, kIdle, kWindow});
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
    ImageMemoryCache cache(kRules);
    const size_t bytes = ImageMemoryCache::mappingBytesFor(300 * kKiB);
    void* mapping = mappingFor(cache, bytes, Clock::time_point());
    ASSERT_NE(mapping, nullptr);
    cache.give(mapping, bytes, Clock::time_point());
    ASSERT_EQ(cache.keptBytes(), bytes);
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
    ImageMemoryCache cache({limit, std::chrono::hours(1), std::chrono::hours(1)});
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
                    cache.mapped(bytes, Clock::now());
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
