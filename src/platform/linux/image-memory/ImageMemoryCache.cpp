#include "platform/linux/image-memory/ImageMemoryCache.h"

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

// Puts a mapping at the front of the chain.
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

// In use and kept, at most: the most in use at once, and a quarter more,
// so that the sizes asked next need not be exactly those let go of.
size_t boundFor(size_t mostInUse) {
    return mostInUse + mostInUse / 4;
}

} // namespace

ImageMemoryCache::ImageMemoryCache(const Rules& rules)
    : _rules(rules), _span(std::max(rules.window / (kSpans - 1), Clock::duration(1))) {}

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

void ImageMemoryCache::moveToSpan(Clock::time_point now) {
    const int64_t span = now.time_since_epoch() / _span;
    if (span <= _currentSpan) {
        // The same span, or a time another thread read a little earlier.
        return;
    }
    // The spans that begin start with what is in use now; those that
    // leave the window are forgotten.
    const int64_t passed = std::min<int64_t>(span - _currentSpan, kSpans);
    for (int64_t s = span - passed + 1; s <= span; ++s) {
        _mostInUse[ringSlot(s, kSpans)] = _inUseBytes;
    }
    _currentSpan = span;
}

void ImageMemoryCache::countInUse(size_t bytes, bool inUse) {
    if (inUse) {
        _inUseBytes += bytes;
        size_t& most = _mostInUse[ringSlot(_currentSpan, kSpans)];
        most = std::max(most, _inUseBytes);
    } else {
        // Else a mapping made before it was counted.
        _inUseBytes -= std::min(_inUseBytes, bytes);
    }
}

bool ImageMemoryCache::idle(const SizeClass& sizeClass, Clock::time_point now) const {
    return !sizeClass.asked || now - sizeClass.lastAsked >= _rules.idleTime;
}

size_t ImageMemoryCache::bytesBound() const {
    return boundFor(*std::max_element(_mostInUse.begin(), _mostInUse.end()));
}

ImageMemoryCache::Clock::time_point ImageMemoryCache::boundFalls() const {
    const size_t held = _inUseBytes + _keptBytes;
    // The spans leave the window oldest first; the current one stays.
    for (int64_t leaving = _currentSpan - kSpans + 1; leaving < _currentSpan; ++leaving) {
        size_t most = 0;
        for (int64_t s = leaving + 1; s <= _currentSpan; ++s) {
            most = std::max(most, _mostInUse[ringSlot(s, kSpans)]);
        }
        if (boundFor(most) < held) {
            return Clock::time_point(_span * (leaving + kSpans));
        }
    }
    return Clock::time_point::max();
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

void* ImageMemoryCache::releaseOldest(SizeClass& sizeClass, void* unmapping) {
    Kept* oldest = sizeClass.oldest;
    unlinkLocked(oldest);
    return chainForUnmapping(oldest, oldest->bytes, unmapping);
}

void* ImageMemoryCache::releaseOldest(void* unmapping) {
    Kept* oldest = _oldest;
    unlinkLocked(oldest);
    return chainForUnmapping(oldest, oldest->bytes, unmapping);
}

void* ImageMemoryCache::releaseBeyondBound(void* unmapping) {
    const size_t bound = bytesBound();
    while (_keptBytes > 0 && _inUseBytes + _keptBytes > bound) {
        unmapping = releaseOldest(unmapping);
    }
    return unmapping;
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
    moveToSpan(now);
    SizeClass& askedClass = _sizeClasses[asked];
    askedClass.asked = true;
    askedClass.lastAsked = std::max(askedClass.lastAsked, now);
    for (size_t i = 0; i < candidateCount; ++i) {
        if (candidates[i] >= kSizeClassCount || _sizeClasses[candidates[i]].newest == nullptr) {
            continue;
        }
        Kept* kept = _sizeClasses[candidates[i]].newest;
        unlinkLocked(kept);
        countInUse(kept->bytes, true);
        return Taken{kept, kept->bytes};
    }
    return Taken{};
}

void ImageMemoryCache::mapped(size_t mappingBytes, Clock::time_point now) {
    void* unmapping = nullptr;
    {
        std::lock_guard<std::mutex> lock(_mutex);
        moveToSpan(now);
        countInUse(mappingBytes, true);
        unmapping = releaseBeyondBound(unmapping);
    }
    unmapChain(unmapping);
}

void ImageMemoryCache::remapped(size_t fromBytes, size_t toBytes, Clock::time_point now) {
    void* unmapping = nullptr;
    {
        std::lock_guard<std::mutex> lock(_mutex);
        moveToSpan(now);
        countInUse(fromBytes, false);
        countInUse(toBytes, true);
        unmapping = releaseBeyondBound(unmapping);
    }
    unmapChain(unmapping);
}

void ImageMemoryCache::unmapped(size_t mappingBytes, Clock::time_point now) {
    std::lock_guard<std::mutex> lock(_mutex);
    moveToSpan(now);
    countInUse(mappingBytes, false);
}

bool ImageMemoryCache::give(void* mapping, size_t mappingBytes, Clock::time_point now) {
    SizeClass& sizeClass = _sizeClasses[classIndexOf(mappingBytes)];
    void* unmapping = nullptr;
    bool lookSooner = false;
    {
        std::lock_guard<std::mutex> lock(_mutex);
        moveToSpan(now);
        countInUse(mappingBytes, false);
        const size_t bound = bytesBound();
        if (idle(sizeClass, now) || mappingBytes > _rules.keptBytesLimit || _inUseBytes + mappingBytes > bound) {
            // Nothing would take it before it went back.
            unmapping = chainForUnmapping(mapping, mappingBytes, nullptr);
        } else {
            // The mappings released longest ago make room.
            while (_keptBytes + mappingBytes > _rules.keptBytesLimit ||
                   _inUseBytes + _keptBytes + mappingBytes > bound) {
                unmapping = releaseOldest(unmapping);
            }
            auto* kept = static_cast<Kept*>(mapping);
            kept->bytes = mappingBytes;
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
            const Clock::time_point next = std::min(sizeClass.lastAsked + _rules.idleTime, boundFalls());
            lookSooner = next < _nextLook;
            if (lookSooner) {
                _nextLook = next;
            }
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
        moveToSpan(now);
        for (SizeClass& sizeClass : _sizeClasses) {
            if (sizeClass.keptCount == 0) {
                continue;
            }
            if (idle(sizeClass, now)) {
                while (sizeClass.keptCount > 0) {
                    unmapping = releaseOldest(sizeClass, unmapping);
                }
            } else {
                next = std::min(next, sizeClass.lastAsked + _rules.idleTime);
            }
        }
        unmapping = releaseBeyondBound(unmapping);
        if (_keptBytes > 0) {
            next = std::min(next, boundFalls());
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
            unmapping = releaseOldest(unmapping);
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
