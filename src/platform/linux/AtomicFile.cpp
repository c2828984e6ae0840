#include "platform/AtomicFile.h"

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>

#include "platform/linux/FileBytes.h"
#include "platform/linux/RenamedSave.h"
#include "platform/linux/TemporaryFileSweep.h"

namespace keel {

namespace {

// As many links as the kernel follows in one path.
constexpr int kMaxLinkHops = 40;

// The entry a write to `path` ends at: through each link in turn to what is
// not a link, there or not. Empty when a link cannot be read or the chain
// goes on past the kernel's limit.
std::string entryBehindLinks(const std::string& path) {
    std::string entry = path;
    for (int hop = 0; hop <= kMaxLinkHops; ++hop) {
        struct stat found {};
        if (lstat(entry.c_str(), &found) != 0 || !S_ISLNK(found.st_mode)) {
            return entry;
        }
        char target[PATH_MAX];
        const ssize_t size = readlink(entry.c_str(), target, sizeof(target));
        if (size <= 0 || static_cast<size_t>(size) >= sizeof(target)) {
            return std::string();
        }
        const std::string text(target, static_cast<size_t>(size));
        entry = text[0] == '/' ? text : folderOf(entry) + text;
    }
    return std::string();
}

// The name of the file `found` that `path` leads to; empty when its links
// do not name it (a link of /proc to a file that was removed).
std::string fileBehindLinks(const std::string& path, const struct stat& found) {
    const std::string file = entryBehindLinks(path);
    struct stat there {};
    if (file.empty() || lstat(file.c_str(), &there) != 0 || there.st_dev != found.st_dev ||
        there.st_ino != found.st_ino) {
        return std::string();
    }
    return file;
}

// Only then is a new file renamed over it the same file to every reader:
// no other name keeps the old one, the owner stays, and the folder lets keel
// add the new file and remove the old.
bool isLoneFileOfKeels(const std::string& file, const struct stat& found) {
    return found.st_nlink == 1 && found.st_uid == geteuid() &&
           faccessat(AT_FDCWD, folderOrHere(folderOf(file)), W_OK | X_OK, AT_EACCESS) == 0;
}

// Whether the file open at `fd` can grow to `length` bytes: within the
// file-size limit, and with the disk's blocks reserved (past its end, so
// that the file stays as it is until it is written).
bool reserveRoom(int fd, size_t length) {
    rlimit limit {};
    if (getrlimit(RLIMIT_FSIZE, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY && length > limit.rlim_cur) {
        return false;
    }
    if (length == 0 || fallocate(fd, FALLOC_FL_KEEP_SIZE, 0, static_cast<off_t>(length)) == 0) {
        return true;
    }
    // A file system that reserves nothing ahead is written unreserved.
    return errno != ENOSPC && errno != EDQUOT && errno != EFBIG;
}

// Writes over the file `path` leads to, or into the pipe or device there.
bool writeInPlace(const unsigned char* bytes, size_t length, const std::string& path, bool isFile,
                  FileDurability durability, FileWriteCall writeCall) {
    const int fd = open(path.c_str(), O_WRONLY | O_CLOEXEC);
    if (fd < 0) {
        return false;
    }
    bool ok = (!isFile || reserveRoom(fd, length)) && writeAllAt(fd, 0, bytes, length, writeCall);
    if (isFile) {
        ok = ok && ftruncate(fd, static_cast<off_t>(length)) == 0 &&
             (durability == FileDurability::Renamed || fsync(fd) == 0);
    }
    ok = close(fd) == 0 && ok;
    return ok;
}

} // namespace

bool writeFileAtomically(const void* bytes, size_t length, const std::string& path, FileDurability durability,
                         PipesAndTerminals pipes, FileWriteCall writeCall) {
    if (path.empty() || path.back() == '/' || (bytes == nullptr && length > 0)) {
        return false;
    }
    const auto* data = static_cast<const unsigned char*>(bytes);
    struct stat found {};
    if (stat(path.c_str(), &found) != 0) {
        if (errno != ENOENT) {
            return false;
        }
        // Made new, under the name its links end at (the links stay).
        const std::string file = entryBehindLinks(path);
        if (file.empty() || file.back() == '/') {
            return false;
        }
        TemporaryFileSweep::sweepOnce(folderOf(file));
        return RenamedSave::write(data, length, file, nullptr, durability, writeCall) == RenamedSave::Result::Written;
    }
    if (S_ISFIFO(found.st_mode) || S_ISCHR(found.st_mode)) {
        return pipes == PipesAndTerminals::WrittenInto && writeInPlace(data, length, path, false, durability, writeCall);
    }
    // A file keel may not write stays as it is (a rename would need only the
    // folder's permission).
    if (!S_ISREG(found.st_mode) || faccessat(AT_FDCWD, path.c_str(), W_OK, AT_EACCESS) != 0) {
        return false;
    }
    const std::string file = fileBehindLinks(path, found);
    if (!file.empty()) {
        TemporaryFileSweep::sweepOnce(folderOf(file));
        if (isLoneFileOfKeels(file, found)) {
            const RenamedSave::Result renamed = RenamedSave::write(data, length, file, &found, durability, writeCall);
            if (renamed != RenamedSave::Result::NotKept) {
                return renamed == RenamedSave::Result::Written;
            }
        }
    }
    return writeInPlace(data, length, path, true, durability, writeCall);
}

void removeStaleTemporaryFiles(const std::string& folder) {
    TemporaryFileSweep::sweepOnce(folder);
}

} // namespace keel
