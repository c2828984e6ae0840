// Unpacking of compressed assets, on the async-task pool's worker.

#include "extensions/assets-manager/ZipUnpack.h"

#include <fcntl.h>
#include <minizip/unzip.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <string>
#include <utility>
#include <vector>

#include "extensions/assets-manager/AssetsManagerEx.h"
#include "extensions/assets-manager/HotUpdatePaths.h"

namespace keel {
namespace extension {

namespace {

constexpr size_t kMaxEntryNameLength = 512;
constexpr size_t kCopyBufferSize = 8192;
// A local file header before its name and extra field.
constexpr uint64_t kLocalHeaderBytes = 30;

class ZipReader {
public:
    explicit ZipReader(const std::string& path) : _zip(unzOpen64(path.c_str())) {}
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
    std::string path; // normalised, below the output folder
    bool isDirectory = false;
};

// The bytes of the archive one entry stands on: its local header, name,
// extra field and data.
struct ArchiveSpan {
    uint64_t begin = 0;
    uint64_t end = 0;
};

bool keepGoing(const UnpackRules& rules) {
    return !rules.keepGoing || rules.keepGoing();
}

// Reads the current entry's name and sizes; false when the name does not fit.
bool currentEntryInfo(unzFile zip, std::string* name, unz_file_info64* info) {
    char buffer[kMaxEntryNameLength + 1] = {};
    if (unzGetCurrentFileInfo64(zip, info, buffer, sizeof(buffer), nullptr, 0, nullptr, 0) != UNZ_OK ||
        info->size_filename > kMaxEntryNameLength) {
        return false;
    }
    name->assign(buffer, info->size_filename);
    return true;
}

// Where the current entry lies in the archive, read from its local header.
bool currentEntrySpan(unzFile zip, const unz_file_info64& info, ArchiveSpan* span) {
    if (unzOpenCurrentFile(zip) != UNZ_OK) {
        return false;
    }
    const uint64_t data = unzGetCurrentFileZStreamPos64(zip);
    const int extra = unzGetLocalExtrafield(zip, nullptr, 0);
    unzCloseCurrentFile(zip); // nothing read: its checksum tells nothing yet
    const uint64_t header = kLocalHeaderBytes + info.size_filename + static_cast<uint64_t>(std::max(extra, 0));
    if (extra < 0 || data < header || info.compressed_size > UINT64_MAX - data) {
        return false;
    }
    span->begin = data - header;
    span->end = data + info.compressed_size;
    return true;
}

// Entries that share bytes of the archive would unpack one stream many
// times over: the archive is refused.
bool spansAreDisjoint(std::vector<ArchiveSpan> spans) {
    std::sort(spans.begin(), spans.end(),
              [](const ArchiveSpan& a, const ArchiveSpan& b) { return a.begin < b.begin; });
    for (size_t i = 1; i < spans.size(); ++i) {
        if (spans[i].begin < spans[i - 1].end) {
            return false;
        }
    }
    return true;
}

bool isReserved(const std::string& path, const std::vector<std::string>& reserved) {
    std::string bare = path;
    if (!bare.empty() && bare.back() == '/') {
        bare.pop_back();
    }
    for (const std::string& name : reserved) {
        if (bare == name || bare.compare(0, name.size() + 1, name + "/") == 0) {
            return true;
        }
    }
    return false;
}

// Every entry, checked: a name that is not a safe relative path, that leads
// out of `root` or takes a reserved path, entries that overlap, or declared
// sizes over the budget refuse the whole archive before anything is written.
bool readEntries(unzFile zip, uint64_t count, const std::string& root, const std::string& below,
                 const UnpackRules& rules, std::vector<ZipEntry>* entries) {
    if (count == 0) {
        return true;
    }
    if (unzGoToFirstFile(zip) != UNZ_OK) {
        return false;
    }
    std::vector<ArchiveSpan> spans;
    uint64_t declared = 0;
    for (uint64_t index = 0; index < count; ++index) {
        if (!keepGoing(rules)) {
            return false;
        }
        std::string name;
        unz_file_info64 info{};
        ZipEntry entry;
        ArchiveSpan span;
        if (!currentEntryInfo(zip, &name, &info) || !normaliseRelativePath(name, &entry.path) ||
            containedPath(root, below + entry.path).empty() || isReserved(below + entry.path, rules.reservedPaths) ||
            !currentEntrySpan(zip, info, &span)) {
            return false;
        }
        if (info.uncompressed_size > rules.maxBytes - declared) {
            return false; // over the budget before a byte is written
        }
        declared += info.uncompressed_size;
        spans.push_back(span);
        entry.isDirectory = entry.path.back() == '/';
        entries->push_back(std::move(entry));
        if (index + 1 < count && unzGoToNextFile(zip) != UNZ_OK) {
            return false;
        }
    }
    return spansAreDisjoint(std::move(spans));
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

// Copies the current entry into a new file at `path`, counting its bytes
// against what is left of the budget.
bool extractCurrent(unzFile zip, const std::string& path, const UnpackRules& rules, uint64_t* budgetLeft) {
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
        if (static_cast<uint64_t>(count) > *budgetLeft || !keepGoing(rules)) {
            ok = false;
            break;
        }
        *budgetLeft -= static_cast<uint64_t>(count);
        ok = writeAll(fd, buffer, static_cast<size_t>(count));
    }
    if (fd >= 0) {
        ok = close(fd) == 0 && ok;
    }
    // A damaged entry shows here, as a CRC error.
    return unzCloseCurrentFile(zip) == UNZ_OK && ok;
}

} // namespace

uint64_t unpackBudget(double declaredSize) {
    if (!(declaredSize > 0.0)) {
        return kMaxUnpackedBytes;
    }
    const double allowed = std::ceil(declaredSize) * static_cast<double>(kMaxUnpackExpansion);
    return allowed >= static_cast<double>(kMaxUnpackedBytes) ? kMaxUnpackedBytes : static_cast<uint64_t>(allowed);
}

bool unpackZipArchive(const std::string& zipPath, const std::string& root, const std::string& below,
                      const UnpackRules& rules) {
    if (root.empty() || root.back() != '/' || (!below.empty() && below.back() != '/')) {
        return false;
    }
    ZipReader reader(zipPath);
    unz_global_info64 global{};
    if (reader.get() == nullptr || unzGetGlobalInfo64(reader.get(), &global) != UNZ_OK) {
        return false;
    }
    std::vector<ZipEntry> entries;
    if (!readEntries(reader.get(), global.number_entry, root, below, rules, &entries)) {
        return false;
    }
    if (!entries.empty() && unzGoToFirstFile(reader.get()) != UNZ_OK) {
        return false;
    }
    uint64_t budgetLeft = rules.maxBytes;
    for (size_t index = 0; index < entries.size(); ++index) {
        if (!keepGoing(rules)) {
            return false;
        }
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
        } else if (!makeFolders(AssetsManagerEx::parentDirectory(path)) ||
                   !extractCurrent(reader.get(), path, rules, &budgetLeft)) {
            return false;
        }
        if (index + 1 < entries.size() && unzGoToNextFile(reader.get()) != UNZ_OK) {
            return false;
        }
    }
    return true;
}

bool AssetsManagerEx::unzipArchive(const std::string& zipPath, const std::string& root) {
    const size_t slash = zipPath.find_last_of("/\\");
    if (slash == std::string::npos || root.empty() || root.back() != '/') {
        return false;
    }
    const std::string folder = zipPath.substr(0, slash + 1);
    if (folder.compare(0, root.size(), root) != 0) {
        return false;
    }
    return unpackZipArchive(zipPath, root, folder.substr(root.size()), UnpackRules());
}

} // namespace extension
} // namespace keel
