#pragma once

// Paths that name one of keel's own open descriptors ("/dev/stdout",
// "/dev/fd/N", "/proc/self/fd/N", or a link to one of them), and writes into
// such a descriptor where it stands, as tools that take "-" write into their
// standard output: a file the caller opened keeps what it held and gets the
// bytes at its offset (or at its end when opened to append); nothing is
// truncated, renamed or replaced.

#include <cstddef>
#include <string>

#include "platform/AtomicFile.h"

namespace keel {

struct NamedDescriptor {
    // The path leads into keel's own descriptor folder.
    bool named = false;
    // The descriptor there, or -1 when none of that number is open.
    int fd = -1;
};

// Follows `path` link by link; an ordinary file name that merely happens to
// be open somewhere in keel is not a descriptor's name.
NamedDescriptor descriptorNamedBy(const std::string& path);

// Writes `bytes` into `fd` where it stands. A file must have room for them
// (file-size limit; disk, but for a block at an edge it shares with bytes
// outside it) before the first is written, and a write into one that fails
// all the same (a disk that reserves nothing ahead, or full at an edge or
// midway; a failed sync) leaves the file as it was: what it added is cut off
// (unless something else wrote past it since), the bytes it wrote over are
// put back from a copy read before it began, the blocks it took past the
// end or in a hole are given back (but for one it shares with bytes outside
// it), and the offset goes back (to the file's end for a descriptor that
// appends). A write over bytes keel cannot read is refused before it
// begins. A pipe, a terminal or a socket is written into only when `pipes`
// lets it. False when any of it cannot be written, and for a descriptor not
// open for writing.
bool writeIntoDescriptor(int fd, const void* bytes, size_t length, FileDurability durability,
                         PipesAndTerminals pipes, FileWriteCall writeCall = ::write);

} // namespace keel
