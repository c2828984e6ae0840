#include "platform/linux/whole-file-write/SaveJournal.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <vector>

#include "platform/linux/FileUtilsLinux.h"
#include "platform/linux/whole-file-write/FileBytes.h"
#include "platform/linux/whole-file-write/SaveTurn.h"
#include "platform/linux/whole-file-write/WorkFile.h"

namespace keel {

namespace {

using Clock = std::chrono::steady_clock;

constexpr char kJournalStart[] = ".keel-journal-";

// How long a save waits for another save of its file: a stopped process
// may hold one for ever, and the game's thread waits meanwhile.
constexpr std::chrono::milliseconds kPatience(2000);
constexpr char kMagic[8] = {'K', 'E', 'E', 'L', 'J', 'N', 'L', '1'};
constexpr size_t kChunk = 1 << 16;

// A journal: this header, the file's path, its old bytes, and a CRC-32 of
// all that.
struct Header {
    char magic[8];
    uint64_t device;
    uint64_t inode;
    // Zero where the file system keeps no birth time.
    int64_t bornSeconds;
    uint32_t bornNanoseconds;
    uint32_t pathLength;
    uint64_t oldLength;
};
static_assert(sizeof(Header) == 48, "a journal's header has no padding");
constexpr off_t kTrailerLength = sizeof(uint32_t);

// What tells the file apart from one that took its place since: its device
// and inode, and its birth time, which a new file on a reused inode does not
// share.
bool identify(int fd, Header* header) {
    struct stat found {};
    if (fstat(fd, &found) != 0) {
        return false;
    }
    header->device = found.st_dev;
    header->inode = found.st_ino;
    struct statx born {};
    if (statx(fd, "", AT_EMPTY_PATH, STATX_BTIME, &born) == 0 && (born.stx_mask & STATX_BTIME) != 0) {
        header->bornSeconds = born.stx_btime.tv_sec;
        header->bornNanoseconds = born.stx_btime.tv_nsec;
    }
    return true;
}

bool sameFile(const Header& recorded, const Header& now) {
    const bool bornKnown = (recorded.bornSeconds != 0 || recorded.bornNanoseconds != 0) &&
                           (now.bornSeconds != 0 || now.bornNanoseconds != 0);
    return recorded.device == now.device && recorded.inode == now.inode &&
           (!bornKnown || (recorded.bornSeconds == now.bornSeconds && recorded.bornNanoseconds == now.bornNanoseconds));
}

std::string journalName(const struct stat& file) {
    char name[64];
    std::snprintf(name, sizeof(name), "%s%llx-%llx", kJournalStart, static_cast<unsigned long long>(file.st_dev),
                  static_cast<unsigned long long>(file.st_ino));
    return name;
}

off_t oldBytesStart(const Header& header) {
    return static_cast<off_t>(sizeof(Header) + header.pathLength);
}

// Writes the journal: header, path, the old bytes read from `file`, the
// checksum; then syncs it.
bool writeJournal(int journal, int file, const Header& header, const std::string& path) {
    uLong crc = crc32(0, nullptr, 0);
    off_t at = 0;
    const auto append = [&](const void* bytes, size_t length) {
        crc = crc32(crc, static_cast<const Bytef*>(bytes), static_cast<uInt>(length));
        const bool ok = writeAllAt(journal, at, bytes, length);
        at += static_cast<off_t>(length);
        return ok;
    };
    if (!append(&header, sizeof(header)) || !append(path.data(), path.size())) {
        return false;
    }
    std::vector<unsigned char> chunk(kChunk);
    for (uint64_t done = 0; done < header.oldLength;) {
        const size_t length = static_cast<size_t>(std::min<uint64_t>(kChunk, header.oldLength - done));
        if (!readAllAt(file, static_cast<off_t>(done), chunk.data(), length) || !append(chunk.data(), length)) {
            return false;
        }
        done += length;
    }
    const auto trailer = static_cast<uint32_t>(crc);
    return writeAllAt(journal, at, &trailer, sizeof(trailer)) && fsync(journal) == 0;
}

// Reads a journal's header and path; false for a journal that is cut or
// whose checksum fails.
bool readJournal(int journal, Header* header, std::string* path) {
    struct stat found {};
    if (fstat(journal, &found) != 0 || found.st_size < static_cast<off_t>(sizeof(Header)) + kTrailerLength ||
        !readAllAt(journal, 0, header, sizeof(Header)) || std::memcmp(header->magic, kMagic, sizeof(kMagic)) != 0 ||
        header->pathLength == 0 || header->pathLength > PATH_MAX ||
        header->oldLength > static_cast<uint64_t>(found.st_size) ||
        oldBytesStart(*header) + static_cast<off_t>(header->oldLength) + kTrailerLength != found.st_size) {
        return false;
    }
    const off_t checked = found.st_size - kTrailerLength;
    std::vector<unsigned char> chunk(kChunk);
    uLong crc = crc32(0, nullptr, 0);
    for (off_t done = 0; done < checked;) {
        const size_t length = static_cast<size_t>(std::min<off_t>(kChunk, checked - done));
        if (!readAllAt(journal, done, chunk.data(), length)) {
            return false;
        }
        crc = crc32(crc, chunk.data(), static_cast<uInt>(length));
        done += static_cast<off_t>(length);
    }
    uint32_t trailer = 0;
    path->resize(header->pathLength);
    return readAllAt(journal, checked, &trailer, sizeof(trailer)) && trailer == static_cast<uint32_t>(crc) &&
           readAllAt(journal, sizeof(Header), &(*path)[0], path->size());
}

// Puts the journal's old bytes back into the file open at `file`, and syncs.
bool restore(int journal, int file, const Header& header) {
    std::vector<unsigned char> chunk(kChunk);
    for (uint64_t done = 0; done < header.oldLength;) {
        const size_t length = static_cast<size_t>(std::min<uint64_t>(kChunk, header.oldLength - done));
        if (!readAllAt(journal, oldBytesStart(header) + static_cast<off_t>(done), chunk.data(), length) ||
            !writeAllAt(file, static_cast<off_t>(done), chunk.data(), length)) {
            return false;
        }
        done += length;
    }
    return ftruncate(file, static_cast<off_t>(header.oldLength)) == 0 && fsync(file) == 0;
}

// Rolls back the save whose journal is held at `journal` (its lock taken),
// and removes the journal unless its file could not be written back.
// `heldFile` is a file open whose turn the caller holds (-1 for none).
void rollBack(WorkFile& journal, const std::string& folder, int heldFile) {
    Header recorded {};
    std::string path;
    if (!readJournal(journal.fd(), &recorded, &path)) {
        // Cut before its file was touched.
        journal.removeName();
        return;
    }
    const int file = open(path.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
    if (file < 0) {
        // Nothing to put back where the file was removed or something else
        // took its name; a file keel may not reach now (a disk's error, its
        // permissions) may be reached at a later start.
        if (errno == ENOENT || errno == ENOTDIR || errno == EISDIR || errno == ELOOP || errno == ENXIO) {
            journal.removeName();
        }
        return;
    }
    Header now {};
    struct stat found {};
    if (fstat(file, &found) != 0 || (S_ISREG(found.st_mode) && !identify(file, &now))) {
        close(file);
        return;
    }
    // Another file there now is not the journal's to write over.
    if (!S_ISREG(found.st_mode) || !sameFile(recorded, now)) {
        journal.removeName();
        syncFolder(folder);
        close(file);
        return;
    }
    struct stat held {};
    const bool isHeld = heldFile >= 0 && fstat(heldFile, &held) == 0 && held.st_dev == found.st_dev &&
                        held.st_ino == found.st_ino;
    // Where a save of the file runs, it or a later start rolls this one back.
    if ((isHeld || SaveTurn::tryTake(file) != SaveTurn::Result::Busy) &&
        restore(journal.fd(), isHeld ? heldFile : file, recorded)) {
        journal.removeName();
        syncFolder(folder);
    }
    close(file);
}

// Makes the journal for the file `file` (whose turn the caller holds at
// `heldFile`), after rolling back a cut save of it found there.
WorkFile makeJournal(const std::string& folder, const struct stat& file, int heldFile, Clock::time_point giveUp) {
    const std::string path = folder + journalName(file);
    for (int attempt = 0; attempt < 16 && (attempt == 0 || Clock::now() < giveUp); ++attempt) {
        WorkFile made = WorkFile::make(path, O_RDWR, 0600);
        if (made.valid()) {
            return made;
        }
        if (errno == ENOENT && attempt == 0) {
            std::error_code ignored;
            std::filesystem::create_directories(folder, ignored);
        } else if (errno == EEXIST) {
            // Held only while another start looks at it, or, where the
            // file's file system keeps no locks, while another save runs.
            const auto patience =
                std::max(std::chrono::milliseconds(0),
                         std::chrono::duration_cast<std::chrono::milliseconds>(giveUp - Clock::now()));
            WorkFile before = WorkFile::takeOver(AT_FDCWD, path, patience);
            if (before.valid()) {
                rollBack(before, folder, heldFile);
            }
        } else if (errno != EAGAIN) {
            break;
        }
    }
    return WorkFile();
}

std::string absolutePath(const std::string& path) {
    if (!path.empty() && path[0] == '/') {
        return path;
    }
    char here[PATH_MAX];
    return getcwd(here, sizeof(here)) == nullptr ? std::string() : std::string(here) + "/" + path;
}

enum class Overwrite { Written, FailedUntouched, Failed };

// Writes the new bytes over the old ones. The file takes its new length
// before an old byte is overwritten: one that grows gets the new bytes past
// its old end first, and synced, so that a disk without room for them (one
// that reserves nothing ahead too, or tells only at the sync, as NFS does)
// fails the save while the old bytes are still whole.
Overwrite overwrite(int file, size_t oldLength, const unsigned char* bytes, size_t length, FileWriteCall writeCall) {
    if (length > oldLength) {
        if (!writeAllAt(file, static_cast<off_t>(oldLength), bytes + oldLength, length - oldLength, writeCall) ||
            fdatasync(file) != 0) {
            return Overwrite::FailedUntouched;
        }
    } else if (length < oldLength && ftruncate(file, static_cast<off_t>(length)) != 0) {
        return Overwrite::Failed;
    }
    return writeAllAt(file, 0, bytes, std::min(length, oldLength), writeCall) ? Overwrite::Written : Overwrite::Failed;
}

} // namespace

std::string SaveJournal::folder() {
    std::string folder = FileUtilsLinux::getDocumentsPath();
    if (!folder.empty() && folder.back() != '/') {
        folder += '/';
    }
    return folder;
}

bool SaveJournal::writeOver(int fd, const std::string& path, const unsigned char* bytes, size_t length,
                            FileDurability durability, FileWriteCall writeCall) {
    struct stat file {};
    const std::string where = absolutePath(path);
    if (fstat(fd, &file) != 0 || !S_ISREG(file.st_mode) || where.empty() || where.size() > PATH_MAX) {
        return false;
    }
    const Clock::time_point giveUp = Clock::now() + kPatience;
    if (SaveTurn::take(fd, kPatience) == SaveTurn::Result::Busy) {
        return false;
    }
    const std::string journalFolder = folder();
    WorkFile journal = makeJournal(journalFolder, file, fd, giveUp);
    // Its length is read once a cut save of it is rolled back.
    Header header {};
    std::memcpy(header.magic, kMagic, sizeof(kMagic));
    if (!journal.valid() || fstat(fd, &file) != 0 || !identify(fd, &header)) {
        return false;
    }
    header.pathLength = static_cast<uint32_t>(where.size());
    header.oldLength = static_cast<uint64_t>(file.st_size);
    if (!writeJournal(journal.fd(), fd, header, where) || !syncFolder(journalFolder)) {
        journal.removeName();
        return false;
    }
    const auto oldLength = static_cast<size_t>(header.oldLength);
    const Overwrite written = overwrite(fd, oldLength, bytes, length, writeCall);
    const bool ok = written == Overwrite::Written && fsync(fd) == 0;
    if (!ok) {
        const bool cutBack = written == Overwrite::FailedUntouched &&
                             ftruncate(fd, static_cast<off_t>(oldLength)) == 0 && fsync(fd) == 0;
        if (!cutBack && !restore(journal.fd(), fd, header)) {
            // Left for the next start (or save of this file) to put back.
            return false;
        }
    }
    journal.removeName();
    if (durability == FileDurability::Synced) {
        // Else a crash could bring the journal back, and the old bytes.
        syncFolder(journalFolder);
    }
    return ok;
}

void SaveJournal::rollBackCutSaves(const std::string& folder) {
    DIR* dir = opendir(folderOrHere(folder));
    if (dir == nullptr) {
        return;
    }
    const std::string withSlash = folder.empty() || folder.back() == '/' ? folder : folder + "/";
    while (const dirent* entry = readdir(dir)) {
        if (std::strncmp(entry->d_name, kJournalStart, sizeof(kJournalStart) - 1) != 0) {
            continue;
        }
        WorkFile cut = WorkFile::takeOver(dirfd(dir), entry->d_name);
        if (cut.valid()) {
            rollBack(cut, withSlash, -1);
        }
    }
    closedir(dir);
}

} // namespace keel
