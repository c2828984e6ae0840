#pragma once

// The mappings image memory's blocks live in: made, grown, kept for the next
// images in an ImageMemoryCache and given back by a watch thread of their
// own. Blocks are released from whichever thread lets go of them, V8's
// array-buffer sweeper among them, so a release never throws and never
// needs anything it could fail to get: the watch starts at the first
// release that keeps a mapping, and while it cannot start (no room for its
// stack, no thread left), nothing is kept (what would give it back?) and a
// later release tries again. A block that finds no room for its mapping
// gives back everything kept, which may be what holds the room, and tries
// once more before it fails.
// The system calls and the clocks come in through System, so tests can
// make the calls fail and set the time.

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <mutex>

#include "platform/linux/image-memory/ImageMemoryCache.h"

namespace keel {

class ImageMappings {
public:
    using Clock = ImageMemoryCache::Clock;

    struct System {
        // Fresh zero pages, readable and writable; null when there is no room.
        void* (*map)(size_t bytes);
        // The mapping grown or shrunk, its pages in place (it may move);
        // null when there is no room, the mapping left as it was.
        void* (*remap)(void* mapping, size_t fromBytes, size_t toBytes);
        // Puts the pages of a part of a mapping in place, writable, in one
        // call; where it cannot, they come at their first write as usual.
        void (*populate)(void* start, size_t bytes);
        // Runs `run(argument)` on a thread of its own, never joined; false
        // when no thread could be started.
        bool (*startThread)(void* (*run)(void*), void* argument);
        // The time of takes and gives (a cheap clock will do).
        Clock::time_point (*now)();
        // The time the watch gives back by: precise, as it wakes at the
        // times it worked out from it.
        Clock::time_point (*preciseNow)();
    };
    // The system's own calls; a thread with a small stack.
    static const System kSystem;

    ImageMappings(const ImageMemoryCache::Rules& rules, const System& system);
    // Stops the watch and waits for it; unmaps what is kept.
    ~ImageMappings();
    ImageMappings(const ImageMappings&) = delete;
    ImageMappings& operator=(const ImageMappings&) = delete;

    // A mapping for a new block of `mappingBytes` (a size of
    // ImageMemoryCache::mappingBytesFor), null when there is no room: a
    // kept one, else a new one. Its size is set in `mappingBytes`: the class
    // asked for or the one above, or a smaller kept one grown to the class
    // asked for. `reused` is how much of it a kept mapping's last user left;
    // the rest is fresh zero pages. The fresh pages among the first
    // `writtenBytes`, which the block is about to write, are put in place
    // at once: one call instead of a page fault for every page.
    void* map(size_t* mappingBytes, size_t* reused, size_t writtenBytes);
    // A kept mapping of `mappingBytes` or of the class above (its size set
    // in `mappingBytes`), for a block to move into; null when none is kept.
    void* takeToMoveInto(size_t* mappingBytes);
    // A block's mapping grown or shrunk in place of moving it; null when
    // there is no room, the mapping left as it was.
    void* remap(void* mapping, size_t fromBytes, size_t toBytes);
    // A block's mapping released: kept for the next images, or unmapped.
    void give(void* mapping, size_t mappingBytes);
    void releaseAll();

    size_t keptBytes() const { return _cache.keptBytes(); }

private:
    static void* runWatch(void* self);
    void watch();
    // True once the watch runs or was started now.
    bool watchStarted();
    // Gives back everything kept and says whether anything was.
    bool madeRoom();
    // Puts in place the pages of `mapping` between `freshFrom` and
    // `writtenBytes` (rounded up to a page), if any.
    void populateFresh(void* mapping, size_t freshFrom, size_t writtenBytes);

    const System _system;
    ImageMemoryCache _cache;
    std::atomic<bool> _watchStarted{false};
    std::mutex _wakeMutex;
    std::condition_variable _wake;
    bool _woken = false;
    bool _stopping = false;
    bool _watchEnded = false;
};

} // namespace keel
