/*
 * Decompresses zlib or gzip memory buffers and a 16-byte-header container that comes in a plain
 * form and a ciphered form. inflateMemoryWithHint grows its output buffer by doubling up to a size
 * cap, through a caller-supplied or malloc-based allocator. For the ciphered form,
 * inflateKLZBuffer first XORs the buffer in place with a key stream. That stream is built lazily
 * from the key set by setKLZpKey and kept in one mutex-guarded process-wide state, so the key must
 * be set before the first such buffer is read. Every failure leaves *out null.
 */
#include "base/ZipUtils.h"

#include <zlib.h>

#include <cstdlib>
#include <cstring>
#include <mutex>

#include "base/xxtea.h"

namespace keel {

namespace {

// Header layout as read here: 4-byte magic, a big-endian 16-bit compression type at offset 4, a
// 16-bit version at 6, and a 32-bit content length at 12; compressed data follows.
constexpr size_t kKLZHeaderSize = 16;
// The key stream is reused cyclically once a buffer needs more words than it holds.
constexpr size_t kKeyStreamWords = 1024;
// KLZp ciphers every word of the first 512, then only every 64th.
constexpr size_t kFullyCipheredWords = 512;
constexpr size_t kSparseCipherStride = 64;
// zlib window bits 15, plus 32 to accept a zlib or gzip header.
constexpr int kAutoDetectWindowBits = 15 + 32;

// Shared by every caller; the stream is derived from the key and rebuilt after the key changes.
struct KLZpKeyState {
    std::mutex mutex;
    uint32_t key[4] = {0, 0, 0, 0};
    uint32_t stream[kKeyStreamWords];
    bool streamBuilt = false;
};

// A function-local static, constructed on its first call.
KLZpKeyState& klzpKeyState() {
    static KLZpKeyState state;
    return state;
}

uint16_t readBigEndian16(const unsigned char* p) {
    return static_cast<uint16_t>((p[0] << 8) | p[1]);
}

// Bytes 00 00 01 00 give 256.
uint32_t readBigEndian32(const unsigned char* p) {
    return (static_cast<uint32_t>(p[0]) << 24) | (static_cast<uint32_t>(p[1]) << 16) |
           (static_cast<uint32_t>(p[2]) << 8) | static_cast<uint32_t>(p[3]);
}

unsigned char* reallocateWithMalloc(unsigned char* block, size_t size) {
    return static_cast<unsigned char*>(realloc(block, size));
}

void releaseWithFree(unsigned char* block) {
    free(block);
}

// realloc on a null block acts as malloc, so one reallocate function serves both first allocation
// and growth; results must be freed with free.
constexpr ZipUtils::Allocator kMallocAllocator = {reallocateWithMalloc, releaseWithFree};

} // namespace

ssize_t ZipUtils::inflateMemory(const unsigned char* in, ssize_t inLength, unsigned char** out,
                                const Allocator* allocator) {
    return inflateMemoryWithHint(in, inLength, out, static_cast<ssize_t>(kDefaultInflateHint), allocator);
}

// Output grows by doubling: with a hint of 1000 and 3500 bytes of output, the buffer goes 1000,
// 2000, 4000 and 3500 is returned.
ssize_t ZipUtils::inflateMemoryWithHint(const unsigned char* in, ssize_t inLength, unsigned char** out,
                                        ssize_t outLengthHint, const Allocator* allocator) {
    *out = nullptr;
    // A 0 result means either empty input or failure; no buffer is handed out in either case.
    if (in == nullptr || inLength <= 0) {
        return 0;
    }
    const Allocator& memory = allocator != nullptr ? *allocator : kMallocAllocator;
    // A hint of zero or less falls back to the default; any hint is capped at the maximum.
    size_t bufferSize = outLengthHint > 0 ? static_cast<size_t>(outLengthHint) : kDefaultInflateHint;
    if (bufferSize > kMaxInflatedSize) {
        bufferSize = kMaxInflatedSize;
    }
    unsigned char* buffer = memory.reallocate(nullptr, bufferSize);
    if (buffer == nullptr) {
        return 0;
    }

    z_stream stream;
    memset(&stream, 0, sizeof(stream));
    stream.next_in = const_cast<Bytef*>(in);
    stream.avail_in = static_cast<uInt>(inLength);
    stream.next_out = buffer;
    stream.avail_out = static_cast<uInt>(bufferSize);
    if (inflateInit2(&stream, kAutoDetectWindowBits) != Z_OK) {
        memory.release(buffer);
        return 0;
    }

    for (;;) {
        const int status = inflate(&stream, Z_NO_FLUSH);
        if (status == Z_STREAM_END) {
            // next_out continued from the old end after each growth, so the unused tail is the
            // only part not produced.
            const size_t produced = bufferSize - stream.avail_out;
            inflateEnd(&stream);
            *out = buffer;
            return static_cast<ssize_t>(produced);
        }
        const bool outputFull = stream.avail_out == 0;
        // Z_BUF_ERROR with room left in the output means the input ended
        // before the stream did: more space would not help.
        if (status == Z_NEED_DICT || status == Z_DATA_ERROR || status == Z_MEM_ERROR || status == Z_STREAM_ERROR ||
            (!outputFull && (status == Z_BUF_ERROR || stream.avail_in == 0)) || bufferSize >= kMaxInflatedSize) {
            // A failure or a full buffer at the cap both release the buffer and return 0.
            break;
        }
        if (!outputFull) {
            // Input remains and output has room: inflate again.
            continue;
        }
        const size_t grownSize = bufferSize * 2 < kMaxInflatedSize ? bufferSize * 2 : kMaxInflatedSize;
        unsigned char* grown = memory.reallocate(buffer, grownSize);
        if (grown == nullptr) {
            break;
        }
        buffer = grown;
        // realloc keeps the bytes already written, so output resumes right after them.
        stream.next_out = buffer + bufferSize;
        stream.avail_out = static_cast<uInt>(grownSize - bufferSize);
        bufferSize = grownSize;
    }
    inflateEnd(&stream);
    memory.release(buffer);
    return 0;
}

bool ZipUtils::isGZipBuffer(const unsigned char* buffer, ssize_t length) {
    // The two gzip magic bytes.
    return length >= 2 && buffer[0] == 0x1F && buffer[1] == 0x8B;
}

// The whole 16-byte header must be present, with either magic.
bool ZipUtils::isKLZBuffer(const unsigned char* buffer, ssize_t length) {
    return length >= static_cast<ssize_t>(kKLZHeaderSize) &&
           (memcmp(buffer, "KLZ!", 4) == 0 || memcmp(buffer, "KLZp", 4) == 0);
}

// Returns the content length, or -1 on failure. A KLZp buffer is deciphered in place, so the
// caller's bytes change; the content belongs to the caller and is released through the same
// allocator.
int ZipUtils::inflateKLZBuffer(unsigned char* buffer, ssize_t length, unsigned char** out,
                               const Allocator* allocator) {
    *out = nullptr;
    const Allocator& memory = allocator != nullptr ? *allocator : kMallocAllocator;
    if (!isKLZBuffer(buffer, length)) {
        return -1;
    }
    const uint16_t compressionType = readBigEndian16(buffer + 4);
    const uint16_t version = readBigEndian16(buffer + 6);
    if (compressionType != 0) {
        return -1;
    }
    if (memcmp(buffer, "KLZ!", 4) == 0) {
        if (version > 2) {
            return -1;
        }
    } else {
        if (version != 0) {
            return -1;
        }
        // The words from offset 12 on are ciphered, the length field included.
        decipherKLZp(buffer + 12, static_cast<size_t>(length - 12) / 4);
    }

    // Read only after deciphering, since for KLZp this field is ciphered too.
    const uint32_t contentLength = readBigEndian32(buffer + 12);
    // Rejected before allocating, so a damaged header cannot request an oversized buffer.
    if (contentLength == 0 || contentLength > kMaxInflatedSize) {
        return -1;
    }
    unsigned char* content = memory.reallocate(nullptr, contentLength);
    if (content == nullptr) {
        return -1;
    }
    uLongf produced = contentLength;
    const int status = uncompress(content, &produced, buffer + kKLZHeaderSize,
                                  static_cast<uLong>(length - static_cast<ssize_t>(kKLZHeaderSize)));
    // A header that promises more than the stream holds is a damaged file.
    if (status != Z_OK || produced != contentLength) {
        memory.release(content);
        return -1;
    }
    *out = content;
    return static_cast<int>(contentLength);
}

// Marks the stream stale; the next decipher rebuilds it from the new key.
void ZipUtils::setKLZpKey(uint32_t key0, uint32_t key1, uint32_t key2, uint32_t key3) {
    KLZpKeyState& state = klzpKeyState();
    std::lock_guard<std::mutex> lock(state.mutex);
    state.key[0] = key0;
    state.key[1] = key1;
    state.key[2] = key2;
    state.key[3] = key3;
    state.streamBuilt = false;
}

// XOR with the key stream, so applying it twice gives the input back. The stream is built by
// enciphering zero words with xxtea under the current key.
void ZipUtils::decipherKLZp(unsigned char* words, size_t count) {
    KLZpKeyState& state = klzpKeyState();
    std::lock_guard<std::mutex> lock(state.mutex);
    if (!state.streamBuilt) {
        memset(state.stream, 0, sizeof(state.stream));
        xxtea::encryptWords(state.stream, kKeyStreamWords, state.key);
        state.streamBuilt = true;
    }
    // Each call starts at the beginning of the stream, so every buffer uses the same key words.
    size_t keyIndex = 0;
    auto nextKeyWord = [&]() {
        const uint32_t word = state.stream[keyIndex];
        keyIndex = (keyIndex + 1) % kKeyStreamWords;
        return word;
    };
    // The words sit in memory order at any alignment.
    auto decipherWord = [&](size_t index) {
        uint32_t word;
        memcpy(&word, words + 4 * index, 4);
        word ^= nextKeyWord();
        memcpy(words + 4 * index, &word, 4);
    };
    size_t i = 0;
    for (; i < count && i < kFullyCipheredWords; ++i) {
        decipherWord(i);
    }
    // The sparse words take key words in order after the dense ones: with 700 words, words 512,
    // 576 and 640 use key words 512, 513 and 514.
    for (; i < count; i += kSparseCipherStride) {
        decipherWord(i);
    }
}

} // namespace keel
