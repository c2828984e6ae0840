#include "base/Utils.h"

#include <sys/time.h>

#include <cstdlib>
#include <cstring>

namespace keel {
namespace utils {

namespace {
constexpr size_t kAtofBufferSize = 256;
constexpr size_t kMaxDecimalDigits = 7;
// A point later than this leaves no room for the kept digits and the terminator.
constexpr size_t kLastCuttablePoint = kAtofBufferSize - kMaxDecimalDigits - 2;
} // namespace

double atof(const char* text) {
    if (text == nullptr) {
        return 0.0;
    }
    char buffer[kAtofBufferSize];
    // Longer text is read from its first 255 characters.
    strncpy(buffer, text, kAtofBufferSize - 1);
    buffer[kAtofBufferSize - 1] = '\0';

    char* point = strchr(buffer, '.');
    // Cutting the digits must never drop an exponent that follows them.
    const bool hasExponent = point != nullptr && strpbrk(point, "eE") != nullptr;
    if (point != nullptr && !hasExponent && static_cast<size_t>(point - buffer) <= kLastCuttablePoint) {
        point[kMaxDecimalDigits + 1] = '\0';
    }
    return ::atof(buffer);
}

double gettime() {
    struct timeval tv;
    gettimeofday(&tv, nullptr);
    return static_cast<double>(tv.tv_sec) + static_cast<double>(tv.tv_usec) / 1000000.0;
}

int nextPOT(int x) {
    x = x - 1;
    x = x | (x >> 1);
    x = x | (x >> 2);
    x = x | (x >> 4);
    x = x | (x >> 8);
    x = x | (x >> 16);
    return x + 1;
}

} // namespace utils
} // namespace keel
