#pragma once

// One loaded skeleton asset: the runtime's skeleton data with the atlas and
// attachment loader it was read with (all owned), the script-side indices of
// the textures its pages use, and its users as the reference count.
//
// Two kinds of users hold a reference: the scripts, by uuid, through the
// data manager (the load itself, "retainSkeletonData", a repeated load), and
// renderers, which hold the record itself. When the last reference goes the
// record leaves the manager, reports its texture indices through the
// manager's destroy callback and deletes the data, atlas and loader.

#include <cstdint>
#include <string>
#include <vector>

#include "base/Ref.h"

namespace spine {

class Atlas;
class AttachmentLoader;
class SkeletonData;
class SkeletonDataMgr;

class SkeletonDataInfo : public keel::Ref {
public:
    SkeletonDataInfo(const std::string& uuid, SkeletonData* data, Atlas* atlas, AttachmentLoader* attachmentLoader,
                     const std::vector<int32_t>& texturesIndex);
    ~SkeletonDataInfo() override;
    SkeletonDataInfo(const SkeletonDataInfo&) = delete;
    SkeletonDataInfo& operator=(const SkeletonDataInfo&) = delete;

    const std::string& getUUID() const { return _uuid; }
    SkeletonData* getData() const { return data; }
    Atlas* getAtlas() const { return atlas; }
    const std::vector<int32_t>& getTexturesIndex() const { return texturesIndex; }
    // References the scripts hold by uuid.
    int32_t getUUIDReferences() const { return _uuidReferences; }

    SkeletonData* data = nullptr;
    Atlas* atlas = nullptr;
    AttachmentLoader* attachmentLoader = nullptr;
    std::vector<int32_t> texturesIndex;

private:
    friend class SkeletonDataMgr;

    std::string _uuid;
    int32_t _uuidReferences = 1;
    // The manager the record reports to; null once that manager is gone.
    SkeletonDataMgr* _manager = nullptr;
};

} // namespace spine
