#pragma once

// A save that writes a new file beside the one it replaces and renames it
// over that one once whole: readers see the old file or the new one, never a
// part, and a save that fails leaves the folder as it was.

#include <sys/stat.h>

#include <cstddef>
#include <string>

#include "platform/AtomicFile.h"

namespace keel {

class RenamedSave {
public:
    enum class Result {
        Written,
        Failed,
        // The new file could not be made what the old one is (its group,
        // mode bits or extended attributes): nothing was written.
        NotKept,
    };

    // Writes `bytes` as the file `file`. `existing` is the stat of the file
    // there (null when there is none yet), whose group, mode and extended
    // attributes the new file takes.
    static Result write(const unsigned char* bytes, size_t length, const std::string& file,
                        const struct stat* existing, FileDurability durability, FileWriteCall writeCall);
};

} // namespace keel
