#pragma once

#include <string>

namespace keel {
namespace extension {

// The MD5 of a file's bytes as 32 lower-case hex digits; false when the file
// cannot be read to its end.
bool md5HexOfFile(const std::string& path, std::string* hex);

// Whether a file matches a checksum text from a manifest: an MD5 in hex, of
// either case. Any other text matches no file.
bool fileMatchesMd5(const std::string& path, const std::string& expectedMd5);

} // namespace extension
} // namespace keel
