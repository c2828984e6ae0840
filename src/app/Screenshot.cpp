#include "app/Screenshot.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "platform/Image.h"
#include "platform/linux/whole-file-write/OpenDescriptorWrite.h"

namespace keel {

namespace {

// Sends what keel writes to `fd` (standard output or error) to the other of
// the two, or nowhere when that one is closed.
bool sendLinesElsewhere(int fd) {
    fflush(stdout);
    fflush(stderr);
    const int other = fd == STDOUT_FILENO ? STDERR_FILENO : STDOUT_FILENO;
    if (fcntl(other, F_GETFD) >= 0) {
        return dup2(other, fd) >= 0;
    }
    const int nowhere = open("/dev/null", O_WRONLY | O_CLOEXEC);
    if (nowhere < 0) {
        return false;
    }
    const bool sent = dup2(nowhere, fd) >= 0;
    close(nowhere);
    return sent;
}

} // namespace

bool keepOutputForScreenshot(const std::string& path, std::string* written, std::string* error) {
    *written = path;
    const NamedDescriptor named = path.empty() ? NamedDescriptor{} : descriptorNamedBy(path);
    if (!named.named) {
        return true;
    }
    if (named.fd < 0) {
        *error = path + " is no descriptor keel has open";
        return false;
    }
    // Not handed to processes keel starts: the reader sees the end of the
    // PNG when keel ends.
    const int kept = fcntl(named.fd, F_DUPFD_CLOEXEC, STDERR_FILENO + 1);
    if (kept < 0) {
        *error = "cannot keep " + path + ": " + strerror(errno);
        return false;
    }
    if (named.fd == STDOUT_FILENO || named.fd == STDERR_FILENO) {
        if (!sendLinesElsewhere(named.fd)) {
            *error = "cannot keep keel's own lines out of " + path + ": " + strerror(errno);
            close(kept);
            return false;
        }
    } else {
        fcntl(named.fd, F_SETFD, FD_CLOEXEC);
    }
    *written = "/proc/self/fd/" + std::to_string(kept);
    return true;
}

bool writePngFile(const std::string& path, const std::string& shownAs, const std::vector<uint8_t>& rgba, int width,
                  int height, std::string* error) {
    Image image;
    if (!image.initWithRawData(rgba.data(), static_cast<ssize_t>(rgba.size()), width, height, 8, false)) {
        *error = "no frame to write";
        return false;
    }
    if (!image.savePngInto(path)) {
        *error = "cannot write " + shownAs;
        return false;
    }
    return true;
}

} // namespace keel
