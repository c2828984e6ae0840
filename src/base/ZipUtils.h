#pragma once

#include <cstddef>
#include <cstdint>
#include <sys/types.h>

namespace keel {

// In-memory zlib/gzip inflation and the KLZ resource container
// (a 16-byte big-endian header in front of a zlib stream, plain "KLZ!" or
// ciphered "KLZp").
class ZipUtils {
public:
    // Inflated output never grows beyond this; a larger stream fails.
    static constexpr size_t kMaxInflatedSize = 256u * 1024u * 1024u;
    static constexpr size_t kDefaultInflateHint = 256u * 1024u;

    // Where an inflated block comes from and goes back to, in realloc's and
    // free's shape. Null everywhere below means malloc.
    struct Allocator {
        unsigned char* (*reallocate)(unsigned char* block, size_t size);
        void (*release)(unsigned char* block);
    };

    // Inflates a zlib or gzip stream (detected from its header). On success
    // `out` is a block from `allocator` and the result its length; on failure
    // `out` is null and the result 0. A stream that ends early fails.
    static ssize_t inflateMemory(const unsigned char* in, ssize_t inLength, unsigned char** out,
                                 const Allocator* allocator = nullptr);
    static ssize_t inflateMemoryWithHint(const unsigned char* in, ssize_t inLength, unsigned char** out,
                                         ssize_t outLengthHint, const Allocator* allocator = nullptr);

    static bool isGZipBuffer(const unsigned char* buffer, ssize_t length);
    static bool isKLZBuffer(const unsigned char* buffer, ssize_t length);

    // Unpacks a KLZ container (the caller tests isKLZBuffer first). Returns
    // the content length with `out` a block from `allocator`, or -1 with
    // `out` null. A "KLZp" buffer is deciphered in place.
    static int inflateKLZBuffer(unsigned char* buffer, ssize_t length, unsigned char** out,
                                const Allocator* allocator = nullptr);

    // The four key words of "KLZp" containers; the application sets them
    // before the first such file is read. They are zero until then.
    static void setKLZpKey(uint32_t key0, uint32_t key1, uint32_t key2, uint32_t key3);

private:
    static void decipherKLZp(unsigned char* words, size_t count);
};

} // namespace keel
