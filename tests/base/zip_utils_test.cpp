/*
 * Tests ZipUtils inflation of zlib and gzip buffers, its output cap, its magic-byte checks and its
 * KLZ container format. The input is built with zlib itself: patternedContent makes repeatable,
 * half-compressible bytes, and compressStream deflates them in one call with zlib or gzip framing.
 * makeKLZ puts a 16-byte big-endian header in front of such a stream. Inflated owns the buffer
 * ZipUtils returns and frees it on scope exit. The KLZp test sets a process-wide key through
 * setKLZpKey and zeroes it again at the end.
 */
#include <gtest/gtest.h>
#include <zlib.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "base/ZipUtils.h"
#include "base/xxtea.h"

namespace {

using keel::ZipUtils;
using Bytes = std::vector<unsigned char>;

Bytes patternedContent(size_t size) {
    Bytes content(size);
    uint32_t state = 12345;
    for (size_t i = 0; i < size; ++i) {
        // Linear congruential step; the fixed seed 12345 makes every run produce the same bytes.
        state = state * 1103515245u + 12345u;
        // Half compressible, half noisy, so the stream is neither tiny nor incompressible.
        content[i] = (i % 2) ? static_cast<unsigned char>(state >> 24) : static_cast<unsigned char>('a' + i % 7);
    }
    return content;
}

Bytes compressStream(const Bytes& content, bool gzip) {
    z_stream stream{};
    // windowBits 15 + 16 makes zlib write a gzip header and trailer, while 15 alone gives the zlib
    // wrapper.
    EXPECT_EQ(deflateInit2(&stream, Z_BEST_SPEED, Z_DEFLATED, gzip ? 15 + 16 : 15, 8, Z_DEFAULT_STRATEGY), Z_OK);
    // deflateBound gives the worst-case compressed size, so the single Z_FINISH call below can
    // finish in this buffer.
    Bytes out(deflateBound(&stream, content.size()) + 64);
    stream.next_in = const_cast<Bytef*>(content.data());
    stream.avail_in = static_cast<uInt>(content.size());
    stream.next_out = out.data();
    stream.avail_out = static_cast<uInt>(out.size());
    EXPECT_EQ(deflate(&stream, Z_FINISH), Z_STREAM_END);
    // Trims the buffer to the bytes deflate actually wrote.
    out.resize(stream.total_out);
    deflateEnd(&stream);
    return out;
}

// Owns the output of an inflate call; free on a null pointer does nothing, so failed calls need no
// special path.
struct Inflated {
    ssize_t length;
    unsigned char* bytes;
    ~Inflated() { free(bytes); }
};

// A positive hint selects inflateMemoryWithHint with that starting buffer size; otherwise plain
// inflateMemory runs.
Inflated inflate(const Bytes& in, ssize_t hint = 0) {
    Inflated result{0, nullptr};
    result.length = hint > 0 ? ZipUtils::inflateMemoryWithHint(in.data(), static_cast<ssize_t>(in.size()), &result.bytes, hint)
                             : ZipUtils::inflateMemory(in.data(), static_cast<ssize_t>(in.size()), &result.bytes);
    return result;
}

TEST(ZipUtilsInflate, GzipLargerThanTheDefaultHint) {
    // 700 KiB of content, so a large gzip stream must come back whole and byte-exact.
    const Bytes content = patternedContent(700 * 1024);
    const Inflated out = inflate(compressStream(content, true));
    ASSERT_EQ(out.length, static_cast<ssize_t>(content.size()));
    ASSERT_NE(out.bytes, nullptr);
    EXPECT_EQ(memcmp(out.bytes, content.data(), content.size()), 0);
}

TEST(ZipUtilsInflate, ZlibWithTinyHintGrows) {
    const Bytes content = patternedContent(10000);
    // A 16-byte hint for 10000 bytes of output forces the buffer to grow many times.
    const Inflated out = inflate(compressStream(content, false), 16);
    ASSERT_EQ(out.length, 10000);
    EXPECT_EQ(memcmp(out.bytes, content.data(), content.size()), 0);
}

TEST(ZipUtilsInflate, FailuresGiveZeroAndNull) {
    const Bytes content = patternedContent(600 * 1024);
    const Bytes gzip = compressStream(content, true);
    // Keeps only the first half of the gzip stream; the cast to long is for iterator arithmetic.
    const Bytes truncated(gzip.begin(), gzip.begin() + static_cast<long>(gzip.size() / 2));
    Bytes corrupted = gzip;
    corrupted[gzip.size() / 2] ^= 0xFF;
    corrupted[gzip.size() / 2 + 1] ^= 0x5A;
    const Bytes neither = {'h', 'e', 'l', 'l', 'o', ' ', 'w', 'o', 'r', 'l', 'd'};
    // Truncated, corrupted and non-compressed input must each give length 0 and no buffer, never a
    // partial result.
    for (const Bytes* input : std::vector<const Bytes*>{&truncated, &corrupted, &neither}) {
        const Inflated out = inflate(*input);
        EXPECT_EQ(out.length, 0);
        EXPECT_EQ(out.bytes, nullptr);
    }
}

TEST(ZipUtilsInflate, OutputIsCapped) {
    // A small stream that would inflate past the cap: long runs of zeros.
    z_stream stream{};
    ASSERT_EQ(deflateInit(&stream, Z_BEST_COMPRESSION), Z_OK);
    Bytes zeros(1 << 20, 0);
    Bytes out(4 << 20);
    stream.next_out = out.data();
    stream.avail_out = static_cast<uInt>(out.size());
    // Integer division plus one chunk makes the total strictly larger than kMaxInflatedSize, even
    // when the cap is an exact multiple of 1 MiB.
    const size_t chunks = ZipUtils::kMaxInflatedSize / zeros.size() + 1;
    for (size_t i = 0; i < chunks; ++i) {
        stream.next_in = zeros.data();
        stream.avail_in = static_cast<uInt>(zeros.size());
        // The last call must return Z_STREAM_END, which shows the whole compressed stream fit in
        // out.
        ASSERT_EQ(deflate(&stream, i + 1 == chunks ? Z_FINISH : Z_NO_FLUSH), i + 1 == chunks ? Z_STREAM_END : Z_OK);
    }
    out.resize(stream.total_out);
    deflateEnd(&stream);

    const Inflated inflated = inflate(out);
    EXPECT_EQ(inflated.length, 0);
    EXPECT_EQ(inflated.bytes, nullptr);
}

// The gzip check needs both magic bytes 1F 8B. The KLZ check needs at least 16 bytes and accepts
// '!' or 'p' as the fourth byte.
TEST(ZipUtilsDetect, GzipAndKLZMagic) {
    const unsigned char gzip[] = {0x1F, 0x8B};
    EXPECT_TRUE(ZipUtils::isGZipBuffer(gzip, 2));
    EXPECT_FALSE(ZipUtils::isGZipBuffer(gzip, 1));
    unsigned char klz[16] = {'K', 'L', 'Z', '!'};
    EXPECT_TRUE(ZipUtils::isKLZBuffer(klz, 16));
    EXPECT_FALSE(ZipUtils::isKLZBuffer(klz, 15));
    klz[3] = 'p';
    EXPECT_TRUE(ZipUtils::isKLZBuffer(klz, 16));
    klz[3] = 'x';
    EXPECT_FALSE(ZipUtils::isKLZBuffer(klz, 16));
}

// Most significant byte first: 5000 (0x1388) is written as 0x13 then 0x88.
void putBigEndian16(Bytes& b, size_t at, uint16_t v) {
    b[at] = static_cast<unsigned char>(v >> 8);
    b[at + 1] = static_cast<unsigned char>(v);
}

void putBigEndian32(Bytes& b, size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i) {
        b[at + i] = static_cast<unsigned char>(v >> (24 - 8 * i));
    }
}

