/*
 * Times two decoders on the same generated 1 MiB: keel::ZipUtils::inflateMemory on a gzip stream
 * made with zlib, and xxtea_decrypt on a buffer encrypted with keel::xxtea::encryptWords. All
 * input is built before the timed loop, and both benchmarks report throughput as the 1 MiB of
 * plain content per iteration.
 */
#include <benchmark/benchmark.h>
#include <zlib.h>

#include <cstdlib>
#include <cstring>
#include <vector>

#include "base/ZipUtils.h"
#include "base/xxtea.h"

namespace {

constexpr size_t kOneMiB = 1 << 20;

// The bytes are the same in every run, since the state always starts at 7. Every third byte (i % 3
// == 0) is i cut to a byte, and each other byte is 'a' plus the state's top four bits, so one of
// 16 letters: byte 3 is 3, and byte 256 is a letter.
std::vector<unsigned char> sampleContent(size_t size) {
    std::vector<unsigned char> content(size);
    uint32_t state = 7;
    for (size_t i = 0; i < size; ++i) {
        state = state * 1664525u + 1013904223u;
        content[i] = (i % 3) ? static_cast<unsigned char>('a' + (state >> 28)) : static_cast<unsigned char>(i);
    }
    return content;
}

std::vector<unsigned char> gzipOf(const std::vector<unsigned char>& content) {
    z_stream stream{};
    // A window of 15 + 16 makes zlib write a gzip header and trailer. The deflateBound room plus
    // 64 lets one Z_FINISH call finish, and the vector is then cut to total_out.
    deflateInit2(&stream, Z_DEFAULT_COMPRESSION, Z_DEFLATED, 15 + 16, 8, Z_DEFAULT_STRATEGY);
    std::vector<unsigned char> out(deflateBound(&stream, content.size()) + 64);
    stream.next_in = const_cast<Bytef*>(content.data());
    stream.avail_in = static_cast<uInt>(content.size());
    stream.next_out = out.data();
    stream.avail_out = static_cast<uInt>(out.size());
    deflate(&stream, Z_FINISH);
    out.resize(stream.total_out);
    deflateEnd(&stream);
    return out;
}

void BM_InflateGzip1MiB(benchmark::State& state) {
    const std::vector<unsigned char> gzip = gzipOf(sampleContent(kOneMiB));
    for (auto _ : state) {
        unsigned char* out = nullptr;
        const ssize_t length = keel::ZipUtils::inflateMemory(gzip.data(), static_cast<ssize_t>(gzip.size()), &out);
        benchmark::DoNotOptimize(length);
        free(out);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kOneMiB));
}
BENCHMARK(BM_InflateGzip1MiB);

void BM_XxteaDecrypt1MiB(benchmark::State& state) {
    const unsigned char key[16] = {'k', 'e', 'e', 'l'};
    const uint32_t keyWords[4] = {0x6c65656b, 0, 0, 0};
    const std::vector<unsigned char> plain = sampleContent(kOneMiB);
    std::vector<uint32_t> words(kOneMiB / 4 + 1, 0);
    memcpy(words.data(), plain.data(), plain.size());
    // The extra last word holds the plain length and is encrypted with the data.
    words.back() = static_cast<uint32_t>(plain.size());
    keel::xxtea::encryptWords(words.data(), words.size(), keyWords);
    std::vector<unsigned char> cipher(words.size() * 4);
    memcpy(cipher.data(), words.data(), cipher.size());

    for (auto _ : state) {
        size_t length = 0;
        unsigned char* out = xxtea_decrypt(cipher.data(), cipher.size(), key, sizeof(key), &length);
        benchmark::DoNotOptimize(out);
        free(out);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kOneMiB));
}
BENCHMARK(BM_XxteaDecrypt1MiB);

} // namespace
