#pragma once

// What a save in place keeps in its journal, and what that tells of the file
// later: the file's path and identity, its old bytes, the new length, and a
// digest of each piece of the new bytes, cut where the save's writes can be
// cut. A file is what a save cut short left when each piece of it holds the
// old bytes or the new ones and its length is one the save's steps give (or
// a repair's, putting the old bytes back); a file that holds anything else
// was changed since by someone else.
//
// On disk: a header, the path, the old bytes, the digests, and a CRC-32 of
// all that. The header names the file by its drive (its device, statfs's
// id, and the file system's UUID where the kernel tells one), inode and
// birth time (FilePlace), and the mount the save went through by the part
// of the path that leads to its root and that root's inode and birth time.

#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/linux/whole-file-write/DriveIdentity.h"

namespace keel {

class JournalRecord {
public:
    // The record of a save of `newLength` bytes over the file open at
    // `file`, which `path` (absolute) leads to. False when the file cannot
    // be looked at or is no plain file.
    bool describe(int file, const std::string& path, size_t newLength);

    // Writes the record, the file's old bytes and the digests of `newBytes`
    // into the empty journal open at `journal`, and syncs it.
    bool write(int journal, int file, const unsigned char* newBytes) const;

    // Reads the record of the journal open at `journal`; false for one that
    // is cut short, fails its checksum, or is of another kind. Journals of
    // the two keels before this one keep no UUID, and the earlier of them
    // no mount: they are read without.
    bool read(int journal);

    // What names the file open at `file` among journals: its drive's key
    // (DriveIdentity), inode and birth time, in hexadecimal; empty where it
    // cannot be looked at.
    static std::string keyOf(int file);

    // The path in a whole journal of the format an earlier keel wrote
    // (empty for anything else). It cannot show what its file holds now.
    static std::string pathOfEarlierJournal(int journal);

    // Whether the file open at `file` is still the one recorded: a plain
    // file with the same inode on the same drive (by its UUID or its file
    // system's own id, whatever device it is mounted from now), born at the
    // same time where both birth times are known.
    bool isRecordedFile(int file) const;

    enum class PathReach {
        // The mount the save went through: a name that no longer leads to
        // the recorded file was removed or replaced.
        SaveMount,
        // Nothing of it, or another mount (a drive or a bind mount away,
        // another drive in its place): the file may be whole where it is
        // kept.
        Elsewhere,
        // The save's mount point holds a drive that cannot be told from the
        // recorded one (DriveIdentity::Match::Untold).
        UntoldDrive,
    };
    // What the path leads to now (the file there, or the nearest folder of
    // it that exists). A record of the keel before the last, which kept no
    // mount, is looked at only where the path leads to a file.
    PathReach pathReach() const;

    enum class Finding {
        // Whole old, or whole new: nothing to put back.
        Old,
        New,
        // Cut by the save (or by a repair): the old bytes go back.
        Cut,
        // Changed since by someone else.
        Other,
        // The file or the journal could not be read.
        Unread,
    };
    // What the file open at `file` holds, against the journal open at
    // `journal` (whose record this is).
    Finding judge(int journal, int file) const;

    // Puts the journal's old bytes back into the file open at `file`, cut to
    // their length, and syncs it.
    bool restore(int journal, int file) const;

    const std::string& path() const { return _path; }
    uint64_t oldLength() const { return _oldLength; }

private:
    uint64_t oldBytesStart() const;
    uint64_t digestsStart() const;

    DriveIdentity _drive;
    uint64_t _inode = 0;
    // Zero where the file system keeps no birth time.
    int64_t _bornSeconds = 0;
    uint32_t _bornNanoseconds = 0;
    uint64_t _oldLength = 0;
    uint64_t _newLength = 0;
    std::string _path;
    // The part of the path that leads to the root of the mount the save
    // went through (0: not recorded), and that root.
    uint32_t _mountRootLength = 0;
    uint64_t _mountRootInode = 0;
    int64_t _mountRootBornSeconds = 0;
    uint32_t _mountRootBornNanoseconds = 0;
    // Where the path starts: after the header of the journal's format.
    uint64_t _headerLength = 0;
};

} // namespace keel
