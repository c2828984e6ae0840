// The download batch of AssetsManagerEx: planning, the transfer queue,
// checking and unpacking each asset, and the commit.

#include <stdlib.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <memory>

#include "base/AsyncTaskPool.h"
#include "base/StringUtils.h"
#include "extensions/assets-manager/AssetsManagerEx.h"
#include "extensions/assets-manager/AssetsManagerExInternal.h"
#include "extensions/assets-manager/CommitRegistry.h"
#include "extensions/assets-manager/FileDigest.h"
#include "extensions/assets-manager/HotUpdatePaths.h"
#include "extensions/assets-manager/UpdateCommit.h"
#include "extensions/assets-manager/ZipUnpack.h"
#include "network/Downloader.h"
#include "platform/FileUtils.h"

namespace keel {
namespace extension {

using Code = EventAssetsManagerEx::EventCode;

namespace {

const char* const kMd5Query = "?md5=";
const char* const kVerificationFailed = "Asset file verification failed after downloaded";
const char* const kMd5Mismatch = "Asset file does not match its md5 after downloaded";
const char* const kPathRefused = "Asset path refused: it is not a relative path inside the storage folder";
const char* const kUnzipFailedPrefix = "Unable to decompress file ";
const char* const kCommitFailed = "Unable to install the update: the previous version stays";

} // namespace

void AssetsManagerEx::resetBookkeeping() {
    _failedUnits.clear();
    _downloadUnits.clear();
    _downloadedSize.clear();
    _downloadedSum = 0.0;
    _totalToDownload = 0;
    _totalWaiting = 0;
    _nextSavePoint = 0.0f;
    _sizeCollected = 0;
    _percent = 0.0f;
    _percentByFile = 0.0f;
    _totalSize = 0.0;
    _totalDownloaded = 0.0;
    _resuming = false;
    _totalKnown = false;
}

void AssetsManagerEx::prepareUpdate() {
    if (_state != UpdateState::NeedsUpdate || _remoteManifest == nullptr || _localManifest == nullptr) {
        return;
    }
    resetBookkeeping();
    if (_tempManifest != nullptr && _tempManifest->isLoaded() && _tempManifest->isUpdating() &&
        _tempManifest->sameVersionAs(*_remoteManifest)) {
        // The same version was being downloaded: go on where it stopped.
        _tempManifest->saveJson(_tempManifestPath);
        _tempManifest->collectUnfinishedUnits(_downloadUnits);
        _totalToDownload = _totalWaiting = static_cast<int32_t>(_downloadUnits.size());
        _resuming = true;
        for (const auto& entry : _downloadUnits) {
            if (entry.second.size > 0) {
                _totalSize += entry.second.size;
            }
        }
        _state = UpdateState::ReadyToUpdate;
        return;
    }
    if (_tempManifest != nullptr) {
        removeFolder(_tempStoragePath);
        replaceRetained(_tempManifest, static_cast<Manifest*>(nullptr));
    }
    _fileUtils->createDirectory(_tempStoragePath);
    replaceRetained(_tempManifest, _remoteManifest);

    const auto changes = _localManifest->diffAgainst(*_remoteManifest);
    if (changes.empty()) {
        _remoteManifest->saveJson(_tempManifestPath);
        commitUpdate();
        return;
    }
    // Saved once, below, with every state recorded: a large manifest takes
    // a while to write.
    const std::string& packageUrl = _remoteManifest->getPackageUrl();
    for (const auto& entry : changes) {
        if (entry.second.kind == ChangeKind::Removed) {
            continue;
        }
        const ManifestAsset& asset = entry.second.asset;
        FetchUnit unit;
        unit.sourceUrl = packageUrl + encodeUrlPath(asset.path) + kMd5Query + encodeUrlQueryValue(asset.md5);
        unit.storagePath = _tempStoragePath + asset.path;
        unit.unitId = entry.first;
        unit.size = asset.size;
        _downloadUnits.emplace(entry.first, std::move(unit));
        _tempManifest->markAssetState(entry.first, AssetState::Pending);
        _totalSize += asset.size;
    }
    _tempManifest->setUpdating(true);
    _tempManifest->saveJson(_tempManifestPath);
    _totalToDownload = _totalWaiting = static_cast<int32_t>(_downloadUnits.size());
    _state = UpdateState::ReadyToUpdate;
}

void AssetsManagerEx::beginUpdate() {
    if (_state == UpdateState::NeedsUpdate) {
        prepareUpdate();
    }
    if (_state != UpdateState::ReadyToUpdate) {
        return;
    }
    _totalSize = 0.0;
    _state = UpdateState::Updating;
    const std::string message =
        _resuming ? StringUtils::format("Resuming from previous unfinished update, %d files remains to be finished.",
                                        _totalToDownload)
                  : StringUtils::format("Start to update %d files from remote package.", _totalToDownload);
    emitEvent(Code::Progress, "", message);
    startBatch();
}

void AssetsManagerEx::startBatch() {
    ++_batchSerial;
    _queue.clear();
    _fileUtils->createDirectory(_tempStoragePath);
    for (const auto& entry : _downloadUnits) {
        if (entry.second.size > 0) {
            _totalSize += entry.second.size;
            ++_sizeCollected;
        }
        _queue.push_back(entry.first);
    }
    if (_sizeCollected == _totalToDownload) {
        _totalKnown = true;
    }
    pumpQueue();
}

void AssetsManagerEx::pumpQueue() {
    // A transfer refused at once reports while the queue is being pumped,
    // and an event of the finished batch may start the next (a retry from
    // the "update failed" event): the pump then goes round again instead of
    // nesting, whether or not the round that asked for it ended a batch.
    if (_pumping) {
        _pumpAgain = true;
        return;
    }
    _pumping = true;
    do {
        _pumpAgain = false;
        pumpOnce();
    } while (_pumpAgain);
    _pumping = false;
}

void AssetsManagerEx::pumpOnce() {
    if (_state != UpdateState::Updating) {
        return; // no batch is running: a late report has nothing to finish
    }
    if (_totalWaiting == 0 || (_canceled && _currentTasks == 0)) {
        onAllUnitsDone();
        return;
    }
    // At least one at a time, whatever was set: none would never finish.
    const int32_t limit = std::max(_maxConcurrentTask, 1);
    while (_currentTasks < limit && !_queue.empty() && !_canceled) {
        const std::string id = _queue.back();
        _queue.pop_back();
        const auto found = _downloadUnits.find(id);
        if (found == _downloadUnits.end()) {
            continue;
        }
        ++_currentTasks;
        startUnit(FetchUnit(found->second));
    }
    if (_tempManifest != nullptr && _percentByFile / 100.0f > _nextSavePoint) {
        _tempManifest->saveJson(_tempManifestPath);
        _nextSavePoint += 0.1f;
    }
}

bool AssetsManagerEx::isManagerFile(const std::string& path) const {
    const std::string resume = detail::kResumeSuffix;
    const std::string installedName = _tempStoragePath + detail::kManifestFilename;
    for (const std::string& own : {_cacheVersionPath, _tempManifestPath, installedName}) {
        if (path == own || path == own + resume) {
            return true;
        }
    }
    return false;
}

void AssetsManagerEx::startUnit(const FetchUnit& unit) {
    // The names of the manager's own tasks and files are no asset's.
    const bool reservedId = unit.unitId == versionTaskId || unit.unitId == manifestTaskId;
    const std::string relative = pathBelow(_tempStoragePath, unit.storagePath);
    const std::string target = reservedId ? std::string() : containedPath(_tempStoragePath, relative);
    if (target.empty() || target.back() == '/' || isManagerFile(target)) {
        onUnitFailed(unit.unitId, kPathRefused, 0, 0);
        return;
    }
    makeFolders(parentDirectory(target));
    if (startFileTask(unit.sourceUrl, target, unit.unitId) && _tempManifest != nullptr) {
        _tempManifest->markAssetState(unit.unitId, AssetState::InProgress);
    }
}

void AssetsManagerEx::acceptDownloadedAsset(const std::string& id, const std::string& filePath) {
    const ManifestAsset* found = nullptr;
    if (_remoteManifest != nullptr) {
        const auto& assets = _remoteManifest->getAssetMap();
        const auto it = assets.find(id);
        found = it != assets.end() ? &it->second : nullptr;
    }
    if (found == nullptr) {
        onUnitSucceeded(id);
        return;
    }
    const ManifestAsset asset = *found;
    // The manifest's checksum is checked whether or not the scripts check too.
    if (!asset.md5.empty() && !fileMatchesMd5(filePath, asset.md5)) {
        removeEntry(filePath);
        onUnitFailed(id, kMd5Mismatch, 0, 0);
        return;
    }
    if (const VerifyCallback verify = _verifyCallback) {
        if (!verify(filePath, asset)) {
            removeEntry(filePath);
            onUnitFailed(id, kVerificationFailed, 0, 0);
            return;
        }
    }
    if (asset.compressed) {
        decompressDownloadedZip(id, filePath, asset.size);
        return;
    }
    onUnitSucceeded(id);
}

void AssetsManagerEx::onDownloadProgress(double total, double downloaded, const std::string&,
                                         const std::string& customId) {
    if (customId == versionTaskId || customId == manifestTaskId) {
        _percent = total > 0.0 ? static_cast<float>(100.0 * downloaded / total) : 0.0f;
        emitEvent(Code::Progress, customId);
        return;
    }
    // A running sum: adding up every asset at each report would make a large
    // update quadratic. A new asset's first bytes count from its next report.
    const auto entry = _downloadedSize.find(customId);
    if (entry != _downloadedSize.end()) {
        _downloadedSum += downloaded - entry->second;
        entry->second = downloaded;
        _totalDownloaded = _downloadedSum;
    } else {
        _totalDownloaded = _downloadedSum;
        _downloadedSum += downloaded;
        if (_tempManifest != nullptr) {
            _tempManifest->markAssetState(customId, AssetState::InProgress);
        }
        _downloadedSize.emplace(customId, downloaded);
        const auto unit = _downloadUnits.find(customId);
        // An unknown total (-1) tells nothing about the size.
        if (unit != _downloadUnits.end() && unit->second.size == 0.0f && total > 0.0) {
            _totalSize += total;
            if (++_sizeCollected == _totalToDownload) {
                _totalKnown = true;
            }
        }
    }
    if (_totalKnown && _state == UpdateState::Updating && _totalSize > 0.0) {
        const float current = static_cast<float>(100.0 * _totalDownloaded / _totalSize);
        if (std::floor(current) != std::floor(_percent)) {
            _percent = current;
            emitEvent(Code::Progress, customId);
        }
    }
}

void AssetsManagerEx::onUnitSucceeded(const std::string& id) {
    if (_tempManifest != nullptr) {
        _tempManifest->markAssetState(id, AssetState::Finished);
    }
    _failedUnits.erase(id);
    if (_downloadUnits.count(id) != 0 && _totalWaiting > 0) {
        --_totalWaiting;
        _percentByFile = static_cast<float>(_totalToDownload - _totalWaiting) * 100.0f /
                         static_cast<float>(_totalToDownload);
        emitEvent(Code::Progress);
    }
    emitEvent(Code::AssetDone, id);
    _currentTasks = std::max(0, _currentTasks - 1);
    pumpQueue();
}

void AssetsManagerEx::onUnitFailed(const std::string& id, const std::string& message, int32_t code,
                                   int32_t internalCode) {
    const auto unit = _downloadUnits.find(id);
    if (unit != _downloadUnits.end()) {
        if (_totalWaiting > 0) {
            --_totalWaiting;
        }
        _failedUnits.emplace(id, unit->second);
    }
    emitEvent(Code::AssetFailed, id, message, code, internalCode);
    if (_tempManifest != nullptr) {
        _tempManifest->markAssetState(id, AssetState::Pending);
    }
    _currentTasks = std::max(0, _currentTasks - 1);
    pumpQueue();
}

void AssetsManagerEx::removeFolderLater(AsyncTaskPool* pool, const std::string& path) {
    const auto remove = [path] { removeTree(path); };
    if (pool == nullptr || !pool->enqueue(AsyncTaskPool::TaskType::OTHER, nullptr, nullptr, remove)) {
        // No worker to take it: left behind, the folder would hold its
        // files until the next start.
        remove();
    }
}

void AssetsManagerEx::decompressDownloadedZip(const std::string& id, const std::string& zipPath, float declaredSize) {
    const std::string message = kUnzipFailedPrefix + zipPath;
    AsyncTaskPool* pool = _taskPool;
    // The folder of this unpacking: "<storage>_unpack/XXXXXX/", holding the
    // archive and, under "files/", what it unpacks, laid out as in the
    // temporary folder.
    std::string staging = _unpackStoragePath + "XXXXXX";
    const bool staged = pool != nullptr && makeFolders(_unpackStoragePath) && mkdtemp(&staging[0]) != nullptr;
    staging += "/";
    const std::string archive = staging + "archive.zip";
    const std::string files = staging + "files/";
    const std::string folder = parentDirectory(zipPath) + "/";
    if (!staged || folder.compare(0, _tempStoragePath.size(), _tempStoragePath) != 0 ||
        std::rename(zipPath.c_str(), archive.c_str()) != 0) {
        removeEntry(zipPath);
        if (staged) {
            removeTree(staging);
        }
        emitEvent(Code::UnzipFailed, "", message);
        onUnitFailed(id, message, 0, 0);
        return;
    }
    UnpackRules rules;
    rules.maxBytes = unpackBudget(declaredSize);
    // The manager's own files in the temporary folder are no archive's.
    const std::string resume = detail::kResumeSuffix;
    for (const std::string name : {detail::kVersionFilename, detail::kTempManifestFilename,
                                   detail::kManifestFilename}) {
        rules.reservedPaths.push_back(name);
        rules.reservedPaths.push_back(name + resume);
    }
    const std::shared_ptr<std::atomic<bool>> stop = _unpackStop;
    rules.keepGoing = [stop] { return !stop->load(); };
    const std::string below = folder.substr(_tempStoragePath.size());
    auto unpacked = std::make_shared<bool>(false);
    const uint64_t batch = _batchSerial;
    // The worker touches none of the manager's fields and no file outside
    // its folder; the result comes back to the manager only if it is still
    // there.
    const std::shared_ptr<const ManagerLink> link = _link;
    const bool queued = pool->enqueue(
        AsyncTaskPool::TaskType::OTHER,
        [link, pool, id, zipPath, staging, batch, unpacked](void*) {
            AssetsManagerEx* manager = link->manager;
            if (manager == nullptr) {
                removeFolderLater(pool, staging);
                return;
            }
            ScopedRetain hold(manager);
            manager->finishUnpacking(id, zipPath, staging, batch, *unpacked);
        },
        nullptr,
        [archive, files, below, staging, rules, stop, unpacked] {
            *unpacked = makeFolders(files) && unpackZipArchive(archive, files, below, rules);
            removeEntry(archive);
            if (!*unpacked || stop->load()) {
                // Failed, or its manager is gone: nothing will take these files.
                *unpacked = false;
                removeTree(staging);
            }
        });
    if (!queued) {
        // No worker to unpack on (the process may have no thread left): the
        // unit fails as an archive that cannot be unpacked does, and the
        // update with it; the previous version stays.
        removeFolderLater(pool, staging);
        const std::string reason = message + ": no thread could be started to unpack it";
        emitEvent(Code::UnzipFailed, "", reason);
        onUnitFailed(id, reason, 0, 0);
        return;
    }
    ++_unpacking;
    reportActivity();
}

void AssetsManagerEx::finishUnpacking(const std::string& id, const std::string& zipPath, const std::string& staging,
                                      uint64_t batch, bool unpacked) {
    --_unpacking;
    reportActivity();
    if (batch != _batchSerial) {
        removeFolderLater(_taskPool, staging); // of an update that is over
        return;
    }
    // Moved in whole folders where the temporary folder has none yet.
    const bool installed = unpacked && moveTreeInto(staging + "files/", _tempStoragePath);
    if (installed) {
        removeTree(staging);
        onUnitSucceeded(id);
        return;
    }
    removeFolderLater(_taskPool, staging);
    const std::string message = kUnzipFailedPrefix + zipPath;
    emitEvent(Code::UnzipFailed, "", message);
    onUnitFailed(id, message, 0, 0);
}

void AssetsManagerEx::onAllUnitsDone() {
    if (_canceled) {
        // What never started failed as well: the update is not complete.
        for (const std::string& id : _queue) {
            const auto unit = _downloadUnits.find(id);
            if (unit != _downloadUnits.end()) {
                _failedUnits.emplace(id, unit->second);
            }
        }
        _queue.clear();
    }
    if (_tempManifest != nullptr) {
        _tempManifest->saveJson(_tempManifestPath);
    }
    if (!_failedUnits.empty() || _totalWaiting > 0) {
        _state = UpdateState::Failed;
        emitEvent(Code::UpdateIncomplete);
        return;
    }
    if (_state == UpdateState::Updating) {
        commitUpdate();
    }
}

void AssetsManagerEx::commitUpdate() {
    Manifest* installed = _tempManifest != nullptr ? _tempManifest : _remoteManifest;
    if (installed == nullptr || _remoteManifest == nullptr || _storagePath.empty()) {
        _state = UpdateState::Failed;
        emitEvent(Code::UpdateIncomplete, "", kCommitFailed);
        return;
    }
    installed->setUpdating(false);
    std::vector<std::string> removed;
    if (_localManifest != nullptr) {
        for (const auto& entry : _localManifest->diffAgainst(*_remoteManifest)) {
            if (entry.second.kind == ChangeKind::Removed) {
                removed.push_back(entry.second.asset.path);
            }
        }
    }
    const std::string resumeSuffix = detail::kResumeSuffix;
    const std::vector<std::string> skipped{
        detail::kVersionFilename, detail::kTempManifestFilename, std::string(detail::kVersionFilename) + resumeSuffix,
        std::string(detail::kTempManifestFilename) + resumeSuffix};
    // Recorded in the data folder first, so that the next start finishes or
    // undoes this commit if it is cut short, before any script reads the
    // folder.
    const CommitFolders folders = CommitFolders::of(_storagePath);
    const CommitRegistry registry(_fileUtils->getWritablePath());
    bool committed = registry.add(_storagePath);
    if (committed) {
        committed = commitUpdateFiles(folders, skipped, removed, installed->toJsonText());
        if (!entryExists(folders.journal)) {
            registry.remove(_storagePath);
        }
    }
    if (!committed) {
        // The previous version stays. The downloads stay for another try
        // unless the commit had to drop them.
        installed->setUpdating(true);
        if (_fileUtils->isFileExist(_tempManifestPath)) {
            installed->saveJson(_tempManifestPath);
        } else {
            replaceRetained(_tempManifest, static_cast<Manifest*>(nullptr));
        }
        _state = UpdateState::Failed;
        emitEvent(Code::UpdateIncomplete, "", kCommitFailed);
        return;
    }
    Manifest* newest = _remoteManifest;
    newest->retain();
    setLocalManifest(newest);
    newest->release();
    _localManifest->setManifestRoot(_storagePath);
    replaceRetained(_remoteManifest, static_cast<Manifest*>(nullptr));
    replaceRetained(_tempManifest, static_cast<Manifest*>(nullptr));
    _localManifest->installSearchPaths();
    _state = UpdateState::UpToDate;
    removeFolder(_tempStoragePath);
    emitEvent(Code::UpdateDone);
}

void AssetsManagerEx::downloadFailedAssets() {
    runUnits(_failedUnits);
}

void AssetsManagerEx::runUnits(const FetchUnits& failed) {
    if (!_inited) {
        emitEvent(Code::NoLocalManifest);
        return;
    }
    if (_state == UpdateState::Updating || _localManifest == nullptr || !_localManifest->isLoaded() ||
        _remoteManifest == nullptr || !_remoteManifest->isLoaded()) {
        return;
    }
    // A copy: the failed list empties as retries succeed.
    const FetchUnits units = failed;
    _state = UpdateState::Updating;
    _downloadUnits.clear();
    _downloadedSize.clear();
    _downloadedSum = 0.0;
    _percent = 0.0f;
    _percentByFile = 0.0f;
    _totalKnown = false;
    _sizeCollected = 0;
    _totalSize = 0.0;
    _totalDownloaded = 0.0;
    _nextSavePoint = 0.0f;
    _totalToDownload = _totalWaiting = static_cast<int32_t>(units.size());
    if (units.empty()) {
        onAllUnitsDone();
        return;
    }
    _downloadUnits = units;
    startBatch();
}

void AssetsManagerEx::cancelUpdate() {
    if (_canceled) {
        return;
    }
    _canceled = true;
    // Each aborted transfer reports its failure later; none starts again.
    const auto tasks = std::move(_downloadingTasks);
    _downloadingTasks.clear();
    for (const auto& entry : tasks) {
        _downloader->abort(*entry.second);
    }
}

} // namespace extension
} // namespace keel
