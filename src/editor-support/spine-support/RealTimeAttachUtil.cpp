/*
 * Sets each attached node's world matrix from the bone of the same index, placed in the skeleton
 * node's world space. The attached root node takes the skeleton node's matrix as it is. Entries
 * for which keepValidEntry gives null are skipped. Entries past the bone count are hidden and let
 * go.
 */
#include "editor-support/spine-support/RealTimeAttachUtil.h"

#include "editor-support/spine/Bone.h"
#include "editor-support/spine/Skeleton.h"
#include "math/Mat4.h"
#include "renderer/scene/NodeProxy.h"

namespace spine {

using keel::Mat4;
using keel::renderer::NodeProxy;

RealTimeAttachUtil::RealTimeAttachUtil() = default;

RealTimeAttachUtil::~RealTimeAttachUtil() = default;

void RealTimeAttachUtil::syncAttachedNode(NodeProxy* skeletonNode, Skeleton* skeleton) {
    // Nothing happens without a node, a skeleton, and a root kept valid by keepValidRoot.
    if (skeletonNode == nullptr || skeleton == nullptr || !keepValidRoot()) {
        return;
    }
    const Mat4& rootWorld = skeletonNode->getWorldMatrix();
    _attachedRootNode->setWorldMatrix(rootWorld);

    Vector<Bone*>& bones = skeleton->getBones();
    Mat4 boneMatrix;
    Mat4 world;
    // The index of the last entry still holding a node; trimAfter gets -1 when no entry holds one.
    long last = -1;
    for (size_t i = 0; i < _attachedNodes.size(); ++i) {
        NodeProxy* node = keepValidEntry(i);
        if (node == nullptr) {
            continue;
        }
        // Entry i follows bone i: 12 entries on a skeleton of 10 bones lose entries 10 and 11.
        if (i >= bones.size()) {
            node->disableVisit();
            letGo(node);
            _attachedNodes[i] = nullptr;
            continue;
        }
        const Bone& bone = *bones[i];
        node->enableVisit(true);
        // Bone a, c form the first column and b, d the second, with world x and y as the
        // translation; the matrix's other entries keep their constructed values through every
        // iteration.
        boneMatrix.m[0] = bone.getA();
        boneMatrix.m[1] = bone.getC();
        boneMatrix.m[4] = bone.getB();
        boneMatrix.m[5] = bone.getD();
        boneMatrix.m[12] = bone.getWorldX();
        boneMatrix.m[13] = bone.getWorldY();
        Mat4::multiply(rootWorld, boneMatrix, &world);
        node->setWorldMatrix(world);
        last = static_cast<long>(i);
    }
    trimAfter(last);
}

} // namespace spine
