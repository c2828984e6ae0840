#include "platform/ImageMemory.h"

#include <pthread.h>
#include <sys/mman.h>
#include <time.h>

#include <algorithm>
#include <condition_variable>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <thread>

#include "platform/linux/ImageMemoryCache.h"

#if defined(__SANITIZE_ADDRESS__) // GCC
#define KEEL_IMAGE_MEMORY_FROM_MALLOC 1
#elif defined(__has_feature) // Clang
#if __has_feature(address_sanitizer)
#define KEEL_IMAGE_MEMORY_FROM_MALLOC 1
#endif
#endif

namespace keel {

namespace {

#if defined(KEEL_IMAGE_MEMORY_FROM_MALLOC)
// The sanitizer's allocator sees every block; it keeps nothing per thread.
constexpr bool kMapLargeBlocks = false;
#else
constexpr bool kMapLargeBlocks = true;
#endif

// Blocks from this size up are mappings of their own. Below it a block is
// small beside what a frame allocates, and a page-rounded mapping and a
// system call each would cost more than the block.
constexpr size_t kMappedFrom = 64 * 1024;

// Released mappings kept for the next images: enough for the images a
// young collection lets go of together (V8 makes one after a few tens of
// megabytes of dropped buffers) and those in flight, nine 8 MiB images
// loading at once among them; each back once its size class's demand of
// the last two seconds would not take it again, or it and its class were a
// second unused.
constexpr size_t kKeptBytesLimit = 128 * 1024 * 1024;
constexpr std::chrono::seconds kIdleTime{1};

// The coarse clock, for the times mappings are given and taken: a few
// nanoseconds a read where the precise one costs tens, and the idle time is
// a second. Both count from the same start.
ImageMemoryCache::Clock::time_point coarseNow() {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC_COARSE, &now);
    return ImageMemoryCache::Clock::time_point(std::chrono::seconds(now.tv_sec) +
                                               std::chrono::nanoseconds(now.tv_nsec));
}

// The process's kept mappings, and a thread that gives each back once it
// is beyond its size class's demand or idle for the idle time. Never
// destroyed: images may be released while the process ends.
class KeptMappings {
public:
    static KeptMappings& instance() {
        static auto* kept = new KeptMappings();
        return *kept;
    }

