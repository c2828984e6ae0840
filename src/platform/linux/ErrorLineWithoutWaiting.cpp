#include "platform/linux/ErrorLineWithoutWaiting.h"

#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdarg>
#include <cstdio>

namespace keel {

void writeErrorLineWithoutWaiting(const char* format, ...) {
    // Well below a pipe's atomic write: it goes whole or not at all.
    char line[1024];
    va_list arguments;
    va_start(arguments, format);
    const int formatted = vsnprintf(line, sizeof line - 1, format, arguments);
    va_end(arguments);
    if (formatted < 0) {
        return;
    }
    const size_t length = std::min(static_cast<size_t>(formatted), sizeof line - 2) + 1;
    line[length - 1] = '\n';
    struct stat target {};
    if (fstat(STDERR_FILENO, &target) != 0) {
        return;
    }
    ssize_t written = 0;
    if (S_ISSOCK(target.st_mode)) {
        written = send(STDERR_FILENO, line, length, MSG_DONTWAIT | MSG_NOSIGNAL);
    } else if (S_ISFIFO(target.st_mode) || S_ISCHR(target.st_mode)) {
        // Through a description of its own: the one standard error shares
        // with other processes must not turn non-blocking under them.
        const int own = open("/proc/self/fd/2", O_WRONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
        if (own >= 0) {
            written = write(own, line, length);
            close(own);
        }
    } else {
        // A file takes it without waiting on anyone.
        written = write(STDERR_FILENO, line, length);
    }
    (void)written;
}

} // namespace keel
