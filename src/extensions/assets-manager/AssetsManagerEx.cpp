/*
 * Drives a hot update of game assets: it loads the local manifest, fetches a remote version file
 * and then the remote manifest, compares versions, and hands asset downloads to a downloader whose
 * callbacks come back into this manager. Progress lives in _state. _entry records whether a check
 * or an update started the running flow, and until an event clears it, further calls are ignored.
 * Downloads go to a temp folder beside the storage folder. The version and manifest downloads use
 * reserved task ids so their results are routed apart from asset tasks. A successful
 * loadLocalManifest, which leaves the state Unchecked, must come before checkUpdate or update do
 * any work.
 */
#include "extensions/assets-manager/AssetsManagerEx.h"

#include <dirent.h>

#include <algorithm>
#include <new>

#include "base/AsyncTaskPool.h"
#include "base/StringUtils.h"
#include "extensions/assets-manager/AssetsManagerExInternal.h"
#include "extensions/assets-manager/HotUpdatePaths.h"
#include "extensions/assets-manager/UpdateCommit.h"
#include "network/Downloader.h"
#include "platform/FileUtils.h"

namespace keel {
namespace extension {

namespace detail {
// The resume suffix is also the downloader's temp-file suffix, so a partial version or manifest
// download can be found and deleted before it is fetched again.
const char* const kVersionFilename = "version.manifest";
const char* const kManifestFilename = "project.manifest";
const char* const kTempManifestFilename = "project.manifest.temp";
const char* const kResumeSuffix = ".tmp";
} // namespace detail

using Code = EventAssetsManagerEx::EventCode;

// Reserved ids for the version and manifest downloads. Callbacks compare against them, and tasks
// with these ids stay out of _downloadingTasks.
const std::string AssetsManagerEx::versionTaskId = "@version";
const std::string AssetsManagerEx::manifestTaskId = "@manifest";

namespace {

// Inserted before the storage folder's trailing slash: "/w/hot/" gives "/w/hot_temp/" and
// "/w/hot_unpack/".
const char* const kTempSuffix = "_temp";
const char* const kUnpackSuffix = "_unpack";
// Followed by this object's address, so each manager's events carry a distinct name.
const char* const kEventNamePrefix = "__kl_assets_manager_";
constexpr uint32_t kDownloadTimeoutSeconds = 45;

} // namespace

// The shared link's manager pointer is set here and cleared in the destructor, so anything still
// sharing the link sees null once this manager is gone.
AssetsManagerEx::AssetsManagerEx(const std::string& manifestUrl, const std::string& storagePath)
    : _link(std::make_shared<ManagerLink>()) {
    _link->manager = this;
    init(manifestUrl, storagePath);
}

AssetsManagerEx::AssetsManagerEx(const std::string& manifestUrl, const std::string& storagePath,
                                 const VersionCompareHandle& handle)
    : _versionCompareHandle(handle), _link(std::make_shared<ManagerLink>()) {
    _link->manager = this;
    init(manifestUrl, storagePath);
}

AssetsManagerEx::~AssetsManagerEx() {
    _link->manager = nullptr;
    // The flag is held by a shared_ptr, so whoever shares it can still read it after this object
    // is destroyed.
    _unpackStop->store(true);
    // Callbacks are cleared before the downloader is reset, so nothing that fires during shutdown
    // calls into a manager being destroyed.
    if (_downloader != nullptr) {
        _downloader->onTaskError = nullptr;
        _downloader->onTaskProgress = nullptr;
        _downloader->onFileTaskSuccess = nullptr;
    }
    _downloader.reset(); // stops the transfers; their resume files stay
    releaseManifests();
}

AssetsManagerEx* AssetsManagerEx::create(const std::string& manifestUrl, const std::string& storagePath) {
    // Returns null if allocation fails; otherwise the object is autoreleased, and a caller that
    // keeps it must retain it.
    auto* manager = new (std::nothrow) AssetsManagerEx(manifestUrl, storagePath);
    if (manager != nullptr) {
        manager->autorelease();
    }
    return manager;
}

std::string AssetsManagerEx::ensureTrailingSlash(const std::string& path) {
    // An empty path stays empty rather than becoming "/".
    return !path.empty() && path.back() != '/' ? path + "/" : path;
}

std::string AssetsManagerEx::parentDirectory(const std::string& path) {
    // Accepts either separator: "a/b\c" gives "a/b". A path with no separator comes back
    // unchanged.
    const size_t slash = path.find_last_of("/\\");
    return slash == std::string::npos ? path : path.substr(0, slash);
}

void AssetsManagerEx::init(const std::string& manifestUrl, const std::string& storagePath) {
    _eventName = StringUtils::format("%s%p", kEventNamePrefix, static_cast<void*>(this));
    _fileUtils = FileUtils::getInstance();
    _unpackStop = std::make_shared<std::atomic<bool>>(false);
    _taskPool = AsyncTaskPool::getInstance();

    network::DownloaderHints hints;
    // At least one task runs at a time, even when _maxConcurrentTask is zero or negative.
    hints.countOfMaxProcessingTasks = static_cast<uint32_t>(std::max(_maxConcurrentTask, 1));
    hints.timeoutInSeconds = kDownloadTimeoutSeconds;
    hints.tempFileNameSuffix = detail::kResumeSuffix;
    _downloader = std::make_shared<network::Downloader>(hints);
    _downloader->onTaskError = [this](const network::DownloadTask& task, int errorCode, int errorCodeInternal,
                                      const std::string& errorStr) {
        // Each callback holds a ScopedRetain on the manager for the length of the handler call.
        ScopedRetain hold(this);
        onDownloadError(task, errorCode, errorCodeInternal, errorStr);
    };
    _downloader->onTaskProgress = [this](const network::DownloadTask& task, int64_t, int64_t totalBytesReceived,
                                         int64_t totalBytesExpected) {
        ScopedRetain hold(this);
        // The handler takes the expected total first and the received total second.
        onDownloadProgress(static_cast<double>(totalBytesExpected), static_cast<double>(totalBytesReceived),
                           task.requestURL, task.identifier);
    };
    _downloader->onFileTaskSuccess = [this](const network::DownloadTask& task) {
        ScopedRetain hold(this);
        onDownloadSuccess(task.requestURL, task.storagePath, task.identifier);
    };

    // The order matters: the manifest paths are built from the storage paths, and loading the
    // local manifest reads the cached manifest path.
    applyStoragePath(storagePath);
    setManifestPaths();
    if (!manifestUrl.empty()) {
        loadLocalManifest(manifestUrl);
    }
}

void AssetsManagerEx::applyStoragePath(const std::string& storagePath) {
    std::string path = storagePath;
    // A relative folder lives in the writable folder, where the downloader
    // takes relative paths too.
    if (_fileUtils != nullptr && (path.empty() || path[0] != '/')) {
        // A path without a leading '/' goes under the writable folder: "hot" becomes writable +
        // "hot/".
        path = ensureTrailingSlash(_fileUtils->getWritablePath()) + path;
    }
    _storagePath = ensureTrailingSlash(path);
    _tempStoragePath.clear();
    // An empty or root folder, or no FileUtils, leaves _storagePath empty. The loaders then skip
    // the cached manifest and commit recovery.
    if (_storagePath.empty() || _storagePath == "/" || _fileUtils == nullptr) {
        _storagePath.clear();
        return;
    }
    _fileUtils->createDirectory(_storagePath);
    _tempStoragePath = _storagePath;
    _tempStoragePath.insert(_tempStoragePath.size() - 1, kTempSuffix);
    _fileUtils->createDirectory(_tempStoragePath);
    _unpackStoragePath = _storagePath;
    _unpackStoragePath.insert(_unpackStoragePath.size() - 1, kUnpackSuffix);
    discardUnpackLeftovers();
}

void AssetsManagerEx::discardUnpackLeftovers() {
    // Folders of unpackings whose run ended before their results came back.
    // Those listed now are removed on the pool: an unpacking this manager
    // starts meanwhile gets a folder of another name.
    std::vector<std::string> leftovers;
    // A missing unpack folder fails to open and nothing is queued for removal.
    if (DIR* dir = opendir(_unpackStoragePath.c_str())) {
        while (const dirent* entry = readdir(dir)) {
            const std::string name = entry->d_name;
            if (name != "." && name != "..") {
                leftovers.push_back(_unpackStoragePath + name);
            }
        }
        closedir(dir);
    }
    for (const std::string& path : leftovers) {
        removeFolderLater(_taskPool, path);
    }
}

void AssetsManagerEx::setManifestPaths() {
    // The version file and the temp manifest go in the temp folder; the cached manifest goes in
    // the storage folder.
    _cacheVersionPath = _tempStoragePath + detail::kVersionFilename;
    _cacheManifestPath = _storagePath + detail::kManifestFilename;
    _tempManifestPath = _tempStoragePath + detail::kTempManifestFilename;
}

void AssetsManagerEx::recoverInterruptedCommit() {
    if (!_storagePath.empty()) {
        recoverCommit(CommitFolders::of(_storagePath));
    }
}

void AssetsManagerEx::setLocalManifest(Manifest* manifest) {
    replaceRetained(_localManifest, manifest);
    // _assets points into the local manifest's map, so it is reset with every change of manifest,
    // and is null when there is none.
    _assets = _localManifest != nullptr ? &_localManifest->getAssetMap() : nullptr;
}

void AssetsManagerEx::releaseManifests() {
    setLocalManifest(nullptr);
    replaceRetained(_tempManifest, static_cast<Manifest*>(nullptr));
    replaceRetained(_remoteManifest, static_cast<Manifest*>(nullptr));
}

void AssetsManagerEx::removeFolder(const std::string& path) {
    if (!path.empty()) {
        removeTree(path);
    }
}

bool AssetsManagerEx::loadLocalManifest(const std::string& manifestUrl) {
    // Only a manager still in the Created state loads. On success it moves to Unchecked, so a
    // second call returns false.
    if (manifestUrl.empty() || _state != UpdateState::Created || _fileUtils == nullptr) {
        return false;
    }
    // Runs before the cached manifest is looked at.
    recoverInterruptedCommit();
    _manifestUrl = manifestUrl;
    auto* local = new (std::nothrow) Manifest();
    if (local == nullptr) {
        return false;
    }
    Manifest* cached = nullptr;
    if (!_storagePath.empty() && _fileUtils->isFileExist(_cacheManifestPath)) {
        cached = new (std::nothrow) Manifest(_cacheManifestPath);
        // An unreadable cache file is deleted, so later runs do not try it again.
        if (cached != nullptr && !cached->isLoaded()) {
            _fileUtils->removeFile(_cacheManifestPath);
            cached->release();
            cached = nullptr;
        }
    }
    if (cached != nullptr) {
        // The initial manifest is the game folder's, not the copy installed
        // in front of it.
        const std::vector<std::string> saved = _fileUtils->getSearchPaths();
        // Drops the cached manifest's search paths only while the bundled manifest is parsed, then
        // restores the full list.
        std::vector<std::string> trimmed = saved;
        for (const std::string& path : cached->getSearchPaths()) {
            const auto found = std::find(trimmed.begin(), trimmed.end(), path);
            if (found != trimmed.end()) {
                trimmed.erase(found);
            }
        }
        _fileUtils->setSearchPaths(trimmed);
        local->parseFile(manifestUrl);
        _fileUtils->setSearchPaths(saved);
    } else {
        local->parseFile(manifestUrl);
    }

    // Both manifests loaded: a newer bundled version wipes the storage folder and keeps the
    // bundled manifest. Otherwise the swap makes the cached one local, and the bundled one is
    // released below.
    if (local->isLoaded() && cached != nullptr) {
        if (local->versionNewerThan(*cached, _versionCompareHandle)) {
            // The game's own version overtook the downloaded one.
            removeFolder(_storagePath);
            _fileUtils->createDirectory(_storagePath);
        } else {
            std::swap(local, cached);
        }
    }
    if (cached != nullptr) {
        cached->release();
    }
    // setLocalManifest retains the manifest, and release then drops the creation reference. A
    // failed parse is still stored, which is why it is checked through _localManifest.
    setLocalManifest(local);
    local->release();
    if (!_localManifest->isLoaded()) {
        emitEvent(Code::NoLocalManifest);
        return false;
    }
    _localManifest->installSearchPaths();
    // May clear _inited if allocation fails, which the next test catches.
    openWorkingManifests();
    if (!_inited) {
        return false;
    }
    _state = UpdateState::Unchecked;
    return true;
}

// Takes a caller's loaded manifest instead of a file. An empty storagePath keeps the current
// folders.
bool AssetsManagerEx::loadLocalManifest(Manifest* localManifest, const std::string& storagePath) {
    if (_state != UpdateState::Created || localManifest == nullptr || !localManifest->isLoaded() ||
        _fileUtils == nullptr) {
        return false;
    }
    _inited = true;
    _canceled = false;
    if (!storagePath.empty()) {
        applyStoragePath(storagePath);
        setManifestPaths();
    }
    recoverInterruptedCommit();
    setLocalManifest(localManifest);
    if (!_storagePath.empty() && _fileUtils->isFileExist(_cacheManifestPath)) {
        auto* cached = new (std::nothrow) Manifest(_cacheManifestPath);
        if (cached != nullptr) {
            if (!cached->isLoaded()) {
                _fileUtils->removeFile(_cacheManifestPath);
            } else if (!localManifest->versionNewerThan(*cached, _versionCompareHandle)) {
                setLocalManifest(cached);
            } else {
                removeFolder(_storagePath);
                _fileUtils->createDirectory(_storagePath);
            }
            // When chosen, setLocalManifest retained the cached manifest, so dropping the creation
            // reference keeps it alive.
            cached->release();
        }
    }
    _localManifest->installSearchPaths();
    openWorkingManifests();
    if (!_inited) {
        return false;
    }
    _state = UpdateState::Unchecked;
    return true;
}

void AssetsManagerEx::openWorkingManifests() {
    _inited = true;
    _canceled = false;
    auto* temp = new (std::nothrow) Manifest(_tempManifestPath);
    // A temp manifest that exists but cannot be parsed makes the whole temp folder useless, so the
    // folder is removed. When no file exists, the unloaded object is kept.
    if (temp != nullptr && !temp->isLoaded() && _fileUtils->isFileExist(_tempManifestPath)) {
        removeFolder(_tempStoragePath);
        temp->release();
        temp = nullptr;
    }
    replaceRetained(_tempManifest, temp);
    if (temp != nullptr) {
        temp->release();
    }
    auto* remote = new (std::nothrow) Manifest();
    replaceRetained(_remoteManifest, remote);
    // If allocating the remote manifest fails, the manager is uninitialised and every manifest,
    // the local one included, is dropped.
    if (remote == nullptr) {
        _inited = false;
        releaseManifests();
        return;
    }
    remote->release();
}

void AssetsManagerEx::emitEvent(EventAssetsManagerEx::EventCode code, const std::string& assetId,
                                const std::string& message, int32_t curleCode, int32_t curlmCode) {
    // Every event except NewVersionFound, Progress and AssetDone ends the running flow.
    // NewVersionFound ends only a check, because an update goes on to download.
    if ((code != Code::NewVersionFound && code != Code::Progress && code != Code::AssetDone) ||
        (code == Code::NewVersionFound && _entry == FlowEntry::Check)) {
        _entry = FlowEntry::None;
    }
    if (!_eventCallback) {
        return;
    }
    // The event is allocated only when a callback exists to receive it.
    auto* event = new (std::nothrow)
        EventAssetsManagerEx(_eventName, this, static_cast<int32_t>(code), assetId, message, curleCode, curlmCode);
    if (event == nullptr) {
        return;
    }
    // A copy: the callback may replace itself.
    const EventCallback callback = _eventCallback;
    callback(event);
    // Drops the creation reference after the callback; a callback that keeps the event must retain
    // it.
    event->release();
}

void AssetsManagerEx::checkUpdate() {
    // While a flow runs, the call is dropped without an event.
    if (_entry != FlowEntry::None) {
        return;
    }
    if (!_inited || _localManifest == nullptr || !_localManifest->isLoaded()) {
        emitEvent(Code::NoLocalManifest);
        return;
    }
    // A state with nothing to do leaves no flow running, which would block
    // every later check and update.
    switch (_state) {
    // A known result is repeated without any network traffic. _entry is set first so that
    // emitEvent clears it again.
    case UpdateState::NeedsUpdate:
        _entry = FlowEntry::Check;
        emitEvent(Code::NewVersionFound);
        break;
    case UpdateState::UpToDate:
        _entry = FlowEntry::Check;
        emitEvent(Code::NoUpdateNeeded);
        break;
    case UpdateState::Failed:
        // Back to Unchecked, inside the range of states fetchVersionFile acts on, so the check
        // starts over.
        _state = UpdateState::Unchecked;
        _entry = FlowEntry::Check;
        fetchVersionFile();
        break;
    case UpdateState::Unchecked:
    case UpdateState::VersionQueued:
        _entry = FlowEntry::Check;
        fetchVersionFile();
        break;
    // Created and the loading states do nothing here and leave _entry at None.
    default:
        break;
    }
}

void AssetsManagerEx::update() {
    if (_entry != FlowEntry::None) {
        return;
    }
    if (!_inited || _localManifest == nullptr || !_localManifest->isLoaded()) {
        emitEvent(Code::NoLocalManifest);
        return;
    }
    // Set before the switch so that evaluateManifestFile can tell an update from a check.
    _entry = FlowEntry::Update;
    switch (_state) {
    case UpdateState::Unchecked:
        _state = UpdateState::VersionQueued;
        fetchVersionFile();
        break;
    case UpdateState::VersionQueued:
        fetchVersionFile();
        break;
    // Resumes at whatever step an earlier flow reached.
    case UpdateState::VersionArrived:
        evaluateVersionFile();
        break;
    case UpdateState::ManifestQueued:
        fetchManifestFile();
        break;
    case UpdateState::ManifestArrived:
        evaluateManifestFile();
        break;
    case UpdateState::NeedsUpdate:
    case UpdateState::ReadyToUpdate:
    case UpdateState::Failed:
        // With no loaded remote manifest, for example after useFreshRemoteManifest replaced it,
        // the manifest is fetched again before downloading.
        if (_remoteManifest == nullptr || !_remoteManifest->isLoaded()) {
            _state = UpdateState::ManifestQueued;
            fetchManifestFile();
        } else if (_state == UpdateState::Failed) {
            _entry = FlowEntry::None; // failed assets are retried by downloadFailedAssets
        } else {
            beginUpdate();
        }
        break;
    // A download already in flight carries the flow on; its callback then finds _entry set to
    // Update.
    case UpdateState::VersionLoading:
    case UpdateState::ManifestLoading:
        break;
    default:
        _entry = FlowEntry::None;
        break;
    }
}

bool AssetsManagerEx::startFileTask(const std::string& url, const std::string& storagePath, const std::string& id,
                                    uint64_t maxBytes) {
    // Recorded before the task is created. If the downloader reports a failure during creation,
    // taskEnded removes the id, and the count test below does not report it a second time.
    _inFlight.insert(id);
    reportActivity();
    std::shared_ptr<const network::DownloadTask> task =
        _downloader->createDownloadFileTask(url, storagePath, id, maxBytes);
    if (task != nullptr) {
        // The version and manifest downloads are tracked only through _state.
        if (id != versionTaskId && id != manifestTaskId) {
            _downloadingTasks[id] = std::move(task);
        }
        return true;
    }
    if (_inFlight.count(id) != 0) {
        // Not started and not reported either (no memory): it fails here.
        network::DownloadTask failed;
        failed.identifier = id;
        failed.requestURL = url;
        failed.storagePath = storagePath;
        onDownloadError(failed, network::Downloader::ERROR_IMPL_INTERNAL, 0, "Unable to start the download");
    }
    return false;
}

void AssetsManagerEx::taskEnded(const std::string& id) {
    _inFlight.erase(id);
    reportActivity();
}

void AssetsManagerEx::reportActivity() {
    const bool busy = isBusy();
    // The activity callback fires only when the busy flag flips between idle and busy.
    if (busy == _reportedBusy) {
        return;
    }
    _reportedBusy = busy;
    // The callback is copied, so it may replace itself while running.
    if (const ActivityCallback callback = _activityCallback) {
        callback(busy);
    }
}

void AssetsManagerEx::fetchVersionFile() {
    // Acts only in states up to VersionQueued.
    if (_state > UpdateState::VersionQueued) {
        return;
    }
    const std::string url = _localManifest->getVersionFileUrl();
    // With no version file URL, the flow goes straight to the manifest.
    if (url.empty()) {
        _state = UpdateState::ManifestQueued;
        fetchManifestFile();
        return;
    }
    _state = UpdateState::VersionLoading;
    // A partial file of an earlier check is of another file: never resumed.
    removeEntry(_cacheVersionPath + detail::kResumeSuffix);
    // Recreated because finishUpToDate removes the temp folder.
    _fileUtils->createDirectory(_tempStoragePath);
    // No larger than a manifest can be read: a server that sends more
    // must not fill the disk.
    startFileTask(url, _cacheVersionPath, versionTaskId, Manifest::kMaxManifestBytes);
}

void AssetsManagerEx::evaluateVersionFile() {
    if (_state != UpdateState::VersionArrived) {
        return;
    }
    // If allocation fails, the state stays VersionArrived, and a later update() evaluates the file
    // again.
    if (!useFreshRemoteManifest()) {
        return;
    }
    _remoteManifest->parseVersionFile(_cacheVersionPath);
    // An unreadable version file is not taken as up to date; the flow moves on to the full
    // manifest. A local version of 1.3 against a remote 1.2 stops here.
    if (_remoteManifest->isVersionLoaded() && _localManifest->versionAtLeast(*_remoteManifest, _versionCompareHandle)) {
        finishUpToDate();
        return;
    }
    _state = UpdateState::ManifestQueued;
    fetchManifestFile();
}

void AssetsManagerEx::fetchManifestFile() {
    if (_state != UpdateState::ManifestQueued) {
        return;
    }
    const std::string url = _localManifest->getManifestFileUrl();
    if (url.empty()) {
        // With no manifest URL, the state returns to Unchecked and the flow ends with
        // ManifestFetchFailed.
        _state = UpdateState::Unchecked;
        emitEvent(Code::ManifestFetchFailed);
        return;
    }
    _state = UpdateState::ManifestLoading;
    // Deletes a partial earlier download so it is never resumed.
    removeEntry(_tempManifestPath + detail::kResumeSuffix);
    _fileUtils->createDirectory(_tempStoragePath);
    startFileTask(url, _tempManifestPath, manifestTaskId, Manifest::kMaxManifestBytes);
}

void AssetsManagerEx::evaluateManifestFile() {
    if (_state != UpdateState::ManifestArrived || !useFreshRemoteManifest()) {
        return;
    }
    _remoteManifest->parseFile(_tempManifestPath);
    if (!_remoteManifest->isLoaded()) {
        // Unchecked rather than Failed, so the next check downloads again from the start.
        _state = UpdateState::Unchecked;
        emitEvent(Code::ManifestUnreadable);
        return;
    }
    if (_localManifest->versionAtLeast(*_remoteManifest, _versionCompareHandle)) {
        finishUpToDate();
        return;
    }
    _state = UpdateState::NeedsUpdate;
    // A check prepares the update and an update begins it. The event that follows ends only the
    // check's flow.
    if (_entry == FlowEntry::Check) {
        prepareUpdate();
    } else if (_entry == FlowEntry::Update) {
        beginUpdate();
    }
    emitEvent(Code::NewVersionFound);
}

bool AssetsManagerEx::useFreshRemoteManifest() {
    // The manifest of an update in progress keeps its download states: a
    // newly fetched one is read into an object of its own.
    if (_remoteManifest == nullptr || _remoteManifest == _tempManifest) {
        auto* remote = new (std::nothrow) Manifest();
        if (remote == nullptr) {
            return false;
        }
        replaceRetained(_remoteManifest, remote);
        remote->release();
    }
    return true;
}

void AssetsManagerEx::finishUpToDate() {
    // The downloaded files are no longer needed, so the temp folder goes.
    _state = UpdateState::UpToDate;
    removeFolder(_tempStoragePath);
    emitEvent(Code::NoUpdateNeeded);
}

bool AssetsManagerEx::loadRemoteManifest(Manifest* remoteManifest) {
    // A caller's remote manifest is accepted only before any version download has started.
    if (!_inited || remoteManifest == nullptr || _state > UpdateState::VersionQueued ||
        !remoteManifest->isLoaded() || _localManifest == nullptr) {
        return false;
    }
    replaceRetained(_remoteManifest, remoteManifest);
    if (_localManifest->versionAtLeast(*_remoteManifest, _versionCompareHandle)) {
        finishUpToDate();
    } else {
        _state = UpdateState::NeedsUpdate;
        emitEvent(Code::NewVersionFound);
    }
    return true;
}

void AssetsManagerEx::onDownloadError(const network::DownloadTask& task, int errorCode, int errorCodeInternal,
                                      const std::string& errorStr) {
    const std::string id = task.identifier;
    taskEnded(id);
    // A failed version download is not fatal; the flow falls back to the manifest.
    if (id == versionTaskId) {
        // Without a version file the manifest itself tells.
        if (_state == UpdateState::VersionLoading) {
            _state = UpdateState::ManifestQueued;
            fetchManifestFile();
        }
        return;
    }
    if (id == manifestTaskId) {
        if (_state == UpdateState::ManifestLoading) {
            // Failed with no loaded remote manifest: the next update() fetches the manifest again.
            _state = UpdateState::Failed;
            emitEvent(Code::ManifestFetchFailed, id, errorStr, errorCode, errorCodeInternal);
        }
        return;
    }
    // An asset task leaves the tracked tasks and is handled as one failed unit.
    _downloadingTasks.erase(id);
    onUnitFailed(id, errorStr, errorCode, errorCodeInternal);
}

void AssetsManagerEx::onDownloadSuccess(const std::string&, const std::string& storagePath,
                                        const std::string& customId) {
    taskEnded(customId);
    if (customId == versionTaskId) {
        // Results that arrive in any other state are ignored.
        if (_state == UpdateState::VersionLoading) {
            _state = UpdateState::VersionArrived;
            evaluateVersionFile();
        }
        return;
    }
    if (customId == manifestTaskId) {
        if (_state == UpdateState::ManifestLoading) {
            _state = UpdateState::ManifestArrived;
            evaluateManifestFile();
        }
        return;
    }
    // The task leaves the tracked tasks before the file is handed on for acceptance.
    _downloadingTasks.erase(customId);
    acceptDownloadedAsset(customId, storagePath);
}

} // namespace extension
} // namespace keel
