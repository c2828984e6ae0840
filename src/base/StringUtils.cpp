/*
 * Converts between UTF-8 and UTF-32 and formats printf-style text into a string. Strict decoding
 * fails as a whole on ill-formed input, while the loose routines drop each byte that starts no
 * legal sequence and go on. Encoding never fails, because code points with no UTF-8 form become
 * U+FFFD.
 */
#include "base/StringUtils.h"

#include <algorithm>
#include <cstdarg>
#include <cstddef>
#include <cstdio>
#include <cstdlib>

#include "base/ConvertUTF.h"

namespace keel {
namespace StringUtils {

namespace {
constexpr size_t kFormatBufferSize = 100 * 1024;
}

std::string format(const char* format, ...) {
    // Output past 102399 characters is cut there, because vsnprintf keeps one byte of the 100 KiB
    // buffer for the terminator.
    char* buffer = static_cast<char*>(malloc(kFormatBufferSize));
    if (buffer == nullptr) {
        // Allocation and formatting failures both yield an empty string, which callers cannot tell
        // from empty output.
        return std::string();
    }
    va_list args;
    va_start(args, format);
    const int written = vsnprintf(buffer, kFormatBufferSize, format, args);
    va_end(args);
    std::string result = written < 0 ? std::string() : std::string(buffer);
    free(buffer);
    return result;
}

bool UTF8ToUTF32(const std::string& in, std::u32string& out) {
    if (in.empty()) {
        out.clear();
        return true;
    }
    // Never more code points than bytes.
    std::u32string converted(in.size(), U'\0');
    const UTF8* source = reinterpret_cast<const UTF8*>(in.data());
    UTF32* target = converted.data();
    // Any ill-formed or truncated sequence fails the whole call and leaves `out` unchanged.
    const ConversionResult result =
        convertUTF8ToUTF32(&source, source + in.size(), &target, target + converted.size(), strictConversion);
    if (result != conversionOK) {
        return false;
    }
    // Keeps only the code points written: "aé" (3 bytes) leaves two.
    converted.resize(static_cast<size_t>(target - converted.data()));
    out = std::move(converted);
    return true;
}

std::string UTF32ToUTF8(const std::u32string& in) {
    std::string out;
    out.reserve(in.size());
    for (size_t i = 0; i < in.size(); ++i) {
        // A run of ASCII is copied in one go: most of a long text is.
        size_t run = i;
        while (run < in.size() && in[run] < 0x80) {
            ++run;
        }
        if (run > i) {
            const size_t at = out.size();
            out.resize(at + (run - i));
            std::copy(in.begin() + static_cast<std::ptrdiff_t>(i), in.begin() + static_cast<std::ptrdiff_t>(run),
                      out.begin() + static_cast<std::ptrdiff_t>(at));
            // i is now the first non-ASCII code point, and the loop's ++i steps past it once it is
            // encoded.
            i = run;
            if (i == in.size()) {
                break;
            }
        }
        char32_t c = in[i];
        // Surrogates and values past U+10FFFF have no UTF-8 form.
        if ((c >= 0xD800 && c <= 0xDFFF) || c > 0x10FFFF) {
            c = 0xFFFD;
        }
        if (c < 0x80) {
            out += static_cast<char>(c);
        } else if (c < 0x800) {
            out += static_cast<char>(0xC0 | (c >> 6));
            out += static_cast<char>(0x80 | (c & 0x3F));
        } else if (c < 0x10000) {
            out += static_cast<char>(0xE0 | (c >> 12));
            out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (c & 0x3F));
        } else {
            // U+1F600 gives 0xF0 0x9F 0x98 0x80.
            out += static_cast<char>(0xF0 | (c >> 18));
            out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
            out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (c & 0x3F));
        }
    }
    return out;
}

// Appends without clearing `out`: "a\xFFb" appends "ab", because a byte that starts no legal
// sequence is skipped alone.
void UTF8LooseFix(const std::string& in, std::string& out) {
    const UTF8* p = reinterpret_cast<const UTF8*>(in.data());
    const UTF8* end = p + in.size();
    while (p < end) {
        const int length = getNumBytesForUTF8(*p);
        if (isLegalUTF8Sequence(p, end)) {
            out.append(reinterpret_cast<const char*>(p), static_cast<size_t>(length));
            p += length;
        } else {
            ++p;
        }
    }
}

std::u32string UTF8ToUTF32Loose(const std::string& in) {
    std::u32string out;
    out.reserve(in.size());
    const UTF8* p = reinterpret_cast<const UTF8*>(in.data());
    const UTF8* end = p + in.size();
    while (p < end) {
        if (*p < 0x80) {
            out.push_back(*p++);
            continue;
        }
        const int length = getNumBytesForUTF8(*p);
        // A bad sequence costs only its lead byte, and the bytes after it are tried afresh as new
        // starts.
        if (!isLegalUTF8Sequence(p, end)) {
            ++p;
            continue;
        }
        // The lead byte's payload, then six bits from each continuation byte.
        char32_t c = *p++ & (0x7F >> length);
        for (int i = 1; i < length; ++i) {
            c = (c << 6) | (*p++ & 0x3F);
        }
        out.push_back(c);
    }
    return out;
}

} // namespace StringUtils
} // namespace keel
