#pragma once

// Skeleton data shared by every skeleton that shows the same asset, by the
// uuid the scripts use: one SkeletonDataInfo per uuid.
//
// The scripts count their uses by uuid (a load, retainByUUID,
// releaseByUUID); renderers hold the record itself (retainRecordByUUID,
// then release on the record), so loading other data under a uuid that is
// in use leaves them on the old record until they let go. A release by uuid
// beyond what the scripts retained is refused, never taken from another
// user. The last release of a record removes it and reports the indices of
// its textures through the destroy callback.
//
// destroyInstance (run before every script-engine cleanup) gives up the
// scripts' references to every record, so a restart starts empty and leaks
// nothing; records renderers still hold stay until those release them, and
// report to no one.

#include <cstdint>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "editor-support/spine-support/SkeletonDataInfo.h"

namespace spine {

class SkeletonDataMgr {
public:
    using DestroyCallback = std::function<void(int32_t)>;

    static SkeletonDataMgr* getInstance();
    static void destroyInstance();

    SkeletonDataMgr() = default;
    virtual ~SkeletonDataMgr();
    SkeletonDataMgr(const SkeletonDataMgr&) = delete;
    SkeletonDataMgr& operator=(const SkeletonDataMgr&) = delete;

    bool hasSkeletonData(const std::string& uuid) const;
    // Takes the four values (owned from now on) under the uuid with one
    // script reference. Data already under the uuid loses the scripts'
    // references first (deleted, with its textures reported, when no
    // renderer holds it).
    void setSkeletonData(const std::string& uuid, SkeletonData* data, Atlas* atlas, AttachmentLoader* attachmentLoader,
                         const std::vector<int32_t>& texturesIndex);
    // One more script reference; the data, or null for an unknown uuid.
    SkeletonData* retainByUUID(const std::string& uuid);
    // One script reference fewer; refused (one log line) for an unknown uuid
    // and when the scripts hold none.
    void releaseByUUID(const std::string& uuid);
    // A reference to the record itself for a renderer, which gives it back
    // with release(); null for an unknown uuid.
    SkeletonDataInfo* retainRecordByUUID(const std::string& uuid);
    // The record under the uuid now (no reference taken), or null.
    SkeletonDataInfo* findRecordByUUID(const std::string& uuid) const;
    // Whether a live record made here holds the data (mapped or not).
    bool holdsData(const SkeletonData* data) const;
    void setDestroyCallback(const DestroyCallback& callback) { _destroyCallback = callback; }

    size_t getRecordCount() const { return _records.size(); }

private:
    friend class SkeletonDataInfo;

    // Takes away the scripts' references to the record mapped under the uuid.
    void detach(const std::string& uuid);
    // The record's last reference went.
    void recordGone(SkeletonDataInfo* info);

    static inline SkeletonDataMgr* _instance = nullptr;

    DestroyCallback _destroyCallback;
    std::map<std::string, SkeletonDataInfo*> _dataInfos;
    // Every live record made here, mapped or not.
    std::set<SkeletonDataInfo*> _records;
};

} // namespace spine
