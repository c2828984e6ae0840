#pragma once

// Scene nodes hung on bones. Under a skeleton's node the scene keeps a child
// "ATTACHED_NODE_TREE" mirroring the bone tree with children named
// "ATTACHED_NODE:" + bone name. associateAttachedNode finds them once (they
// stop computing their own world matrices); the subclasses then set their
// world matrices from the bones after every render of the skeleton.

#include <cstddef>
#include <vector>

#include "base/Ref.h"

namespace keel {
namespace renderer {
class NodeProxy;
}
} // namespace keel

namespace spine {

class Skeleton;

class AttachUtilBase : public keel::Ref {
public:
    static constexpr const char* kTreeName = "ATTACHED_NODE_TREE";
    static constexpr const char* kNodePrefix = "ATTACHED_NODE:";

    AttachUtilBase();
    ~AttachUtilBase() override;
    AttachUtilBase(const AttachUtilBase&) = delete;
    AttachUtilBase& operator=(const AttachUtilBase&) = delete;

    // Finds the attached nodes of every bone (null where a bone has none, and
    // below it); nothing without a skeleton, a node or the tree.
    virtual void associateAttachedNode(Skeleton* skeleton, keel::renderer::NodeProxy* skeletonNode);

    // By bone index; each non-null entry holds one reference.
    const std::vector<keel::renderer::NodeProxy*>& getAttachedNodes() const { return _attachedNodes; }
    keel::renderer::NodeProxy* getAttachedRootNode() const { return _attachedRootNode; }

protected:
    static void letGo(keel::renderer::NodeProxy* node);
    void releaseAttachedNodes();
    // Drops (releasing it) a root that stopped being valid; whether a valid
    // root remains.
    bool keepValidRoot();
    // Drops (releasing it) entry i when it stopped being valid; the entry.
    keel::renderer::NodeProxy* keepValidEntry(size_t i);
    // Releases the trailing entries after index `last` (-1: all).
    void trimAfter(long last);

    std::vector<keel::renderer::NodeProxy*> _attachedNodes;
    keel::renderer::NodeProxy* _attachedRootNode = nullptr;
};

} // namespace spine
