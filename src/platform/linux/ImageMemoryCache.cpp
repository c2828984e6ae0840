#include "platform/linux/ImageMemoryCache.h"

#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <numeric>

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

// The power of two (at least 4) below `pages` whose quarter steps the size
// classes between it and its double.
size_t classPowerBelow(size_t pages) {
    size_t power = 4;
    while (power * 2 < pages) {
        power *= 2;
    }
    return power;
}

// The slot of a span in a ring of `count`; spans before the clock's start
// are negative.
size_t ringSlot(int64_t span, int64_t count) {
    return static_cast<size_t>((span % count + count) % count);
}

} // namespace

ImageMemoryCache::ImageMemoryCache(size_t keptBytesLimit, Clock::duration idleTime)
    : _limit(keptBytesLimit),
      _idleTime(idleTime),
      _span(std::max(idleTime / kSpansPerIdleTime, Clock::duration(1))) {}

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
    const size_t step = classPowerBelow(pages) / 4;
    return (pages + step - 1) / step * step * page;
}

size_t ImageMemoryCache::classIndexOf(size_t mappingBytes) {
    const size_t pages = mappingBytes / pageBytes();
    if (pages <= 4) {
        return pages == 0 ? 0 : pages - 1;
    }
    const size_t power = classPowerBelow(pages);
    size_t doublings = 0;
    while ((size_t(4) << doublings) < power) {
        ++doublings;
    }
    // Steps 5 to 8 of a quarter of the power; a size between classes
    // counts as the class above it, as mappingBytesFor rounds it.
    const size_t step = power / 4;
    return 4 + 4 * doublings + ((pages + step - 1) / step - 5);
}

int64_t ImageMemoryCache::spanOf(Clock::time_point now) const {
    return now.time_since_epoch() / _span;
}

void ImageMemoryCache::moveToSpan(SizeClass& sizeClass, Clock::time_point now) {
    const int64_t span = spanOf(now);
    if (span <= sizeClass.span) {
        // The same span, or a time another thread read a little earlier.
        return;
    }
    const int64_t passed = std::min<int64_t>(span - sizeClass.span, kDemandSpans);
    for (int64_t s = span - passed + 1; s <= span; ++s) {
        sizeClass.asked[ringSlot(s, kDemandSpans)] = 0;
    }
    sizeClass.span = span;
}

uint32_t ImageMemoryCache::askedInWindow(const SizeClass& sizeClass) {
    return std::accumulate(sizeClass.asked.begin(), sizeClass.asked.end(), uint32_t(0));
}

uint32_t ImageMemoryCache::keptWithinDemand(SizeClass& sizeClass, Clock::time_point now) {
    moveToSpan(sizeClass, now);
    const uint32_t demand = askedInWindow(sizeClass);
    return demand > sizeClass.inUse ? demand - sizeClass.inUse : 0;
}

ImageMemoryCache::Clock::time_point ImageMemoryCache::demandDropsBelow(const SizeClass& sizeClass,
                                                                      uint32_t count) const {
    uint32_t demand = askedInWindow(sizeClass);
    // The spans leave the window oldest first.
    for (int64_t s = sizeClass.span - kDemandSpans + 1; s <= sizeClass.span; ++s) {
        demand -= sizeClass.asked[ringSlot(s, kDemandSpans)];
        if (demand < count) {
            return Clock::time_point(_span * (s + kDemandSpans));
        }
    }
    return Clock::time_point(_span * (sizeClass.span + kDemandSpans));
}

void ImageMemoryCache::countInUse(SizeClass& sizeClass, bool inUse) {
    if (inUse) {
        ++sizeClass.inUse;
    } else if (sizeClass.inUse > 0) {
        // Else a mapping made before it was counted.
        --sizeClass.inUse;
    }
}

void ImageMemoryCache::unlinkLocked(Kept* kept) {
    SizeClass& sizeClass = _sizeClasses[classIndexOf(kept->bytes)];
    (kept->newer != nullptr ? kept->newer->older : _newest) = kept->older;
    (kept->older != nullptr ? kept->older->newer : _oldest) = kept->newer;
    (kept->newerOfSize != nullptr ? kept->newerOfSize->olderOfSize : sizeClass.newest) = kept->olderOfSize;
    (kept->olderOfSize != nullptr ? kept->olderOfSize->newerOfSize : sizeClass.oldest) = kept->newerOfSize;
    --sizeClass.keptCount;
    _keptBytes -= kept->bytes;
}

ImageMemoryCache::Taken ImageMemoryCache::take(size_t mappingBytes, Clock::time_point now, bool growable) {
    const size_t asked = classIndexOf(mappingBytes);
    // Its own class, the one above as it is, and for growing the nearest
    // of the four below: at least half its size is in place already.
    size_t candidates[6] = {asked, asked + 1};
    size_t candidateCount = 2;
    for (size_t below = 1; growable && below <= 4 && below <= asked; ++below) {
        candidates[candidateCount++] = asked - below;
    }
    std::lock_guard<std::mutex> lock(_mutex);
    SizeClass& askedClass = _sizeClasses[asked];
    moveToSpan(askedClass, now);
    ++askedClass.asked[ringSlot(askedClass.span, kDemandSpans)];
    for (size_t i = 0; i < candidateCount; ++i) {
        if (candidates[i] >= kSizeClassCount || _sizeClasses[candidates[i]].newest == nullptr) {
            continue;
        }
        SizeClass& sizeClass = _sizeClasses[candidates[i]];
        Kept* kept = sizeClass.newest;
        unlinkLocked(kept);
        sizeClass.lastTaken = now;
        countInUse(sizeClass, true);
        return Taken{kept, kept->bytes};
    }
    return Taken{};
}

