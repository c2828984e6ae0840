/*
 * Maps uuids to SkeletonDataInfo records and keeps every live record in _records, including
 * records no longer mapped because other data replaced them while renderers held them. Each script
 * use is counted in a record's _uuidReferences and matched by one Ref retain, so detach can give
 * them all back at once. Renderers take plain retains. A record's destructor calls recordGone,
 * which unmaps and forgets it and passes its texture indices to the destroy callback.
 */
#include "editor-support/spine-support/SkeletonDataMgr.h"

#include "base/Log.h"

namespace spine {

SkeletonDataMgr* SkeletonDataMgr::getInstance() {
    if (_instance == nullptr) {
        _instance = new SkeletonDataMgr();
    }
    return _instance;
}

void SkeletonDataMgr::destroyInstance() {
    // The destructor run here detaches every uuid before _instance is cleared.
    delete _instance;
    _instance = nullptr;
}

SkeletonDataMgr::~SkeletonDataMgr() {
    // The scripts' references go first (reporting what dies), then whatever
    // renderers still hold stops reporting here.
    while (!_dataInfos.empty()) {
        // Copied, because detach erases the entry the iterator points to.
        const std::string uuid = _dataInfos.begin()->first;
        detach(uuid);
    }
    // Records that renderers still hold survive. With _manager cleared, their later destruction
    // does not call back into this deleted manager.
    for (SkeletonDataInfo* info : _records) {
        info->_manager = nullptr;
    }
    _records.clear();
}

bool SkeletonDataMgr::hasSkeletonData(const std::string& uuid) const { return _dataInfos.count(uuid) != 0; }

void SkeletonDataMgr::setSkeletonData(const std::string& uuid, SkeletonData* data, Atlas* atlas,
                                      AttachmentLoader* attachmentLoader, const std::vector<int32_t>& texturesIndex) {
    // Example: the old record has 2 script references and 1 renderer retain, so its count is 3.
    // detach gives back the 2, and the record lives on unmapped at 1 until the renderer releases
    // it.
    detach(uuid);
    auto* info = new SkeletonDataInfo(uuid, data, atlas, attachmentLoader, texturesIndex);
    info->_manager = this;
    _records.insert(info);
    _dataInfos[uuid] = info;
}

SkeletonData* SkeletonDataMgr::retainByUUID(const std::string& uuid) {
    auto it = _dataInfos.find(uuid);
    if (it == _dataInfos.end()) {
        return nullptr;
    }
    // Both counts move together, so detach can later give back exactly the script references.
    ++it->second->_uuidReferences;
    it->second->retain();
    return it->second->data;
}

void SkeletonDataMgr::releaseByUUID(const std::string& uuid) {
    auto it = _dataInfos.find(uuid);
    if (it == _dataInfos.end()) {
        return;
    }
    SkeletonDataInfo* info = it->second;
    // The Ref retains taken by renderers are never spent by a script release.
    if (info->_uuidReferences <= 0) {
        keel::log("Spine: skeleton data %s released more often than retained; the release is ignored", uuid.c_str());
        return;
    }
    --info->_uuidReferences;
    info->release();
}

SkeletonDataInfo* SkeletonDataMgr::retainRecordByUUID(const std::string& uuid) {
    auto it = _dataInfos.find(uuid);
    if (it == _dataInfos.end()) {
        return nullptr;
    }
    it->second->retain();
    return it->second;
}

SkeletonDataInfo* SkeletonDataMgr::findRecordByUUID(const std::string& uuid) const {
    auto it = _dataInfos.find(uuid);
    return it != _dataInfos.end() ? it->second : nullptr;
}

bool SkeletonDataMgr::holdsData(const SkeletonData* data) const {
    // A linear scan over all live records, mapped or not.
    for (const SkeletonDataInfo* info : _records) {
        if (info->getData() == data) {
            return true;
        }
    }
    return false;
}

void SkeletonDataMgr::detach(const std::string& uuid) {
    auto it = _dataInfos.find(uuid);
    if (it == _dataInfos.end()) {
        return;
    }
    SkeletonDataInfo* info = it->second;
    // Erased before the releases, so the record being released is no longer found under its uuid.
    _dataInfos.erase(it);
    // Held by renderers too: it lives on for them.
    int32_t references = info->_uuidReferences;
    info->_uuidReferences = 0;
    // Keeps the record alive across the loop, so it can be destroyed only at the last release
    // below, after every script reference is given back. Example: 1 script reference at count 1
    // goes 2, 1, 0.
    info->retain();
    while (references-- > 0) {
        info->release();
    }
    info->release();
}

void SkeletonDataMgr::recordGone(SkeletonDataInfo* info) {
    auto it = _dataInfos.find(info->getUUID());
    // Compared by identity, because the uuid may already map a newer record.
    if (it != _dataInfos.end() && it->second == info) {
        _dataInfos.erase(it);
    }
    _records.erase(info);
    info->_manager = nullptr;
    if (_destroyCallback) {
        // The callback may replace itself.
        const DestroyCallback callback = _destroyCallback;
        for (int32_t index : info->texturesIndex) {
            callback(index);
        }
    }
}

} // namespace spine