// Layout built here: bytes 0-3 hold the magic, 4-5 the type, 6-7 the version, 8-11 stay zero, and
// 12-15 the declared length. The zlib stream follows.
Bytes makeKLZ(const char* magic, uint16_t type, uint16_t version, uint32_t declaredLength, const Bytes& content) {
    const Bytes stream = compressStream(content, false);
    Bytes file(16 + stream.size(), 0);
    memcpy(file.data(), magic, 4);
    putBigEndian16(file, 4, type);
    putBigEndian16(file, 6, version);
    putBigEndian32(file, 12, declaredLength);
    memcpy(file.data() + 16, stream.data(), stream.size());
    return file;
}

struct KLZCase {
    const char* name;
    uint16_t type;
    uint16_t version;
    int64_t lengthDelta; // declared length minus the real one
    bool ok;
};

void PrintTo(const KLZCase& c, std::ostream* os) {
    *os << c.name;
}

class KLZHeaderTable : public testing::TestWithParam<KLZCase> {};

TEST_P(KLZHeaderTable, Unpacks) {
    const KLZCase& c = GetParam();
    const Bytes content = patternedContent(5000);
    Bytes file = makeKLZ("KLZ!", c.type, c.version, static_cast<uint32_t>(5000 + c.lengthDelta), content);
    // Starts as a non-null dummy pointer, so a failing call must actively set it to null.
    unsigned char* out = reinterpret_cast<unsigned char*>(1);
    const int length = ZipUtils::inflateKLZBuffer(file.data(), static_cast<ssize_t>(file.size()), &out);
    if (c.ok) {
        ASSERT_EQ(length, 5000);
        EXPECT_EQ(memcmp(out, content.data(), content.size()), 0);
    } else {
        EXPECT_EQ(length, -1);
        EXPECT_EQ(out, nullptr);
    }
    free(out);
}

