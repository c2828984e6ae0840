// Name resolution: search paths, resolution subdirectories, the lookup
// dictionary and the full-path cache.
#include "platform/FileUtils.h"

#include <sys/stat.h>

#include <utility>

namespace keel {

namespace {

// An empty path stays empty, so an empty resolution or root keeps meaning "no subdirectory"
// instead of becoming "/". For example, "hd" becomes "hd/" and "hd/" is left as is.
void appendSlashIfMissing(std::string& path) {
    if (!path.empty() && path.back() != '/') {
        path += '/';
    }
}

} // namespace

std::atomic<FileUtils*> FileUtils::s_sharedFileUtils{nullptr};
std::mutex FileUtils::s_sharedFileUtilsMutex;
std::atomic<bool> FileUtils::s_popupNotify{false};

// The new pointer is stored before the old instance is deleted, and both steps run under the same
// mutex that getInstance uses to create the instance.
void FileUtils::setDelegate(FileUtils* instance) {
    std::lock_guard<std::mutex> guard(s_sharedFileUtilsMutex);
    FileUtils* previous = s_sharedFileUtils.load();
    if (previous == instance) {
        return; // deleting it would leave the new instance dangling
    }
    s_sharedFileUtils.store(instance);
    delete previous;
}

// The exchange reads the old pointer and leaves null in one atomic step, so the next getInstance
// sees no instance.
FileUtils* FileUtils::takeInstance() {
    std::lock_guard<std::mutex> guard(s_sharedFileUtilsMutex);
    return s_sharedFileUtils.exchange(nullptr);
}

FileUtils::~FileUtils() = default;

// Seeds the search with the root path and one empty resolution. The nested loops of
// fullPathForFilename then have at least one pair to try, which looks a name up directly under the
// root. Each call appends these entries again.
bool FileUtils::init() {
    std::lock_guard<std::mutex> guard(_mutex);
    _searchPathArray.push_back(_defaultResRootPath);
    _searchResolutionsOrderArray.emplace_back();
    return true;
}

// Bumping the generation makes every lookup that read the older generation drop its result in
// cacheFullPath.
void FileUtils::clearCacheLocked() {
    _fullPathCache.clear();
    ++_cacheGeneration;
}

void FileUtils::purgeCachedEntries() {
    std::lock_guard<std::mutex> guard(_mutex);
    clearCacheLocked();
}

// emplace never overwrites, so when two threads resolve the same key, the first stored path stays.
void FileUtils::cacheFullPath(const std::string& key, const std::string& fullPath, uint64_t generation) {
    std::lock_guard<std::mutex> guard(_mutex);
    if (generation == _cacheGeneration) {
        _fullPathCache.emplace(key, fullPath); // an existing key is kept
    }
}

// Names missing from the lookup dictionary pass through unchanged. For example, a dictionary
// {"a.png": "b.png"} maps "a.png" to "b.png".
std::string FileUtils::getNewFilename(const std::string& filename) const {
    std::lock_guard<std::mutex> guard(_mutex);
    auto it = _filenameLookupDict.find(filename);
    return it == _filenameLookupDict.end() ? filename : it->second.asString();
}

// The resolution directory is inserted between the name's own directory and its file part. For
// example, "ui/btn.png" with resolution "hd/" and search path "/res/" asks the subclass for
// "btn.png" in "/res/ui/hd/". An empty result means not found.
std::string FileUtils::getPathForFilename(const std::string& filename, const std::string& resolutionDirectory,
                                          const std::string& searchPath) const {
    std::string file = filename;
    std::string filePath;
    size_t slash = filename.find_last_of('/');
    if (slash != std::string::npos) {
        filePath = filename.substr(0, slash + 1);
        file = filename.substr(slash + 1);
    }
    return getFullPathForDirectoryAndFilename(searchPath + filePath + resolutionDirectory, file);
}

std::string FileUtils::fullPathForFilename(const std::string& filename) {
    if (filename.empty()) {
        return std::string();
    }
    if (isAbsolutePath(filename)) {
        return normalizePath(filename);
    }

    // The generation is read in the same locked block as the cache miss. If the cache is emptied
    // before cacheFullPath runs, this lookup's answer is discarded.
    uint64_t generation;
    {
        std::lock_guard<std::mutex> guard(_mutex);
        auto cached = _fullPathCache.find(filename);
        if (cached != _fullPathCache.end()) {
            return cached->second;
        }
        generation = _cacheGeneration;
    }

    // The cache is keyed by the requested name, not the mapped one. That is why changing the
    // lookup dictionary must empty the cache.
    const std::string newFilename = getNewFilename(filename);
    std::vector<std::string> searchPaths;
    std::vector<std::string> resolutions;
    {
        std::lock_guard<std::mutex> guard(_mutex);
        // The search runs on copies, so changes made during the search do not affect this lookup.
        searchPaths = _searchPathArray;
        resolutions = _searchResolutionsOrderArray;
    }

    // The file system is queried without the lock so other threads' lookups and
    // cache hits are not held up by it.
    for (const std::string& searchPath : searchPaths) {
        // Every resolution of one search path is tried before the next path. For example, paths
        // [A, B] with resolutions ["hd/", ""] try A+hd/, A, B+hd/, B.
        for (const std::string& resolution : resolutions) {
            std::string fullPath = getPathForFilename(newFilename, resolution, searchPath);
            if (!fullPath.empty()) {
                cacheFullPath(filename, fullPath, generation);
                return fullPath;
            }
        }
    }

    isPopupNotify(); // no notice is shown on this platform
    // Misses are not cached, so each lookup of a missing name queries the file system again.
    return std::string();
}

// Directories share the full-path cache with files, keyed by the name as given. A cached path is
// still checked with stat, so a directory removed since then reports false.
bool FileUtils::isDirectoryExist(const std::string& dirPath) {
    if (isAbsolutePath(dirPath)) {
        return isDirectoryExistInternal(normalizePath(dirPath));
    }

    std::string cachedPath;
    bool cached = false;
    uint64_t generation;
    std::vector<std::string> searchPaths;
    std::vector<std::string> resolutions;
    {
        std::lock_guard<std::mutex> guard(_mutex);
        auto it = _fullPathCache.find(dirPath);
        if (it != _fullPathCache.end()) {
            cached = true;
            cachedPath = it->second;
        } else {
            searchPaths = _searchPathArray;
            resolutions = _searchResolutionsOrderArray;
        }
        // The generation is read in both branches but only the miss path uses it.
        generation = _cacheGeneration;
    }
    if (cached) {
        return isDirectoryExistInternal(cachedPath);
    }

    for (const std::string& searchPath : searchPaths) {
        for (const std::string& resolution : resolutions) {
            // An absolute candidate is only normalized by fullPathForFilename; the stat below
            // makes the decision.
            std::string candidate = fullPathForFilename(searchPath + dirPath + resolution);
            if (isDirectoryExistInternal(candidate)) {
                cacheFullPath(dirPath, candidate, generation);
                return true;
            }
        }
    }
    return false;
}

// stat follows symbolic links, so a link to a directory counts as a directory.
bool FileUtils::isDirectoryExistInternal(const std::string& dirPath) const {
    struct stat st;
    return stat(dirPath.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// Absolute names skip the cache. Relative ones exist when any search-path and resolution pair
// resolves, and a successful lookup fills the cache.
bool FileUtils::isFileExist(const std::string& filename) {
    if (isAbsolutePath(filename)) {
        return isFileExistInternal(normalizePath(filename));
    }
    return !fullPathForFilename(filename).empty();
}

// The file must be a map holding a "metadata" map whose "version" is 1, and a "filenames" map. Any
// other shape returns early and leaves the current dictionary untouched.
void FileUtils::loadFilenameLookupDictionaryFromFile(const std::string& filename) {
    const std::string fullPath = fullPathForFilename(filename);
    if (fullPath.empty()) {
        return;
    }
    ValueMap dict = FileUtils::getInstance()->getValueMapFromFile(fullPath);
    if (dict.empty()) {
        return;
    }
    // A missing or mistyped "metadata" or "filenames" counts as an unsupported file.
    auto metadata = dict.find("metadata");
    if (metadata == dict.end() || metadata->second.getType() != Value::Type::MAP) {
        return;
    }
    const ValueMap& metadataMap = metadata->second.asValueMap();
    auto version = metadataMap.find("version");
    if (version == metadataMap.end() || version->second.asInt() != 1) {
        return;
    }
    auto filenames = dict.find("filenames");
    if (filenames == dict.end() || filenames->second.getType() != Value::Type::MAP) {
        return;
    }
    setFilenameLookupDictionary(filenames->second.asValueMap());
}

// The copy is made before locking, so copying the map never holds up other lookups. The cache is
// emptied because its paths were resolved through the old mapping.
void FileUtils::setFilenameLookupDictionary(const ValueMap& filenameLookupDict) {
    ValueMap copy = filenameLookupDict;
    std::lock_guard<std::mutex> guard(_mutex);
    clearCacheLocked();
    _filenameLookupDict = std::move(copy);
}

// Keeps relativeFile up to and including its last "/". With no "/", rfind gives npos, npos + 1
// wraps to 0, and the prefix is empty. For example, ("b.png", "/res/ui/a.plist") gives
// "/res/ui/b.png". No search or cache is involved.
std::string FileUtils::fullPathFromRelativeFile(const std::string& filename, const std::string& relativeFile) {
    return relativeFile.substr(0, relativeFile.rfind('/') + 1) + getNewFilename(filename);
}

void FileUtils::setSearchResolutionsOrder(const std::vector<std::string>& searchResolutionsOrder) {
    std::lock_guard<std::mutex> guard(_mutex);
    // The new list is compared with stored entries that already carry slashes, so ["hd"] differs
    // from a stored ["hd/", ""] and triggers a rebuild.
    if (searchResolutionsOrder == _searchResolutionsOrderArray) {
        return;
    }
    clearCacheLocked();
    _searchResolutionsOrderArray.clear();
    bool hasEmpty = false;
    for (std::string entry : searchResolutionsOrder) {
        hasEmpty = hasEmpty || entry.empty();
        appendSlashIfMissing(entry);
        _searchResolutionsOrderArray.push_back(std::move(entry));
    }
    // An empty entry is appended unless one was given, so the plain location is still tried, last.
    // For example, ["hd"] becomes ["hd/", ""].
    if (!hasEmpty) {
        _searchResolutionsOrderArray.emplace_back();
    }
}

// With front set, the entry goes ahead of every existing resolution; otherwise it goes after the
// empty entry.
void FileUtils::addSearchResolutionsOrder(const std::string& order, bool front) {
    std::string entry = order;
    appendSlashIfMissing(entry);
    std::lock_guard<std::mutex> guard(_mutex);
    if (front) {
        _searchResolutionsOrderArray.insert(_searchResolutionsOrderArray.begin(), std::move(entry));
    } else {
        _searchResolutionsOrderArray.push_back(std::move(entry));
    }
}

std::vector<std::string> FileUtils::getSearchResolutionsOrder() const {
    std::lock_guard<std::mutex> guard(_mutex);
    return _searchResolutionsOrderArray;
}

void FileUtils::setSearchPaths(const std::vector<std::string>& searchPaths) {
    std::vector<std::string> copy = searchPaths;
    std::lock_guard<std::mutex> guard(_mutex);
    // The entries are kept as given, so a rebuild can join relative ones to a later root.
    _originalSearchPaths = std::move(copy);
    rebuildSearchPathsLocked();
}

// Relative entries are prefixed with the root, and the root is added last unless it was given. For
// example, root "/res/" with ["dlc", "/abs/"] gives ["/res/dlc/", "/abs/", "/res/"].
void FileUtils::rebuildSearchPathsLocked() {
    clearCacheLocked();
    _searchPathArray.clear();
    bool rootPresent = false;
    for (const std::string& entry : _originalSearchPaths) {
        std::string fullEntry = isAbsolutePath(entry) ? entry : _defaultResRootPath + entry;
        // The "/" test looks at the entry as given, not at the joined path.
        if (!entry.empty() && entry.back() != '/') {
            fullEntry += '/';
        }
        _searchPathArray.push_back(std::move(fullEntry));
        // Only the exact root string, including its trailing slash, counts as the root being
        // present.
        if (entry == _defaultResRootPath) {
            rootPresent = true;
        }
    }
    if (!rootPresent) {
        _searchPathArray.push_back(_defaultResRootPath);
    }
}

// Unlike the rebuild, this checks the slash on the joined path. An empty path therefore yields the
// root itself.
std::string FileUtils::searchPathEntryLocked(const std::string& path) const {
    std::string fullEntry = isAbsolutePath(path) ? path : _defaultResRootPath + path;
    appendSlashIfMissing(fullEntry);
    return fullEntry;
}

// Both lists change at the same position, so a later rebuild from _originalSearchPaths gives the
// same order.
void FileUtils::addSearchPath(const std::string& path, bool front) {
    std::lock_guard<std::mutex> guard(_mutex);
    std::string fullEntry = searchPathEntryLocked(path);
    if (front) {
        _originalSearchPaths.insert(_originalSearchPaths.begin(), path);
        _searchPathArray.insert(_searchPathArray.begin(), std::move(fullEntry));
    } else {
        _originalSearchPaths.push_back(path);
        _searchPathArray.push_back(std::move(fullEntry));
    }
}

std::vector<std::string> FileUtils::getSearchPaths() const {
    std::lock_guard<std::mutex> guard(_mutex);
    return _searchPathArray;
}

std::vector<std::string> FileUtils::getOriginalSearchPaths() const {
    std::lock_guard<std::mutex> guard(_mutex);
    return _originalSearchPaths;
}

void FileUtils::setDefaultResourceRootPath(const std::string& path) {
    std::lock_guard<std::mutex> guard(_mutex);
    // The comparison is made before the slash is added, so "/res" against a stored "/res/" still
    // rebuilds.
    if (path == _defaultResRootPath) {
        return;
    }
    _defaultResRootPath = path;
    // Without the slash, joining would run names together; for example, "/res" + "dlc" would give
    // "/resdlc".
    appendSlashIfMissing(_defaultResRootPath);
    rebuildSearchPathsLocked(); // empties the cache too
}

std::string FileUtils::getDefaultResourceRootPath() const {
    std::lock_guard<std::mutex> guard(_mutex);
    return _defaultResRootPath;
}

void FileUtils::setWritablePath(const std::string& writablePath) {
    std::lock_guard<std::mutex> guard(_mutex);
    _writablePath = writablePath;
}

std::string FileUtils::storedWritablePath() const {
    std::lock_guard<std::mutex> guard(_mutex);
    return _writablePath;
}

void FileUtils::setPopupNotify(bool notify) {
    // The flag is static, so it is shared by every instance and survives setDelegate replacing the
    // instance.
    s_popupNotify.store(notify);
}

bool FileUtils::isPopupNotify() const {
    return s_popupNotify.load();
}

} // namespace keel
