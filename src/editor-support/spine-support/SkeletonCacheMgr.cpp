/*
 * Keeps one shared SkeletonCache per uuid and checks it against the record that the skeleton data
 * manager maps under that uuid now. buildSkeletonCache reuses an entry only while its cache was
 * built from that same record. Otherwise it drops the entry's reference and builds anew. Each
 * entry holds one retain, taken only when the new cache got a skeleton. removeSkeletonCache and
 * the destructor give that retain back.
 */
#include "editor-support/spine-support/SkeletonCacheMgr.h"

#include "editor-support/spine-support/SkeletonCache.h"
#include "editor-support/spine-support/SkeletonDataMgr.h"

namespace spine {

SkeletonCacheMgr* SkeletonCacheMgr::getInstance() {
    if (_instance == nullptr) {
        _instance = new SkeletonCacheMgr();
    }
    return _instance;
}

void SkeletonCacheMgr::destroyInstance() {
    SkeletonCacheMgr* manager = _instance;
    // Cleared before the delete, so anything the caches' releases reach during destruction finds
    // _instance null.
    _instance = nullptr;
    delete manager;
}

SkeletonCacheMgr::SkeletonCacheMgr() { _caches.max_load_factor(1.0f); }

SkeletonCacheMgr::~SkeletonCacheMgr() {
    // Released from a copy: a cache's last release may reach the manager.
    std::unordered_map<std::string, SkeletonCache*> caches;
    // Swapped out first, so _caches is already empty while the releases run.
    caches.swap(_caches);
    for (auto& entry : caches) {
        if (entry.second != nullptr) {
            entry.second->release();
        }
    }
}

SkeletonCache* SkeletonCacheMgr::buildSkeletonCache(const std::string& uuid) {
    SkeletonDataInfo* current = SkeletonDataMgr::getInstance()->findRecordByUUID(uuid);
    auto it = _caches.find(uuid);
    if (it != _caches.end()) {
        SkeletonCache* cache = it->second;
        // A null current, meaning the uuid has no data now, never matches, so the stale entry is
        // dropped.
        if (cache != nullptr && current != nullptr && cache->getDataInfo() == current) {
            return cache;
        }
        // Built from data the uuid no longer names.
        _caches.erase(it);
        if (cache != nullptr) {
            cache->release();
        }
    }
    auto* cache = new SkeletonCache();
    cache->initWithUUID(uuid);
    // A cache without a skeleton is returned but not stored, so the next request tries again.
    if (cache->getSkeleton() != nullptr) {
        cache->retain();
        _caches[uuid] = cache;
    }
    // Balances the new: a stored cache goes from 2 references to the manager's 1 once the pool
    // drains, and an unstored one goes to 0.
    cache->autorelease();
    return cache;
}

void SkeletonCacheMgr::removeSkeletonCache(const std::string& uuid) {
    auto it = _caches.find(uuid);
    if (it == _caches.end()) {
        return;
    }
    SkeletonCache* cache = it->second;
    // Erased before the release, so nothing that release reaches finds the entry.
    _caches.erase(it);
    if (cache != nullptr) {
        cache->release();
    }
}

} // namespace spine
