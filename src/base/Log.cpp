#include "base/Log.h"

#include <climits>
#include <cstdarg>
#include <cstdio>
#include <new>

namespace keel {

namespace {
constexpr int kInitialLogBufferSize = 16 * 1024;
// Room kept after the text for the line end and the terminator.
constexpr int kLogBufferReserve = 3;
} // namespace

void log(const char* format, ...) {
    int bufferSize = kInitialLogBufferSize;
    for (;;) {
        char* buffer = new (std::nothrow) char[bufferSize];
        if (buffer == nullptr) {
            return;
        }
        va_list args;
        va_start(args, format);
        const int written = vsnprintf(buffer, bufferSize - kLogBufferReserve, format, args);
        va_end(args);
        if (written < 0) {
            // A formatting error: try again with a bigger buffer until the size
            // would no longer fit an int, then give up without output.
            delete[] buffer;
            if (bufferSize > INT_MAX / 2) {
                return;
            }
            bufferSize *= 2;
            continue;
        }
        const int length = written < bufferSize - kLogBufferReserve ? written : bufferSize - kLogBufferReserve - 1;
        buffer[length] = '\n';
        buffer[length + 1] = '\0';
        fputs(buffer, stdout);
        fflush(stdout);
        delete[] buffer;
        return;
    }
}

} // namespace keel
