#include "platform/linux/whole-file-write/SaveJournal.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <climits>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <mutex>
#include <utility>
#include <vector>

#include "platform/linux/FileUtilsLinux.h"
#include "platform/linux/whole-file-write/FileBytes.h"
#include "platform/linux/whole-file-write/JournalRecord.h"
#include "platform/linux/whole-file-write/SaveTurn.h"
#include "platform/linux/whole-file-write/WorkFile.h"

namespace keel {

namespace {

using Clock = std::chrono::steady_clock;

constexpr char kJournalStart[] = ".keel-journal-";

// How long a save waits for another save of its file: a stopped process
// may hold one for ever, and the game's thread waits meanwhile.
constexpr std::chrono::milliseconds kPatience(2000);

enum class Verdict {
    // Whole, or put back whole: the journal is done with.
    Settled,
    // Not looked at now (out of reach, its save running, a failed write
    // back): the journal waits for a later start or save.
    Kept,
    Replaced,
    Changed,
    // Kept: the save's mount point holds a drive that cannot be told from
    // the recorded one.
    KeptUntold,
};

// Settles the cut save of `record` on the file open at `file`, the recorded
// one: puts the old bytes back where the file is what the save left.
// `takeTurn` is false where the caller holds the file's turn already.
Verdict settle(const JournalRecord& record, int journal, int file, bool takeTurn) {
    if (takeTurn && SaveTurn::tryTake(file) == SaveTurn::Result::Busy) {
        // A save of the file runs; it or a later start settles this one.
        return Verdict::Kept;
    }
    switch (record.judge(journal, file)) {
    case JournalRecord::Finding::Old:
    case JournalRecord::Finding::New:
        return Verdict::Settled;
    case JournalRecord::Finding::Cut:
        return record.restore(journal, file) ? Verdict::Settled : Verdict::Kept;
    case JournalRecord::Finding::Other:
        return Verdict::Changed;
    case JournalRecord::Finding::Unread:
        break;
    }
    return Verdict::Kept;
}

// The verdict on a path that leads to no file of `record` now: a name
// removed or replaced within the mount the save went through; else the
// file may be whole where it is kept, and the journal waits for it.
Verdict notThere(const JournalRecord& record) {
    switch (record.pathReach()) {
    case JournalRecord::PathReach::SaveMount:
        return Verdict::Replaced;
    case JournalRecord::PathReach::UntoldDrive:
        return Verdict::KeptUntold;
    case JournalRecord::PathReach::Elsewhere:
        break;
    }
    return Verdict::Kept;
}

// The verdict on the file of `record`, which keel may read but not write
// now (its mode, a file system mounted read-only): a whole file needs
// nothing put back; a cut one waits, with a line that says so.
Verdict settleUnwritable(const JournalRecord& record, int journal) {
    const int file = open(record.path().c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (file < 0) {
        return Verdict::Kept;
    }
    Verdict verdict = Verdict::Kept;
    if (!record.isRecordedFile(file)) {
        verdict = notThere(record);
    } else {
        const JournalRecord::Finding finding = record.judge(journal, file);
        if (finding == JournalRecord::Finding::Old || finding == JournalRecord::Finding::New) {
            verdict = Verdict::Settled;
        } else if (finding == JournalRecord::Finding::Cut) {
            fprintf(stderr,
                    "keel: %s holds a save that was cut short, and keel may not write it now: its old bytes wait "
                    "for a later start\n",
                    record.path().c_str());
        }
    }
    close(file);
    return verdict;
}

// Rolls back the save whose journal is held at `journal` (its lock taken),
// and removes the journal once its file was looked at. `heldFile` is a file
// open whose turn the caller holds (-1 for none).
Verdict rollBack(WorkFile& journal, const std::string& folder, int heldFile) {
    JournalRecord record;
    if (!journal.valid() || !record.read(journal.fd())) {
        // Cut before its file was touched, or an earlier keel's, which
        // cannot show that its file is what its save left.
        const std::string earlier = journal.valid() ? JournalRecord::pathOfEarlierJournal(journal.fd()) : "";
        if (!earlier.empty()) {
            fprintf(stderr, "keel: %s may hold a save an earlier keel cut short: it is left as it is\n",
                    earlier.c_str());
        }
        journal.removeName();
        return Verdict::Settled;
    }
    Verdict verdict = Verdict::Kept;
    if (heldFile >= 0 && record.isRecordedFile(heldFile)) {
        // Whatever name the save went through.
        verdict = settle(record, journal.fd(), heldFile, false);
    } else if (const int file = open(record.path().c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC); file >= 0) {
        verdict = record.isRecordedFile(file) ? settle(record, journal.fd(), file, true) : notThere(record);
        close(file);
    } else if (errno == EACCES || errno == EPERM || errno == EROFS) {
        verdict = settleUnwritable(record, journal.fd());
    } else if (errno == ENOENT || errno == ENOTDIR || errno == EISDIR || errno == ELOOP || errno == ENXIO) {
        verdict = notThere(record);
    }
    if (verdict == Verdict::KeptUntold && heldFile < 0) {
        // Said by a start only, once.
        fprintf(stderr,
                "keel: %s may hold a save that was cut short, and keel cannot tell the drive mounted there now "
                "from the one it was saved on: its old bytes wait for a later start\n",
                record.path().c_str());
    }
    if (verdict == Verdict::Kept || verdict == Verdict::KeptUntold) {
        return verdict;
    }
    if (verdict == Verdict::Replaced) {
        fprintf(stderr, "keel: %s was removed or replaced since a save into it was cut short: nothing is put back\n",
                record.path().c_str());
    } else if (verdict == Verdict::Changed) {
        fprintf(stderr, "keel: %s was changed since a save into it was cut short: it is left as it is\n",
                record.path().c_str());
    }
    journal.removeName();
    syncFolder(folder);
    return verdict;
}

// Makes the journal for the file open at `heldFile` (whose turn the caller
// holds), after rolling back a cut save of it found there.
WorkFile makeJournal(const std::string& folder, int heldFile, Clock::time_point giveUp) {
    const std::string key = JournalRecord::keyOf(heldFile);
    if (key.empty()) {
        return WorkFile();
    }
    const std::string path = folder + kJournalStart + key;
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

// Whether the journal `name` may be of the file whose journal key is `key`
// (drive, inode, birth time) under a name of an earlier form, which knew
// the drive by statfs's id or its device, not by its UUID: another drive
// key before the same inode and birth time, or, two forms back, a device's
// number before the same inode.
bool isEarlierNameOf(const std::string& name, const std::string& key) {
    constexpr size_t kStart = sizeof(kJournalStart) - 1;
    const size_t keyTail = key.find('-');
    const size_t nameTail = name.find('-', kStart);
    if (name.compare(0, kStart, kJournalStart) != 0 || keyTail == std::string::npos ||
        nameTail == std::string::npos || name.compare(kStart, std::string::npos, key) == 0) {
        return false;
    }
    const std::string tail = name.substr(nameTail);
    return tail == key.substr(keyTail) || tail == key.substr(keyTail, key.find('-', keyTail + 1) - keyTail);
}

// The journals a start kept because keel cannot tell the drive at their
// save's mount point from theirs, by path. A save in place of their file
// looks at them (rollBackUntoldOf); only a start finds them (no keel names a
// journal under another drive's name while this one runs), so a save pays
// no scan of the folder.
class UntoldJournals {
public:
    static UntoldJournals& instance() {
        static UntoldJournals journals;
        return journals;
    }
    // What a start of `folder` found, in place of what the last one did.
    void found(const std::string& folder, std::vector<std::string> paths) {
        std::lock_guard<std::mutex> guard(_mutex);
        _paths.erase(std::remove_if(_paths.begin(), _paths.end(),
                                    [&folder](const std::string& path) { return isIn(path, folder); }),
                     _paths.end());
        _paths.insert(_paths.end(), paths.begin(), paths.end());
    }
    // Those in `folder` whose name may be of the file whose journal key is
    // `key` (see isEarlierNameOf).
    std::vector<std::string> of(const std::string& folder, const std::string& key) {
        std::lock_guard<std::mutex> guard(_mutex);
        std::vector<std::string> paths;
        for (const std::string& path : _paths) {
            if (isIn(path, folder) && isEarlierNameOf(path.substr(folder.size()), key)) {
                paths.push_back(path);
            }
        }
        return paths;
    }
    void forget(const std::string& path) {
        std::lock_guard<std::mutex> guard(_mutex);
        _paths.erase(std::remove(_paths.begin(), _paths.end(), path), _paths.end());
    }

private:
    static bool isIn(const std::string& path, const std::string& folder) {
        return path.compare(0, folder.size(), folder) == 0 && path.find('/', folder.size()) == std::string::npos;
    }

    std::mutex _mutex;
    std::vector<std::string> _paths;
};

// Rolls back the cut saves that journals a start kept for the file open at
// `heldFile` (whose turn the caller holds) under another drive's name keep,
// as its own-named one is, where keel now knows the drive for the file's
// own. One whose drive keel still cannot tell from this one waits for its
// drive, whatever this save does: the journal's file may be elsewhere, cut.
void rollBackUntoldOf(const std::string& folder, int heldFile) {
    const std::string key = JournalRecord::keyOf(heldFile);
    if (key.empty()) {
        return;
    }
    for (const std::string& path : UntoldJournals::instance().of(folder, key)) {
        WorkFile journal = WorkFile::takeOver(AT_FDCWD, path);
        if (!journal.valid()) {
            // Another save of the file holds it, or it is gone.
            if (access(path.c_str(), F_OK) != 0 && errno == ENOENT) {
                UntoldJournals::instance().forget(path);
            }
            continue;
        }
        if (rollBack(journal, folder, heldFile) != Verdict::KeptUntold) {
            // Settled, or waiting for something a save cannot mend.
            UntoldJournals::instance().forget(path);
        }
    }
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
    WorkFile journal = makeJournal(journalFolder, fd, giveUp);
    if (!journal.valid()) {
        return false;
    }
    rollBackUntoldOf(journalFolder, fd);
    // Its length is read once a cut save of it is rolled back.
    JournalRecord record;
    if (!record.describe(fd, where, length)) {
        return false;
    }
    if (!record.write(journal.fd(), fd, bytes) || !syncFolder(journalFolder)) {
        journal.removeName();
        return false;
    }
    const auto oldLength = static_cast<size_t>(record.oldLength());
    const Overwrite written = overwrite(fd, oldLength, bytes, length, writeCall);
    const bool ok = written == Overwrite::Written && fsync(fd) == 0;
    if (!ok) {
        const bool cutBack = written == Overwrite::FailedUntouched &&
                             ftruncate(fd, static_cast<off_t>(oldLength)) == 0 && fsync(fd) == 0;
        if (!cutBack && !record.restore(journal.fd(), fd)) {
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
    std::vector<std::string> untold;
    while (const dirent* entry = readdir(dir)) {
        if (std::strncmp(entry->d_name, kJournalStart, sizeof(kJournalStart) - 1) != 0) {
            continue;
        }
        WorkFile cut = WorkFile::takeOver(dirfd(dir), entry->d_name);
        if (cut.valid() && rollBack(cut, withSlash, -1) == Verdict::KeptUntold) {
            untold.push_back(withSlash + entry->d_name);
        }
    }
    closedir(dir);
    UntoldJournals::instance().found(withSlash, std::move(untold));
}

} // namespace keel
