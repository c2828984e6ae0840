#pragma once

// What a file is beyond its bytes and owner: its group, its mode with the
// setuid, setgid and sticky bits, and its extended attributes (a POSIX
// access list is one, "system.posix_acl_access"; "user." attributes, a
// security label). A save that replaces a file by a new one gives the new
// one all of them, or does not replace it.

#include <sys/stat.h>

#include <string>

namespace keel {

class FileAttributes {
public:
    // Makes the new file open at `fd` what the file `from` (whose stat is
    // `old`) is: its group, extended attributes and mode. Call it once the
    // bytes are written: a write by a process without the privilege drops
    // the setuid and setgid bits. False when any of them cannot be carried
    // (the new file is then left to be discarded).
    static bool carry(const std::string& from, const struct stat& old, int fd);
};

} // namespace keel
