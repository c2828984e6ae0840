// Unpacking of compressed assets, on the async-task pool's worker.

#include <fcntl.h>
#include <minizip/unzip.h>
#include <unistd.h>

#include <cerrno>
#include <string>
#include <vector>

#include "extensions/assets-manager/AssetsManagerEx.h"
#include "extensions/assets-manager/HotUpdatePaths.h"

namespace keel {
namespace extension {

namespace {

constexpr size_t kMaxEntryNameLength = 512;
constexpr size_t kCopyBufferSize = 8192;

class ZipReader {
public:
    explicit ZipReader(const std::string& path) : _zip(unzOpen(path.c_str())) {}
    ~ZipReader() {
        if (_zip != nullptr) {
            unzClose(_zip);
        }
    }
    ZipReader(const ZipReader&) = delete;
    ZipReader& operator=(const ZipReader&) = delete;
    unzFile get() const { return _zip; }

private:
    unzFile _zip;
};

struct ZipEntry {
    std::string path; // normalised, below the archive's folder
    bool isDirectory = false;
};

// Reads the current entry's name; false when it does not fit.
bool currentEntryName(unzFile zip, std::string* name) {
    unz_file_info info{};
    char buffer[kMaxEntryNameLength + 1] = {};
    if (unzGetCurrentFileInfo(zip, &info, buffer, sizeof(buffer), nullptr, 0, nullptr, 0) != UNZ_OK ||
        info.size_filename > kMaxEntryNameLength) {
        return false;
    }
    name->assign(buffer, info.size_filename);
    return true;
}

// Every entry, checked: a name that is not a safe relative path, or that
// leads out of `root`, refuses the whole archive before anything is written.
bool readEntries(unzFile zip, uLong count, const std::string& root, const std::string& below,
                 std::vector<ZipEntry>* entries) {
    if (count == 0) {
        return true;
    }
    if (unzGoToFirstFile(zip) != UNZ_OK) {
        return false;
    }
    for (uLong index = 0; index < count; ++index) {
        std::string name;
        ZipEntry entry;
        if (!currentEntryName(zip, &name) || !normaliseRelativePath(name, &entry.path) ||
            containedPath(root, below + entry.path).empty()) {
            return false;
        }
        entry.isDirectory = entry.path.back() == '/';
        entries->push_back(std::move(entry));
        if (index + 1 < count && unzGoToNextFile(zip) != UNZ_OK) {
            return false;
        }
    }
    return true;
}

bool writeAll(int fd, const char* bytes, size_t length) {
    while (length > 0) {
        const ssize_t written = write(fd, bytes, length);
        if (written < 0) {
            if (errno == EINTR) {
                continue;
            }
            return false;
        }
        bytes += written;
        length -= static_cast<size_t>(written);
    }
    return true;
}

// Copies the current entry into a new file at `path`.
bool extractCurrent(unzFile zip, const std::string& path) {
    if (unzOpenCurrentFile(zip) != UNZ_OK) {
        return false;
    }
    // O_NOFOLLOW: a link put in the way is not written through.
    const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0666);
    bool ok = fd >= 0;
    char buffer[kCopyBufferSize];
    while (ok) {
        const int count = unzReadCurrentFile(zip, buffer, sizeof(buffer));
        if (count <= 0) {
            ok = count == 0;
            break;
        }
        ok = writeAll(fd, buffer, static_cast<size_t>(count));
    }
    if (fd >= 0) {
        ok = close(fd) == 0 && ok;
    }
    // A damaged entry shows here, as a CRC error.
    return unzCloseCurrentFile(zip) == UNZ_OK && ok;
}

} // namespace

bool AssetsManagerEx::unzipArchive(const std::string& zipPath, const std::string& root) {
    const size_t slash = zipPath.find_last_of("/\\");
    if (slash == std::string::npos || root.empty() || root.back() != '/') {
        return false;
    }
    const std::string folder = zipPath.substr(0, slash + 1);
    if (folder.compare(0, root.size(), root) != 0) {
        return false;
    }
    const std::string below = folder.substr(root.size());
    ZipReader reader(zipPath);
    unz_global_info global{};
    if (reader.get() == nullptr || unzGetGlobalInfo(reader.get(), &global) != UNZ_OK) {
        return false;
    }
    std::vector<ZipEntry> entries;
    if (!readEntries(reader.get(), global.number_entry, root, below, &entries)) {
        return false;
    }
    if (!entries.empty() && unzGoToFirstFile(reader.get()) != UNZ_OK) {
        return false;
    }
    for (size_t index = 0; index < entries.size(); ++index) {
        const ZipEntry& entry = entries[index];
        // Checked again now that earlier entries made their folders.
        const std::string path = containedPath(root, below + entry.path);
        if (path.empty()) {
            return false;
        }
        if (entry.isDirectory) {
            if (!makeFolders(path)) {
                return false;
            }
        } else if (!makeFolders(parentDirectory(path)) || !extractCurrent(reader.get(), path)) {
            return false;
        }
        if (index + 1 < entries.size() && unzGoToNextFile(reader.get()) != UNZ_OK) {
            return false;
        }
    }
    return true;
}

} // namespace extension
} // namespace keel
