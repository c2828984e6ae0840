#include "platform/AtomicFile.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>

#include "platform/linux/OpenDescriptorWrite.h"

namespace keel {

namespace {

// As many links as the kernel follows in one path.
constexpr int kMaxLinkHops = 40;
// The start of a file's name that its temporary file's name carries: the
// temporary name stays within the file system's limit wherever the file's
// name does.
constexpr size_t kTemporaryNameStart = 64;
// A temporary file is named ".NAME.tmp-PID-N".
constexpr char kTemporaryMark[] = ".tmp-";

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

std::string folderOf(const std::string& path) {
    const size_t slash = path.rfind('/');
    return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

const char* folderOrHere(const std::string& folder) {
    return folder.empty() ? "." : folder.c_str();
}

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

// The process that made the temporary file named `entry`, or 0 when the
// name is not a temporary file's.
pid_t temporaryFileMaker(const std::string& entry) {
    const size_t mark = entry.rfind(kTemporaryMark);
    if (entry.size() < 2 || entry[0] != '.' || mark == std::string::npos || mark == 0) {
        return 0;
    }
    const std::string numbers = entry.substr(mark + sizeof(kTemporaryMark) - 1);
    const size_t dash = numbers.find('-');
    const auto allDigits = [](const std::string& text) {
        return !text.empty() && text.size() <= 10 && text.find_first_not_of("0123456789") == std::string::npos;
    };
    if (dash == std::string::npos || !allDigits(numbers.substr(0, dash)) || !allDigits(numbers.substr(dash + 1))) {
        return 0;
    }
    const long long pid = std::atoll(numbers.substr(0, dash).c_str());
    return pid > 0 && pid <= INT_MAX ? static_cast<pid_t>(pid) : 0;
}

// Removes the temporary files in `folder` whose names start with `prefix`
// and whose process no longer runs. One that runs (or that keel may not ask
// about) may still rename its file into place.
void removeTemporaryFilesOfEndedProcesses(const std::string& folder, const std::string& prefix) {
    DIR* dir = opendir(folderOrHere(folder));
    if (dir == nullptr) {
        return;
    }
    while (const dirent* entry = readdir(dir)) {
        if (std::strncmp(entry->d_name, prefix.c_str(), prefix.size()) != 0) {
            continue;
        }
        const pid_t maker = temporaryFileMaker(entry->d_name);
        if (maker == 0 || maker == getpid() || kill(maker, 0) == 0 || errno != ESRCH) {
            continue;
        }
        struct stat found {};
        if (fstatat(dirfd(dir), entry->d_name, &found, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(found.st_mode)) {
            unlinkat(dirfd(dir), entry->d_name, 0);
        }
    }
    closedir(dir);
}

std::string temporaryNameStart(const std::string& file) {
    const size_t slash = file.rfind('/');
    const std::string name = slash == std::string::npos ? file : file.substr(slash + 1);
    return "." + name.substr(0, kTemporaryNameStart) + kTemporaryMark;
}

enum class RenameResult { Written, Failed, GroupNotKept };

// Writes a new file beside `file` and renames it over `file`. The new file
// takes the mode and group of `existing` (when there is one); where its
// group cannot be kept, nothing is written.
RenameResult replaceByRename(const unsigned char* bytes, size_t length, const std::string& file,
                             const struct stat* existing, FileDurability durability, FileWriteCall writeCall) {
    static std::atomic<unsigned> s_counter{0};
    const std::string start = folderOf(file) + temporaryNameStart(file);
    std::string temporary;
    int fd = -1;
    for (int attempt = 0; attempt < 16 && fd < 0; ++attempt) {
        temporary = start + std::to_string(getpid()) + "-" + std::to_string(s_counter++);
        // 0666 lets the umask decide, as for any new file.
        fd = open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd < 0 && errno != EEXIST) {
            return RenameResult::Failed;
        }
    }
    if (fd < 0) {
        return RenameResult::Failed;
    }
    bool ok = true;
    if (existing != nullptr) {
        struct stat made {};
        if (fstat(fd, &made) != 0 || (made.st_gid != existing->st_gid && fchown(fd, -1, existing->st_gid) != 0)) {
            close(fd);
            unlink(temporary.c_str());
            return RenameResult::GroupNotKept;
        }
        ok = fchmod(fd, existing->st_mode & 0777) == 0;
    }
    ok = ok && writeAll(fd, bytes, length, writeCall) && (durability == FileDurability::Renamed || fsync(fd) == 0);
    ok = close(fd) == 0 && ok;
    ok = ok && rename(temporary.c_str(), file.c_str()) == 0;
    if (!ok) {
        unlink(temporary.c_str());
    }
    return ok ? RenameResult::Written : RenameResult::Failed;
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
    bool ok = (!isFile || reserveRoom(fd, length)) && writeAll(fd, bytes, length, writeCall);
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
        removeTemporaryFilesOfEndedProcesses(folderOf(file), temporaryNameStart(file));
        return replaceByRename(data, length, file, nullptr, durability, writeCall) == RenameResult::Written;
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
        removeTemporaryFilesOfEndedProcesses(folderOf(file), temporaryNameStart(file));
        if (isLoneFileOfKeels(file, found)) {
            const RenameResult renamed = replaceByRename(data, length, file, &found, durability, writeCall);
            if (renamed != RenameResult::GroupNotKept) {
                return renamed == RenameResult::Written;
            }
        }
    }
    return writeInPlace(data, length, path, true, durability, writeCall);
}

void removeStaleTemporaryFiles(const std::string& folder) {
    removeTemporaryFilesOfEndedProcesses(folder, ".");
}

} // namespace keel
