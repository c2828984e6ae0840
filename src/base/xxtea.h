#pragma once

// XXTEA (Corrected Block TEA) in the length-suffixed layout used by compiled
// script files: little-endian 32-bit words whose last word, after
// decryption, is the plaintext length in bytes.

#include <cstddef>
#include <cstdint>

// Decrypts `data` with the first 16 bytes of `key` (a shorter key is padded
// with zero bytes). Returns a malloc'ed block holding the plaintext and one
// NUL byte that `outLength` does not count, or null (outLength 0) when the
// data is shorter than two words or its length word does not fit.
unsigned char* xxtea_decrypt(const unsigned char* data, size_t dataLength, const unsigned char* key, size_t keyLength,
                             size_t* outLength);

namespace keel {
namespace xxtea {

// The raw block cipher over n >= 2 words in place (6 + 52 / n cycles).
void encryptWords(uint32_t* words, size_t count, const uint32_t key[4]);
void decryptWords(uint32_t* words, size_t count, const uint32_t key[4]);

} // namespace xxtea
} // namespace keel
