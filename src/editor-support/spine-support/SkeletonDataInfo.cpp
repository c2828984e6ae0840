/*
 * Builds a record from the loaded pieces and takes ownership of them. On its last release, it
 * reports to its manager first, while the uuid and texture indices are still readable. It then
 * deletes the data, atlas and attachment loader.
 */
#include "editor-support/spine-support/SkeletonDataInfo.h"

#include "editor-support/spine-support/SkeletonDataMgr.h"
#include "editor-support/spine/Atlas.h"
#include "editor-support/spine/AttachmentLoader.h"
#include "editor-support/spine/SkeletonData.h"

namespace spine {

SkeletonDataInfo::SkeletonDataInfo(const std::string& uuid, SkeletonData* data_, Atlas* atlas_,
                                   AttachmentLoader* attachmentLoader_, const std::vector<int32_t>& texturesIndex_)
    : data(data_), atlas(atlas_), attachmentLoader(attachmentLoader_), texturesIndex(texturesIndex_), _uuid(uuid) {}

SkeletonDataInfo::~SkeletonDataInfo() {
    if (_manager != nullptr) {
        _manager->recordGone(this);
    }
    delete data;
    data = nullptr;
    delete atlas;
    atlas = nullptr;
    delete attachmentLoader;
    attachmentLoader = nullptr;
}

} // namespace spine
