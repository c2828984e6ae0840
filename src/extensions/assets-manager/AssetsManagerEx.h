#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "base/Ref.h"
#include "extensions/assets-manager/EventAssetsManagerEx.h"
#include "extensions/assets-manager/Manifest.h"

namespace keel {

class AsyncTaskPool;
class FileUtils;

namespace network {
class Downloader;
class DownloadTask;
} // namespace network

namespace extension {

enum class UpdateState : int32_t {
    Created = 0,        // no local manifest yet
    Unchecked = 1,      // local manifest loaded, nothing checked
    VersionQueued = 2,  // a check was asked for
    VersionLoading = 3, // version file downloading
    VersionArrived = 4,
    ManifestQueued = 5,
    ManifestLoading = 6,
    ManifestArrived = 7,
    NeedsUpdate = 8,    // the remote version is newer
    ReadyToUpdate = 9,  // download list prepared
    Updating = 10,      // assets downloading
    UpToDate = 12,
    Failed = 13,
};

// Which public call drives the running flow.
enum class FlowEntry : uint8_t { None = 0, Check = 1, Update = 2 };

// What events and other late observers hold instead of the manager itself:
// `manager` turns null when the manager goes.
struct ManagerLink {
    AssetsManagerEx* manager = nullptr;
};

// Keeps the assets of a writable storage folder up to date with a remote
// server: compares the local manifest with a remote version file and
// manifest, downloads the changed assets into "<storage>_temp/", checks and
// unpacks them, and commits them into the storage folder, whose search paths
// then come before the game folder's. Main thread only (unpacking runs on
// the async-task pool and reports back there).
//
// Downloaded data is not trusted: asset paths and zip entries that are not
// safe relative paths inside the folder they go to fail their asset, an
// asset with an md5 in the manifest must match it, and the commit replaces
// files by renames with a journal, writing the new manifest last, so that
// after any failure or crash the previous version is what runs.
class AssetsManagerEx : public Ref {
public:
    using EventCallback = std::function<void(EventAssetsManagerEx* event)>;
    using VerifyCallback = std::function<bool(const std::string& path, ManifestAsset asset)>;
    using VersionCompareHandle = Manifest::VersionCompareHandle;
    // true when the first transfer or unpacking starts, false when the last
    // one ends.
    using ActivityCallback = std::function<void(bool busy)>;

    static const std::string versionTaskId;  // "@version"
    static const std::string manifestTaskId; // "@manifest"

    AssetsManagerEx(const std::string& manifestUrl, const std::string& storagePath);
    AssetsManagerEx(const std::string& manifestUrl, const std::string& storagePath,
                    const VersionCompareHandle& handle);
    ~AssetsManagerEx() override;
    AssetsManagerEx(const AssetsManagerEx&) = delete;
    AssetsManagerEx& operator=(const AssetsManagerEx&) = delete;

    // Autoreleased; null when it cannot be allocated.
    static AssetsManagerEx* create(const std::string& manifestUrl, const std::string& storagePath);

    void setEventCallback(const EventCallback& callback) { _eventCallback = callback; }
    void setVerifyCallback(const VerifyCallback& callback) { _verifyCallback = callback; }
    void setVersionCompareHandle(const VersionCompareHandle& handle) { _versionCompareHandle = handle; }
    void setActivityCallback(const ActivityCallback& callback) { _activityCallback = callback; }
    void setMaxConcurrentTask(int32_t max) { _maxConcurrentTask = max; }
    int32_t getMaxConcurrentTask() const { return _maxConcurrentTask; }
    // The pool archives are unpacked and folders removed on: the process's
    // async-task pool unless a test gives one of its own, which must outlive
    // what the manager queued on it.
    void setTaskPool(AsyncTaskPool* pool) { _taskPool = pool; }

    bool loadLocalManifest(const std::string& manifestUrl);
    bool loadLocalManifest(Manifest* localManifest, const std::string& storagePath);
    bool loadRemoteManifest(Manifest* remoteManifest);
    void checkUpdate();
    void prepareUpdate();
    void update();
    void downloadFailedAssets();
    void cancelUpdate();

    int32_t getState() const { return static_cast<int32_t>(_state); }
    const std::string& getStoragePath() const { return _storagePath; }
    Manifest* getLocalManifest() const { return _localManifest; }
    Manifest* getRemoteManifest() const { return _remoteManifest; }
    bool isResuming() const { return _resuming; }
    double getTotalBytes() const { return _totalSize; }
    double getDownloadedBytes() const { return _totalDownloaded; }
    int32_t getTotalFiles() const { return _totalToDownload; }
    int32_t getDownloadedFiles() const { return _totalToDownload - _totalWaiting; }
    // Transfers or unpackings are running.
    bool isBusy() const { return !_inFlight.empty() || _unpacking > 0; }

    std::shared_ptr<const ManagerLink> getLink() const { return _link; }

    static std::string ensureTrailingSlash(const std::string& path);
    static std::string parentDirectory(const std::string& path);
    // Unpacks a zip archive into the folder it is in, which must lie inside
    // `root`. The whole archive is checked before anything is written (see
    // unpackZipArchive): an entry name that is not a safe relative path or
    // that would lead out of `root`, overlapping entries or more than
    // kMaxUnpackedBytes fail the whole archive. Any thread.
    static bool unzipArchive(const std::string& zipPath, const std::string& root);

