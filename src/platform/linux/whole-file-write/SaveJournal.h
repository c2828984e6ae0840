#pragma once

// A save written in place (over a file a rename would change: one with a
// second name, another user's, one in a folder keel may not add to) made as
// safe as a renamed one. The file's old bytes are first copied aside into a
// journal in the writable folder, with digests of the new ones, and synced;
// the new ones are then written and synced, and only then is the journal
// removed. A save that fails puts the old bytes back at once; one that a
// kill or a crash cut short is rolled back from its journal at the next
// start, before any script runs, or at the next save in place of that file
// from the same writable folder, whichever comes first. The file is left
// whole, old or new.
//
// Saves in place of one file take turns by a lock on the file (SaveTurn),
// whichever keel makes them; a repair takes the same turn before it looks
// at the file. It puts back only what the cut save itself changed: old
// bytes go into the file only while the file is, piece by piece, what that
// save left (JournalRecord). A file changed since, or removed or replaced
// under its name within the mount the save went through, is left as it is
// and its journal dropped, with a line on standard error; a file that
// cannot be reached now (a drive or a bind mount away, another drive in its
// place, a folder keel may not enter, a disk's error) keeps its journal for
// later, and so does a cut one keel may read but not write now, with a line,
// and one whose save's mount point holds a drive keel cannot tell from the
// recorded one (known by its device only, and now on another), with a line
// at each start, whatever is saved there meanwhile (the recorded drive may
// be elsewhere, its file cut), until that drive is back.
//
// A journal is named after its file's drive, inode and birth time
// (FilePlace), so that no file of another drive takes it for its own; a
// save in place also looks at those of its file's inode and birth time
// that the start kept under another drive's name (as earlier keels named
// drives, by statfs's id or the device's number), without a scan of the
// folder, and settles them where it knows the drive for its file's own. Its
// writer holds its lock: one whose lock nobody
// holds was cut short. A journal that is itself cut (short, or failing its
// checksum) was cut before any byte of its file was touched, and is only
// removed.

#include <cstddef>
#include <string>

#include "platform/AtomicFile.h"

namespace keel {

class SaveJournal {
public:
    // Writes `bytes` over the plain file open at `fd` (for reading and
    // writing), which `path` leads to, once another save of it running has
    // ended (two seconds at most). False when any step fails: the file then
    // holds its old bytes (or, where even putting them back failed, its
    // journal stays for the next start to put them back).
    static bool writeOver(int fd, const std::string& path, const unsigned char* bytes, size_t length,
                          FileDurability durability, FileWriteCall writeCall);

    // Rolls back the saves whose journals in `folder` nobody writes any
    // more.
    static void rollBackCutSaves(const std::string& folder);

    // The folder journals are kept in: the writable folder keel starts with
    // (FileUtilsLinux's documents folder), made when it is not there yet.
    static std::string folder();
};

} // namespace keel
