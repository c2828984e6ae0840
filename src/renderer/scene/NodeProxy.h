#pragma once

// The native side of one scene node, as far as the renderer's cameras,
// lights and models read it: the node's position, rotation and scale (trs),
// its world matrix, and the tree of proxies above and below it.
//
// The node's state lives in a block the proxy points into. A proxy made with
// the default constructor owns that block itself (nodes made natively); the
// same pointers can address memory shared with the scripts.

#include <cstdint>
#include <vector>

#include "base/Ref.h"
#include "math/Mat4.h"
#include "math/Quaternion.h"
#include "math/Vec3.h"

namespace keel {
namespace renderer {

class NodeProxy : public Ref {
public:
    // Dirty-word bits the proxy sets when its world matrix is written.
    static constexpr uint32_t DIRTY_WORLD = 0x8;
    static constexpr uint32_t CHANGED_WORLD = 0x40000000;

    // A node whose state block the proxy owns: at the origin, unrotated,
    // scale 1, world matrix the identity.
    NodeProxy();
    ~NodeProxy() override;
    NodeProxy(const NodeProxy&) = delete;
    NodeProxy& operator=(const NodeProxy&) = delete;

    // Refused (false) for null, for a node that has a parent, and for this
    // node or one of its ancestors.
    bool addChild(NodeProxy* child);
    void removeChild(NodeProxy* child);
    NodeProxy* getParent() const { return _parent; }
    const std::vector<NodeProxy*>& getChildren() const { return _children; }

    // While the proxy addresses node state.
    bool isValid() const { return _trs != nullptr; }

    // The trs block: position x, y, z; rotation x, y, z, w; scale x, y, z.
    void setPosition(const Vec3& position);
    void setRotation(const Quaternion& rotation);
    void setScale(const Vec3& scale);
    void getPosition(Vec3& out) const;
    void getRotation(Quaternion& out) const;
    void getScale(Vec3& out) const;

    // From the trs blocks of this node and its ancestors (never the matrices).
    void getWorldPosition(Vec3& out) const;
    void getWorldRotation(Quaternion& out) const;
    // translation(world position) x rotation(world rotation).
    void getWorldRT(Mat4& out) const;

    const Mat4& getWorldMatrix() const { return *_worldMatrix; }
    // Copies the matrix in and marks the world as changed this frame.
    void setWorldMatrix(const Mat4& matrix);

private:
    struct OwnState {
        uint32_t dirty = 0;
        float trs[10] = {0, 0, 0, 0, 0, 0, 1, 1, 1, 1};
        Mat4 worldMatrix;
    };

    bool isSelfOrAncestor(const NodeProxy* node) const;

    OwnState _own;
    uint32_t* _dirty = nullptr;
    float* _trs = nullptr;
    Mat4* _worldMatrix = nullptr;
    NodeProxy* _parent = nullptr;
    std::vector<NodeProxy*> _children;
};

} // namespace renderer
} // namespace keel
