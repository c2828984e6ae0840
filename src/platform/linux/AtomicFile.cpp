#include "platform/AtomicFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>

namespace keel {

namespace {

bool writeAll(int fd, const unsigned char* bytes, size_t length, FileWriteCall writeCall) {
    size_t done = 0;
    while (done < length) {
        const ssize_t written = writeCall(fd, bytes + done, length - done);
        if (written < 0) {
            if (errno == EINTR) {
                continue;
            }
            return false;
        }
        done += static_cast<size_t>(written);
    }
    return true;
}

} // namespace

bool writeFileAtomically(const void* bytes, size_t length, const std::string& path, FileDurability durability,
                         FileWriteCall writeCall) {
    if (path.empty() || path.back() == '/' || (bytes == nullptr && length > 0)) {
        return false;
    }
    // A rename would put a plain file in place of a device or a pipe.
    struct stat existing {};
    const bool replacing = lstat(path.c_str(), &existing) == 0;
    if (replacing && !S_ISREG(existing.st_mode) && !S_ISLNK(existing.st_mode)) {
        return false;
    }
    static std::atomic<unsigned> s_counter{0};
    const size_t slash = path.rfind('/');
    const std::string folder = slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
    // A start of the name: the temporary name stays within the file system's
    // limit wherever the target's name does.
    const std::string name = (slash == std::string::npos ? path : path.substr(slash + 1)).substr(0, 64);
    std::string temporary;
    int fd = -1;
    for (int attempt = 0; attempt < 16 && fd < 0; ++attempt) {
        temporary = folder + "." + name + ".tmp-" + std::to_string(getpid()) + "-" + std::to_string(s_counter++);
        // 0666 lets the umask decide, as for any new file.
        fd = open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd < 0 && errno != EEXIST) {
            return false;
        }
    }
    if (fd < 0) {
        return false;
    }
    // The file it replaces was written in place before: it kept its mode.
    bool ok = !replacing || !S_ISREG(existing.st_mode) || fchmod(fd, existing.st_mode & 0777) == 0;
    ok = ok && writeAll(fd, static_cast<const unsigned char*>(bytes), length, writeCall) &&
         (durability == FileDurability::Renamed || fsync(fd) == 0);
    ok = close(fd) == 0 && ok;
    ok = ok && rename(temporary.c_str(), path.c_str()) == 0;
    if (!ok) {
        unlink(temporary.c_str());
    }
    return ok;
}

} // namespace keel
