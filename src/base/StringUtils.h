#pragma once

#include <string>

namespace keel {
namespace StringUtils {

// printf-style formatting into a string; output beyond 102399 characters is cut.
std::string format(const char* format, ...) __attribute__((format(printf, 1, 2)));

// Strict UTF-8 to UTF-32. On failure `out` is left unchanged and the result is false.
bool UTF8ToUTF32(const std::string& in, std::u32string& out);

// UTF-32 to UTF-8; a value that is no code point (a surrogate, past
// U+10FFFF) becomes U+FFFD.
std::string UTF32ToUTF8(const std::u32string& in);

// Appends the well-formed sequences of `in` to `out`, dropping ill-formed bytes.
void UTF8LooseFix(const std::string& in, std::string& out);

// The code points of the well-formed sequences of `in`, dropping ill-formed
// bytes: UTF8LooseFix and UTF8ToUTF32 in one pass.
std::u32string UTF8ToUTF32Loose(const std::string& in);

} // namespace StringUtils
} // namespace keel
