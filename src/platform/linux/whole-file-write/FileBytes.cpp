/*
 * Reads and writes whole ranges, looping over short transfers and EINTR, and holds the path and
 * folder helpers the writer's parts share. A transfer of zero bytes becomes EIO, so callers always
 * get an errno when a file ends early or a write makes no progress.
 */
#include "platform/linux/whole-file-write/FileBytes.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

namespace keel {

bool writeAllAt(int fd, off_t offset, const void* bytes, size_t length, FileWriteCall writeCall) {
    // The seam writes where the file stands, as write(2) does.
    if (lseek(fd, offset, SEEK_SET) != offset) {
        return false;
    }
    const auto* from = static_cast<const unsigned char*>(bytes);
    size_t done = 0;
    while (done < length) {
        const ssize_t written = writeCall(fd, from + done, length - done);
        if (written < 0) {
            if (errno == EINTR) {
                continue;
            }
            return false;
        }
        // A write that takes nothing would otherwise loop forever.
        if (written == 0) {
            errno = EIO;
            return false;
        }
        done += static_cast<size_t>(written);
    }
    return true;
}

bool readAllAt(int fd, off_t offset, void* bytes, size_t length) {
    auto* to = static_cast<unsigned char*>(bytes);
    size_t done = 0;
    while (done < length) {
        // pread leaves the descriptor's position as it is; writeAllAt, by contrast, moves it.
        const ssize_t got = pread(fd, to + done, length - done, offset + static_cast<off_t>(done));
        if (got < 0) {
            if (errno == EINTR) {
                continue;
            }
            return false;
        }
        if (got == 0) {
            errno = EIO;
            return false;
        }
        done += static_cast<size_t>(got);
    }
    return true;
}

std::string folderOf(const std::string& path) {
    const size_t slash = path.rfind('/');
    // The slash is kept: "a/b" gives "a/", "/b" gives "/", "b" gives "".
    return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

const char* folderOrHere(const std::string& folder) {
    return folder.empty() ? "." : folder.c_str();
}

bool syncFolder(const std::string& folder) {
    const int fd = open(folderOrHere(folder), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) {
        return false;
    }
    const bool ok = fsync(fd) == 0;
    close(fd);
    return ok;
}

} // namespace keel