void ImageMemoryCache::mapped(size_t mappingBytes) {
    std::lock_guard<std::mutex> lock(_mutex);
    countInUse(_sizeClasses[classIndexOf(mappingBytes)], true);
}

void ImageMemoryCache::remapped(size_t fromBytes, size_t toBytes) {
    std::lock_guard<std::mutex> lock(_mutex);
    countInUse(_sizeClasses[classIndexOf(fromBytes)], false);
    countInUse(_sizeClasses[classIndexOf(toBytes)], true);
}

void ImageMemoryCache::unmapped(size_t mappingBytes) {
    std::lock_guard<std::mutex> lock(_mutex);
    countInUse(_sizeClasses[classIndexOf(mappingBytes)], false);
}

bool ImageMemoryCache::give(void* mapping, size_t mappingBytes, Clock::time_point now) {
    SizeClass& sizeClass = _sizeClasses[classIndexOf(mappingBytes)];
    if (mappingBytes > _limit) {
        {
            std::lock_guard<std::mutex> lock(_mutex);
            countInUse(sizeClass, false);
        }
        munmap(mapping, mappingBytes);
        return false;
    }
    void* unmapping = nullptr;
    bool lookSooner = false;
    {
        std::lock_guard<std::mutex> lock(_mutex);
        countInUse(sizeClass, false);
        // The mappings released longest ago make room.
        while (_keptBytes + mappingBytes > _limit) {
            Kept* oldest = _oldest;
            unlinkLocked(oldest);
            unmapping = chainForUnmapping(oldest, oldest->bytes, unmapping);
        }
        const bool wasEmpty = _keptBytes == 0;
        auto* kept = static_cast<Kept*>(mapping);
        kept->bytes = mappingBytes;
        kept->given = now;
        kept->newer = nullptr;
        kept->older = _newest;
        (_newest != nullptr ? _newest->newer : _oldest) = kept;
        _newest = kept;
        kept->newerOfSize = nullptr;
        kept->olderOfSize = sizeClass.newest;
        (sizeClass.newest != nullptr ? sizeClass.newest->newerOfSize : sizeClass.oldest) = kept;
        sizeClass.newest = kept;
        ++sizeClass.keptCount;
        _keptBytes += mappingBytes;
        // Beyond what the class was asked for lately, now or before the
        // watch would look again.
        const bool beyondDemand = sizeClass.keptCount > keptWithinDemand(sizeClass, now) ||
                                  demandDropsBelow(sizeClass, sizeClass.inUse + sizeClass.keptCount) < _nextLook;
        lookSooner = wasEmpty || beyondDemand;
        if (lookSooner) {
            _nextLook = now;
        }
    }
    unmapChain(unmapping);
    return lookSooner;
}

ImageMemoryCache::Clock::time_point ImageMemoryCache::releaseIdle(Clock::time_point now) {
    void* unmapping = nullptr;
    Clock::time_point next = Clock::time_point::max();
    {
        std::lock_guard<std::mutex> lock(_mutex);
        for (SizeClass& sizeClass : _sizeClasses) {
            if (sizeClass.keptCount == 0) {
                continue;
            }
            // The class holds, in use and kept, no more than it was asked
            // for lately: the newest kept within that stay, unless the
            // class rested for the idle time.
            const uint32_t keptWithin = keptWithinDemand(sizeClass, now);
            auto idleSince = [&sizeClass] { return std::max(sizeClass.oldest->given, sizeClass.lastTaken); };
            while (sizeClass.keptCount > keptWithin || (sizeClass.keptCount > 0 && now - idleSince() >= _idleTime)) {
                Kept* oldest = sizeClass.oldest;
                unlinkLocked(oldest);
                unmapping = chainForUnmapping(oldest, oldest->bytes, unmapping);
            }
            if (sizeClass.keptCount > 0) {
                next = std::min({next, idleSince() + _idleTime,
                                 demandDropsBelow(sizeClass, sizeClass.inUse + sizeClass.keptCount)});
            }
        }
        _nextLook = next;
    }
    unmapChain(unmapping);
    return next;
}

void ImageMemoryCache::releaseAll() {
    void* unmapping = nullptr;
    {
        std::lock_guard<std::mutex> lock(_mutex);
        while (_oldest != nullptr) {
            Kept* oldest = _oldest;
            unlinkLocked(oldest);
            unmapping = chainForUnmapping(oldest, oldest->bytes, unmapping);
        }
        _nextLook = Clock::time_point::max();
    }
    unmapChain(unmapping);
}

size_t ImageMemoryCache::keptBytes() const {
    std::lock_guard<std::mutex> lock(_mutex);
    return _keptBytes;
}

} // namespace keel
