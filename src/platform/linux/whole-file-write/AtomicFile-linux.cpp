#include "platform/AtomicFile.h"

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>

#include "platform/linux/whole-file-write/FileBytes.h"
#include "platform/linux/whole-file-write/RenamedSave.h"
#include "platform/linux/whole-file-write/SaveJournal.h"
#include "platform/linux/whole-file-write/TemporaryFileSweep.h"

#include "platform/linux/whole-file-write/OpenDescriptorWrite.h"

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

bool withinFileSizeLimit(size_t length) {
    rlimit limit {};
    return getrlimit(RLIMIT_FSIZE, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY || length <= limit.rlim_cur;
}

// Writes into the pipe or device `path` leads to.
bool writeIntoStream(const unsigned char* bytes, size_t length, const std::string& path, FileWriteCall writeCall) {
    const int fd = open(path.c_str(), O_WRONLY | O_CLOEXEC);
    if (fd < 0) {
        return false;
    }
    size_t done = 0;
    bool ok = true;
    while (ok && done < length) {
        const ssize_t written = writeCall(fd, bytes + done, length - done);
        ok = written > 0 || (written < 0 && errno == EINTR);
        done += written > 0 ? static_cast<size_t>(written) : 0;
    }
    ok = close(fd) == 0 && ok;
    return ok;
}

// Writes over the file `found` that `path` leads to, keeping its old bytes
// aside until the new ones are on the disk.
bool writeInPlace(const unsigned char* bytes, size_t length, const std::string& path, const struct stat& found,
                  FileDurability durability, FileWriteCall writeCall) {
    if (!withinFileSizeLimit(length)) {
        return false;
    }
    // Read too, for the old bytes: a file keel may only write is left as
    // it is.
    const int fd = open(path.c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        return false;
    }
    struct stat opened {};
    const bool ok = fstat(fd, &opened) == 0 && opened.st_dev == found.st_dev && opened.st_ino == found.st_ino &&
                    SaveJournal::writeOver(fd, path, bytes, length, durability, writeCall);
    return close(fd) == 0 && ok;
}

} // namespace

bool writeFileAtomically(const void* bytes, size_t length, const std::string& path, FileDurability durability,
                         PipesAndTerminals pipes, FileWriteCall writeCall) {
    // A path to one of keel's own descriptors goes into it where it stands.
    if (const NamedDescriptor descriptor = descriptorNamedBy(path); descriptor.named) {
        return writeIntoDescriptor(descriptor.fd, bytes, length, durability, pipes, writeCall);
    }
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
        return pipes == PipesAndTerminals::WrittenInto && writeIntoStream(data, length, path, writeCall);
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
    return writeInPlace(data, length, file.empty() ? path : file, found, durability, writeCall);
}

void repairCutSaves() {
    const std::string folder = SaveJournal::folder();
    SaveJournal::rollBackCutSaves(folder);
    TemporaryFileSweep::sweepOnce(folder);
}

} // namespace keel
