#pragma once

// The temporary files of renamed saves that ended before their rename (the
// process killed, the machine gone down): files whose name carries keel's
// mark and whose lock nobody holds. A player's own file named like one
// (".notes.tmp-1234-7") has no mark and stays; one still being written is
// locked by its writer, wherever that runs, and stays.
// Each folder is swept once in a run, not at every save: the writable folder
// at start-up, any other at its first save.

#include <string>

namespace keel {

class TemporaryFileSweep {
public:
    // The start of the name of a temporary file for `file` in its folder:
    // ".NAME.keel-tmp-", NAME cut to its first 64 bytes so that the whole
    // name stays within the file system's limit wherever the file's does.
    // A random part of kRandomLength hexadecimal digits ends it.
    static std::string nameStart(const std::string& file);
    static constexpr size_t kRandomLength = 16;

    // Whether `name` is the name of one of keel's temporary files.
    static bool isTemporaryName(const std::string& name);

    // Sweeps `folder` unless this run swept it already.
    static void sweepOnce(const std::string& folder);
};

} // namespace keel
