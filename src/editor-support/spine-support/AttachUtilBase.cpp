/*
 * Holds references to the nodes hung on a skeleton's bones. associateAttachedNode walks the bones
 * in order and looks each one up under its parent bone's node, so entries line up with bone
 * indices. Subclasses refresh entries through keepValidRoot and keepValidEntry and shrink the list
 * with trimAfter. releaseAttachedNodes, also run by the destructor, hands each node back its own
 * world-matrix updates.
 */
#include "editor-support/spine-support/AttachUtilBase.h"

#include <string>

#include "editor-support/spine/Bone.h"
#include "editor-support/spine/BoneData.h"
#include "editor-support/spine/Skeleton.h"
#include "renderer/scene/NodeProxy.h"

namespace spine {

using keel::renderer::NodeProxy;

AttachUtilBase::AttachUtilBase() = default;

AttachUtilBase::~AttachUtilBase() { releaseAttachedNodes(); }

// A node no bone moves any more computes its own world matrix again.
void AttachUtilBase::letGo(NodeProxy* node) {
    // A node that is no longer valid is only released and not otherwise touched.
    if (node->isValid()) {
        node->setUpdateWorldMatrixEnabled(true);
    }
    node->release();
}

void AttachUtilBase::releaseAttachedNodes() {
    for (NodeProxy* node : _attachedNodes) {
        if (node != nullptr) {
            letGo(node);
        }
    }
    _attachedNodes.clear();
    if (_attachedRootNode != nullptr) {
        letGo(_attachedRootNode);
        _attachedRootNode = nullptr;
    }
}

void AttachUtilBase::associateAttachedNode(Skeleton* skeleton, NodeProxy* skeletonNode) {
    // The previous set is dropped first, so a second call for a new skeleton never holds old nodes
    // twice.
    releaseAttachedNodes();
    if (skeleton == nullptr || skeletonNode == nullptr) {
        return;
    }
    NodeProxy* root = skeletonNode->getChildByName(kTreeName);
    if (root == nullptr || !root->isValid()) {
        return;
    }
    root->retain();
    _attachedRootNode = root;
    root->setUpdateWorldMatrixEnabled(false);
    root->switchTraverseToVisit();

    Vector<Bone*>& bones = skeleton->getBones();
    _attachedNodes.reserve(bones.size());
    std::string name;
    // Each iteration pushes exactly one entry, null or not, so entry i always belongs to bone i.
    for (size_t i = 0; i < bones.size(); ++i) {
        Bone* bone = bones[i];
        NodeProxy* parentNode = root;
        if (Bone* parentBone = bone->getParent()) {
            const size_t parentIndex = static_cast<size_t>(parentBone->getData().getIndex());
            // A parent whose index is not yet in the list, or whose entry is null, leaves this
            // bone without a node, and so its descendants too.
            parentNode = parentIndex < _attachedNodes.size() ? _attachedNodes[parentIndex] : nullptr;
        }
        NodeProxy* node = nullptr;
        if (parentNode != nullptr) {
            const String& boneName = bone->getData().getName();
            name.assign(kNodePrefix);
            // Bone arm gives ATTACHED_NODE:arm; a null name buffer leaves just the prefix.
            if (boneName.buffer() != nullptr) {
                name.append(boneName.buffer(), boneName.length());
            }
            node = parentNode->getChildByName(name);
            if (node != nullptr && node->isValid()) {
                node->setUpdateWorldMatrixEnabled(false);
                node->retain();
            } else {
                node = nullptr;
            }
        }
        _attachedNodes.push_back(node);
    }
}

bool AttachUtilBase::keepValidRoot() {
    if (_attachedRootNode != nullptr && !_attachedRootNode->isValid()) {
        _attachedRootNode->release();
        _attachedRootNode = nullptr;
    }
    return _attachedRootNode != nullptr;
}

NodeProxy* AttachUtilBase::keepValidEntry(size_t i) {
    NodeProxy* node = _attachedNodes[i];
    if (node != nullptr && !node->isValid()) {
        node->release();
        _attachedNodes[i] = nullptr;
        return nullptr;
    }
    return node;
}

void AttachUtilBase::trimAfter(long last) {
    // last = -1 gives keep 0, which lets go of every entry; the resize only ever shrinks.
    const size_t keep = static_cast<size_t>(last + 1);
    for (size_t i = keep; i < _attachedNodes.size(); ++i) {
        if (_attachedNodes[i] != nullptr) {
            letGo(_attachedNodes[i]);
        }
    }
    if (keep < _attachedNodes.size()) {
        _attachedNodes.resize(keep);
    }
}

} // namespace spine
