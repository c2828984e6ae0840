/*
 * Checks xxtea_decrypt against ciphertext made by keeltest::encryptForTest. The decrypt helper
 * wraps the call and reports success through an optional flag. On failure it checks that the
 * length is 0; on success it checks that a NUL follows the text, then frees the result. Tests
 * cover every short length, key padding and cutting, wrong keys, short input and a 1 MiB script.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "base/xxtea.h"
#include "support/XxteaTestEncryptor.h"

namespace {

using Bytes = std::vector<unsigned char>;
using keeltest::encryptForTest;

std::string decrypt(const Bytes& data, const std::string& key, bool* ok = nullptr) {
    // Starts at a nonzero value, so a failure that leaves the length untouched is caught by the
    // zero check.
    size_t length = 12345;
    unsigned char* plain = xxtea_decrypt(data.data(), data.size(), reinterpret_cast<const unsigned char*>(key.data()),
                                         key.size(), &length);
    if (ok != nullptr) {
        *ok = plain != nullptr;
    }
    if (plain == nullptr) {
        EXPECT_EQ(length, 0u);
        return std::string();
    }
    // The buffer holds one byte past length, set to NUL, so the result can also be read as a C
    // string.
    EXPECT_EQ(plain[length], '\0');
    std::string result(reinterpret_cast<char*>(plain), length);
    free(plain);
    return result;
}

TEST(Xxtea, RoundTripsEveryPaddingLength) {
    // An empty script encrypts to a single word, which is never a valid ciphertext.
    bool ok = true;
    decrypt(encryptForTest("", "0123456789abcdef"), "0123456789abcdef", &ok);
    EXPECT_FALSE(ok);
    // Lengths 1 to 39 cover each remainder modulo 4 several times.
    for (size_t size = 1; size < 40; ++size) {
        std::string plain;
        for (size_t i = 0; i < size; ++i) {
            plain.push_back(static_cast<char>('A' + (i * 7) % 26));
        }
        ok = false;
        EXPECT_EQ(decrypt(encryptForTest(plain, "0123456789abcdef"), "0123456789abcdef", &ok), plain);
        EXPECT_TRUE(ok) << size;
    }
}

// A key shorter than 16 bytes acts as if zero-padded: "abcde" decrypts what "abcde" plus 11 NULs
// encrypted. Bytes after the 16th are ignored.
TEST(Xxtea, ShortKeysArePaddedLongKeysCut) {
    const std::string plain = "var x = 1;";
    EXPECT_EQ(decrypt(encryptForTest(plain, std::string("abcde") + std::string(11, '\0')), "abcde"), plain);
    EXPECT_EQ(decrypt(encryptForTest(plain, "0123456789abcdef"), "0123456789abcdefXYZW"), plain);
}

TEST(Xxtea, WrongKeyOrShortDataFails) {
    const Bytes cipher = encryptForTest(std::string(100, 'q'), "right key");
    bool ok = true;
    decrypt(cipher, "wrong key", &ok);
    EXPECT_FALSE(ok);
    // Each of these inputs is shorter than 8 bytes and is refused.
    for (size_t size : {0u, 4u, 5u, 7u}) {
        decrypt(Bytes(size, 0x41), "k", &ok);
        EXPECT_FALSE(ok) << size;
    }
    EXPECT_EQ(xxtea_decrypt(nullptr, 0, nullptr, 0, nullptr), nullptr);
}

TEST(Xxtea, LargeScriptRoundTrips) {
    std::string plain(1 << 20, ' ');
    for (size_t i = 0; i < plain.size(); ++i) {
        plain[i] = static_cast<char>(32 + (i * 31) % 90);
    }
    EXPECT_EQ(decrypt(encryptForTest(plain, "key"), "key"), plain);
}

} // namespace
