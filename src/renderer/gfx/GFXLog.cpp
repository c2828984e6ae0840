/*
 * Formats a printf-style message into a 1024-byte buffer, truncating longer text, drops it on a
 * format error, and prints it with a newline added when missing, then flushes.
 */
#include "renderer/gfx/GFXLog.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>

namespace keel {
namespace renderer {

void gfxLog(const char* format, ...) {
    char line[1024];
    va_list args;
    va_start(args, format);
    const int written = vsnprintf(line, sizeof(line), format, args);
    va_end(args);
    if (written < 0) {
        return;
    }
    const size_t length = strlen(line);
    fputs(line, stdout);
    if (length == 0 || line[length - 1] != '\n') {
        fputc('\n', stdout);
    }
    fflush(stdout);
}

} // namespace renderer
} // namespace keel
