/*
 * Writes, reads, checks and replays the journal of one in-place save. A journal holds a fixed
 * header (the file's drive, inode, birth time and both lengths), the mount root's place, the
 * drive's UUID where known, the file's path, a copy of the old bytes, a CRC-32 for each piece of
 * the new bytes, and a trailing CRC-32 of everything before it. describe() fills the record from
 * the open file and write() stores it; read() loads one back, isRecordedFile() and pathReach() tie
 * it to a file, judge() tells which bytes the file holds, and restore() puts the old ones back.
 */
#include "platform/linux/whole-file-write/JournalRecord.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <climits>
#include <cstdio>
#include <cstring>
#include <vector>

#include "platform/linux/whole-file-write/FileBytes.h"
#include "platform/linux/whole-file-write/FilePlace.h"

namespace keel {

namespace {

// A journal's header: the drive's UUID follows the mount's.
constexpr char kMagic[8] = {'K', 'E', 'E', 'L', 'J', 'N', 'L', '4'};
// A journal whose drive has no UUID, as the keel before this one wrote
// every journal: the mount's header only.
constexpr char kMagicWithoutUuid[8] = {'K', 'E', 'E', 'L', 'J', 'N', 'L', '3'};
// The keel before that wrote neither.
constexpr char kMagicWithoutMount[8] = {'K', 'E', 'E', 'L', 'J', 'N', 'L', '2'};
// Old bytes are copied and checksummed in 64 KiB chunks, so no buffer the size of the file is
// needed.
constexpr size_t kChunk = 1 << 16;

// A kill cuts a write only at a page's end, and a power cut tears one at a
// disk sector's end: multiples of this, from the start of the file.
constexpr uint64_t kPiece = 512;

// Written and read as raw bytes in host order, so this layout is the format: 8 + 3×8 + 8 + 4 + 4 +
// 2×8 = 64 bytes.
struct Header {
    char magic[8];
    uint64_t device;
    uint64_t fileSystem;
    uint64_t inode;
    int64_t bornSeconds;
    uint32_t bornNanoseconds;
    uint32_t pathLength;
    uint64_t oldLength;
    uint64_t newLength;
};
static_assert(sizeof(Header) == 64, "a journal's header has no padding");
// 8 + 8 + 4 + 4 = 24 bytes; a length of 0 means no mount root was recorded.
struct MountHeader {
    uint64_t rootInode;
    int64_t rootBornSeconds;
    uint32_t rootBornNanoseconds;
    uint32_t rootLength;
};
static_assert(sizeof(MountHeader) == 24, "a journal's header has no padding");
// The length takes 32 bits on disk, though read() accepts only 1 to 16.
struct UuidHeader {
    uint32_t length;
    unsigned char uuid[DriveIdentity::kUuidSize];
};
static_assert(sizeof(UuidHeader) == 20, "a journal's header has no padding");
constexpr uint64_t kDigestLength = sizeof(uint32_t);
constexpr uint64_t kTrailerLength = sizeof(uint32_t);

// The end of the piece of the new bytes that starts at `at`. The save
// writes the new tail past the old end, then the head over the old bytes:
// a piece ends at a multiple of kPiece, at the end of the head, or at the
// new end.
uint64_t pieceEnd(uint64_t at, uint64_t oldLength, uint64_t newLength) {
    const uint64_t head = std::min(oldLength, newLength);
    // For old 1000 and new 1300 (head 1000) the walk gives 0–512, 512–1000, 1000–1024, 1024–1300:
    // the head stops at the old end, and the tail restarts on sector bounds.
    return std::min(at - at % kPiece + kPiece, at < head ? head : newLength);
}

uint64_t pieceCount(uint64_t oldLength, uint64_t newLength) {
    const auto roundUp = [](uint64_t length) { return length / kPiece + (length % kPiece != 0 ? 1 : 0); };
    const uint64_t head = roundUp(std::min(oldLength, newLength));
    // The head's pieces rounded up, plus, for a growing file, the sectors from the one holding the
    // old end to the new end: for 1000 and 1300, 2 + (3 − 1) = 4, matching pieceEnd's walk.
    return head + (newLength > oldLength ? roundUp(newLength) - oldLength / kPiece : 0);
}

uint32_t digestOf(const unsigned char* bytes, size_t length) {
    return static_cast<uint32_t>(crc32(0, bytes, static_cast<uInt>(length)));
}

// Whether the CRC-32 that ends the journal of `size` bytes open at
// `journal` is that of all before it.
bool checksumHolds(int journal, uint64_t size) {
    // Both callers first check that size holds at least the trailer, so this does not wrap.
    const uint64_t checked = size - kTrailerLength;
    std::vector<unsigned char> chunk(kChunk);
    // zlib's starting value for a running CRC.
    uLong crc = crc32(0, nullptr, 0);
    for (uint64_t done = 0; done < checked;) {
        const size_t length = static_cast<size_t>(std::min<uint64_t>(kChunk, checked - done));
        if (!readAllAt(journal, static_cast<off_t>(done), chunk.data(), length)) {
            return false;
        }
        crc = crc32(crc, chunk.data(), static_cast<uInt>(length));
        done += length;
    }
    // The trailer is compared in host byte order, as write() stored it.
    uint32_t trailer = 0;
    return readAllAt(journal, static_cast<off_t>(checked), &trailer, sizeof(trailer)) &&
           trailer == static_cast<uint32_t>(crc);
}

} // namespace

// Only the path is taken out of that layout, and only once the magic, a path length within
// 1..PATH_MAX and within the file, and the whole-file CRC all hold; otherwise the result is empty.
std::string JournalRecord::pathOfEarlierJournal(int journal) {
    // An earlier keel's journal: magic, device, inode, birth time, the
    // path's length, the old length; then the path, the old bytes and a
    // CRC-32 of all that. It keeps nothing of the new bytes.
    constexpr char kEarlierMagic[8] = {'K', 'E', 'E', 'L', 'J', 'N', 'L', '1'};
    constexpr uint64_t kEarlierHeader = 48;
    // Byte offsets in that layout of the path's length and of the path, past its fixed fields.
    constexpr off_t kPathLengthAt = 36;
    struct stat found {};
    char magic[8];
    uint32_t pathLength = 0;
    if (fstat(journal, &found) != 0 || found.st_size < static_cast<off_t>(kEarlierHeader + kTrailerLength) ||
        !readAllAt(journal, 0, magic, sizeof(magic)) || std::memcmp(magic, kEarlierMagic, sizeof(magic)) != 0 ||
        !readAllAt(journal, kPathLengthAt, &pathLength, sizeof(pathLength)) || pathLength == 0 ||
        pathLength > PATH_MAX || kEarlierHeader + pathLength + kTrailerLength > static_cast<uint64_t>(found.st_size) ||
        !checksumHolds(journal, static_cast<uint64_t>(found.st_size))) {
        return std::string();
    }
    std::string path(pathLength, '\0');
    return readAllAt(journal, kEarlierHeader, &path[0], path.size()) ? path : std::string();
}

// The old bytes follow the headers and the path; _headerLength counts the UUID header only where
// one was written.
uint64_t JournalRecord::oldBytesStart() const {
    return _headerLength + _path.size();
}

uint64_t JournalRecord::digestsStart() const {
    return oldBytesStart() + _oldLength;
}

// The identity and the old length come from the open file itself, so they describe the file the
// save writes into; anything but a regular file is refused.
bool JournalRecord::describe(int file, const std::string& path, size_t newLength) {
    FilePlace place;
    if (!FilePlace::of(file, place) || !S_ISREG(place.mode)) {
        return false;
    }
    _drive = place.drive;
    _inode = place.inode;
    _bornSeconds = place.bornSeconds;
    _bornNanoseconds = place.bornNanoseconds;
    _oldLength = place.size;
    _newLength = newLength;
    _path = path;
    FilePlace root = place;
    // The mount root is found by walking up the path from the file, so that pathReach() can later
    // check that the path still leads through the same root.
    _mountRootLength = static_cast<uint32_t>(FilePlace::mountRootAlong(path, path.size(), root));
    _mountRootInode = root.inode;
    _mountRootBornSeconds = root.bornSeconds;
    _mountRootBornNanoseconds = root.bornNanoseconds;
    // Must equal what write() emits and read() computes back: the UUID header is present only when
    // the drive has a UUID.
    _headerLength = sizeof(Header) + sizeof(MountHeader) + (_drive.hasUuid() ? sizeof(UuidHeader) : 0);
    return true;
}

std::string JournalRecord::keyOf(int file) {
    FilePlace place;
    if (!FilePlace::of(file, place)) {
        return std::string();
    }
    // The inode and birth time follow the drive's key in hex: with drive key k, inode 0x1a and no
    // birth time, the key is "k-1a-0".
    const uint64_t born = static_cast<uint64_t>(place.bornSeconds) * 1000000000u + place.bornNanoseconds;
    char key[64];
    std::snprintf(key, sizeof(key), "-%llx-%llx", static_cast<unsigned long long>(place.inode),
                  static_cast<unsigned long long>(born));
    return place.drive.key() + key;
}

bool JournalRecord::write(int journal, int file, const unsigned char* newBytes) const {
    Header header {};
    // The magic tells read() whether a UUID header follows the mount's.
    std::memcpy(header.magic, _drive.hasUuid() ? kMagic : kMagicWithoutUuid, sizeof(kMagic));
    header.device = _drive.device;
    header.fileSystem = _drive.fileSystem;
    header.inode = _inode;
    header.bornSeconds = _bornSeconds;
    header.bornNanoseconds = _bornNanoseconds;
    header.pathLength = static_cast<uint32_t>(_path.size());
    header.oldLength = _oldLength;
    header.newLength = _newLength;
    MountHeader mount {};
    mount.rootInode = _mountRootInode;
    mount.rootBornSeconds = _mountRootBornSeconds;
    mount.rootBornNanoseconds = _mountRootBornNanoseconds;
    mount.rootLength = _mountRootLength;
    UuidHeader uuid {};
    uuid.length = _drive.uuidLength;
    std::memcpy(uuid.uuid, _drive.uuid, sizeof(uuid.uuid));
    uLong crc = crc32(0, nullptr, 0);
    off_t at = 0;
    // Every part goes into the running CRC and to the next offset alike, so the trailer covers
    // exactly the bytes before it.
    const auto append = [&](const void* bytes, size_t length) {
        if (length == 0) {
            // zlib takes no bytes for a start anew: the sum would restart.
            return true;
        }
        crc = crc32(crc, static_cast<const Bytef*>(bytes), static_cast<uInt>(length));
        const bool ok = writeAllAt(journal, at, bytes, length);
        at += static_cast<off_t>(length);
        return ok;
    };
    // The order of the appends is the layout read() expects.
    if (!append(&header, sizeof(header)) || !append(&mount, sizeof(mount)) ||
        (_drive.hasUuid() && !append(&uuid, sizeof(uuid))) || !append(_path.data(), _path.size())) {
        return false;
    }
    std::vector<unsigned char> chunk(kChunk);
    // The old bytes are read from the file as it stands, so the journal must be written before the
    // save changes the file.
    for (uint64_t done = 0; done < _oldLength;) {
        const size_t length = static_cast<size_t>(std::min<uint64_t>(kChunk, _oldLength - done));
        if (!readAllAt(file, static_cast<off_t>(done), chunk.data(), length) || !append(chunk.data(), length)) {
            return false;
        }
        done += length;
    }
    std::vector<uint32_t> digests;
    // One CRC-32 per piece, in the same pieceEnd walk judge() uses to read the file back;
    // pieceCount gives the same count.
    digests.reserve(pieceCount(_oldLength, _newLength));
    for (uint64_t start = 0; start < _newLength;) {
        const uint64_t end = pieceEnd(start, _oldLength, _newLength);
        digests.push_back(digestOf(newBytes + start, static_cast<size_t>(end - start)));
        start = end;
    }
    if (!append(digests.data(), digests.size() * kDigestLength)) {
        return false;
    }
    const auto trailer = static_cast<uint32_t>(crc);
    // The trailer is written outside append, so it is not summed into itself; the fsync makes the
    // journal last through a crash.
    return writeAllAt(journal, at, &trailer, sizeof(trailer)) && fsync(journal) == 0;
}

bool JournalRecord::read(int journal) {
    struct stat found {};
    Header header {};
    MountHeader mount {};
    UuidHeader uuid {};
    if (fstat(journal, &found) != 0 || found.st_size < static_cast<off_t>(sizeof(Header) + kTrailerLength) ||
        !readAllAt(journal, 0, &header, sizeof(Header))) {
        return false;
    }
    const bool withUuid = std::memcmp(header.magic, kMagic, sizeof(kMagic)) == 0;
    // Three header kinds are told by magic: mount and UUID headers, the mount's only, or neither;
    // headerLength adds each part present.
    const bool withMount = withUuid || std::memcmp(header.magic, kMagicWithoutUuid, sizeof(kMagic)) == 0;
    const uint64_t headerLength =
        sizeof(Header) + (withMount ? sizeof(MountHeader) : 0) + (withUuid ? sizeof(UuidHeader) : 0);
    // Refuses an unknown magic, an empty or over-long path, and a UUID length that would overrun
    // uuid when copied.
    if ((!withMount && std::memcmp(header.magic, kMagicWithoutMount, sizeof(kMagic)) != 0) ||
        header.pathLength == 0 || header.pathLength > PATH_MAX ||
        (withMount && !readAllAt(journal, sizeof(Header), &mount, sizeof(mount))) ||
        (withUuid && (!readAllAt(journal, sizeof(Header) + sizeof(MountHeader), &uuid, sizeof(uuid)) ||
                      uuid.length == 0 || uuid.length > sizeof(uuid.uuid)))) {
        return false;
    }
    const auto size = static_cast<uint64_t>(found.st_size);
    // The first two checks bound the lengths before they are multiplied and summed, so the sum
    // cannot wrap; the file must then be exactly the size write() makes for these lengths.
    if (header.oldLength > size || pieceCount(header.oldLength, header.newLength) > size / kDigestLength ||
        headerLength + header.pathLength + header.oldLength +
                pieceCount(header.oldLength, header.newLength) * kDigestLength + kTrailerLength !=
            size ||
        mount.rootLength > header.pathLength) {
        return false;
    }
    std::string path(header.pathLength, '\0');
    // The whole-file CRC is checked before the path or any field is used.
    if (!checksumHolds(journal, size) || !readAllAt(journal, static_cast<off_t>(headerLength), &path[0], path.size())) {
        return false;
    }
    // Members change only after every check has passed, so a failed read leaves the record as it
    // was.
    _drive = DriveIdentity();
    _drive.device = header.device;
    _drive.fileSystem = header.fileSystem;
    // Without a UUID header uuid stays zeroed, so uuidLength is 0 and hasUuid() is false.
    _drive.uuidLength = static_cast<uint8_t>(uuid.length);
    std::memcpy(_drive.uuid, uuid.uuid, sizeof(uuid.uuid));
    _inode = header.inode;
    _bornSeconds = header.bornSeconds;
    _bornNanoseconds = header.bornNanoseconds;
    _oldLength = header.oldLength;
    _newLength = header.newLength;
    _path = std::move(path);
    _mountRootLength = mount.rootLength;
    _mountRootInode = mount.rootInode;
    _mountRootBornSeconds = mount.rootBornSeconds;
    _mountRootBornNanoseconds = mount.rootBornNanoseconds;
    _headerLength = headerLength;
    return true;
}

// Untold is not enough here: the drive must match as Same, the inode agree, and the birth time
// agree where both are known.
bool JournalRecord::isRecordedFile(int file) const {
    FilePlace now;
    return FilePlace::of(file, now) && S_ISREG(now.mode) && now.inode == _inode &&
           now.drive.against(_drive) == DriveIdentity::Match::Same && now.isBornAt(_bornSeconds, _bornNanoseconds);
}

JournalRecord::PathReach JournalRecord::pathReach() const {
    FilePlace place;
    const size_t length = FilePlace::nearestAlong(_path, place);
    // Without a recorded mount root the whole path must lead somewhere; with one, the nearest part
    // that exists is enough to find its mount.
    if (length == 0 || (_mountRootLength == 0 && length != _path.size())) {
        return PathReach::Elsewhere;
    }
    if (_mountRootLength != 0) {
        // The root reached from there must stand at the same length of the path and be the same
        // folder by inode and birth time; a different root there gives Elsewhere.
        if (FilePlace::mountRootAlong(_path, length, place) != _mountRootLength || place.inode != _mountRootInode ||
            !place.isBornAt(_mountRootBornSeconds, _mountRootBornNanoseconds)) {
            return PathReach::Elsewhere;
        }
        // at() gives no UUID, so the root folder is opened for it, letting against() compare UUIDs
        // where both sides have one.
        place.takeDriveUuidAt(_path.substr(0, _mountRootLength));
    }
    // Untold stays apart from Elsewhere: the drive may be the recorded one, come back from another
    // device.
    switch (place.drive.against(_drive)) {
    case DriveIdentity::Match::Same:
        return PathReach::SaveMount;
    case DriveIdentity::Match::Untold:
        return PathReach::UntoldDrive;
    case DriveIdentity::Match::Other:
        break;
    }
    return PathReach::Elsewhere;
}

// Old where every byte is the old one, New where every piece matches its digest at the new length,
// Cut for a mix, Other where a piece is neither or the length cannot come from the save.
JournalRecord::Finding JournalRecord::judge(int journal, int file) const {
    struct stat found {};
    if (fstat(file, &found) != 0) {
        return Finding::Unread;
    }
    const auto length = static_cast<uint64_t>(found.st_size);
    const uint64_t head = std::min(_oldLength, _newLength);
    // The save writes the tail past the old end and then the head, so any length it leaves lies
    // between the two lengths: for old 1000 and new 1300, 1000 to 1300.
    if (length < head || length > std::max(_oldLength, _newLength)) {
        return Finding::Other;
    }
    std::vector<uint32_t> digests(pieceCount(_oldLength, _newLength));
    if (!readAllAt(journal, static_cast<off_t>(digestsStart()), digests.data(), digests.size() * kDigestLength)) {
        return Finding::Unread;
    }
    // Only a file of exactly the old length can be Old, and one of exactly the new length New.
    bool old = length == _oldLength;
    bool fresh = length == _newLength;
    unsigned char now[kPiece];
    unsigned char before[kPiece];
    size_t piece = 0;
    for (uint64_t at = 0; at < length;) {
        // Past the new end of a save that shrinks the file lie only old
        // bytes, put back by a repair.
        const bool ofNewBytes = at < head || _newLength > _oldLength;
        // Bytes past the new end of a shrinking save are compared in plain 512-byte sectors with
        // the old copy.
        const uint64_t end = ofNewBytes ? pieceEnd(at, _oldLength, _newLength) : std::min(at - at % kPiece + kPiece, length);
        if (end > length) {
            // A piece cut short: no write of the save ends there.
            return Finding::Other;
        }
        const auto size = static_cast<size_t>(end - at);
        if (!readAllAt(file, static_cast<off_t>(at), now, size)) {
            return Finding::Unread;
        }
        bool isOld = false;
        // Only a piece wholly within the old length has old bytes to compare.
        if (end <= _oldLength) {
            if (!readAllAt(journal, static_cast<off_t>(oldBytesStart() + at), before, size)) {
                return Finding::Unread;
            }
            isOld = std::memcmp(now, before, size) == 0;
        }
        // piece advances only on pieces of new bytes, so it stays in step with the digests write()
        // made.
        const bool isNew = ofNewBytes && digestOf(now, size) == digests[piece++];
        if (!isOld && !isNew) {
            return Finding::Other;
        }
        old = old && isOld;
        fresh = fresh && isNew;
        at = end;
    }
    // Old wins where the bytes are both old and new, as when the save left them unchanged.
    return old ? Finding::Old : fresh ? Finding::New : Finding::Cut;
}

// Copies the old bytes back over the start of the file and cuts it to the old length, which drops
// a tail a growing save added; the fsync makes the repair last through a crash.
bool JournalRecord::restore(int journal, int file) const {
    std::vector<unsigned char> chunk(kChunk);
    for (uint64_t done = 0; done < _oldLength;) {
        const size_t length = static_cast<size_t>(std::min<uint64_t>(kChunk, _oldLength - done));
        if (!readAllAt(journal, static_cast<off_t>(oldBytesStart() + done), chunk.data(), length) ||
            !writeAllAt(file, static_cast<off_t>(done), chunk.data(), length)) {
            return false;
        }
        done += length;
    }
    return ftruncate(file, static_cast<off_t>(_oldLength)) == 0 && fsync(file) == 0;
}

} // namespace keel
