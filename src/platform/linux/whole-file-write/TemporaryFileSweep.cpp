/*
 * Builds and recognizes the names of renamed saves' temporary files, and removes leftover ones,
 * each folder once per run. A writer appends a random part of kRandomLength digits to the prefix
 * from nameStart. sweepOnce first records the folder in a process-wide set, then removes each
 * entry that isTemporaryName accepts and whose lock no writer holds.
 */
#include "platform/linux/whole-file-write/TemporaryFileSweep.h"

#include <dirent.h>

#include <mutex>
#include <set>

#include "platform/linux/whole-file-write/FileBytes.h"
#include "platform/linux/whole-file-write/WorkFile.h"

namespace keel {

namespace {

constexpr size_t kNameStartLength = 64;
constexpr char kMark[] = ".keel-tmp-";

// Marks `folder` as swept in this run; false when it was already.
bool firstSweepOf(const std::string& folder) {
    // Shared by every thread, so of two concurrent first calls for one folder only one sweeps.
    static std::mutex mutex;
    static std::set<std::string> swept;
    std::lock_guard<std::mutex> guard(mutex);
    return swept.insert(folder).second;
}

} // namespace

std::string TemporaryFileSweep::nameStart(const std::string& file) {
    const size_t slash = file.rfind('/');
    const std::string name = slash == std::string::npos ? file : file.substr(slash + 1);
    // A 100-byte name keeps 64 bytes, making a 75-byte prefix and a 91-byte name.
    return "." + name.substr(0, kNameStartLength) + kMark;
}

bool TemporaryFileSweep::isTemporaryName(const std::string& name) {
    constexpr size_t markLength = sizeof(kMark) - 1;
    // At least a dot, one name byte, the mark and the digits: 28 bytes.
    if (name.size() < 2 + markLength + kRandomLength || name[0] != '.') {
        return false;
    }
    const size_t mark = name.size() - kRandomLength - markLength;
    return name.compare(mark, markLength, kMark) == 0 &&
           name.find_first_not_of("0123456789abcdef", mark + markLength) == std::string::npos;
}

void TemporaryFileSweep::sweepOnce(const std::string& folder) {
    // Marked even if opendir then fails, so this run does not retry the folder.
    if (!firstSweepOf(folder)) {
        return;
    }
    DIR* dir = opendir(folderOrHere(folder));
    if (dir == nullptr) {
        return;
    }
    while (const dirent* entry = readdir(dir)) {
        if (!isTemporaryName(entry->d_name)) {
            continue;
        }
        // Taken over only when its writer holds its lock no more.
        WorkFile ended = WorkFile::takeOver(dirfd(dir), entry->d_name);
        if (ended.valid()) {
            ended.removeName();
        }
    }
    closedir(dir);
}

} // namespace keel
