#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

#include "base/Data.h"
#include "base/Value.h"

namespace keel {

// Output of FileUtils::getContents: something that can be sized and then
// written through one pointer.
class ResizableBuffer {
public:
    virtual ~ResizableBuffer() = default;
    virtual void resize(uint64_t size) = 0;
    virtual void* buffer() const = 0;
};

template <typename T>
class ResizableBufferAdapter;

template <>
class ResizableBufferAdapter<std::string> : public ResizableBuffer {
public:
    explicit ResizableBufferAdapter(std::string* text) : _text(text) {}
    // New characters are NUL. A size the string cannot hold leaves it empty.
    void resize(uint64_t size) override;
    void* buffer() const override { return _text->empty() ? nullptr : &_text->front(); }

private:
    std::string* _text;
};

template <>
class ResizableBufferAdapter<Data> : public ResizableBuffer {
public:
    explicit ResizableBufferAdapter(Data* data) : _data(data) {}
    // Keeps the contents; leaves the Data empty when the allocation fails.
    void resize(uint64_t size) override;
    void* buffer() const override { return _data->getBytes(); }

private:
    Data* _data;
};

// The process-wide file service: resolves resource names through search paths,
// resolution subdirectories and a filename lookup dictionary (caching what it
// finds), reads and writes whole files, and lists, creates and removes files and
// directories. The platform subclass answers the file-system questions.
//
// Used from the main thread and from image-loading threads: the search state and
// the full-path cache are guarded by one mutex, which is never held while the
// file system is queried. The list getters therefore return copies.
class FileUtils {
public:
    enum class Status {
        OK = 0,
        NotExists = 1,  // empty name, or no full path found
        OpenFailed = 2, // the file cannot be opened
        ReadFailed = 3, // its size cannot be read, or fewer bytes were read than its size
    };

    // The process-wide instance, created with the platform subclass on first use.
    static FileUtils* getInstance();
    // Makes `instance` the process-wide one, deleting the previous one; null only
    // deletes it, so the next getInstance creates a fresh platform instance.
    static void setDelegate(FileUtils* instance);
    // Takes the process-wide instance away without deleting it (null when there
    // is none); the next getInstance creates a fresh one. The caller owns it.
    static FileUtils* takeInstance();

    virtual ~FileUtils();

    virtual void purgeCachedEntries();

    virtual std::string getStringFromFile(const std::string& filename);
    virtual Data getDataFromFile(const std::string& filename);
    virtual Status getContents(const std::string& filename, ResizableBuffer* buffer);
    // A malloc'ed block the caller frees, or null with *size 0. `mode` is not used.
    virtual unsigned char* getFileData(const std::string& filename, const char* mode, ssize_t* size);
    virtual unsigned char* getFileDataFromZip(const std::string& zipFilePath, const std::string& filename,
                                              ssize_t* size);

    virtual std::string fullPathForFilename(const std::string& filename);
    virtual void loadFilenameLookupDictionaryFromFile(const std::string& filename);
    virtual void setFilenameLookupDictionary(const ValueMap& filenameLookupDict);
    virtual std::string fullPathFromRelativeFile(const std::string& filename, const std::string& relativeFile);

    virtual void setSearchResolutionsOrder(const std::vector<std::string>& searchResolutionsOrder);
    virtual void addSearchResolutionsOrder(const std::string& order, bool front = false);
    virtual std::vector<std::string> getSearchResolutionsOrder() const;
    virtual void setSearchPaths(const std::vector<std::string>& searchPaths);
    virtual std::vector<std::string> getSearchPaths() const;
    virtual std::vector<std::string> getOriginalSearchPaths() const;

    virtual std::string getWritablePath() const = 0;
    // Stored unchanged; the empty string restores the platform's default.
    virtual void setWritablePath(const std::string& writablePath);

    virtual void setPopupNotify(bool notify);
    virtual bool isPopupNotify() const;

