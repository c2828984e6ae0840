#pragma once

// Mappings that image memory released, kept for the next image instead of
// going back to the system at once. A fresh mapping costs a page fault (and
// the kernel's zeroing) for every page written, and unmapping it flushes the
// TLB of every thread of the process: a game that loads images one after the
// other would pay both for every image. Mappings are made in size classes
// (four a doubling), so one released by an image is taken again by the next
// image of about its size, with its pages still in place.
//
// What is kept is bounded: beyond the limit the mappings released longest
// ago are unmapped. And a mapping goes back once it has been kept for the
// idle time while no image of its size class was taken, the way
// general-purpose allocators let what they keep decay: when image loading
// stops, everything goes back a second later; while a game goes on loading
// a few small images, what a burst of large ones left does not stay; and
// while images of one size go on loading, however slowly, the mappings a
// collection let go of together wait for them. Time is passed in, so the caller
// decides what the clock is; the cache itself starts no thread.

#include <chrono>
#include <cstddef>
#include <mutex>
#include <unordered_map>

namespace keel {

class ImageMemoryCache {
public:
    using Clock = std::chrono::steady_clock;

    // A mapping is kept `idleTime` at most after it was given or one of its
    // size class was last taken, whichever is later.
    ImageMemoryCache(size_t keptBytesLimit, Clock::duration idleTime);
    // Unmaps what is kept.
    ~ImageMemoryCache();
    ImageMemoryCache(const ImageMemoryCache&) = delete;
    ImageMemoryCache& operator=(const ImageMemoryCache&) = delete;

    // The size of the mapping made for `bytes`: whole pages, rounded up to
    // the size class. Every mapping given to the cache has such a size.
    static size_t mappingBytesFor(size_t bytes);

    // A kept mapping of exactly `mappingBytes`, the one released last, or
    // null when none is kept. Its contents are what its last user left.
    void* take(size_t mappingBytes, Clock::time_point now);
    // Keeps the mapping (of mappingBytesFor's size) for a later take, or
    // unmaps it when it alone is beyond the limit. True when nothing was
    // kept before: the caller's idle watch may have to start again.
    bool give(void* mapping, size_t mappingBytes, Clock::time_point now);
    // Unmaps the mappings idle for the idle time by `now`. Returns when to
    // look again (when the next would be, as things stand), or
    // Clock::time_point::max() when nothing is kept.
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
    // With _mutex held.
    void unlinkLocked(Kept* kept);

    const size_t _limit;
    const Clock::duration _idleTime;
    mutable std::mutex _mutex;
    struct SizeClass {
        Kept* newest = nullptr;
        Clock::time_point lastTaken{};
    };
    // The size classes that have mappings kept; the newest and oldest
    // mapping of all.
    std::unordered_map<size_t, SizeClass> _sizeClasses;
    Kept* _newest = nullptr;
    Kept* _oldest = nullptr;
    size_t _keptBytes = 0;
};

} // namespace keel
