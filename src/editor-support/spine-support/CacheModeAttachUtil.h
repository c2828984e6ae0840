#pragma once

// Attached nodes of a skeleton drawn from cached frames: each cached frame
// keeps one world matrix per bone, and after each render every attached
// node's world matrix becomes the skeleton node's world matrix times the
// frame's matrix of its bone. A node whose bone the frame lacks is hidden.

#include <cstddef>

#include "editor-support/spine-support/AttachUtilBase.h"

namespace keel {
class Mat4;
}

namespace spine {

class CacheModeAttachUtil : public AttachUtilBase {
public:
    CacheModeAttachUtil();
    ~CacheModeAttachUtil() override;

    // `boneMatrices`: the current frame's matrices by bone index, `count` of
    // them (none: every node hidden).
    void syncAttachedNode(keel::renderer::NodeProxy* skeletonNode, const keel::Mat4* boneMatrices, size_t count);
};

} // namespace spine
