#pragma once

// What tells a file or folder apart from every other, across starts and
// mounts: its drive (DriveIdentity), its inode, and its birth time where the
// file system keeps one. A device's number alone tells nothing: a loop
// device used again holds another drive. Also the mount it is reached
// through now, which tells the root of a bind mount from the folder it
// stands over. Where a system-call filter refuses statx (or the kernel has
// none), no birth time or mount is known: mounts are told apart by their
// devices then, as on a kernel before 5.8.

#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/linux/whole-file-write/DriveIdentity.h"

namespace keel {

struct FilePlace {
    DriveIdentity drive;
    uint64_t inode = 0;
    // Zero where the file system keeps no birth time.
    int64_t bornSeconds = 0;
    uint32_t bornNanoseconds = 0;
    mode_t mode = 0;
    uint64_t size = 0;
    uint64_t mount = 0;
    bool mountKnown = false;

    // The place of the file open at `fd`, its drive's UUID among it.
    static bool of(int fd, FilePlace& place);
    // The place `path` leads to, through links, without its drive's UUID;
    // false (errno set) where it leads nowhere or cannot be looked at.
    static bool at(const std::string& path, FilePlace& place);
    // Takes the UUID of this place's drive, where `folder` (a path that
    // leads to this place, a folder) can be opened and the kernel tells it.
    void takeDriveUuidAt(const std::string& folder);
    // Whether the birth time is the recorded one, where both are known.
    bool isBornAt(int64_t seconds, uint32_t nanoseconds) const;

    // The length of the part of `path` that leads to the root of the mount
    // `place` is on, where `place` is what the first `length` characters of
    // `path` lead to; `place` becomes that root's. Each shorter part of the
    // path is looked at in turn, so that a link among its folders is
    // followed as a write through the path follows it.
    static size_t mountRootAlong(const std::string& path, size_t length, FilePlace& place);

    // The length of the longest part of `path` (all of it, or a folder of
    // it) that leads somewhere now, and that place; 0 where a part cannot be
    // looked at for another reason than not being there.
    static size_t nearestAlong(const std::string& path, FilePlace& place);
};

} // namespace keel
