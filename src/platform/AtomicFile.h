#pragma once

#include <sys/types.h>
#include <unistd.h>

#include <cstddef>
#include <string>

namespace keel {

// write(2), or a stand-in that fails as a full disk would.
using FileWriteCall = ssize_t (*)(int fd, const void* bytes, size_t length);

enum class FileDurability {
    // The rename makes the file whole for every reader; when its bytes reach
    // the disk is the file system's affair (a game's saves, often and many).
    Renamed,
    // The bytes are on the disk before the rename (fsync): a hot update's
    // records, which say what a start may run.
    Synced,
};

// Readers never see a half-written file: the bytes go to a new file in the
// same folder, which then replaces `path` in one rename. False, with the
// folder as it was, when any step fails; a file it replaces keeps its mode.
// Only a regular file (or a link, which is replaced) is replaced: anything
// else in the way (a folder, a device, a pipe) is refused.
bool writeFileAtomically(const void* bytes, size_t length, const std::string& path, FileDurability durability,
                         FileWriteCall writeCall = ::write);

} // namespace keel