    virtual ValueMap getValueMapFromFile(const std::string& filename) = 0;
    virtual ValueMap getValueMapFromData(const char* filedata, int filesize) = 0;
    virtual bool writeToFile(ValueMap& dict, const std::string& fullPath) = 0;
    virtual bool writeStringToFile(const std::string& dataStr, const std::string& fullPath);
    virtual bool writeDataToFile(const Data& data, const std::string& fullPath);
    // Drops NONE entries from `dict` (the caller's map) before writing.
    virtual bool writeValueMapToFile(ValueMap& dict, const std::string& fullPath) = 0;
    virtual bool writeValueVectorToFile(const ValueVector& vecData, const std::string& fullPath) = 0;

    virtual std::string getSuitableFOpen(const std::string& filenameUtf8) const;
    virtual ValueVector getValueVectorFromFile(const std::string& filename) = 0;

    virtual bool isFileExist(const std::string& filename);
    virtual std::string getFileExtension(const std::string& filePath) const;
    virtual bool isAbsolutePath(const std::string& path) const;
    virtual bool isDirectoryExist(const std::string& dirPath);
    virtual std::vector<std::string> listFiles(const std::string& dirPath);
    virtual void listFilesRecursively(const std::string& dirPath, std::vector<std::string>* files);
    virtual bool createDirectory(const std::string& dirPath) = 0;
    virtual bool removeDirectory(const std::string& dirPath) = 0;
    virtual bool removeFile(const std::string& filepath);
    // Renames `path`/`oldname` to `path`/`name`; the "/" is added when `path` lacks it.
    virtual bool renameFile(const std::string& path, const std::string& oldname, const std::string& name);
    virtual bool renameFile(const std::string& oldfullpath, const std::string& newfullpath);
    // 0 for a relative name that does not resolve, -1 when the path cannot be examined.
    virtual int64_t getFileSize(const std::string& filepath);

    void addSearchPath(const std::string& path, bool front = false);
    void setDefaultResourceRootPath(const std::string& path);
    std::string getDefaultResourceRootPath() const;
    std::string normalizePath(const std::string& path) const;
    std::string getFileDir(const std::string& path) const;

protected:
    FileUtils() = default;

    virtual bool init();
    virtual std::string getNewFilename(const std::string& filename) const;
    virtual bool isFileExistInternal(const std::string& filePath) const = 0;
    virtual bool isDirectoryExistInternal(const std::string& dirPath) const;
    virtual std::string getPathForFilename(const std::string& filename, const std::string& resolutionDirectory,
                                           const std::string& searchPath) const;
    virtual std::string getFullPathForDirectoryAndFilename(const std::string& directory,
                                                           const std::string& filename) const = 0;
    virtual void valueMapCompact(ValueMap& valueMap) = 0;
    virtual void valueVectorCompact(ValueVector& valueVector) = 0;

    // The path stored with setWritablePath (empty when none).
    std::string storedWritablePath() const;

    // The process-wide instance; the platform's getInstance creates it under the mutex.
    static std::atomic<FileUtils*> s_sharedFileUtils;
    static std::mutex s_sharedFileUtilsMutex;

private:
    // Callers hold _mutex for all of the *Locked helpers.
    void rebuildSearchPathsLocked();
    std::string searchPathEntryLocked(const std::string& path) const;
    void clearCacheLocked();
    // Stores a found path unless the cache was emptied since `generation` was read,
    // so a lookup that raced a search-path change cannot cache a stale answer.
    void cacheFullPath(const std::string& key, const std::string& fullPath, uint64_t generation);
    void listDirectory(const std::string& dirPath, bool recursive, std::vector<std::string>* files,
                       std::vector<std::pair<uint64_t, uint64_t>>* ancestors);

    mutable std::mutex _mutex;
    ValueMap _filenameLookupDict;
    std::vector<std::string> _searchResolutionsOrderArray;
    std::vector<std::string> _searchPathArray;
    std::vector<std::string> _originalSearchPaths;
    std::string _defaultResRootPath;
    std::unordered_map<std::string, std::string> _fullPathCache;
    std::string _writablePath;
    // Bumped every time the cache is emptied.
    uint64_t _cacheGeneration = 0;

    static std::atomic<bool> s_popupNotify;
};

} // namespace keel
