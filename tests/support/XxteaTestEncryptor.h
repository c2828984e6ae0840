#pragma once

// An XXTEA encryptor written from the published algorithm, independent of
// the engine's, in the compiled-script layout: the plaintext padded to whole
// little-endian words, then one word holding its length.

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace keeltest {

inline std::vector<unsigned char> encryptForTest(const std::string& plain, const std::string& key) {
    unsigned char k[16] = {0};
    memcpy(k, key.data(), std::min<size_t>(key.size(), 16));
    uint32_t kw[4];
    for (int i = 0; i < 4; ++i) {
        kw[i] = k[4 * i] | (k[4 * i + 1] << 8) | (k[4 * i + 2] << 16) | (uint32_t(k[4 * i + 3]) << 24);
    }
    const size_t n = (plain.size() + 3) / 4 + 1;
    std::vector<uint32_t> v(n, 0);
    for (size_t i = 0; i < plain.size(); ++i) {
        v[i / 4] |= uint32_t(static_cast<unsigned char>(plain[i])) << (8 * (i % 4));
    }
    v[n - 1] = static_cast<uint32_t>(plain.size());

    const uint32_t delta = 0x9e3779b9;
    uint32_t z = v[n - 1], y, sum = 0;
    for (unsigned rounds = 6 + 52 / n; rounds-- > 0;) {
        sum += delta;
        const uint32_t e = (sum >> 2) & 3;
        for (size_t p = 0; p < n; ++p) {
            y = v[(p + 1) % n];
            z = v[p] += (((z >> 5 ^ y << 2) + (y >> 3 ^ z << 4)) ^ ((sum ^ y) + (kw[(p & 3) ^ e] ^ z)));
        }
    }
    std::vector<unsigned char> out(4 * n);
    for (size_t i = 0; i < out.size(); ++i) {
        out[i] = static_cast<unsigned char>(v[i / 4] >> (8 * (i % 4)));
    }
    return out;
}


} // namespace keeltest
