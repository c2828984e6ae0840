#include "platform/linux/whole-file-write/FileAttributes.h"

#include <sys/xattr.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <functional>
#include <vector>

namespace keel {

namespace {

using Bytes = std::vector<char>;

// Reads a list or a value whose size is asked first (it may grow between
// the two calls); false with errno on an error.
bool readSized(const std::function<ssize_t(char*, size_t)>& read, Bytes* into) {
    for (int attempt = 0; attempt < 8; ++attempt) {
        const ssize_t size = read(nullptr, 0);
        if (size < 0) {
            return false;
        }
        into->resize(static_cast<size_t>(size));
        const ssize_t got = read(into->data(), into->size());
        if (got >= 0) {
            into->resize(static_cast<size_t>(got));
            return true;
        }
        if (errno != ERANGE) {
            return false;
        }
    }
    return false;
}

// The names in a list of NUL-ended names; none where the file system keeps
// no extended attributes.
bool readNames(const std::function<ssize_t(char*, size_t)>& list, std::vector<std::string>* names) {
    Bytes bytes;
    if (!readSized(list, &bytes)) {
        return errno == ENOTSUP;
    }
    for (size_t at = 0; at < bytes.size();) {
        const std::string name(bytes.data() + at, strnlen(bytes.data() + at, bytes.size() - at));
        at += name.size() + 1;
        if (!name.empty()) {
            names->push_back(name);
        }
    }
    return true;
}

// Gives the file open at `fd` exactly the extended attributes of `from`:
// those it lacks or holds otherwise are set, those `from` has not (an access
// list the folder's default gave it) removed.
bool carryExtendedAttributes(const std::string& from, int fd) {
    std::vector<std::string> oldNames;
    std::vector<std::string> newNames;
    if (!readNames([&](char* to, size_t size) { return llistxattr(from.c_str(), to, size); }, &oldNames) ||
        !readNames([&](char* to, size_t size) { return flistxattr(fd, to, size); }, &newNames)) {
        return false;
    }
    for (const std::string& name : oldNames) {
        Bytes oldValue;
        Bytes newValue;
        if (!readSized([&](char* to, size_t size) { return lgetxattr(from.c_str(), name.c_str(), to, size); },
                       &oldValue)) {
            return false;
        }
        const bool same =
            readSized([&](char* to, size_t size) { return fgetxattr(fd, name.c_str(), to, size); }, &newValue) &&
            newValue == oldValue;
        if (!same && fsetxattr(fd, name.c_str(), oldValue.data(), oldValue.size(), 0) != 0) {
            return false;
        }
    }
    for (const std::string& name : newNames) {
        if (std::find(oldNames.begin(), oldNames.end(), name) == oldNames.end() &&
            fremovexattr(fd, name.c_str()) != 0) {
            return false;
        }
    }
    return true;
}

} // namespace

bool FileAttributes::carry(const std::string& from, const struct stat& old, int fd) {
    constexpr mode_t kModeBits = 07777;
    struct stat made {};
    // The group first (a change of group drops the setgid bit), the access
    // list before the mode (setting it may drop the setgid bit too).
    if (fstat(fd, &made) != 0 || (made.st_gid != old.st_gid && fchown(fd, static_cast<uid_t>(-1), old.st_gid) != 0) ||
        !carryExtendedAttributes(from, fd) || fchmod(fd, old.st_mode & kModeBits) != 0) {
        return false;
    }
    // The kernel drops a setgid bit silently for a group keel is not in.
    return fstat(fd, &made) == 0 && made.st_gid == old.st_gid &&
           (made.st_mode & kModeBits) == (old.st_mode & kModeBits);
}

} // namespace keel
