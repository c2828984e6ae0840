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

// Whether a write whose path leads to a pipe or a character device (a
// terminal, /dev/null) writes into it, as a screenshot sent to standard
// output does, or is refused, as a save is.
enum class PipesAndTerminals {
    Refused,
    WrittenInto,
};

// Writes `path` whole, through any chain of links to the file it leads to (a
// link to a file not made yet makes that file and stays a link). Whatever
// fails, and whenever the process dies, the file is left whole, old or new.
// Where the file is a lone plain file (one name) that keel owns, in a folder
// keel may write, or is not made yet, the bytes go to a new file in the same
// folder, which then replaces it in one rename and takes its group, mode
// (setuid, setgid and sticky bits too) and extended attributes (its access
// list); a write that fails leaves the folder as it was.
// Anywhere else (a file with a second name, another user's file, a folder
// keel may not add to, or attributes the new file could not take) a rename
// would change what the file is, so the file is written in place, its old
// bytes kept aside in the writable folder until the new ones are on the disk
// (a save cut short is rolled back at the next start: repairCutSaves), after
// any other save in place of it, whichever keel makes it (two seconds at
// most).
// False when any step fails, for a file keel may not write or read (left as
// it is), and for anything in the way that is not a file: a folder, a
// socket, and pipes and devices unless `pipes` lets them be written into.
// A path to one of keel's own open descriptors ("/dev/stdout",
// "/proc/self/fd/N") is written into that descriptor where it stands
// (platform/linux/whole-file-write/OpenDescriptorWrite.h).
bool writeFileAtomically(const void* bytes, size_t length, const std::string& path, FileDurability durability,
                         PipesAndTerminals pipes = PipesAndTerminals::Refused, FileWriteCall writeCall = ::write);

// At start-up, before any script reads its files: rolls back the saves in
// place that a kill or a crash cut short, from the old bytes they keep in
// the writable folder keel starts with (FileUtilsLinux's documents folder),
// into files still as those saves left them, and removes from that folder
// the temporary files of renamed saves that ended before their rename.
void repairCutSaves();

} // namespace keel