    // A mapping for a new block of `mappingBytes`, null when out of memory:
    // a kept one, else a new one. Its size is set in `mappingBytes`: the
    // class asked for or the one above, or a smaller kept one grown to the
    // class asked for. `reused` is how much of it a kept mapping's last user
    // left; the rest is fresh zero pages.
    void* map(size_t* mappingBytes, size_t* reused) {
        const ImageMemoryCache::Taken taken = _cache.take(*mappingBytes, coarseNow(), true);
        *reused = taken.bytes;
        if (taken.mapping != nullptr && taken.bytes >= *mappingBytes) {
            *mappingBytes = taken.bytes;
            return taken.mapping;
        }
        if (taken.mapping != nullptr) {
            // Its pages stay in place; only the grown part faults in.
            void* grown = mremap(taken.mapping, taken.bytes, *mappingBytes, MREMAP_MAYMOVE);
            if (grown == MAP_FAILED) {
                give(taken.mapping, taken.bytes);
                return nullptr;
            }
            _cache.remapped(taken.bytes, *mappingBytes);
            return grown;
        }
        void* start = mmap(nullptr, *mappingBytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        if (start == MAP_FAILED) {
            return nullptr;
        }
        _cache.mapped(*mappingBytes);
        return start;
    }

    // A kept mapping of `mappingBytes` or of the class above (its size set
    // in `mappingBytes`), for a block to move into; null when none is kept.
    void* takeToMoveInto(size_t* mappingBytes) {
        const ImageMemoryCache::Taken taken = _cache.take(*mappingBytes, coarseNow(), false);
        *mappingBytes = taken.bytes;
        return taken.mapping;
    }

    // A block's mapping grown or shrunk in place of moving it.
    void remapped(size_t fromBytes, size_t toBytes) { _cache.remapped(fromBytes, toBytes); }

    void give(void* mapping, size_t mappingBytes) {
        if (!_cache.give(mapping, mappingBytes, coarseNow())) {
            return;
        }
        // The watch may be waiting for nothing, or for too long.
        std::call_once(_watchStarted, [this] { std::thread([this] { watch(); }).detach(); });
        {
            std::lock_guard<std::mutex> lock(_wakeMutex);
            _woken = true;
        }
        _wake.notify_one();
    }

    void releaseAll() { _cache.releaseAll(); }

private:
    KeptMappings() = default;

    void watch() {
        pthread_setname_np(pthread_self(), "keel-image-mem");
        for (;;) {
            // The precise clock: the coarse one may read a little behind the
            // deadline it was woken at.
            const auto next = _cache.releaseIdle(ImageMemoryCache::Clock::now());
            std::unique_lock<std::mutex> lock(_wakeMutex);
            if (next == ImageMemoryCache::Clock::time_point::max()) {
                _wake.wait(lock, [this] { return _woken; });
            } else {
                _wake.wait_until(lock, next, [this] { return _woken; });
            }
            _woken = false;
        }
    }

    ImageMemoryCache _cache{kKeptBytesLimit, kIdleTime};
    std::once_flag _watchStarted;
    std::mutex _wakeMutex;
    std::condition_variable _wake;
    bool _woken = false;
};

constexpr uint64_t kMagic = 0x4B65656C50495853; // "KeelPIXS"

// In front of every block; 64 bytes keep the pixels 64-byte aligned in a mapping.
struct Header {
    uint64_t magic;
    size_t size;        // the bytes asked for
    size_t mappedBytes; // the whole mapping, header included; 0 for a block from malloc
};
constexpr size_t kHeaderBytes = 64;
static_assert(sizeof(Header) <= kHeaderBytes, "the header fits in front of the bytes");

// Sizes beyond this are refused before any arithmetic on them can wrap.
constexpr size_t kLargestBlock = SIZE_MAX / 4;

size_t mappingBytesFor(size_t size) {
    return ImageMemoryCache::mappingBytesFor(size + kHeaderBytes);
}

bool mapped(size_t size) {
    return kMapLargeBlocks && size >= kMappedFrom;
}

unsigned char* stamp(void* start, size_t size, size_t mappedBytes) {
    auto* header = static_cast<Header*>(start);
    header->magic = kMagic;
    header->size = size;
    header->mappedBytes = mappedBytes;
    return static_cast<unsigned char*>(start) + kHeaderBytes;
}

Header* headerOf(unsigned char* block) {
    auto* header = reinterpret_cast<Header*>(block - kHeaderBytes);
    if (header->magic != kMagic) {
        fprintf(stderr, "releaseImageMemory: %p is not a block of image memory\n", static_cast<void*>(block));
        abort();
    }
    return header;
}

unsigned char* allocate(size_t size, bool zeroed) {
    if (size > kLargestBlock) {
        return nullptr;
    }
    if (mapped(size)) {
        size_t mappedBytes = mappingBytesFor(size);
        size_t reused = 0;
        void* start = KeptMappings::instance().map(&mappedBytes, &reused);
        if (start == nullptr) {
            return nullptr;
        }
        unsigned char* block = stamp(start, size, mappedBytes);
        // Fresh anonymous pages are zero; a kept mapping's are its last user's.
        if (zeroed && reused > kHeaderBytes) {
            memset(block, 0, std::min(size, reused - kHeaderBytes));
        }
        return block;
    }
    void* start = zeroed ? calloc(1, size + kHeaderBytes) : malloc(size + kHeaderBytes);
    return start == nullptr ? nullptr : stamp(start, size, 0);
}

} // namespace

unsigned char* allocateImageMemory(size_t size) {
    return allocate(size, false);
}

unsigned char* allocateZeroedImageMemory(size_t size) {
    return allocate(size, true);
}

unsigned char* reallocateImageMemory(unsigned char* block, size_t size) {
    if (block == nullptr) {
        return allocate(size, false);
    }
    if (size > kLargestBlock) {
        return nullptr;
    }
    Header* header = headerOf(block);
    if (header->mappedBytes != 0) {
        // A mapping stays one, whatever the new size, and stays as it is
        // while it is the size's class or the one above.
        const size_t oldBytes = header->mappedBytes;
        size_t mappedBytes = mappingBytesFor(size);
        if (mappedBytes <= oldBytes && oldBytes <= mappingBytesFor(mappedBytes + 1)) {
            return stamp(header, size, oldBytes);
        }
        if (void* kept = KeptMappings::instance().takeToMoveInto(&mappedBytes)) {
            unsigned char* moved = stamp(kept, size, mappedBytes);
            memcpy(moved, block, header->size < size ? header->size : size);
            releaseImageMemory(block);
            return moved;
        }
        // The kernel moves the pages, without copying them.
        mappedBytes = mappingBytesFor(size);
        void* start = mremap(header, oldBytes, mappedBytes, MREMAP_MAYMOVE);
        if (start == MAP_FAILED) {
            return nullptr;
        }
        KeptMappings::instance().remapped(oldBytes, mappedBytes);
        return stamp(start, size, mappedBytes);
    }
    if (!mapped(size)) {
        void* start = realloc(header, size + kHeaderBytes);
        return start == nullptr ? nullptr : stamp(start, size, 0);
    }
    unsigned char* moved = allocate(size, false);
    if (moved != nullptr) {
        memcpy(moved, block, header->size < size ? header->size : size);
        releaseImageMemory(block);
    }
    return moved;
}

void releaseImageMemory(unsigned char* block) {
    if (block == nullptr) {
        return;
    }
    Header* header = headerOf(block);
    header->magic = 0;
    if (header->mappedBytes != 0) {
        KeptMappings::instance().give(header, header->mappedBytes);
    } else {
        free(header);
    }
}

void releaseKeptImageMemory() {
    if (kMapLargeBlocks) {
        KeptMappings::instance().releaseAll();
    }
}

} // namespace keel
