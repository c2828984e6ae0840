#include "audio/AudioLog.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>

namespace keel {

void audioLog(const char* format, ...) {
    char line[1024];
    va_list args;
    va_start(args, format);
    const int written = vsnprintf(line, sizeof(line) - 1, format, args);
    va_end(args);
    if (written < 0) {
        return;
    }
    // One write per line, so lines of different threads never interleave.
    size_t length = strlen(line);
    if (length == 0 || line[length - 1] != '\n') {
        line[length++] = '\n';
        line[length] = '\0';
    }
    fputs(line, stdout);
    fflush(stdout);
}

} // namespace keel
