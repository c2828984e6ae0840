/*
 * Resolves game resources against one bundle root and keeps writable data under a documents
 * folder, reading and writing plists through PropertyList. Both folders live in a mutex-guarded,
 * process-wide FolderSettings. The bundle path is read once when the instance is made, so
 * setBundlePath must come before the first getInstance, while the documents path is read on every
 * call. Relative lookups go through bundleResourcePath, which joins root, subdirectory and name
 * and keeps the result only if it exists. Writes first drop NONE values, then serialize to XML and
 * replace the target through writeFileAtomically.
 */
#include "platform/linux/FileUtilsLinux.h"

#include <fcntl.h>
#include <ftw.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <new>
#include <vector>

#include "base/Log.h"
#include "base/StringUtils.h"
#include "platform/AtomicFile.h"
#include "platform/linux/PropertyList.h"

namespace keel {

namespace {

// Directories nftw may keep open at once while removing a tree.
constexpr int kRemoveWalkOpenDirectories = 64;

// Empty paths mean the defaults: the current directory for the bundle and the XDG data folder for
// documents.
struct FolderSettings {
    std::mutex mutex;
    std::string bundlePath;
    std::string documentsPath;
};

FolderSettings& folderSettings() {
    static FolderSettings settings;
    return settings;
}

void appendSlashIfMissing(std::string& path) {
    if (!path.empty() && path.back() != '/') {
        path += '/';
    }
}

std::string currentDirectory() {
    std::vector<char> buffer(PATH_MAX);
    while (getcwd(buffer.data(), buffer.size()) == nullptr) {
        // The buffer doubles from PATH_MAX on ERANGE. Past 1 MiB, or on any other error, the root
        // is returned.
        if (errno != ERANGE || buffer.size() > (1u << 20)) {
            return "/";
        }
        buffer.resize(buffer.size() * 2);
    }
    std::string path(buffer.data());
    appendSlashIfMissing(path);
    return path;
}

// `path` made absolute against the current directory, ending with "/".
std::string absoluteFolder(const std::string& path) {
    if (path.empty()) {
        return currentDirectory();
    }
    // "res" with the current directory "/srv/game/" gives "/srv/game/res/".
    std::string folder = path[0] == '/' ? path : currentDirectory() + path;
    appendSlashIfMissing(folder);
    return folder;
}

std::string homeDirectory() {
    const char* home = getenv("HOME");
    // A relative HOME is ignored, as is a relative passwd entry.
    if (home != nullptr && home[0] == '/') {
        return home;
    }
    struct passwd entry;
    struct passwd* found = nullptr;
    std::vector<char> buffer(16384);
    if (getpwuid_r(getuid(), &entry, buffer.data(), buffer.size(), &found) == 0 && found != nullptr &&
        found->pw_dir != nullptr && found->pw_dir[0] == '/') {
        return found->pw_dir;
    }
    return "/tmp";
}

std::string defaultDocumentsPath() {
    // Relative XDG values are to be ignored.
    const char* dataHome = getenv("XDG_DATA_HOME");
    // With XDG_DATA_HOME unset and HOME=/home/u, this gives "/home/u/.local/share/keel/default/".
    std::string base = (dataHome != nullptr && dataHome[0] == '/') ? dataHome : homeDirectory() + "/.local/share";
    appendSlashIfMissing(base);
    return base + "keel/default/";
}

bool isDirectory(const std::string& path) {
    struct stat st;
    return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool pathExists(const std::string& path) {
    struct stat st;
    // An empty path counts as missing rather than being passed to stat.
    return !path.empty() && stat(path.c_str(), &st) == 0;
}

// mkdir with every missing parent; true when the path ends up a directory.
bool makeDirectories(const std::string& path) {
    if (path.empty()) {
        return false;
    }
    size_t end = 0;
    while (end != std::string::npos) {
        // The search starts past the current slash, so a leading "/" makes no empty prefix; "/a/b"
        // tries "/a", then "/a/b".
        end = path.find('/', end + 1);
        const std::string prefix = path.substr(0, end);
        // Prefixes ending in "/" come from doubled or trailing slashes, and the same directory was
        // already made without it.
        if (prefix.empty() || prefix.back() == '/') {
            continue;
        }
        // An existing entry is accepted here; the closing isDirectory check catches one that is
        // not a directory.
        if (mkdir(prefix.c_str(), 0777) != 0 && errno != EEXIST) {
            return false;
        }
    }
    return isDirectory(path);
}

bool readWholeFile(const std::string& path, std::string* content) {
    FILE* fp = fopen(path.c_str(), "rb");
    if (fp == nullptr) {
        return false;
    }
    struct stat st;
    // Property lists are handed on with 32-bit lengths, so larger files are refused.
    bool ok = fstat(fileno(fp), &st) == 0 && st.st_size >= 0 && st.st_size <= INT_MAX;
    if (ok) {
        content->resize(static_cast<size_t>(st.st_size));
        // An empty file reads as success without calling fread.
        ok = content->empty() || fread(&(*content)[0], 1, content->size(), fp) == content->size();
    }
    fclose(fp);
    return ok;
}

// "a/../res/" becomes "res/": each ".." removes itself and the component before
// it, as long as it is not the first component ("../res" stays as it is).
std::string collapseParentComponents(const std::string& directory) {
    std::vector<std::string> components;
    size_t start = 0;
    while (start <= directory.size()) {
        size_t end = directory.find('/', start);
        if (end == std::string::npos) {
            end = directory.size();
        }
        if (end > start) {
            components.push_back(directory.substr(start, end - start));
        }
        start = end + 1;
    }
    // Each pass removes the first ".." together with its predecessor: "a/b/../../c" becomes
    // "a/../c", then "c/". The loop stops once the first remaining ".." leads, or none is left.
    for (;;) {
        size_t parent = 0;
        while (parent < components.size() && components[parent] != "..") {
            ++parent;
        }
        if (parent == 0 || parent == components.size()) {
            break;
        }
        components.erase(components.begin() + static_cast<std::ptrdiff_t>(parent) - 1,
                         components.begin() + static_cast<std::ptrdiff_t>(parent) + 1);
    }
    // Every component is followed by "/", so the result is a folder path, and an empty input stays
    // empty.
    std::string joined;
    for (const std::string& component : components) {
        joined += component;
        joined += '/';
    }
    return joined;
}

int removeWalkEntry(const char* path, const struct stat* /*st*/, int /*flag*/, struct FTW* /*walk*/) {
    if (::remove(path) != 0) {
        log("Fail to remove: %s ", path);
        // A nonzero return stops nftw at the first entry that cannot be removed.
        return -1;
    }
    return 0;
}

} // namespace

FileUtils* FileUtils::getInstance() {
    // A lock-free read first, then a second check under the mutex, so only one instance is made.
    FileUtils* instance = s_sharedFileUtils.load();
    if (instance != nullptr) {
        return instance;
    }
    std::lock_guard<std::mutex> guard(s_sharedFileUtilsMutex);
    instance = s_sharedFileUtils.load();
    if (instance == nullptr) {
        instance = new (std::nothrow) FileUtilsLinux();
        // An instance whose init fails is deleted, and null is stored; a later call then tries
        // again.
        if (instance != nullptr && !instance->init()) {
            delete instance;
            instance = nullptr;
        }
        s_sharedFileUtils.store(instance);
    }
    return instance;
}

void FileUtilsLinux::setBundlePath(const std::string& path) {
    // An empty path clears the setting, so instances made afterwards fall back to the current
    // directory.
    const std::string folder = path.empty() ? std::string() : absoluteFolder(path);
    FolderSettings& settings = folderSettings();
    std::lock_guard<std::mutex> guard(settings.mutex);
    settings.bundlePath = folder;
}

void FileUtilsLinux::setDocumentsPath(const std::string& path) {
    // Relative, paths made from it would be looked up in the game folder.
    const std::string folder = path.empty() ? std::string() : absoluteFolder(path);
    FolderSettings& settings = folderSettings();
    std::lock_guard<std::mutex> guard(settings.mutex);
    settings.documentsPath = folder;
}

std::string FileUtilsLinux::getDocumentsPath() {
    FolderSettings& settings = folderSettings();
    std::lock_guard<std::mutex> guard(settings.mutex);
    // Read under the lock on every call, so a later setDocumentsPath takes effect at once.
    return settings.documentsPath.empty() ? defaultDocumentsPath() : settings.documentsPath;
}

FileUtilsLinux::FileUtilsLinux() {
    FolderSettings& settings = folderSettings();
    std::lock_guard<std::mutex> guard(settings.mutex);
    // Fixed here: changing the bundle path later does not move an existing instance.
    _bundleRoot = settings.bundlePath.empty() ? currentDirectory() : settings.bundlePath;
}

FileUtilsLinux::~FileUtilsLinux() = default;

std::string FileUtilsLinux::getWritablePath() const {
    // A stored writable path, when not empty, wins over the documents folder.
    std::string stored = storedWritablePath();
    if (!stored.empty()) {
        return stored;
    }
    const std::string documents = getDocumentsPath();
    if (!isDirectory(documents)) {
        makeDirectories(documents); // a failure shows later as failed writes
    }
    return documents;
}

bool FileUtilsLinux::isFileExistInternal(const std::string& filePath) const {
    if (filePath.empty()) {
        return false;
    }
    if (filePath[0] == '/') {
        return pathExists(filePath);
    }
    // The path is split at its last slash, so "img/a.png" looks for "a.png" in the bundle's
    // "img/".
    const size_t slash = filePath.rfind('/');
    if (slash == std::string::npos) {
        return !bundleResourcePath(std::string(), filePath).empty();
    }
    return !bundleResourcePath(filePath.substr(0, slash + 1), filePath.substr(slash + 1)).empty();
}

std::string FileUtilsLinux::getFullPathForDirectoryAndFilename(const std::string& directory,
                                                               const std::string& filename) const {
    if (!directory.empty() && directory[0] == '/') {
        std::string candidate = directory + filename;
        return pathExists(candidate) ? candidate : std::string();
    }
    // The search starts at index 1, so a single leading ".." is left for the path join; only a
    // later ".." is collapsed.
    if (directory.find("..", 1) != std::string::npos) {
        return bundleResourcePath(collapseParentComponents(directory), filename);
    }
    return bundleResourcePath(directory, filename);
}

std::string FileUtilsLinux::bundleResourcePath(const std::string& subdirectory, const std::string& filename) const {
    std::string path = _bundleRoot + subdirectory;
    appendSlashIfMissing(path);
    // An empty name stands for the subdirectory itself, so folders can be found too.
    path += filename;
    return pathExists(path) ? path : std::string();
}

ValueMap FileUtilsLinux::getValueMapFromFile(const std::string& filename) {
    // Read through getDataFromFile, not readWholeFile; data that cannot be passed on as an int
    // size gives an empty map.
    const Data data = FileUtils::getInstance()->getDataFromFile(filename);
    if (data.isNull() || data.getSize() > INT_MAX) {
        return ValueMap();
    }
    return getValueMapFromData(reinterpret_cast<const char*>(data.getBytes()), static_cast<int>(data.getSize()));
}

ValueMap FileUtilsLinux::getValueMapFromData(const char* filedata, int filesize) {
    Value root;
    // A null or empty buffer, a parse failure, or a root that is not a dictionary all give an
    // empty map.
    if (filedata == nullptr || filesize <= 0 ||
        !PropertyList::parse(filedata, static_cast<size_t>(filesize), &root) ||
        root.getType() != Value::Type::MAP) {
        return ValueMap();
    }
    // Moving out of root hands over the parsed map instead of copying it.
    return std::move(root.asValueMap());
}

ValueVector FileUtilsLinux::getValueVectorFromFile(const std::string& filename) {
    const std::string fullPath = fullPathForFilename(filename);
    std::string content;
    Value root;
    // Missing, unreadable, unparsable, or not an array at the root: each gives an empty vector.
    if (fullPath.empty() || !readWholeFile(fullPath, &content) ||
        !PropertyList::parse(content.data(), content.size(), &root) || root.getType() != Value::Type::VECTOR) {
        return ValueVector();
    }
    return std::move(root.asValueVector());
}

bool FileUtilsLinux::writeToFile(ValueMap& dict, const std::string& fullPath) {
    return writeValueMapToFile(dict, fullPath);
}

bool FileUtilsLinux::writeValueMapToFile(ValueMap& dict, const std::string& fullPath) {
    // Compacts the caller's map in place before it is serialized.
    valueMapCompact(dict);
    std::string xml;
    return PropertyList::toXml(dict, &xml) &&
           writeFileAtomically(xml.data(), xml.size(), fullPath, FileDurability::Renamed);
}

bool FileUtilsLinux::writeValueVectorToFile(const ValueVector& vecData, const std::string& fullPath) {
    std::string xml;
    return PropertyList::toXml(vecData, &xml) &&
           writeFileAtomically(xml.data(), xml.size(), fullPath, FileDurability::Renamed);
}

namespace {

struct MapEntryValue {
    // Lets compactValues read a map entry's value and a vector element in the same way.
    Value& operator()(ValueMap::value_type& entry) const { return entry.second; }
};
struct VectorEntryValue {
    Value& operator()(Value& entry) const { return entry; }
};

// Drops NONE values from a map or vector and from the containers nested in it.
template <typename Container, typename ValueOf>
void compactValues(Container& container, ValueOf valueOf) {
    for (auto it = container.begin(); it != container.end();) {
        Value& value = valueOf(*it);
        if (value.getType() == Value::Type::NONE) {
            // erase returns the next iterator, so the loop neither skips an entry nor uses an
            // invalidated one.
            it = container.erase(it);
            continue;
        }
        if (value.getType() == Value::Type::MAP) {
            // Nested containers are compacted before the loop moves on.
            compactValues(value.asValueMap(), MapEntryValue());
        } else if (value.getType() == Value::Type::VECTOR) {
            compactValues(value.asValueVector(), VectorEntryValue());
        }
        ++it;
    }
}

} // namespace

void FileUtilsLinux::valueMapCompact(ValueMap& valueMap) {
    compactValues(valueMap, MapEntryValue());
}

void FileUtilsLinux::valueVectorCompact(ValueVector& valueVector) {
    compactValues(valueVector, VectorEntryValue());
}

bool FileUtilsLinux::createDirectory(const std::string& dirPath) {
    // An existing directory succeeds without touching anything.
    if (isDirectoryExist(dirPath)) {
        return true;
    }
    return makeDirectories(dirPath);
}

bool FileUtilsLinux::removeDirectory(const std::string& dirPath) {
    // An empty path is refused instead of being passed to nftw.
    if (dirPath.empty()) {
        return false;
    }
    // Children before their directory, links removed rather than followed.
    return nftw(dirPath.c_str(), removeWalkEntry, kRemoveWalkOpenDirectories, FTW_DEPTH | FTW_PHYS) == 0;
}

} // namespace keel
