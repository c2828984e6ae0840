#pragma once

// Attached nodes of a live skeleton: after each render, every attached
// node's world matrix becomes the skeleton node's world matrix times its
// bone's world transform.

#include "editor-support/spine-support/AttachUtilBase.h"

namespace spine {

class RealTimeAttachUtil : public AttachUtilBase {
public:
    RealTimeAttachUtil();
    ~RealTimeAttachUtil() override;

    // Nodes that stopped being valid are dropped; trailing empty entries
    // are trimmed.
    void syncAttachedNode(keel::renderer::NodeProxy* skeletonNode, Skeleton* skeleton);
};

} // namespace spine
