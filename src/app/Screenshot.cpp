#include "app/Screenshot.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>

#include "platform/Image.h"

namespace keel {

std::string keepOutputForScreenshot(const std::string& path) {
    struct stat destination {};
    struct stat output {};
    if (path.empty() || stat(path.c_str(), &destination) != 0 || fstat(STDOUT_FILENO, &output) != 0 ||
        destination.st_dev != output.st_dev || destination.st_ino != output.st_ino ||
        !(S_ISFIFO(destination.st_mode) || S_ISREG(destination.st_mode))) {
        return path;
    }
    // Not handed to processes keel starts: the reader sees the end of the
    // PNG when keel ends.
    const int kept = fcntl(STDOUT_FILENO, F_DUPFD_CLOEXEC, STDERR_FILENO + 1);
    if (kept < 0) {
        return path;
    }
    fflush(stdout);
    if (dup2(STDERR_FILENO, STDOUT_FILENO) < 0) {
        close(kept);
        return path;
    }
    return "/proc/self/fd/" + std::to_string(kept);
}

bool writePngFile(const std::string& path, const std::vector<uint8_t>& rgba, int width, int height,
                  std::string* error) {
    Image image;
    if (!image.initWithRawData(rgba.data(), static_cast<ssize_t>(rgba.size()), width, height, 8, false)) {
        *error = "no frame to write";
        return false;
    }
    if (!image.savePngInto(path)) {
        *error = "cannot write " + path;
        return false;
    }
    return true;
}

} // namespace keel
