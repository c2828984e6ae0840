#pragma once

// Mappings that image memory released, kept for the next images instead of
// going back to the system at once. A fresh mapping costs a page fault (and
// the kernel's zeroing) for every page written, and unmapping it flushes the
// TLB of every thread of the process: a game that loads images one after the
// other would pay both for every image. Mappings are made in size classes
// (four a doubling), so one released by an image is taken again by the next
// image of about its size, with its pages still in place; when none of its
// class is kept, one of the class above is taken as it is, or (for a new
// block) one of the four classes below, for the caller to grow.
//
// What is kept follows each class's demand. The cache counts the blocks of
// each class asked for over the last two idle times, and the class's
// mappings in use (taken or made, not given back yet): a class holds, in
// use and kept together, no more than that demand, the newest kept staying.
// So while images of a size load at a steady pace, what a young collection
// lets go of at once waits for the loads of the next frames, while what a
// burst left beyond that goes back once the burst is two idle times past,
// however often images of its size go on loading.
// And a mapping goes back once it has been kept for the idle time while no
// mapping of its class was taken (when image loading stops, everything
// goes back a second later), and what is kept in all is bounded: beyond the
// limit the mappings released longest ago are unmapped. Time is passed in,
// so the caller decides what the clock is; the cache itself starts no
// thread and allocates nothing.

#include <array>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <mutex>

namespace keel {

class ImageMemoryCache {
public:
    using Clock = std::chrono::steady_clock;

    ImageMemoryCache(size_t keptBytesLimit, Clock::duration idleTime);
    // Unmaps what is kept.
    ~ImageMemoryCache();
    ImageMemoryCache(const ImageMemoryCache&) = delete;
    ImageMemoryCache& operator=(const ImageMemoryCache&) = delete;

    // The size of the mapping made for `bytes`: whole pages, rounded up to
    // the size class. Every mapping given to the cache has such a size.
    static size_t mappingBytesFor(size_t bytes);

    struct Taken {
        // Null when nothing near the size is kept: the caller maps one.
        void* mapping = nullptr;
        // The size class asked for, or the one above (the mapping serves as
        // it is), or when `growable`, one of the four below (the caller
        // grows it, or gives it back).
        size_t bytes = 0;
    };
    // A kept mapping for a block of `mappingBytes`: of that size if one is,
    // the one released last; its contents are what its last user left.
    // Found or not, the block counts towards its class's demand; a mapping
    // found counts as in use in its class.
    Taken take(size_t mappingBytes, Clock::time_point now, bool growable);
    // Counts a mapping its caller made (take found none) as in use.
    void mapped(size_t mappingBytes);
    // A mapping in use grew or shrank from one size class to another.
    void remapped(size_t fromBytes, size_t toBytes);
    // A mapping in use that its caller unmapped instead of giving it.
    void unmapped(size_t mappingBytes);
    // Keeps the mapping (of mappingBytesFor's size) for a later take, or
    // unmaps it when it alone is beyond the limit. True when the caller's
    // watch has to look sooner than releaseIdle last said: nothing was
    // kept before, or the mapping's class is beyond its demand sooner. It
    // is no longer in use either way.
    bool give(void* mapping, size_t mappingBytes, Clock::time_point now);
    // Unmaps what is kept beyond its class's demand, or idle for the idle
    // time, by `now`. Returns when to look again (when the next would go, as
    // things stand), or Clock::time_point::max() when nothing is kept.
    Clock::time_point releaseIdle(Clock::time_point now);
    // Unmaps everything kept, now.
    void releaseAll();

    size_t keptBytes() const;

private:
    // Written into the first bytes of each kept mapping: the cache needs no
    // memory of its own for what it keeps.
    struct Kept {
        size_t bytes;
        Clock::time_point given;
        Kept* newerOfSize;
        Kept* olderOfSize;
        Kept* newer;
        Kept* older;
    };
    // The blocks asked for are counted in spans of a quarter of the idle
    // time: the current one and those of the two idle times before it.
    static constexpr int kSpansPerIdleTime = 4;
    static constexpr int kDemandSpans = 2 * kSpansPerIdleTime + 1;
    struct SizeClass {
        Kept* newest = nullptr;
        Kept* oldest = nullptr;
        uint32_t keptCount = 0;
        uint32_t inUse = 0;
        Clock::time_point lastTaken{};
        // `span` is the newest counted, at asked[span % kDemandSpans].
        int64_t span = 0;
        std::array<uint32_t, kDemandSpans> asked{};
    };
    // Four classes a doubling of the page count, the first four pages one
    // each: enough for any size_t.
    static constexpr size_t kSizeClassCount = 4 + 4 * 62;

    static size_t classIndexOf(size_t mappingBytes);
    // With _mutex held.
    int64_t spanOf(Clock::time_point now) const;
    // Starts the span of `now`, forgetting those that left the window.
    void moveToSpan(SizeClass& sizeClass, Clock::time_point now);
    static uint32_t askedInWindow(const SizeClass& sizeClass);
    // How many the class may keep by `now`: its demand less what is in use.
    uint32_t keptWithinDemand(SizeClass& sizeClass, Clock::time_point now);
    // When the class's demand falls below `count` as the spans counted so
    // far leave the window.
    Clock::time_point demandDropsBelow(const SizeClass& sizeClass, uint32_t count) const;
    static void countInUse(SizeClass& sizeClass, bool inUse);
    void unlinkLocked(Kept* kept);

    const size_t _limit;
    const Clock::duration _idleTime;
    const Clock::duration _span;
    mutable std::mutex _mutex;
    std::array<SizeClass, kSizeClassCount> _sizeClasses{};
    // The newest and oldest mapping of all.
    Kept* _newest = nullptr;
    Kept* _oldest = nullptr;
    size_t _keptBytes = 0;
    // What releaseIdle last returned.
    Clock::time_point _nextLook = Clock::time_point::max();
};

} // namespace keel
