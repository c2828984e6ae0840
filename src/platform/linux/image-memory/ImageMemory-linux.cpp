#include "platform/ImageMemory.h"

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>

#include "platform/linux/image-memory/ImageMappings.h"
#include "platform/linux/image-memory/ImageMemoryClock.h"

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

// A new mapping up to this size, for a block written whole, has its pages
// put in place at once: a small image's decode is short beside its page
// faults. A larger block's pages come as the decoder writes them, so that
// a decode of tens of milliseconds does not hold them all from its start.
constexpr size_t kPopulatedUpTo = 512 * 1024;

// Released mappings kept for the next images, see ImageMemoryCache.h.
ImageMemoryCache::Rules keptMappingRules() {
    ImageMemoryCache::Rules rules{};
    // The images in flight and those a young collection lets go of together
    // (V8 makes one after a few tens of megabytes of dropped buffers), nine
    // 8 MiB images loading at once among them.
    rules.keptBytesLimit = 128 * 1024 * 1024;
    // A size loaded every frame at 20 frames a second is asked for well
    // within it; a size loaded now and then, among many others, is not
    // kept for.
    rules.idleTime = std::chrono::milliseconds(200);
    // Longer than the frames between two young collections of a game that
    // loads an image a frame at 20 frames a second.
    rules.window = std::chrono::seconds(3);
    return rules;
}

// The clock a test set, or null for the system's.
std::atomic<ImageMemoryCache::Clock::time_point (*)()> setClock{nullptr};

ImageMemoryCache::Clock::time_point clockNow() {
    const auto now = setClock.load(std::memory_order_acquire);
    return now != nullptr ? now() : ImageMappings::kSystem.now();
}

ImageMemoryCache::Clock::time_point clockPreciseNow() {
    const auto now = setClock.load(std::memory_order_acquire);
    return now != nullptr ? now() : ImageMappings::kSystem.preciseNow();
}

// The process's mappings: never destroyed, as images may be released while
// the process ends, and made without allocating.
ImageMappings& imageMappings() {
    alignas(ImageMappings) static unsigned char storage[sizeof(ImageMappings)];
    static ImageMappings* mappings = [] {
        ImageMappings::System system = ImageMappings::kSystem;
        system.now = clockNow;
        system.preciseNow = clockPreciseNow;
        return new (storage) ImageMappings(keptMappingRules(), system);
    }();
    return *mappings;
}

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

// `whole`: the caller writes the whole block at once (pixels, a file's
// bytes), so a small new mapping's pages are put in place with it; a buffer
// that grows as its user goes may use less of it.
unsigned char* allocate(size_t size, bool zeroed, bool whole) {
    if (size > kLargestBlock) {
        return nullptr;
    }
    if (mapped(size)) {
        size_t mappedBytes = mappingBytesFor(size);
        size_t reused = 0;
        const size_t written = kHeaderBytes + size;
        void* start = imageMappings().map(&mappedBytes, &reused, whole && written <= kPopulatedUpTo ? written : 0);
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
    return allocate(size, false, true);
}

unsigned char* allocateZeroedImageMemory(size_t size) {
    return allocate(size, true, true);
}

unsigned char* reallocateImageMemory(unsigned char* block, size_t size) {
    if (block == nullptr) {
        return allocate(size, false, false);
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
        if (void* kept = imageMappings().takeToMoveInto(&mappedBytes)) {
            unsigned char* moved = stamp(kept, size, mappedBytes);
            memcpy(moved, block, header->size < size ? header->size : size);
            releaseImageMemory(block);
            return moved;
        }
        // The kernel moves the pages, without copying them.
        mappedBytes = mappingBytesFor(size);
        void* start = imageMappings().remap(header, oldBytes, mappedBytes);
        return start == nullptr ? nullptr : stamp(start, size, mappedBytes);
    }
    if (!mapped(size)) {
        void* start = realloc(header, size + kHeaderBytes);
        return start == nullptr ? nullptr : stamp(start, size, 0);
    }
    unsigned char* moved = allocate(size, false, false);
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
        imageMappings().give(header, header->mappedBytes);
    } else {
        free(header);
    }
}

void setImageMemoryClock(ImageMemoryCache::Clock::time_point (*now)()) {
    setClock.store(now, std::memory_order_release);
}

void releaseKeptImageMemory() {
    if (kMapLargeBlocks) {
        imageMappings().releaseAll();
    }
}

} // namespace keel
