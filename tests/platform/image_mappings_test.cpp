// Image memory's mappings: a new block's fresh pages are put in place in one
// call; and when the system says no, a release that finds no room for the
// watch thread keeps nothing and throws nothing, and a block that finds no
// room for its mapping gives back what is kept and tries once more. The
// system calls are injected and fail on demand.

#include <gtest/gtest.h>

#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <thread>
#include <utility>
#include <vector>

#include "platform/linux/image-memory/ImageMappings.h"

namespace {

using keel::ImageMappings;
using keel::ImageMemoryCache;

constexpr size_t kMiB = 1024 * 1024;
const size_t kPage = static_cast<size_t>(sysconf(_SC_PAGESIZE));

// What the injected calls do and did.
struct Injected {
    int mapFailures = 0;
    int remapFailures = 0;
    int threadStartFailures = 0;
    int maps = 0;
    int remaps = 0;
    int threadStarts = 0;
    // The parts of mappings put in place: start and bytes.
    std::vector<std::pair<void*, size_t>> populated;
    std::vector<std::thread> threads;
};
Injected injected;

void* injectedMap(size_t bytes) {
    ++injected.maps;
    if (injected.mapFailures > 0) {
        --injected.mapFailures;
        return nullptr;
    }
    void* start = mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    return start == MAP_FAILED ? nullptr : start;
}

void* injectedRemap(void* mapping, size_t fromBytes, size_t toBytes) {
    ++injected.remaps;
    if (injected.remapFailures > 0) {
        --injected.remapFailures;
        return nullptr;
    }
    void* start = mremap(mapping, fromBytes, toBytes, MREMAP_MAYMOVE);
    return start == MAP_FAILED ? nullptr : start;
}

void injectedPopulate(void* start, size_t bytes) {
    injected.populated.emplace_back(start, bytes);
    ImageMappings::kSystem.populate(start, bytes);
}

bool injectedThreadStart(void* (*run)(void*), void* argument) {
    ++injected.threadStarts;
    if (injected.threadStartFailures > 0) {
        --injected.threadStartFailures;
        return false;
    }
    injected.threads.emplace_back(run, argument);
    return true;
}

constexpr ImageMappings::System kInjected = {injectedMap, injectedRemap, injectedPopulate, injectedThreadStart,
                                             ImageMemoryCache::Clock::now, ImageMemoryCache::Clock::now};

// Nothing goes back by itself while a test runs.
constexpr ImageMemoryCache::Rules kRules = {64 * kMiB, std::chrono::hours(1), std::chrono::hours(1)};

class ImageMappingsTest : public testing::Test {
protected:
    void SetUp() override { injected = Injected{}; }
    void TearDown() override {
        // The mappings' destructor ended the watch.
        for (std::thread& thread : injected.threads) {
            thread.join();
        }
        injected.threads.clear();
    }
};

bool isMapped(void* start, size_t bytes) {
    std::vector<unsigned char> pages((bytes + kPage - 1) / kPage);
    return mincore(start, bytes, pages.data()) == 0;
}

// The pages of [start, start + bytes) that are resident.
size_t residentPages(void* start, size_t bytes) {
    std::vector<unsigned char> pages((bytes + kPage - 1) / kPage);
    if (mincore(start, bytes, pages.data()) != 0) {
        return 0;
    }
    return static_cast<size_t>(std::count_if(pages.begin(), pages.end(), [](unsigned char p) { return p & 1; }));
}

// A mapping for a new block of `bytes`, as image memory asks for one.
void* newBlock(ImageMappings& mappings, size_t bytes, size_t* reused = nullptr, size_t written = 0) {
    size_t mappingBytes = ImageMemoryCache::mappingBytesFor(bytes);
    size_t leftOver = 0;
    void* mapping = mappings.map(&mappingBytes, &leftOver, written);
    if (reused != nullptr) {
        *reused = leftOver;
    }
    return mapping;
}

TEST_F(ImageMappingsTest, TheFreshPagesABlockWritesArePutInPlaceInOneCall) {
    // A new block's pages would otherwise come one page fault at a time as
    // the decoder writes them; a kept mapping's are in place already.
    enum class From { NewMapping, AKeptOne, AKeptOneGrown };
    const size_t below = ImageMemoryCache::mappingBytesFor(1 * kMiB);
    const size_t asked = ImageMemoryCache::mappingBytesFor(below + 1);
    const struct {
        const char* what;
        From from;
        size_t written;
        size_t populatedFrom; // 0 with populatedBytes 0: none
        size_t populatedBytes;
    } cases[] = {
        {"a new mapping: the pages written", From::NewMapping, below + 100, 0, below + kPage},
        {"a new mapping for a buffer that grows: none", From::NewMapping, 0, 0, 0},
        {"a kept one of the size: none", From::AKeptOne, asked, 0, 0},
        {"a kept one grown: the new part written", From::AKeptOneGrown, below + 100, below, kPage},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ImageMappings mappings(kRules, kInjected);
        if (c.from != From::NewMapping) {
            const size_t keptBytes = c.from == From::AKeptOne ? asked : below;
            void* kept = newBlock(mappings, keptBytes, nullptr, keptBytes);
            ASSERT_NE(kept, nullptr);
            mappings.give(kept, keptBytes);
        }
        injected.populated.clear();
        size_t reused = 0;
        void* block = newBlock(mappings, asked, &reused, c.written);
        ASSERT_NE(block, nullptr);
        if (c.populatedBytes == 0) {
            EXPECT_TRUE(injected.populated.empty());
        } else {
            ASSERT_EQ(injected.populated.size(), 1u);
            EXPECT_EQ(injected.populated[0].first, static_cast<unsigned char*>(block) + c.populatedFrom);
            EXPECT_EQ(injected.populated[0].second, c.populatedBytes);
        }
        if (c.from == From::NewMapping) {
            // In place before any write, and only what the block writes.
            const size_t writtenPages = (c.written + kPage - 1) / kPage;
            EXPECT_EQ(residentPages(block, asked), writtenPages);
        }
        mappings.give(block, asked);
    }
}

TEST_F(ImageMappingsTest, AReleaseWithNoRoomForTheWatchKeepsNothingAndALaterReleaseStartsIt) {
    injected.threadStartFailures = 1;
    ImageMappings mappings(kRules, kInjected);
    const size_t bytes = ImageMemoryCache::mappingBytesFor(1 * kMiB);
    void* first = newBlock(mappings, bytes);
    ASSERT_NE(first, nullptr);
    std::memset(first, 0x5A, bytes);
    // As V8's sweeper releases it: no thread can start, and nothing throws.
    mappings.give(first, bytes);
    EXPECT_EQ(injected.threadStarts, 1);
    EXPECT_EQ(mappings.keptBytes(), 0u);
    EXPECT_FALSE(isMapped(first, bytes)) << "nothing would give it back";
    size_t reused = 1;
    void* second = newBlock(mappings, bytes, &reused);
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(reused, 0u);
    // Room again: the watch starts and the mapping is kept.
    mappings.give(second, bytes);
    EXPECT_EQ(injected.threadStarts, 2);
    EXPECT_EQ(mappings.keptBytes(), bytes);
    void* third = newBlock(mappings, bytes, &reused);
    EXPECT_EQ(third, second);
    EXPECT_EQ(reused, bytes);
    mappings.give(third, bytes);
    EXPECT_EQ(injected.threadStarts, 2) << "one watch";
}

TEST_F(ImageMappingsTest, ABlockThatFindsNoRoomGivesBackWhatIsKeptAndTriesOnceMore) {
    enum class Op { NewMapping, GrowAKeptOne, RemapABlock };
    const struct {
        const char* what;
        Op op;
        bool somethingKept;
        int mapFailures;
        int remapFailures;
        bool succeeds;
        int maps;
        int remaps;
    } cases[] = {
        {"a new mapping with room once the kept go", Op::NewMapping, true, 1, 0, true, 2, 0},
        {"a new mapping with no room at all", Op::NewMapping, true, 2, 0, false, 2, 0},
        {"a new mapping with nothing kept to give back", Op::NewMapping, false, 1, 0, false, 1, 0},
        {"a kept one grown with room once the rest go", Op::GrowAKeptOne, true, 0, 1, true, 0, 2},
        {"a kept one grown with no room at all", Op::GrowAKeptOne, true, 0, 2, false, 0, 2},
        {"a block remapped with room once the kept go", Op::RemapABlock, true, 0, 1, true, 0, 2},
        {"a block remapped with nothing kept to give back", Op::RemapABlock, false, 0, 1, false, 0, 1},
    };
    const size_t small = ImageMemoryCache::mappingBytesFor(1 * kMiB);
    const size_t asked = ImageMemoryCache::mappingBytesFor(small + 1);
    const size_t other = ImageMemoryCache::mappingBytesFor(4 * kMiB);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ImageMappings mappings(kRules, kInjected);
        // A mapping of the size below the one asked for, kept to be grown
        // or in use as a block's, and one of another size kept.
        void* below = newBlock(mappings, small);
        void* elsewhere = newBlock(mappings, other);
        ASSERT_NE(below, nullptr);
        ASSERT_NE(elsewhere, nullptr);
        if (c.op == Op::GrowAKeptOne) {
            mappings.give(below, small);
        }
        if (c.somethingKept) {
            mappings.give(elsewhere, other);
        } else {
            munmap(elsewhere, other);
        }
        ASSERT_EQ(mappings.keptBytes(), (c.op == Op::GrowAKeptOne ? small : 0) + (c.somethingKept ? other : 0));
        injected.mapFailures = c.mapFailures;
        injected.remapFailures = c.remapFailures;
        injected.maps = injected.remaps = 0;
        void* result = nullptr;
        size_t resultBytes = asked;
        if (c.op == Op::RemapABlock) {
            result = mappings.remap(below, small, asked);
        } else {
            size_t reused = 0;
            result = mappings.map(&resultBytes, &reused, 0);
            if (result != nullptr) {
                EXPECT_EQ(reused, c.op == Op::GrowAKeptOne ? small : 0u);
            }
        }
        EXPECT_EQ(result != nullptr, c.succeeds);
        EXPECT_EQ(injected.maps, c.maps);
        EXPECT_EQ(injected.remaps, c.remaps);
        if (c.mapFailures + c.remapFailures > 0) {
            EXPECT_EQ(mappings.keptBytes(), 0u);
        }
        if (c.op == Op::GrowAKeptOne && !c.succeeds) {
            EXPECT_FALSE(isMapped(below, small)) << "taken to grow, it goes too";
        }
        if (result != nullptr) {
            // Whole and writable.
            std::memset(result, 0x5A, resultBytes);
            munmap(result, resultBytes);
        } else if (c.op == Op::RemapABlock) {
            // Left as it was, for its block.
            EXPECT_TRUE(isMapped(below, small));
        }
        if (c.op == Op::NewMapping || (c.op == Op::RemapABlock && result == nullptr)) {
            munmap(below, small);
        }
    }
}

} // namespace
