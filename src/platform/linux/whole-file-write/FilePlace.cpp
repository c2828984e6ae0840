#include "platform/linux/whole-file-write/FilePlace.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <cerrno>

namespace keel {

namespace {

void take(const struct statx& found, const struct statfs& system, FilePlace& place) {
    place.drive = DriveIdentity::of(makedev(found.stx_dev_major, found.stx_dev_minor), system);
    place.inode = found.stx_ino;
    const bool born = (found.stx_mask & STATX_BTIME) != 0;
    place.bornSeconds = born ? found.stx_btime.tv_sec : 0;
    place.bornNanoseconds = born ? found.stx_btime.tv_nsec : 0;
    place.mode = found.stx_mode;
    place.size = found.stx_size;
    // A kernel before 5.8, or fstatat, gives no mount id: mounts are told
    // apart by their devices only then, which misses bind mounts.
    place.mountKnown = (found.stx_mask & STATX_MNT_ID) != 0;
    place.mount = place.mountKnown ? found.stx_mnt_id : 0;
}

constexpr unsigned kAsked = STATX_TYPE | STATX_MODE | STATX_INO | STATX_SIZE | STATX_BTIME | STATX_MNT_ID;

// statx, or fstatat where a system-call filter refuses statx (EPERM, as one
// older than it does) or the kernel has none: then without a birth time or
// a mount id.
bool lookAt(int folder, const char* path, int flags, struct statx& found) {
    if (statx(folder, path, flags, kAsked, &found) == 0) {
        return true;
    }
    struct stat plain {};
    if ((errno != EPERM && errno != ENOSYS) || fstatat(folder, path, &plain, flags) != 0) {
        return false;
    }
    found = {};
    found.stx_mask = STATX_TYPE | STATX_MODE | STATX_INO | STATX_SIZE;
    found.stx_dev_major = major(plain.st_dev);
    found.stx_dev_minor = minor(plain.st_dev);
    found.stx_ino = plain.st_ino;
    found.stx_mode = plain.st_mode;
    found.stx_size = static_cast<uint64_t>(plain.st_size);
    return true;
}

bool isOnSameMount(const FilePlace& one, const FilePlace& other) {
    return one.mountKnown && other.mountKnown ? one.mount == other.mount : one.drive.device == other.drive.device;
}

// The length of the folder part of the first `length` characters of `path`
// (absolute), without its last "/" but for the root; 0 at the root.
size_t folderLength(const std::string& path, size_t length) {
    if (length <= 1) {
        return 0;
    }
    const size_t slash = path.rfind('/', length - 1);
    return slash == std::string::npos ? 0 : slash == 0 ? 1 : slash;
}

} // namespace

bool FilePlace::of(int fd, FilePlace& place) {
    struct statx found {};
    struct statfs system {};
    if (!lookAt(fd, "", AT_EMPTY_PATH, found) || fstatfs(fd, &system) != 0) {
        return false;
    }
    take(found, system, place);
    if (S_ISREG(place.mode) || S_ISDIR(place.mode)) {
        // Not a device's: a kernel before the call passes it on to the
        // device's own calls.
        place.drive.takeUuidOf(fd);
    }
    return true;
}

bool FilePlace::at(const std::string& path, FilePlace& place) {
    struct statx found {};
    struct statfs system {};
    if (!lookAt(AT_FDCWD, path.c_str(), 0, found) || statfs(path.c_str(), &system) != 0) {
        return false;
    }
    take(found, system, place);
    return true;
}

void FilePlace::takeDriveUuidAt(const std::string& folder) {
    const int fd = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        return;
    }
    FilePlace opened;
    // Unless another mount came there meanwhile.
    if (of(fd, opened) && opened.inode == inode && opened.drive.device == drive.device) {
        drive = opened.drive;
    }
    close(fd);
}

bool FilePlace::isBornAt(int64_t seconds, uint32_t nanoseconds) const {
    const bool known = bornSeconds != 0 || bornNanoseconds != 0;
    const bool recordedKnown = seconds != 0 || nanoseconds != 0;
    return !known || !recordedKnown || (bornSeconds == seconds && bornNanoseconds == nanoseconds);
}

size_t FilePlace::mountRootAlong(const std::string& path, size_t length, FilePlace& place) {
    for (size_t up = folderLength(path, length); up > 0; up = folderLength(path, length)) {
        FilePlace folder;
        if (!at(path.substr(0, up), folder) || !isOnSameMount(folder, place)) {
            break;
        }
        place = folder;
        length = up;
    }
    return length;
}

size_t FilePlace::nearestAlong(const std::string& path, FilePlace& place) {
    for (size_t length = path.size(); length > 0; length = folderLength(path, length)) {
        if (at(path.substr(0, length), place)) {
            return length;
        }
        if (errno != ENOENT && errno != ENOTDIR && errno != ELOOP) {
            return 0;
        }
    }
    return 0;
}

} // namespace keel
