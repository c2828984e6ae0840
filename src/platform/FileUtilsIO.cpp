// Whole-file reading and writing, zip entries, listings and path text operations.
#include "platform/FileUtils.h"

#include <dirent.h>
#include <minizip/unzip.h>
#include <sys/stat.h>

#include <algorithm>
#include <cctype>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <new>
#include <stdexcept>

#include "platform/AtomicFile.h"

namespace keel {

namespace {

// Limits of a listed path and of one entry name.
constexpr size_t kMaxListedPathLength = 4096;
constexpr size_t kMaxEntryNameLength = 256;

// Size of the name buffer handed to minizip when an entry's information is read.
constexpr unsigned kZipEntryNameBufferSize = 260;

} // namespace

void ResizableBufferAdapter<std::string>::resize(uint64_t size) {
    if (size > _text->max_size()) {
        _text->clear();
        return;
    }
    try {
        _text->resize(static_cast<size_t>(size), '\0');
    } catch (const std::bad_alloc&) {
        _text->clear();
    } catch (const std::length_error&) {
        _text->clear();
    }
}

void ResizableBufferAdapter<Data>::resize(uint64_t size) {
    if (size == static_cast<uint64_t>(_data->getSize())) {
        return;
    }
    ssize_t oldSize = 0;
    unsigned char* bytes = _data->takeBuffer(&oldSize);
    if (size == 0 || size > static_cast<uint64_t>(SSIZE_MAX)) {
        free(bytes);
        return;
    }
    auto* grown = static_cast<unsigned char*>(realloc(bytes, static_cast<size_t>(size)));
    if (grown == nullptr) {
        free(bytes);
        return;
    }
    _data->fastSet(grown, static_cast<ssize_t>(size));
}

FileUtils::Status FileUtils::getContents(const std::string& filename, ResizableBuffer* buffer) {
    if (filename.empty()) {
        return Status::NotExists;
    }
    const std::string fullPath = FileUtils::getInstance()->fullPathForFilename(filename);
    if (fullPath.empty()) {
        return Status::NotExists;
    }
    FILE* fp = fopen(getSuitableFOpen(fullPath).c_str(), "rb");
    if (fp == nullptr) {
        return Status::OpenFailed;
    }
    struct stat st;
    if (fstat(fileno(fp), &st) != 0 || st.st_size < 0) {
        fclose(fp);
        return Status::ReadFailed;
    }
    const auto size = static_cast<size_t>(st.st_size);
    buffer->resize(size);
    void* start = buffer->buffer();
    if (size > 0 && start == nullptr) { // the buffer could not be sized
        fclose(fp);
        buffer->resize(0);
        return Status::ReadFailed;
    }
    const size_t readSize = size > 0 ? fread(start, 1, size, fp) : 0;
    fclose(fp);
    if (readSize < size) {
        buffer->resize(readSize);
        return Status::ReadFailed;
    }
    return Status::OK;
}

std::string FileUtils::getStringFromFile(const std::string& filename) {
    std::string text;
    ResizableBufferAdapter<std::string> buffer(&text);
    getContents(filename, &buffer);
    return text;
}

Data FileUtils::getDataFromFile(const std::string& filename) {
    Data data;
    ResizableBufferAdapter<Data> buffer(&data);
    getContents(filename, &buffer);
    return data;
}

unsigned char* FileUtils::getFileData(const std::string& filename, const char* /*mode*/, ssize_t* size) {
    Data data;
    ResizableBufferAdapter<Data> buffer(&data);
    if (getContents(filename, &buffer) != Status::OK) {
        if (size != nullptr) {
            *size = 0;
        }
        return nullptr;
    }
    return data.takeBuffer(size);
}

unsigned char* FileUtils::getFileDataFromZip(const std::string& zipFilePath, const std::string& filename,
                                             ssize_t* size) {
    if (size != nullptr) {
        *size = 0;
    }
    if (zipFilePath.empty()) {
        return nullptr;
    }
    unzFile zip = unzOpen(getSuitableFOpen(zipFilePath).c_str());
    if (zip == nullptr) {
        return nullptr;
    }
    unsigned char* bytes = nullptr;
    bool entryOpen = false;
    bool ok = false;
    do {
        if (unzLocateFile(zip, filename.c_str(), 1 /* case-sensitive */) != UNZ_OK) {
            break;
        }
        char entryName[kZipEntryNameBufferSize];
        unz_file_info info;
        if (unzGetCurrentFileInfo(zip, &info, entryName, sizeof(entryName), nullptr, 0, nullptr, 0) != UNZ_OK) {
            break;
        }
        if (info.uncompressed_size > static_cast<uLong>(INT_MAX) || unzOpenCurrentFile(zip) != UNZ_OK) {
            break;
        }
        entryOpen = true;
        // One byte more than needed, so an empty entry still gets a block to hand out.
        bytes = static_cast<unsigned char*>(malloc(info.uncompressed_size + 1));
        if (bytes == nullptr) {
            break;
        }
        const auto expected = static_cast<int>(info.uncompressed_size);
        if (unzReadCurrentFile(zip, bytes, static_cast<unsigned>(expected)) != expected) {
            break;
        }
        entryOpen = false;
        // Closing the entry is where minizip reports a CRC mismatch.
        if (unzCloseCurrentFile(zip) != UNZ_OK) {
            break;
        }
        if (size != nullptr) {
            *size = static_cast<ssize_t>(expected);
        }
        ok = true;
    } while (false);

    if (entryOpen) {
        unzCloseCurrentFile(zip);
    }
    unzClose(zip);
    if (!ok) {
        free(bytes);
        return nullptr;
    }
    return bytes;
}

bool FileUtils::writeDataToFile(const Data& data, const std::string& fullPath) {
    const auto size = static_cast<size_t>(std::max<ssize_t>(data.getSize(), 0));
    // The one rule of every whole-file write: through links, and whole or
    // old where a rename keeps the file what it is.
    return writeFileAtomically(data.getBytes(), size, FileUtils::getInstance()->getSuitableFOpen(fullPath),
                               FileDurability::Renamed);
}

bool FileUtils::writeStringToFile(const std::string& dataStr, const std::string& fullPath) {
    // Lend the string's bytes to the Data instead of copying them, then take them back.
    Data data;
    data.fastSet(reinterpret_cast<unsigned char*>(const_cast<char*>(dataStr.data())),
                 static_cast<ssize_t>(dataStr.size()));
    const bool ok = writeDataToFile(data, fullPath);
    data.takeBuffer();
    return ok;
}

std::string FileUtils::getSuitableFOpen(const std::string& filenameUtf8) const {
    return filenameUtf8;
}

bool FileUtils::isAbsolutePath(const std::string& path) const {
    return !path.empty() && path[0] == '/';
}

bool FileUtils::removeFile(const std::string& filepath) {
    return ::remove(filepath.c_str()) == 0;
}

bool FileUtils::renameFile(const std::string& path, const std::string& oldname, const std::string& name) {
    // A folder given without its closing "/" still names the folder, not a
    // prefix of its sibling's names; an empty one leaves the names relative.
    std::string directory = path;
    if (!directory.empty() && directory.back() != '/') {
        directory += '/';
    }
    return renameFile(directory + oldname, directory + name);
}

bool FileUtils::renameFile(const std::string& oldfullpath, const std::string& newfullpath) {
    return ::rename(oldfullpath.c_str(), newfullpath.c_str()) == 0;
}

int64_t FileUtils::getFileSize(const std::string& filepath) {
    std::string fullPath = filepath;
    if (!isAbsolutePath(filepath)) {
        fullPath = fullPathForFilename(filepath);
        if (fullPath.empty()) {
            return 0;
        }
    }
    struct stat st;
    if (stat(fullPath.c_str(), &st) != 0) {
        return -1;
    }
    return static_cast<int64_t>(st.st_size);
}

std::vector<std::string> FileUtils::listFiles(const std::string& dirPath) {
    std::vector<std::string> files;
    const std::string fullPath = fullPathForFilename(dirPath);
    if (isDirectoryExist(fullPath)) {
        listDirectory(fullPath, false, &files, nullptr);
    }
    return files;
}

void FileUtils::listFilesRecursively(const std::string& dirPath, std::vector<std::string>* files) {
    const std::string fullPath = fullPathForFilename(dirPath);
    if (files == nullptr || !isDirectoryExist(fullPath)) {
        return;
    }
    std::vector<std::pair<uint64_t, uint64_t>> ancestors;
    listDirectory(fullPath, true, files, &ancestors);
}

// Reads one directory. An entry that cannot be examined (a dangling link, a
// name that is too long) is skipped rather than ending the listing. The
// recursive walk follows links but never enters a directory that is already
// on its way down (by device and inode), so link cycles end.
void FileUtils::listDirectory(const std::string& dirPath, bool recursive, std::vector<std::string>* files,
                              std::vector<std::pair<uint64_t, uint64_t>>* ancestors) {
    if (dirPath.empty() || dirPath.size() >= kMaxListedPathLength) {
        return;
    }
    std::string path = dirPath;
    while (path.size() > 1 && (path.back() == '/' || path.back() == '\\')) {
        path.pop_back();
    }

    DIR* dir = opendir(path.c_str());
    if (dir == nullptr) {
        return;
    }
    struct stat dirStat;
    const bool haveDirStat = fstat(dirfd(dir), &dirStat) == 0;
    // Names are gathered first so only one directory is open at a time however deep the walk goes.
    std::vector<std::string> names;
    while (const dirent* entry = readdir(dir)) {
        names.emplace_back(entry->d_name);
    }
    closedir(dir);

    const std::string prefix = path.back() == '/' ? path : path + '/';
    if (recursive && haveDirStat) {
        ancestors->emplace_back(static_cast<uint64_t>(dirStat.st_dev), static_cast<uint64_t>(dirStat.st_ino));
    }
    for (const std::string& name : names) {
        if (recursive && name[0] == '.') {
            continue;
        }
        std::string entryPath = prefix + name;
        if (name.size() >= kMaxEntryNameLength || entryPath.size() >= kMaxListedPathLength) {
            continue;
        }
        struct stat st;
        if (stat(entryPath.c_str(), &st) != 0) {
            continue;
        }
        if (!S_ISDIR(st.st_mode)) {
            files->push_back(std::move(entryPath));
            continue;
        }
        entryPath += '/';
        files->push_back(entryPath);
        if (recursive) {
            const std::pair<uint64_t, uint64_t> id(static_cast<uint64_t>(st.st_dev), static_cast<uint64_t>(st.st_ino));
            if (std::find(ancestors->begin(), ancestors->end(), id) == ancestors->end()) {
                listDirectory(entryPath, true, files, ancestors);
            }
        }
    }
    if (recursive && haveDirStat) {
        ancestors->pop_back();
    }
}

std::string FileUtils::normalizePath(const std::string& path) const {
    // One left-to-right pass: every non-overlapping "/./" becomes "/".
    std::string result;
    result.reserve(path.size());
    size_t pos = 0;
    while (pos < path.size()) {
        if (path.compare(pos, 3, "/./") == 0) {
            result += '/';
            pos += 3;
        } else {
            result += path[pos++];
        }
    }
    if (result.size() >= 2 && result.compare(result.size() - 2, 2, "/.") == 0) {
        result.erase(result.size() - 2);
    }
    // Fold "dir/.." pairs; each step removes at least three characters.
    for (;;) {
        const size_t dots = result.find("..");
        if (dots == std::string::npos || dots <= 2) {
            break;
        }
        const size_t slash = result.rfind('/', dots - 2);
        if (slash == std::string::npos) {
            break;
        }
        result.erase(slash, dots + 2 - slash);
    }
    return result;
}

std::string FileUtils::getFileDir(const std::string& path) const {
    const size_t slash = path.rfind('/');
    if (path.empty() || slash == std::string::npos) {
        return std::string();
    }
    return normalizePath(path.substr(0, slash));
}

std::string FileUtils::getFileExtension(const std::string& filePath) const {
    const size_t dot = filePath.rfind('.');
    if (dot == std::string::npos) {
        return std::string();
    }
    std::string extension = filePath.substr(dot);
    for (char& c : extension) {
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    }
    return extension;
}

} // namespace keel