    virtual void onDownloadError(const network::DownloadTask& task, int errorCode, int errorCodeInternal,
                                 const std::string& errorStr);
    virtual void onDownloadProgress(double total, double downloaded, const std::string& url,
                                    const std::string& customId);
    virtual void onDownloadSuccess(const std::string& srcUrl, const std::string& storagePath,
                                   const std::string& customId);

private:
    void init(const std::string& manifestUrl, const std::string& storagePath);
    void applyStoragePath(const std::string& storagePath);
    // Removes what unpackings of an ended run left in the unpacking folder.
    void discardUnpackLeftovers();
    void setManifestPaths();
    void openWorkingManifests();
    // Finishes or undoes a commit a crash interrupted.
    void recoverInterruptedCommit();
    void adoptLocalManifest(Manifest* cached);
    void emitEvent(EventAssetsManagerEx::EventCode code, const std::string& assetId = "",
                   const std::string& message = "", int32_t curleCode = 0, int32_t curlmCode = 0);

    void fetchVersionFile();
    void evaluateVersionFile();
    void fetchManifestFile();
    void evaluateManifestFile();
    // Makes sure the remote manifest is an object of its own to read into.
    bool useFreshRemoteManifest();
    void finishUpToDate();
    void beginUpdate();
    void resetBookkeeping();
    void startBatch();
    void pumpQueue();
    // One pass of pumpQueue.
    void pumpOnce();
    void startUnit(const FetchUnit& unit);
    // A file of the temporary folder the manager writes itself.
    bool isManagerFile(const std::string& path) const;
    void acceptDownloadedAsset(const std::string& id, const std::string& filePath);
    void onUnitSucceeded(const std::string& id);
    void onUnitFailed(const std::string& id, const std::string& message, int32_t code, int32_t internalCode);
    // Unpacks an accepted archive on the async-task pool, into a folder of
    // that unpacking alone: the archive moves there first, so the worker
    // never touches a file of a later run or update, and its files reach
    // the temporary folder only when the result comes back to this manager
    // in the same batch. With no worker to unpack on, the unit fails at once.
    void decompressDownloadedZip(const std::string& id, const std::string& zipPath, float declaredSize);
    void finishUnpacking(const std::string& id, const std::string& zipPath, const std::string& staging,
                         uint64_t batch, bool unpacked);
    // Removes a folder on `pool` (it may hold many files); here when the
    // pool has no worker for it.
    static void removeFolderLater(AsyncTaskPool* pool, const std::string& path);
    void onAllUnitsDone();
    void commitUpdate();
    void runUnits(const FetchUnits& units);

    // Starts a file task for a file of at most `maxBytes` (0: no limit);
    // false (after its error report) when refused.
    bool startFileTask(const std::string& url, const std::string& storagePath, const std::string& id,
                       uint64_t maxBytes = 0);
    void taskEnded(const std::string& id);
    void reportActivity();
    void removeFolder(const std::string& path);
    void setLocalManifest(Manifest* manifest);
    void releaseManifests();

    std::string _eventName;
    FileUtils* _fileUtils = nullptr;
    UpdateState _state = UpdateState::Created;
    std::shared_ptr<network::Downloader> _downloader;
    const std::unordered_map<std::string, ManifestAsset>* _assets = nullptr;
    std::string _storagePath;
    std::string _tempStoragePath;
    std::string _unpackStoragePath; // storage + "_unpack/": one folder per unpacking
    std::string _cacheVersionPath;
    std::string _cacheManifestPath;
    std::string _tempManifestPath;
    std::string _manifestUrl;
    Manifest* _localManifest = nullptr;
    Manifest* _tempManifest = nullptr;
    Manifest* _remoteManifest = nullptr;
    FlowEntry _entry = FlowEntry::None;
    FetchUnits _downloadUnits;
    FetchUnits _failedUnits;
    std::vector<std::string> _queue;
    bool _resuming = false;
    int32_t _maxConcurrentTask = 32;
    int32_t _currentTasks = 0;
    float _percent = 0.0f;
    float _percentByFile = 0.0f;
    bool _totalKnown = false;
    int32_t _sizeCollected = 0;
    double _totalSize = 0.0;
    double _totalDownloaded = 0.0;
    std::unordered_map<std::string, double> _downloadedSize;
    double _downloadedSum = 0.0; // of _downloadedSize
    int32_t _totalToDownload = 0;
    int32_t _totalWaiting = 0;
    float _nextSavePoint = 0.0f;
    VersionCompareHandle _versionCompareHandle;
    VerifyCallback _verifyCallback;
    EventCallback _eventCallback;
    bool _inited = false;
    bool _canceled = false;
    std::unordered_map<std::string, std::shared_ptr<const network::DownloadTask>> _downloadingTasks;

    // Transfers started and not yet reported, by task identifier.
    std::unordered_set<std::string> _inFlight;
    int _unpacking = 0;
    // Set when the manager goes: its unpackings stop and remove their files.
    std::shared_ptr<std::atomic<bool>> _unpackStop;
    uint64_t _batchSerial = 0; // counts the batches started
    bool _reportedBusy = false;
    ActivityCallback _activityCallback;
    bool _pumping = false;
    bool _pumpAgain = false;
    std::shared_ptr<ManagerLink> _link;
    AsyncTaskPool* _taskPool = nullptr;
};

} // namespace extension
} // namespace keel
