/*
 * Implements the XXTEA block cipher over arrays of 32-bit words, and builds xxtea_decrypt on top
 * of it. xxtea_decrypt packs the bytes into little-endian words, deciphers them in place and
 * unpacks the plaintext, whose byte length the last word carries.
 */
#include "base/xxtea.h"

#include <cstdlib>
#include <cstring>
#include <vector>

namespace keel {
namespace xxtea {

namespace {
constexpr uint32_t kDelta = 0x9E3779B9;

inline uint32_t mix(uint32_t sum, uint32_t y, uint32_t z, size_t p, uint32_t e, const uint32_t key[4]) {
    // The round function; the key word is picked from the low two bits of p xored with e.
    return (((z >> 5) ^ (y << 2)) + ((y >> 3) ^ (z << 4))) ^ ((sum ^ y) + (key[(p & 3) ^ e] ^ z));
}

inline size_t cyclesFor(size_t count) {
    // Fewer words get more cycles: 2 words give 32, 52 words give 7, and more than 52 give 6.
    // Callers guarantee count >= 2, so this never divides by zero.
    return 6 + 52 / count;
}
} // namespace

void encryptWords(uint32_t* v, size_t n, const uint32_t key[4]) {
    if (n < 2) {
        return;
    }
    // z starts as the last word because word 0's left neighbour wraps around to it.
    uint32_t z = v[n - 1];
    uint32_t sum = 0;
    for (size_t cycles = cyclesFor(n); cycles > 0; --cycles) {
        sum += kDelta;
        const uint32_t e = (sum >> 2) & 3;
        size_t p = 0;
        for (; p < n - 1; ++p) {
            const uint32_t y = v[p + 1];
            z = v[p] += mix(sum, y, z, p, e, key);
        }
        const uint32_t y = v[0];
        // After the loop p equals n - 1, so the last word is mixed with that position's key index.
        z = v[n - 1] += mix(sum, y, z, p, e, key);
    }
}

void decryptWords(uint32_t* v, size_t n, const uint32_t key[4]) {
    if (n < 2) {
        return;
    }
    uint32_t y = v[0];
    // Starts from the sum that encryption ended with and counts down to zero, undoing the cycles
    // in reverse order.
    uint32_t sum = static_cast<uint32_t>(cyclesFor(n) * kDelta);
    while (sum != 0) {
        const uint32_t e = (sum >> 2) & 3;
        size_t p = n - 1;
        for (; p > 0; --p) {
            const uint32_t z = v[p - 1];
            y = v[p] -= mix(sum, y, z, p, e, key);
        }
        const uint32_t z = v[n - 1];
        // Here p has reached 0, and word 0's left neighbour wraps around to the last word.
        y = v[0] -= mix(sum, y, z, p, e, key);
        sum -= kDelta;
    }
}

} // namespace xxtea
} // namespace keel

namespace {

uint32_t readLittleEndian(const unsigned char* bytes, size_t available) {
    uint32_t word = 0;
    // Bytes past `available` read as zero, so a short final chunk is zero-padded.
    for (size_t i = 0; i < 4 && i < available; ++i) {
        word |= static_cast<uint32_t>(bytes[i]) << (8 * i);
    }
    return word;
}

} // namespace

unsigned char* xxtea_decrypt(const unsigned char* data, size_t dataLength, const unsigned char* key, size_t keyLength,
                             size_t* outLength) {
    if (outLength != nullptr) {
        *outLength = 0;
    }
    // Two words are the least the cipher can decrypt; anything shorter is not a ciphertext.
    if (data == nullptr || dataLength < 8) {
        return nullptr;
    }

    unsigned char keyBytes[16] = {0};
    if (key != nullptr) {
        // A key longer than 16 bytes is cut; a shorter one keeps the zero bytes after it.
        memcpy(keyBytes, key, keyLength < sizeof(keyBytes) ? keyLength : sizeof(keyBytes));
    }
    uint32_t keyWords[4];
    for (size_t i = 0; i < 4; ++i) {
        keyWords[i] = readLittleEndian(keyBytes + 4 * i, 4);
    }

    // Rounds up to whole words: 9 bytes make 3 words, the last zero-padded.
    const size_t wordCount = (dataLength + 3) / 4;
    std::vector<uint32_t> words(wordCount);
    for (size_t i = 0; i < wordCount; ++i) {
        words[i] = readLittleEndian(data + 4 * i, dataLength - 4 * i);
    }
    keel::xxtea::decryptWords(words.data(), wordCount, keyWords);

    const size_t plainLength = words[wordCount - 1];
    const size_t capacity = 4 * wordCount;
    // The length must leave 4 to 7 bytes of the words unused: the length word plus up to 3 padding
    // bytes. With 3 words (12 bytes), a length of 5 passes, while 4 fails because 4 + 7 < 12.
    if (plainLength + 7 < capacity || plainLength + 4 > capacity) {
        return nullptr;
    }
    unsigned char* plain = static_cast<unsigned char*>(malloc(plainLength + 1));
    if (plain == nullptr) {
        return nullptr;
    }
    for (size_t i = 0; i < plainLength; ++i) {
        // Byte i is byte i % 4 of word i / 4, in little-endian order.
        plain[i] = static_cast<unsigned char>(words[i / 4] >> (8 * (i % 4)));
    }
    plain[plainLength] = '\0';
    if (outLength != nullptr) {
        *outLength = plainLength;
    }
    return plain;
}
