/*
 * Keeps the list of storage folders with unfinished commits as a text file: a fixed header line,
 * then one encoded folder path per line. Every change reads the whole list through folders(),
 * edits it in memory and writes it back whole through write(). write() replaces the file
 * atomically and synced, or deletes it once the list is empty. An empty data folder leaves the
 * path empty, so add refuses while remove and recoverAll succeed without touching the disk.
 * recoverAll hands each folder to recoverCommit and keeps only those it could not recover.
 */
#include "extensions/assets-manager/CommitRegistry.h"

#include <algorithm>
#include <fstream>

#include "extensions/assets-manager/HotUpdatePaths.h"
#include "extensions/assets-manager/UpdateCommit.h"
#include "platform/AtomicFile.h"

namespace keel {
namespace extension {

const char* const CommitRegistry::kFileName = ".keel-hot-update-commits";

namespace {

// First line of the file; when it differs, folders() returns nothing, so the next add writes a
// fresh list holding only the new folder.
const char* const kHeader = "keel-hot-update-commits 1";

// One folder a line: line breaks, other control bytes and "%" in a path
// are written as "%XX".
std::string encodeLine(const std::string& path) {
    static const char kDigits[] = "0123456789ABCDEF";
    std::string line;
    for (const char c : path) {
        const auto byte = static_cast<unsigned char>(c);
        // Example: a newline (0x0A) becomes "%0A" and "%" itself becomes "%25", so no path can
        // split a line and every "%" in a line starts an escape.
        if (byte < 0x20 || byte == 0x7f || c == '%') {
            line += '%';
            line += kDigits[byte >> 4];
            line += kDigits[byte & 0x0f];
        } else {
            line += c;
        }
    }
    return line;
}

int hexValue(char c) {
    // Only upper-case digits are accepted, matching encodeLine; a line with a lower-case escape is
    // refused by decodeLine.
    if (c >= '0' && c <= '9') {
        return c - '0';
    }
    if (c >= 'A' && c <= 'F') {
        return c - 'A' + 10;
    }
    return -1;
}

// False for a line this list never writes.
bool decodeLine(const std::string& line, std::string* path) {
    std::string decoded;
    for (size_t i = 0; i < line.size(); ++i) {
        if (line[i] != '%') {
            decoded += line[i];
            continue;
        }
        // An escape needs two digits after the "%": a line ending in "%4" or holding "%G1" is
        // refused whole, and folders() skips it.
        if (i + 2 >= line.size() || hexValue(line[i + 1]) < 0 || hexValue(line[i + 2]) < 0) {
            return false;
        }
        decoded += static_cast<char>(hexValue(line[i + 1]) * 16 + hexValue(line[i + 2]));
        i += 2;
    }
    *path = std::move(decoded);
    return true;
}

// What a storage folder looks like here: anything else is never recovered
// by this list (its commit files would be found in the wrong place).
bool isStorageFolder(const std::string& path) {
    // Example: "/data/u/" passes, while "data/u/", "/data/u" and "/" do not.
    return path.size() > 1 && path.front() == '/' && path.back() == '/' && path.find('\0') == std::string::npos;
}

} // namespace

CommitRegistry::CommitRegistry(const std::string& dataFolder)
    : _path(dataFolder.empty() ? std::string() : (dataFolder.back() == '/' ? dataFolder : dataFolder + "/") + kFileName) {}

std::vector<std::string> CommitRegistry::folders() const {
    std::vector<std::string> result;
    std::ifstream in(_path, std::ios::binary);
    std::string line;
    // A missing file, a failed read or a foreign header all give an empty list.
    if (_path.empty() || !in || !std::getline(in, line) || line != kHeader) {
        return result;
    }
    while (std::getline(in, line)) {
        std::string path;
        // Lines that fail to decode, are not storage folders, or repeat an earlier folder are
        // dropped, so the first occurrence fixes the order.
        if (decodeLine(line, &path) && isStorageFolder(path) &&
            std::find(result.begin(), result.end(), path) == result.end()) {
            result.push_back(std::move(path));
        }
    }
    return result;
}

bool CommitRegistry::write(const std::vector<std::string>& folders) const {
    // An empty list is stored as no file at all, and a file that is already gone still counts as
    // written.
    if (folders.empty()) {
        return removeEntry(_path);
    }
    std::string text = std::string(kHeader) + "\n";
    for (const std::string& folder : folders) {
        text += encodeLine(folder) + "\n";
    }
    return writeFileAtomically(text.data(), text.size(), _path, FileDurability::Synced);
}

bool CommitRegistry::add(const std::string& storagePath) const {
    if (_path.empty() || !isStorageFolder(storagePath)) {
        return false;
    }
    std::vector<std::string> recorded = folders();
    // Recording a folder twice is not an error and does not touch the file.
    if (std::find(recorded.begin(), recorded.end(), storagePath) != recorded.end()) {
        return true;
    }
    recorded.push_back(storagePath);
    return write(recorded);
}

bool CommitRegistry::remove(const std::string& storagePath) const {
    std::vector<std::string> recorded = folders();
    const auto found = std::find(recorded.begin(), recorded.end(), storagePath);
    // Nothing to forget counts as success, so remove can be called for a folder that was never
    // added.
    if (_path.empty() || found == recorded.end()) {
        return true;
    }
    recorded.erase(found);
    return write(recorded);
}

bool CommitRegistry::recoverAll() const {
    if (_path.empty()) {
        return true;
    }
    std::vector<std::string> unrecovered;
    for (const std::string& folder : folders()) {
        // Each folder is tried even after an earlier one failed.
        if (!recoverCommit(CommitFolders::of(folder))) {
            unrecovered.push_back(folder);
        }
    }
    // Rewritten also when nothing is left: a list that could not be read
    // has nothing to offer the next start either.
    return write(unrecovered) && unrecovered.empty();
}

} // namespace extension
} // namespace keel
