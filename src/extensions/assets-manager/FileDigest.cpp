/*
 * Hashes a file with OpenSSL's MD5 in 64 KiB reads and turns the digest into lower-case hex. The
 * result is then compared with a manifest checksum, ignoring case.
 */
#include "extensions/assets-manager/FileDigest.h"

#include <fcntl.h>
#include <openssl/evp.h>
#include <strings.h>
#include <unistd.h>

#include <cerrno>
#include <memory>

namespace keel {
namespace extension {

bool md5HexOfFile(const std::string& path, std::string* hex) {
    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        return false;
    }
    std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> context(EVP_MD_CTX_new(), &EVP_MD_CTX_free);
    bool ok = context != nullptr && EVP_DigestInit_ex(context.get(), EVP_md5(), nullptr) == 1;
    unsigned char buffer[64 * 1024];
    while (ok) {
        const ssize_t count = read(fd, buffer, sizeof(buffer));
        // A read interrupted by a signal is retried; a count of 0 marks the end, and a negative
        // count fails the digest.
        if (count < 0 && errno == EINTR) {
            continue;
        }
        if (count <= 0) {
            ok = count == 0;
            break;
        }
        ok = EVP_DigestUpdate(context.get(), buffer, static_cast<size_t>(count)) == 1;
    }
    close(fd);
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    if (!ok || EVP_DigestFinal_ex(context.get(), digest, &length) != 1) {
        return false;
    }
    static const char kDigits[] = "0123456789abcdef";
    hex->clear();
    // Each byte becomes two digits, high nibble first: 0xA5 gives "a5", so an MD5's 16 bytes give
    // 32 digits.
    for (unsigned int i = 0; i < length; ++i) {
        hex->push_back(kDigits[digest[i] >> 4]);
        hex->push_back(kDigits[digest[i] & 0x0f]);
    }
    return true;
}

bool fileMatchesMd5(const std::string& path, const std::string& expectedMd5) {
    std::string actual;
    // The length check makes strncasecmp compare exactly the 32 digits, so upper- and lower-case
    // checksums both match while a longer or shorter text never does.
    return expectedMd5.size() == 32 && md5HexOfFile(path, &actual) &&
           strncasecmp(actual.c_str(), expectedMd5.c_str(), 32) == 0;
}

} // namespace extension
} // namespace keel