// Versions 0 and 2 unpack, version 3 and type 1 are refused, and a declared length 100 above or
// below the real 5000 is refused, so the header length must match exactly.
INSTANTIATE_TEST_SUITE_P(Cases, KLZHeaderTable,
                         testing::Values(KLZCase{"plain_v0", 0, 0, 0, true}, KLZCase{"plain_v2", 0, 2, 0, true},
                                         KLZCase{"version_3", 0, 3, 0, false},
                                         KLZCase{"compression_type_1", 1, 0, 0, false},
                                         KLZCase{"header_longer_than_content", 0, 0, 100, false},
                                         KLZCase{"header_shorter_than_content", 0, 0, -100, false}),
                         [](const testing::TestParamInfo<KLZCase>& info) { return std::string(info.param.name); });

TEST(ZipUtilsKLZ, TruncatedStreamFails) {
    const Bytes content = patternedContent(5000);
    Bytes file = makeKLZ("KLZ!", 0, 0, 5000, content);
    // Cutting 40 bytes off the end leaves the zlib stream incomplete; the result must be -1 with a
    // null buffer.
    file.resize(file.size() - 40);
    unsigned char* out = nullptr;
    EXPECT_EQ(ZipUtils::inflateKLZBuffer(file.data(), static_cast<ssize_t>(file.size()), &out), -1);
    EXPECT_EQ(out, nullptr);
}

// Ciphers a KLZp body the way the packing tool does: XOR is its own inverse.
void cipherKLZp(Bytes& file, const uint32_t key[4]) {
    // The pad is 1024 zero words encrypted under the key with xxtea::encryptWords.
    std::vector<uint32_t> keyStream(1024, 0);
    keel::xxtea::encryptWords(keyStream.data(), keyStream.size(), key);
    // Only words after the first 12 bytes are ciphered, so magic, type, version and the zero bytes
    // stay readable.
    const size_t words = (file.size() - 12) / 4;
    size_t k = 0;
    // Every word up to index 512 is ciphered, then every 64th: 512, 576, 640, and so on. k
    // advances once per ciphered word and wraps at 1024.
    for (size_t i = 0; i < words; i = i < 512 ? i + 1 : i + 64) {
        uint32_t w;
        // memcpy reads the word in host byte order without an unaligned pointer access.
        memcpy(&w, file.data() + 12 + 4 * i, 4);
        w ^= keyStream[k];
        k = (k + 1) % 1024;
        memcpy(file.data() + 12 + 4 * i, &w, 4);
    }
}

TEST(ZipUtilsKLZ, CipheredContainerUnpacksWithItsKey) {
    const uint32_t key[4] = {0x01234567, 0x89ABCDEF, 0x0F1E2D3C, 0x4B5A6978};
    ZipUtils::setKLZpKey(key[0], key[1], key[2], key[3]);
    const Bytes content = patternedContent(40000);
    Bytes file = makeKLZ("KLZp", 0, 0, 40000, content);
    // More than 600 words, so the every-64th part of the cipher loop runs.
    ASSERT_GT((file.size() - 12) / 4, 600u); // reaches the sparse part of the cipher
    const Bytes plainFile = file;
    cipherKLZp(file, key);
    ASSERT_NE(file, plainFile);

    unsigned char* out = nullptr;
    ASSERT_EQ(ZipUtils::inflateKLZBuffer(file.data(), static_cast<ssize_t>(file.size()), &out), 40000);
    EXPECT_EQ(memcmp(out, content.data(), content.size()), 0);
    // inflateKLZBuffer deciphers the caller's buffer in place, so file ends equal to the
    // unciphered container.
    EXPECT_EQ(file, plainFile); // deciphered in place
    free(out);

    // An unciphered KLZp container with version 1 yields -1.
    Bytes versioned = makeKLZ("KLZp", 0, 1, 40000, content);
    EXPECT_EQ(ZipUtils::inflateKLZBuffer(versioned.data(), static_cast<ssize_t>(versioned.size()), &out), -1);
    // Zeroes the key so later tests do not inherit it.
    ZipUtils::setKLZpKey(0, 0, 0, 0);
}

} // namespace
