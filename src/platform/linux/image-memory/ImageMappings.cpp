#include "platform/linux/image-memory/ImageMappings.h"

#include <pthread.h>
#include <sys/mman.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>

namespace keel {

namespace {

void* mapFresh(size_t bytes) {
    void* start = mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    return start == MAP_FAILED ? nullptr : start;
}

void* remapInPlace(void* mapping, size_t fromBytes, size_t toBytes) {
    void* start = mremap(mapping, fromBytes, toBytes, MREMAP_MAYMOVE);
    return start == MAP_FAILED ? nullptr : start;
}

void populateWritable(void* start, size_t bytes) {
    // Before Linux 5.14, or without the memory, the call fails and the
    // pages come one fault at a time, as they would have.
    (void)madvise(start, bytes, MADV_POPULATE_WRITE);
}

size_t pageBytes() {
    static const auto page = static_cast<size_t>(sysconf(_SC_PAGESIZE));
    return page;
}

// The watch needs little stack; a small one is more likely to find room
// when the address space is nearly full.
constexpr size_t kWatchStackBytes = 256 * 1024;

bool startDetachedThread(void* (*run)(void*), void* argument) {
    pthread_attr_t attributes;
    if (pthread_attr_init(&attributes) != 0) {
        return false;
    }
    pthread_attr_setdetachstate(&attributes, PTHREAD_CREATE_DETACHED);
    pthread_attr_setstacksize(&attributes, kWatchStackBytes);
    pthread_t thread;
    const int failed = pthread_create(&thread, &attributes, run, argument);
    pthread_attr_destroy(&attributes);
    return failed == 0;
}

// The coarse clock, for the times mappings are given and taken: a few
// nanoseconds a read where the precise one costs tens. Both count from the
// same start.
ImageMemoryCache::Clock::time_point coarseNow() {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC_COARSE, &now);
    return ImageMemoryCache::Clock::time_point(std::chrono::seconds(now.tv_sec) +
                                               std::chrono::nanoseconds(now.tv_nsec));
}

} // namespace

const ImageMappings::System ImageMappings::kSystem = {mapFresh, remapInPlace, populateWritable,
                                                     startDetachedThread, coarseNow, ImageMemoryCache::Clock::now};

ImageMappings::ImageMappings(const ImageMemoryCache::Rules& rules, const System& system)
    : _system(system), _cache(rules) {}

ImageMappings::~ImageMappings() {
    std::unique_lock<std::mutex> lock(_wakeMutex);
    _stopping = true;
    _wake.notify_all();
    if (_watchStarted.load()) {
        _wake.wait(lock, [this] { return _watchEnded; });
    }
}

void* ImageMappings::map(size_t* mappingBytes, size_t* reused, size_t writtenBytes) {
    const size_t wanted = *mappingBytes;
    const ImageMemoryCache::Taken taken = _cache.take(wanted, _system.now(), true);
    *reused = taken.bytes;
    if (taken.mapping != nullptr && taken.bytes >= wanted) {
        *mappingBytes = taken.bytes;
        return taken.mapping;
    }
    if (taken.mapping != nullptr) {
        // Its pages stay in place; only the grown part is new.
        if (void* grown = remap(taken.mapping, taken.bytes, wanted)) {
            populateFresh(grown, taken.bytes, writtenBytes);
            return grown;
        }
        // No room even with nothing kept: this one goes too.
        munmap(taken.mapping, taken.bytes);
        _cache.unmapped(taken.bytes, _system.now());
        return nullptr;
    }
    void* start = _system.map(wanted);
    if (start == nullptr && madeRoom()) {
        start = _system.map(wanted);
    }
    if (start != nullptr) {
        _cache.mapped(wanted, _system.now());
        populateFresh(start, 0, writtenBytes);
    }
    return start;
}

void ImageMappings::populateFresh(void* mapping, size_t freshFrom, size_t writtenBytes) {
    const size_t page = pageBytes();
    const size_t writtenPages = (writtenBytes + page - 1) / page * page;
    if (writtenPages > freshFrom) {
        _system.populate(static_cast<unsigned char*>(mapping) + freshFrom, writtenPages - freshFrom);
    }
}

void* ImageMappings::takeToMoveInto(size_t* mappingBytes) {
    const ImageMemoryCache::Taken taken = _cache.take(*mappingBytes, _system.now(), false);
    *mappingBytes = taken.bytes;
    return taken.mapping;
}

void* ImageMappings::remap(void* mapping, size_t fromBytes, size_t toBytes) {
    void* start = _system.remap(mapping, fromBytes, toBytes);
    if (start == nullptr && madeRoom()) {
        start = _system.remap(mapping, fromBytes, toBytes);
    }
    if (start != nullptr) {
        _cache.remapped(fromBytes, toBytes, _system.now());
    }
    return start;
}

void ImageMappings::give(void* mapping, size_t mappingBytes) {
    if (!watchStarted()) {
        munmap(mapping, mappingBytes);
        _cache.unmapped(mappingBytes, _system.now());
        return;
    }
    if (!_cache.give(mapping, mappingBytes, _system.now())) {
        return;
    }
    // The watch may be waiting for nothing, or for too long.
    {
        std::lock_guard<std::mutex> lock(_wakeMutex);
        _woken = true;
    }
    _wake.notify_one();
}

void ImageMappings::releaseAll() {
    _cache.releaseAll();
}

bool ImageMappings::madeRoom() {
    if (_cache.keptBytes() == 0) {
        return false;
    }
    _cache.releaseAll();
    return true;
}

bool ImageMappings::watchStarted() {
    if (_watchStarted.load(std::memory_order_acquire)) {
        return true;
    }
    std::lock_guard<std::mutex> lock(_wakeMutex);
    if (!_watchStarted.load(std::memory_order_relaxed) && !_stopping && _system.startThread(runWatch, this)) {
        _watchStarted.store(true, std::memory_order_release);
    }
    return _watchStarted.load(std::memory_order_relaxed);
}

void* ImageMappings::runWatch(void* self) {
    static_cast<ImageMappings*>(self)->watch();
    return nullptr;
}

void ImageMappings::watch() {
    pthread_setname_np(pthread_self(), "keel-image-mem");
    for (;;) {
        // The precise clock: the coarse one may read a little behind the
        // deadline it was woken at.
        const auto now = _system.preciseNow();
        const auto next = _cache.releaseIdle(now);
        std::unique_lock<std::mutex> lock(_wakeMutex);
        const auto wakeOrStop = [this] { return _woken || _stopping; };
        if (next == Clock::time_point::max()) {
            _wake.wait(lock, wakeOrStop);
        } else {
            // As long as the clock says is left: a clock a test sets need
            // not run with the one the wait goes by.
            _wake.wait_for(lock, next - now, wakeOrStop);
        }
        _woken = false;
        if (_stopping) {
            // Notified with the lock held: the destructor cannot run on
            // before this thread is done with the object.
            _watchEnded = true;
            _wake.notify_all();
            return;
        }
    }
}

} // namespace keel
