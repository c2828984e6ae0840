#pragma once

// The native side of one scene node. Its state (dirty word, position,
// rotation and scale, local and world matrices, parent, z-order, culling
// mask, opacity, 3D flag and skew) lives in the node memory the scripts share
// (MemPool.h); the proxy points into its slot there and adds what only the
// native side needs: the tree of child proxies, the assembler that draws the
// node, the node's level in the render flow's world-matrix schedule, the
// cascaded opacity and the traversals.
//
// A proxy made with the default constructor owns its state itself (nodes made
// natively). A proxy whose slot lies outside the node memory, or whose memory
// went away (destroyImmediately, its unit removed or bound again too short),
// addresses nothing: isValid() is false and the passes and traversals skip it.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "base/Ref.h"
#include "math/Mat4.h"
#include "math/Quaternion.h"
#include "math/Vec3.h"

namespace keel {
namespace renderer {

class AssemblerBase;
class ModelBatcher;
class NodeMemPool;
class RenderFlow;
class Scene;
class UnitNode;

class NodeProxy : public Ref {
public:
    using TraverseFunc = std::function<void(NodeProxy*, ModelBatcher*, Scene*)>;

    // Bits of the dirty word the native side tests, sets and clears; the
    // other bits belong to the scripts.
    static constexpr uint32_t DIRTY_LOCAL = 0x4;
    static constexpr uint32_t DIRTY_WORLD = 0x8;
    static constexpr uint32_t DIRTY_OPACITY = 0x20;
    static constexpr uint32_t FLAG_RENDER = 0x80;
    static constexpr uint32_t FLAG_POST_RENDER = 0x200;
    static constexpr uint32_t FLAG_SPRITE_ASSEMBLER = 0x10000000;
    static constexpr uint32_t DIRTY_CHILD_ORDER = 0x20000000;
    static constexpr uint32_t CHANGED_WORLD = 0x40000000;
    static constexpr uint32_t CHANGED_OPACITY = 0x80000000;

    // The level of a proxy that left the schedule.
    static constexpr size_t kNoLevel = 4294967295u;
    // The deepest tree the proxies build: traversals recurse once per level.
    static constexpr size_t kMaxDepth = 1024;
    // The parent element's index word for "no parent".
    static constexpr uint32_t kNoParent = 0xFFFFFFFF;

    // A node whose state the proxy owns: at the origin, unrotated, scale 1,
    // opacity 255, 2D, its matrices the identity.
    NodeProxy();
    // The node at (unit, slot) of the node pool. Its unit must be registered
    // and hold the slot; otherwise the proxy is invalid (logged).
    NodeProxy(size_t unitID, size_t index, const std::string& id, const std::string& name);
    ~NodeProxy() override;
    NodeProxy(const NodeProxy&) = delete;
    NodeProxy& operator=(const NodeProxy&) = delete;

    // Refused (false) for null, for a node that has a parent, for this node
    // or one of its ancestors, and when the tree would grow deeper than
    // kMaxDepth.
    bool addChild(NodeProxy* child);
    void removeChild(NodeProxy* child);
    NodeProxy* getParent() const { return _parent; }
    const std::vector<NodeProxy*>& getChildren() const { return _children; }
    NodeProxy* getChildByName(const std::string& name) const;
    NodeProxy* getChildByID(const std::string& id) const;

    // Follows the parent element of the node memory: the parent is the
    // proxy the pool holds for that (unit, slot). A parent the pool does not
    // know makes this node a root (logged).
    void notifyUpdateParent();
    // Detaches from the parent, leaves the level lists, drops the assembler
    // and stops addressing node memory.
    void destroyImmediately();
    // While the proxy addresses node state.
    bool isValid() const { return _trs != nullptr; }

    void setAssembler(AssemblerBase* assembler);
    void clearAssembler();
    AssemblerBase* getAssembler() const { return _assembler; }

    void enableVisit(bool value) { _needVisit = value; }
    void disableVisit() { _needVisit = false; }
    bool isVisitEnabled() const { return _needVisit; }
    // While false, updateWorldMatrix does nothing (a parent sets the matrix).
    void setUpdateWorldMatrixEnabled(bool value) { _updateWorldMatrix = value; }
    void switchTraverseToRender();
    void switchTraverseToVisit();
    void setTraverseHandle(const TraverseFunc& handle) { _traverseHandle = handle; }
    const TraverseFunc& getTraverseHandle() const { return _traverseHandle; }

    void setName(const std::string& name) { _name = name; }
    const std::string& getName() const { return _name; }
    const std::string& getID() const { return _id; }
    size_t getUnitID() const { return _unitID; }
    size_t getIndex() const { return _index; }
    size_t getLevel() const { return _level; }
    uint8_t getRealOpacity() const { return _realOpacity; }
    int getRenderOrder() const { return _renderOrder; }

