#pragma once

// The skeleton caches shared by cached players in the shared mode: one per
// uuid of the skeleton data manager.
//
// A shared cache follows the data under its uuid: once other data is loaded
// under the uuid (or the data is disposed), the next request makes a new
// cache, and players that hold the old one keep it until they let go. A
// uuid without data gets a cache without a skeleton that is not kept.

#include <string>
#include <unordered_map>

namespace spine {

class SkeletonCache;

class SkeletonCacheMgr {
public:
    static SkeletonCacheMgr* getInstance();
    // Releases every cache held.
    static void destroyInstance();

    SkeletonCacheMgr();
    ~SkeletonCacheMgr();
    SkeletonCacheMgr(const SkeletonCacheMgr&) = delete;
    SkeletonCacheMgr& operator=(const SkeletonCacheMgr&) = delete;

    // The shared cache of the uuid (autoreleased when new); never null.
    SkeletonCache* buildSkeletonCache(const std::string& uuid);
    // Drops the manager's reference to the uuid's cache.
    void removeSkeletonCache(const std::string& uuid);

    size_t getCacheCount() const { return _caches.size(); }

private:
    static inline SkeletonCacheMgr* _instance = nullptr;

    // One reference held per entry.
    std::unordered_map<std::string, SkeletonCache*> _caches;
};

} // namespace spine
