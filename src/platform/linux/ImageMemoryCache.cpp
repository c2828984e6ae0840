#include "platform/linux/ImageMemoryCache.h"

#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>

namespace keel {

namespace {

size_t pageBytes() {
    static const auto page = static_cast<size_t>(sysconf(_SC_PAGESIZE));
    return page;
}

// Mappings taken out of the cache under its lock are unmapped after it, so
// no other thread waits on the kernel's TLB flushes: a chain through `next`.
struct Unmapping {
    void* next;
    size_t bytes;
};

// Puts a mapping that starts with its size at the front of the chain.
void* chainForUnmapping(void* mapping, size_t bytes, void* chain) {
    auto* entry = static_cast<Unmapping*>(mapping);
    entry->next = chain;
    entry->bytes = bytes;
    return entry;
}

void unmapChain(void* first) {
    while (first != nullptr) {
        auto* entry = static_cast<Unmapping*>(first);
        void* next = entry->next;
        munmap(first, entry->bytes);
        first = next;
    }
}

} // namespace

ImageMemoryCache::ImageMemoryCache(size_t keptBytesLimit, Clock::duration idleTime)
    : _limit(keptBytesLimit), _idleTime(idleTime) {}

ImageMemoryCache::~ImageMemoryCache() {
    releaseAll();
}

size_t ImageMemoryCache::mappingBytesFor(size_t bytes) {
    const size_t page = pageBytes();
    const size_t pages = (bytes + page - 1) / page;
    if (pages <= 4) {
        return pages * page;
    }
    // Four classes between one power of two and the next: a step of a
    // quarter of the power below `pages`, so at most a quarter is unused.
    size_t power = 4;
    while (power * 2 < pages) {
        power *= 2;
    }
    const size_t step = power / 4;
    return (pages + step - 1) / step * step * page;
}

void ImageMemoryCache::unlinkLocked(Kept* kept) {
    (kept->newer != nullptr ? kept->newer->older : _newest) = kept->older;
    (kept->older != nullptr ? kept->older->newer : _oldest) = kept->newer;
    if (kept->olderOfSize != nullptr) {
        kept->olderOfSize->newerOfSize = kept->newerOfSize;
    }
    if (kept->newerOfSize != nullptr) {
        kept->newerOfSize->olderOfSize = kept->olderOfSize;
    } else if (kept->olderOfSize != nullptr) {
        _sizeClasses[kept->bytes].newest = kept->olderOfSize;
    } else {
        _sizeClasses.erase(kept->bytes);
    }
    _keptBytes -= kept->bytes;
}

void* ImageMemoryCache::take(size_t mappingBytes, Clock::time_point now) {
    std::lock_guard<std::mutex> lock(_mutex);
    const auto found = _sizeClasses.find(mappingBytes);
    if (found == _sizeClasses.end()) {
        return nullptr;
    }
    found->second.lastTaken = now;
    Kept* kept = found->second.newest;
    unlinkLocked(kept);
    return kept;
}

bool ImageMemoryCache::give(void* mapping, size_t mappingBytes, Clock::time_point now) {
    if (mappingBytes > _limit) {
        munmap(mapping, mappingBytes);
        return false;
    }
    void* unmapping = nullptr;
    bool wasEmpty = false;
    {
        std::lock_guard<std::mutex> lock(_mutex);
        // The mappings released longest ago make room.
        while (_keptBytes + mappingBytes > _limit) {
            Kept* oldest = _oldest;
            unlinkLocked(oldest);
            unmapping = chainForUnmapping(oldest, oldest->bytes, unmapping);
        }
        wasEmpty = _keptBytes == 0;
        auto* kept = static_cast<Kept*>(mapping);
        kept->bytes = mappingBytes;
        kept->given = now;
        kept->newer = nullptr;
        kept->older = _newest;
        (_newest != nullptr ? _newest->newer : _oldest) = kept;
        _newest = kept;
        Kept*& newestOfSize = _sizeClasses[mappingBytes].newest;
        kept->newerOfSize = nullptr;
        kept->olderOfSize = newestOfSize;
        if (newestOfSize != nullptr) {
            newestOfSize->newerOfSize = kept;
        }
        newestOfSize = kept;
        _keptBytes += mappingBytes;
    }
    unmapChain(unmapping);
    return wasEmpty;
}

ImageMemoryCache::Clock::time_point ImageMemoryCache::releaseIdle(Clock::time_point now) {
    void* unmapping = nullptr;
    Clock::time_point next = Clock::time_point::max();
    {
        std::lock_guard<std::mutex> lock(_mutex);
        for (Kept* kept = _oldest; kept != nullptr;) {
            Kept* newer = kept->newer;
            const Clock::time_point idleSince = std::max(kept->given, _sizeClasses[kept->bytes].lastTaken);
            if (now - idleSince >= _idleTime) {
                unlinkLocked(kept);
                unmapping = chainForUnmapping(kept, kept->bytes, unmapping);
            } else {
                next = std::min(next, idleSince + _idleTime);
            }
            kept = newer;
        }
    }
    unmapChain(unmapping);
    return next;
}

void ImageMemoryCache::releaseAll() {
    void* unmapping = nullptr;
    {
        std::lock_guard<std::mutex> lock(_mutex);
        for (Kept* kept = _newest; kept != nullptr;) {
            Kept* older = kept->older;
            unmapping = chainForUnmapping(kept, kept->bytes, unmapping);
            kept = older;
        }
        _newest = nullptr;
        _oldest = nullptr;
        _sizeClasses.clear();
        _keptBytes = 0;
    }
    unmapChain(unmapping);
}

size_t ImageMemoryCache::keptBytes() const {
    std::lock_guard<std::mutex> lock(_mutex);
    return _keptBytes;
}

} // namespace keel
