/*
 * Builds a drive's identity from the device number, statfs's id and, where the FS_IOC_GETFSUUID
 * call answers, the file system's UUID. of() takes the first two and takeUuidOf() adds the UUID
 * from an open file. against() compares a live identity with a recorded one, trying the UUIDs
 * first, then a statfs id that is not just the device's number, then both together; key() names
 * the drive from the same fields.
 */
#include "platform/linux/whole-file-write/DriveIdentity.h"

#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/sysmacros.h>

#include <algorithm>
#include <cstdio>
#include <cstring>

// The kernel's call for a file system's UUID (Linux 6.5 on), for headers
// older than it.
#ifndef FS_IOC_GETFSUUID
struct fsuuid2 {
    __u8 len;
    __u8 uuid[16];
};
#define FS_IOC_GETFSUUID _IOR(0x15, 0, struct fsuuid2)
#endif

namespace keel {

namespace {

// The first half goes high, so a statfs id whose second half is 0 compares equal to what
// idOfDevice builds.
uint64_t fileSystemId(const struct statfs& found) {
    uint32_t halves[2];
    static_assert(sizeof(halves) == sizeof(found.f_fsid), "an id of two halves");
    std::memcpy(halves, &found.f_fsid, sizeof(halves));
    return (static_cast<uint64_t>(halves[0]) << 32) | halves[1];
}

// The id statfs gives for a file system that takes its device's number for
// one (XFS): the kernel's 32-bit encoding of the number in its first half.
uint64_t idOfDevice(uint64_t device) {
    const auto deviceMajor = static_cast<uint32_t>(major(device));
    const auto deviceMinor = static_cast<uint32_t>(minor(device));
    // For device 8:1 this is 1 | 8<<8 = 0x801, and the id is 0x801 followed by 32 zero bits.
    const uint32_t encoded = (deviceMinor & 0xff) | (deviceMajor << 8) | ((deviceMinor & ~0xffu) << 12);
    return static_cast<uint64_t>(encoded) << 32;
}

} // namespace

DriveIdentity DriveIdentity::of(uint64_t device, const struct statfs& system) {
    DriveIdentity drive;
    drive.device = device;
    drive.fileSystem = fileSystemId(system);
    return drive;
}

void DriveIdentity::takeUuidOf(int fd) {
    fsuuid2 found {};
    // Cleared first, so a failed call leaves no UUID rather than one taken earlier.
    uuidLength = 0;
    if (ioctl(fd, FS_IOC_GETFSUUID, &found) != 0 || found.len == 0 || found.len > kUuidSize ||
        std::all_of(found.uuid, found.uuid + found.len, [](unsigned char byte) { return byte == 0; })) {
        return;
    }
    uuidLength = found.len;
    std::memcpy(uuid, found.uuid, found.len);
}

bool DriveIdentity::idOutlivesDevice() const {
    return fileSystem != 0 && fileSystem != idOfDevice(device);
}

DriveIdentity::Match DriveIdentity::against(const DriveIdentity& recorded) const {
    if (hasUuid() && recorded.hasUuid()) {
        const bool same = uuidLength == recorded.uuidLength && std::memcmp(uuid, recorded.uuid, uuidLength) == 0;
        return same ? Match::Same : Match::Other;
    }
    // A recorded statfs id that is more than the device's number is enough, and so the same drive
    // on another device still matches.
    if (recorded.idOutlivesDevice()) {
        return fileSystem == recorded.fileSystem ? Match::Same : Match::Other;
    }
    // With only device-bound ids, a mismatch may still be the recorded drive on another device, so
    // it is Untold rather than Other.
    return device == recorded.device && fileSystem == recorded.fileSystem ? Match::Same : Match::Untold;
}

std::string DriveIdentity::key() const {
    char key[2 * kUuidSize + 1] = {};
    if (!hasUuid()) {
        std::snprintf(key, sizeof(key), "%llx",
                      static_cast<unsigned long long>(fileSystem != 0 ? fileSystem : device));
        return key;
    }
    for (size_t at = 0; at < uuidLength; ++at) {
        // Two hex digits per byte; the size 3 leaves room for snprintf's NUL, which the next byte
        // overwrites.
        std::snprintf(key + 2 * at, 3, "%02x", uuid[at]);
    }
    return key;
}

} // namespace keel
