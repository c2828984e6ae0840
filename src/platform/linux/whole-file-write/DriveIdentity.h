#pragma once

// What tells a drive (a mounted file system) apart from every other across
// starts and mounts, as far as the kernel tells it: the file system's UUID
// where the kernel gives one (Linux 6.5 on: ext2, ext4 and XFS keep theirs,
// tmpfs makes one anew at each mount), else statfs's id (ext2 and ext4 make
// it from the UUID, btrfs from that and the subvolume; XFS gives its
// device's number), else the device's number. Only a UUID, or a statfs id
// that is not the device's number, outlives the device the drive is mounted
// from: a device used again may hold another drive, and the same drive may
// come back from another device.

#include <sys/statfs.h>

#include <cstddef>
#include <cstdint>
#include <string>

namespace keel {

struct DriveIdentity {
    static constexpr size_t kUuidSize = 16;

    uint64_t device = 0;
    // statfs's id; 0 where the file system gives none.
    uint64_t fileSystem = 0;
    // 0 where the kernel tells no UUID, or a null one, which tells nothing.
    uint8_t uuidLength = 0;
    unsigned char uuid[kUuidSize] = {};

    // The drive of `device` that statfs described as `system`, without its
    // UUID.
    static DriveIdentity of(uint64_t device, const struct statfs& system);
    // Takes the UUID of the file system the file open at `fd` is on, where
    // the kernel tells one.
    void takeUuidOf(int fd);

    bool hasUuid() const { return uuidLength != 0; }
    // Whether statfs's id tells more than the device's number does.
    bool idOutlivesDevice() const;

    enum class Match {
        Same,
        Other,
        // The recorded drive is known by its device only, and this is on
        // another: it may be that drive, come back from another device.
        Untold,
    };
    // Whether this is the drive recorded as `recorded`: by the UUIDs where
    // both are known, else by statfs's id where the recorded one outlives
    // its device, else by the device and that id.
    Match against(const DriveIdentity& recorded) const;

    // What names the drive among journals, in hexadecimal: its UUID where
    // known, else statfs's id, else the device's number.
    std::string key() const;
};

} // namespace keel
