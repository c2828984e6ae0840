#pragma once

// Small steps the whole-file writer's parts share: writing and reading all of
// a range, a path's folder, making a folder's entries last.

#include <sys/types.h>

#include <cstddef>
#include <string>

#include "platform/AtomicFile.h"

namespace keel {

// Writes all of `bytes` at `offset` of `fd` through `writeCall` (retried
// where it writes less or is interrupted); false on the first error.
bool writeAllAt(int fd, off_t offset, const void* bytes, size_t length, FileWriteCall writeCall = ::write);

// Reads exactly `length` bytes at `offset`; false on an error or where the
// file ends first.
bool readAllAt(int fd, off_t offset, void* bytes, size_t length);

// The folder part of `path` with its "/" ("" for a bare name).
std::string folderOf(const std::string& path);

// `folder` for calls that take a path: "." for "".
const char* folderOrHere(const std::string& folder);

// Makes the entries of `folder` (names made, renamed or removed in it) last
// through a crash, as fsync does a file's bytes.
bool syncFolder(const std::string& folder);

} // namespace keel
