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
// What is kept follows what the loads need:
// - a size class that no block asked for over the idle time keeps nothing.
//   Images of one size loading frame after frame find what a collection
//   let go of, while the mappings of a size that is no longer loaded (or
//   is loaded only now and then, among many others) go back. A block that
//   takes a neighbouring class's mapping asks for its own class, not for
//   that one;
// - all classes together hold, in use and kept, no more bytes than were in
//   use at once over the window, and a quarter more: what a young
//   collection lets go of waits for the next loads, but neither what a
//   burst left once the burst is a window past, nor a mapping of every
//   size while images of many sizes load;
// - what is kept in all is bounded by a limit.
// Beyond a bound the mappings released longest ago go first. Time is passed
// in, so the caller decides what the clock is; the cache itself starts no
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

    struct Rules {
        // What is kept in all, at most.
        size_t keptBytesLimit;
        // A class not asked for this long keeps nothing.
        Clock::duration idleTime;
        // The most bytes in use at once are taken over this long.
        Clock::duration window;
    };

    explicit ImageMemoryCache(const Rules& rules);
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
    // Found or not, the block's class is asked for at `now`; a mapping
    // found is in use.
    Taken take(size_t mappingBytes, Clock::time_point now, bool growable);
    // Counts a mapping its caller made (take found none) as in use.
    void mapped(size_t mappingBytes, Clock::time_point now);
    // A mapping in use grew or shrank.
    void remapped(size_t fromBytes, size_t toBytes, Clock::time_point now);
    // A mapping in use that its caller unmapped instead of giving it.
    void unmapped(size_t mappingBytes, Clock::time_point now);
    // Keeps the mapping (of mappingBytesFor's size) for a later take, or
    // unmaps it when nothing would take it before the rules gave it back.
    // True when the caller's watch has to look sooner than releaseIdle
    // last said. It is no longer in use either way.
    bool give(void* mapping, size_t mappingBytes, Clock::time_point now);
    // Unmaps what is kept beyond the rules by `now`. Returns when to look
    // again (when the next would go, as things stand), or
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
        Kept* newerOfSize;
        Kept* olderOfSize;
        Kept* newer;
        Kept* older;
    };
    struct SizeClass {
        Kept* newest = nullptr;
        Kept* oldest = nullptr;
        uint32_t keptCount = 0;
        bool asked = false;
        Clock::time_point lastAsked{};
    };
    // Four classes a doubling of the page count, the first four pages one
    // each: enough for any size_t.
    static constexpr size_t kSizeClassCount = 4 + 4 * 62;
    // The window in spans, the current one and those before it; each
    // counts the most bytes in use at once while it lasted.
    static constexpr int kSpans = 13;

    static size_t classIndexOf(size_t mappingBytes);
    // With _mutex held.
    void moveToSpan(Clock::time_point now);
    void countInUse(size_t bytes, bool inUse);
    bool idle(const SizeClass& sizeClass, Clock::time_point now) const;
    // The bytes in use and kept, at most, by the spans counted.
    size_t bytesBound() const;
    // When the bound next falls below what is in use and kept, as the
    // spans counted leave the window.
    Clock::time_point boundFalls() const;
    void unlinkLocked(Kept* kept);
    // Takes the oldest of the class, or of all, out for unmapping.
    void* releaseOldest(SizeClass& sizeClass, void* unmapping);
    void* releaseOldest(void* unmapping);
    // Takes the oldest out while what is in use and kept is beyond the
    // bound: a new mapping in use makes room as a kept one does.
    void* releaseBeyondBound(void* unmapping);

    const Rules _rules;
    const Clock::duration _span;
    mutable std::mutex _mutex;
    std::array<SizeClass, kSizeClassCount> _sizeClasses{};
    // The newest and oldest mapping of all.
    Kept* _newest = nullptr;
    Kept* _oldest = nullptr;
    size_t _keptBytes = 0;
    size_t _inUseBytes = 0;
    // The newest span counted, at _mostInUse[_currentSpan % kSpans].
    int64_t _currentSpan = 0;
    std::array<size_t, kSpans> _mostInUse{};
    // When the watch looks next, as releaseIdle or give last told it.
    Clock::time_point _nextLook = Clock::time_point::max();
};

} // namespace keel