    // Node state; neutral values (0, the identity) while invalid.
    uint32_t getDirtyFlags() const { return _dirty != nullptr ? *_dirty : 0; }
    // Sets or clears bits of the dirty word.
    void setDirtyFlags(uint32_t flags, bool value);
    int32_t getCullingMask() const { return _cullingMask != nullptr ? *_cullingMask : 0; }
    int32_t getLocalZOrder() const { return _localZOrder != nullptr ? *_localZOrder : 0; }
    uint8_t getOpacity() const { return _opacity != nullptr ? *_opacity : 0; }
    bool is3DNode() const { return _is3DNode != nullptr && *_is3DNode != 0; }
    const Mat4& getLocalMatrix() const { return _localMatrix != nullptr ? *_localMatrix : Mat4::IDENTITY; }
    const Mat4& getWorldMatrix() const { return _worldMatrix != nullptr ? *_worldMatrix : Mat4::IDENTITY; }
    // Copies the matrix in and marks the world as changed this frame.
    void setWorldMatrix(const Mat4& matrix);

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

    // translation x rotation x scale of a trs element; z of the position
    // and of the scale only for 3D nodes. `out` may overlap `trs`: the
    // element is read whole before the matrix is stored.
    static void composeLocalMatrix(const float* trs, bool is3D, Mat4* out);

    // The per-node steps of the visit traversal.
    void updateLocalMatrix();
    void updateWorldMatrix();
    void updateRealOpacity();
    // Sorts the children by z-order when the dirty word asks; children of
    // equal z-order keep their order.
    void reorderChildren();
    // Enters this node, and its subtree, into the render flow's level lists
    // at its depth.
    void updateLevel();

    // The two traversals: render draws from the matrices the render flow
    // computed; visit computes each node's matrices and opacity on the way.
    static void render(NodeProxy* node, ModelBatcher* batcher, Scene* scene);
    static void visit(NodeProxy* node, ModelBatcher* batcher, Scene* scene);
    // Each traversal stamps the nodes it meets with a counter the render
    // flow resets before it.
    static void resetTraversalCounter() { _traversalCounter = 0; }

private:
    friend class NodeMemPool;
    friend class RenderFlow;

    struct OwnState {
        uint32_t dirty = 0;
        float trs[10] = {0, 0, 0, 0, 0, 0, 1, 1, 1, 1};
        Mat4 localMatrix;
        Mat4 worldMatrix;
        uint32_t parent[2] = {kNoParent, kNoParent};
        int32_t zOrder = 0;
        int32_t cullingMask = 0;
        uint8_t opacity = 255;
        uint8_t is3D = 0;
        float skew[2] = {0, 0};
    };

    // Points the proxy at its slot of `unit` (the pool's table holds it);
    // `fresh` for a new proxy, which also resets the slot's parent and
    // sprite-assembler bit.
    void bindShared(NodeMemPool* pool, UnitNode* unit, size_t slot, bool fresh);
    // Addresses no node memory from now on.
    void unbindShared();
    void clearStatePointers();
    void detachFromPool();

    bool isSelfOrAncestor(const NodeProxy* node) const;
    size_t depth() const;
    size_t subtreeHeight() const;
    void leaveLevelList();
    void enterLevelList();
    void applyRenderFlag();
    void postHandleIfNeeded(ModelBatcher* batcher, Scene* scene);

    static inline int _traversalCounter = 0;
    static inline size_t _traversalDepth = 0;

    TraverseFunc _traverseHandle;
    bool _needVisit = true;
    bool _updateWorldMatrix = true;
    bool _needRender = false;
    uint8_t _realOpacity = 255;
    std::string _id;
    std::string _name;
    size_t _level = 0;

    uint32_t* _dirty = nullptr;
    float* _trs = nullptr;
    Mat4* _localMatrix = nullptr;
    Mat4* _worldMatrix = nullptr;
    uint32_t* _parentInfo = nullptr;
    int32_t* _localZOrder = nullptr;
    int32_t* _cullingMask = nullptr;
    uint8_t* _opacity = nullptr;
    uint8_t* _is3DNode = nullptr;
    float* _skew = nullptr;

    size_t _unitID = 0;
    size_t _index = 0;
    NodeProxy* _parent = nullptr;
    std::vector<NodeProxy*> _children;
    AssemblerBase* _assembler = nullptr;
    int _renderOrder = -1;

    std::unique_ptr<OwnState> _own;
    NodeMemPool* _pool = nullptr;
    // The flow whose level lists hold this node, if any.
    RenderFlow* _levelFlow = nullptr;
};

} // namespace renderer
} // namespace keel
