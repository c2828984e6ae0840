#include "platform/linux/ErrorLineWithoutWaiting.h"

#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

namespace keel {

void writeErrorLineWithoutWaiting(const std::string& line) {
    const std::string text = line + "\n";
    struct stat target {};
    if (fstat(STDERR_FILENO, &target) != 0) {
        return;
    }
    ssize_t written = 0;
    if (S_ISSOCK(target.st_mode)) {
        written = send(STDERR_FILENO, text.data(), text.size(), MSG_DONTWAIT | MSG_NOSIGNAL);
    } else if (S_ISFIFO(target.st_mode) || S_ISCHR(target.st_mode)) {
        // Through a description of its own: the one standard error shares
        // with other processes must not turn non-blocking under them. A
        // line shorter than a pipe's atomic write goes whole or not at all.
        const int own = open("/proc/self/fd/2", O_WRONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
        if (own >= 0) {
            written = write(own, text.data(), text.size());
            close(own);
        }
    } else {
        // A file takes it without waiting on anyone.
        written = write(STDERR_FILENO, text.data(), text.size());
    }
    (void)written;
}

} // namespace keel
