#pragma once

// Memory for decoded images and for every image-sized buffer made on the way
// to them (file bytes, unpacked containers, conversions).
//
// Images are decoded on loading threads, and glibc's heap settings (see
// platform/linux/HeapSettings.h) keep what a thread's arena once held. On
// Linux every block from 64 KiB up is therefore a mapping of its own, from
// whichever thread it is released; smaller blocks come from malloc. A
// released mapping is kept for the next image of about its size, so loading
// image after image faults no page in again, and what is kept goes back to
// the system once no image of its size was loaded for a fifth of a second,
// or beyond what the images had in use at once over the last seconds (see
// platform/linux/image-memory/ImageMemoryCache.h). Under AddressSanitizer
// every block comes from malloc, so leaks and overruns are reported like any
// other.
//
// A block is released only with releaseImageMemory, never with free: it
// carries a header in front of the bytes. A block given to releaseImageMemory
// that did not come from here ends the process.

#include <cstddef>
#include <memory>

namespace keel {

// `size` bytes, uninitialised (zeroed: all zero); null when out of memory.
// For a block its caller writes whole: a small new mapping's pages are put
// in place with it.
unsigned char* allocateImageMemory(size_t size);
unsigned char* allocateZeroedImageMemory(size_t size);
// realloc's contract: the first min(old, new) bytes are kept, a null block
// allocates, and on failure the result is null and `block` is left as it was.
// For a buffer that grows as its user goes: its pages come as they are written.
unsigned char* reallocateImageMemory(unsigned char* block, size_t size);
// Thread-safe; null does nothing.
void releaseImageMemory(unsigned char* block);
// Gives back at once what released blocks left kept for the next images
// (which otherwise goes back by itself, as above).
void releaseKeptImageMemory();

struct ImageMemoryRelease {
    void operator()(unsigned char* block) const { releaseImageMemory(block); }
};
using ImageMemoryBlock = std::unique_ptr<unsigned char[], ImageMemoryRelease>;

} // namespace keel
