/*
 * After each render, places the attached nodes from a cached frame's bone matrices, dropping any
 * node that has stopped being valid.
 */
#include "editor-support/spine-support/CacheModeAttachUtil.h"

#include "math/Mat4.h"
#include "renderer/scene/NodeProxy.h"

namespace spine {

using keel::Mat4;
using keel::renderer::NodeProxy;

CacheModeAttachUtil::CacheModeAttachUtil() = default;

CacheModeAttachUtil::~CacheModeAttachUtil() = default;

void CacheModeAttachUtil::syncAttachedNode(NodeProxy* skeletonNode, const Mat4* boneMatrices, size_t count) {
    if (skeletonNode == nullptr || !keepValidRoot()) {
        return;
    }
    if (boneMatrices == nullptr) {
        count = 0;
    }
    const Mat4& rootWorld = skeletonNode->getWorldMatrix();
    _attachedRootNode->setWorldMatrix(rootWorld);
    Mat4 world;
    long last = -1;
    for (size_t i = 0; i < _attachedNodes.size(); ++i) {
        NodeProxy* node = keepValidEntry(i);
        if (node == nullptr) {
            continue;
        }
        if (i < count) {
            node->enableVisit(true);
            Mat4::multiply(rootWorld, boneMatrices[i], &world);
            node->setWorldMatrix(world);
        } else {
            node->disableVisit();
        }
        // last ends at the last live entry, so trimAfter only cuts trailing nulls: with entries 0
        // and 2 live out of five, the list shrinks to three.
        last = static_cast<long>(i);
    }
    trimAfter(last);
}

} // namespace spine
