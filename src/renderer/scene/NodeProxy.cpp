/*
 * Gives each scene node a native proxy whose state pointers aim either at its own OwnState or at a
 * slot of the node memory shared with the scripts, and keeps a retained tree of child proxies plus
 * the render flow's level lists in step with that tree. notifyUpdateParent reads the shared parent
 * words, re-links the proxy through addChild and removeChild, and re-levels the moved subtree with
 * updateLevel. The visit traversal recomputes opacity and the local and world matrices parent
 * before child: DIRTY bits gate the work, and CHANGED bits tell the children that their parent
 * moved. The render traversal only draws. Both traversals call the assembler's handle, walk the
 * children in z-order and then call postHandle. The setters, getters and update steps do nothing
 * or return neutral values while the state pointers are null.
 */
#include "renderer/scene/NodeProxy.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "renderer/gfx/GFXLog.h"
#include "renderer/scene/MemPool.h"
#include "renderer/scene/RenderFlow.h"
#include "renderer/scene/assembler/AssemblerBase.h"
#include "renderer/scene/assembler/AssemblerSprite.h"

namespace keel {
namespace renderer {

// Every state pointer aims into the heap block `_own`, so this proxy is valid from the start and
// never touches the node memory or a pool.
NodeProxy::NodeProxy() : _own(new OwnState()) {
    OwnState& own = *_own;
    _dirty = &own.dirty;
    _trs = own.trs;
    _localMatrix = &own.localMatrix;
    _worldMatrix = &own.worldMatrix;
    _parentInfo = own.parent;
    _localZOrder = &own.zOrder;
    _cullingMask = &own.cullingMask;
    _opacity = &own.opacity;
    _is3DNode = &own.is3D;
    _skew = own.skew;
    switchTraverseToRender();
}

NodeProxy::NodeProxy(size_t unitID, size_t index, const std::string& id, const std::string& name)
    : _id(id), _name(name), _unitID(unitID), _index(index) {
    switchTraverseToRender();
    // A failed attach is only logged and the constructor still returns. The proxy then stays
    // invalid, and the passes and traversals skip it.
    NodeMemPool* pool = NodeMemPool::getInstance();
    if (pool == nullptr || !pool->attachProxy(this, unitID, index)) {
        gfxLog("W/renderer: node proxy (%zu, %zu) has no node memory: its unit is not registered or too short",
               unitID, index);
    }
}

NodeProxy::~NodeProxy() {
    // The level lists are keyed by `_level`, so the node leaves them while `_level` still holds
    // the level it was entered at.
    leaveLevelList();
    for (NodeProxy* child : _children) {
        // Children may outlive this node through other references, so each one is turned into a
        // root before its reference is dropped.
        child->_parent = nullptr;
        child->release();
    }
    _children.clear();
    if (_assembler != nullptr) {
        _assembler->release();
        _assembler = nullptr;
    }
    detachFromPool();
}

// --- node memory ---

void NodeProxy::bindShared(NodeMemPool* pool, UnitNode* unit, size_t slot, bool fresh) {
    _pool = pool;
    _unitID = unit->unitID;
    _index = slot;
    // Every pointer aims at this slot's element inside the unit's shared arrays, so writes from
    // either side are seen at once by the other.
    _dirty = reinterpret_cast<uint32_t*>(unit->element(UnitNode::DIRTY, slot));
    _trs = reinterpret_cast<float*>(unit->element(UnitNode::TRS, slot));
    _localMatrix = reinterpret_cast<Mat4*>(unit->element(UnitNode::LOCAL_MAT, slot));
    _worldMatrix = reinterpret_cast<Mat4*>(unit->element(UnitNode::WORLD_MAT, slot));
    _parentInfo = reinterpret_cast<uint32_t*>(unit->element(UnitNode::PARENT, slot));
    _localZOrder = reinterpret_cast<int32_t*>(unit->element(UnitNode::Z_ORDER, slot));
    _cullingMask = reinterpret_cast<int32_t*>(unit->element(UnitNode::CULLING_MASK, slot));
    _opacity = unit->element(UnitNode::OPACITY, slot);
    _is3DNode = unit->element(UnitNode::IS_3D, slot);
    _skew = reinterpret_cast<float*>(unit->element(UnitNode::SKEW, slot));
    // The scripts may read it; the native side never reads it back.
    const uint64_t self = static_cast<uint64_t>(reinterpret_cast<uintptr_t>(this));
    // The pointer is always stored as 64 bits, whatever the platform's pointer width.
    std::memcpy(unit->element(UnitNode::NODE, slot), &self, sizeof(self));
    if (fresh) {
        *_dirty &= ~FLAG_SPRITE_ASSEMBLER;
        // Both parent words set to kNoParent make notifyUpdateParent treat the node as a root.
        _parentInfo[0] = kNoParent;
        _parentInfo[1] = kNoParent;
    }
}

void NodeProxy::clearStatePointers() {
    // A null `_trs` is what makes isValid() false, so after this every guarded accessor and update
    // step becomes a no-op.
    _dirty = nullptr;
    _trs = nullptr;
    _localMatrix = nullptr;
    _worldMatrix = nullptr;
    _parentInfo = nullptr;
    _localZOrder = nullptr;
    _cullingMask = nullptr;
    _opacity = nullptr;
    _is3DNode = nullptr;
    _skew = nullptr;
}

void NodeProxy::unbindShared() {
    _pool = nullptr;
    clearStatePointers();
}

void NodeProxy::detachFromPool() {
    if (_pool != nullptr) {
        // The pool is told first so that it can drop its table entry, and then the pointers are
        // cleared either way.
        _pool->detachProxy(this);
    }
    clearStatePointers();
}

// --- tree ---

bool NodeProxy::isSelfOrAncestor(const NodeProxy* node) const {
    for (const NodeProxy* n = this; n != nullptr; n = n->_parent) {
        if (n == node) {
            return true;
        }
    }
    return false;
}

// Counts the edges up to the root, so a root has depth 0.
size_t NodeProxy::depth() const {
    size_t result = 0;
    for (const NodeProxy* n = _parent; n != nullptr; n = n->_parent) {
        ++result;
    }
    return result;
}

// Counts levels, so a lone leaf has height 1. An explicit stack avoids recursing up to kMaxDepth
// times.
size_t NodeProxy::subtreeHeight() const {
    size_t height = 0;
    std::vector<std::pair<const NodeProxy*, size_t>> stack{{this, 1}};
    while (!stack.empty()) {
        const auto [node, level] = stack.back();
        stack.pop_back();
        height = std::max(height, level);
        for (const NodeProxy* child : node->_children) {
            stack.emplace_back(child, level + 1);
        }
    }
    return height;
}

bool NodeProxy::addChild(NodeProxy* child) {
    // The child must already be a root. It is refused if this node lies inside the child's own
    // subtree, because linking it would close a cycle.
    if (child == nullptr || child->_parent != nullptr || isSelfOrAncestor(child)) {
        return false;
    }
    // The deepest node after linking sits at depth() + subtreeHeight(). Example: depth 1020 and
    // height 3 give depth 1023, which is accepted; height 4 gives 1024, which is refused.
    if (depth() + child->subtreeHeight() >= kMaxDepth) {
        gfxLog("W/renderer: node tree deeper than %zu levels refused", kMaxDepth);
        return false;
    }
    if (_children.empty()) {
        _children.reserve(4);
    }
    _children.push_back(child);
    // The parent holds one reference per child. The destructor and removeChild drop it.
    child->retain();
    child->_parent = this;
    return true;
}

void NodeProxy::removeChild(NodeProxy* child) {
    auto it = std::find(_children.begin(), _children.end(), child);
    if (it == _children.end()) {
        return;
    }
    _children.erase(it);
    child->_parent = nullptr;
    // This may be the child's last reference, so the child must not be used after this unless it
    // is held elsewhere.
    child->release();
}

NodeProxy* NodeProxy::getChildByName(const std::string& name) const {
    // Linear search that returns the first child matching the name, or null.
    for (NodeProxy* child : _children) {
        if (child->_name == name) {
            return child;
        }
    }
    return nullptr;
}

NodeProxy* NodeProxy::getChildByID(const std::string& id) const {
    for (NodeProxy* child : _children) {
        if (child->_id == id) {
            return child;
        }
    }
    return nullptr;
}

void NodeProxy::notifyUpdateParent() {
    if (!isValid()) {
        return;
    }
    // Detaching may drop the parent's reference, the last native one.
    retain();
    const uint32_t parentUnit = _parentInfo[0];
    const uint32_t parentSlot = _parentInfo[1];
    bool changed = true;
    // Only the slot word decides whether the node is a root. The unit word is read only to look up
    // the parent.
    if (parentSlot == kNoParent) {
        if (_parent != nullptr) {
            _parent->removeChild(this);
        }
    } else {
        // Found through the pool's own table, never through the pointer the
        // node array holds.
        NodeProxy* parent = _pool != nullptr ? _pool->getProxy(parentUnit, parentSlot) : nullptr;
        // The parent is unchanged, so the levels are already correct and updateLevel is skipped.
        if (parent == _parent && parent != nullptr) {
            changed = false;
        } else {
            if (_parent != nullptr) {
                _parent->removeChild(this);
            }
            if (parent == nullptr) {
                // The node has already been removed from its old parent, so a failed lookup or a
                // refused addChild leaves it as a root.
                gfxLog("W/renderer: node (%zu, %zu) names parent (%u, %u), which has no proxy: it is made a root",
                       _unitID, _index, parentUnit, parentSlot);
            } else if (!parent->addChild(this)) {
                gfxLog("W/renderer: node (%zu, %zu) cannot be a child of (%u, %u): it is made a root", _unitID,
                       _index, parentUnit, parentSlot);
            }
        }
    }
    if (changed) {
        // The whole moved subtree gets new levels, because every descendant's level follows this
        // node's level.
        updateLevel();
    }
    release();
}

void NodeProxy::destroyImmediately() {
    // Same guard as in notifyUpdateParent: removeChild may drop the last native reference while
    // this method still runs.
    retain();
    if (_parent != nullptr) {
        _parent->removeChild(this);
    }
    leaveLevelList();
    if (_assembler != nullptr) {
        _assembler->release();
        _assembler = nullptr;
    }
    // kNoLevel is at least kMaxDepth, so enterLevelList refuses this node until updateLevel gives
    // it a real level again.
    _level = kNoLevel;
    detachFromPool();
    release();
}

// --- assembler and traversal settings ---

void NodeProxy::setAssembler(AssemblerBase* assembler) {
    if (assembler == _assembler) {
        return;
    }
    if (assembler != nullptr) {
        assembler->retain();
    }
    if (_assembler != nullptr) {
        _assembler->release();
    }
    _assembler = assembler;
    // The sprite bit in the shared dirty word tracks whether the current assembler is an
    // AssemblerSprite. Switching to any other assembler clears it.
    setDirtyFlags(FLAG_SPRITE_ASSEMBLER, dynamic_cast<AssemblerSprite*>(assembler) != nullptr);
}

void NodeProxy::clearAssembler() {
    if (_assembler != nullptr) {
        _assembler->release();
        _assembler = nullptr;
    }
    setDirtyFlags(FLAG_SPRITE_ASSEMBLER, false);
}

void NodeProxy::switchTraverseToRender() { _traverseHandle = &NodeProxy::render; }

void NodeProxy::switchTraverseToVisit() { _traverseHandle = &NodeProxy::visit; }

void NodeProxy::setDirtyFlags(uint32_t flags, bool value) {
    if (_dirty != nullptr) {
        *_dirty = value ? (*_dirty | flags) : (*_dirty & ~flags);
    }
}

// --- trs ---

void NodeProxy::setPosition(const Vec3& position) {
    if (_trs != nullptr) {
        _trs[0] = position.x;
        _trs[1] = position.y;
        _trs[2] = position.z;
    }
}

void NodeProxy::setRotation(const Quaternion& rotation) {
    if (_trs != nullptr) {
        _trs[3] = rotation.x;
        _trs[4] = rotation.y;
        _trs[5] = rotation.z;
        _trs[6] = rotation.w;
    }
}

void NodeProxy::setScale(const Vec3& scale) {
    if (_trs != nullptr) {
        _trs[7] = scale.x;
        _trs[8] = scale.y;
        _trs[9] = scale.z;
    }
}

void NodeProxy::getPosition(Vec3& out) const { out = _trs != nullptr ? Vec3(_trs[0], _trs[1], _trs[2]) : Vec3(); }

void NodeProxy::getRotation(Quaternion& out) const {
    out = _trs != nullptr ? Quaternion(_trs[3], _trs[4], _trs[5], _trs[6]) : Quaternion();
}

// An invalid proxy reports scale 1 rather than 0, so the world composition below leaves the result
// unscaled.
void NodeProxy::getScale(Vec3& out) const { out = _trs != nullptr ? Vec3(_trs[7], _trs[8], _trs[9]) : Vec3(1, 1, 1); }

void NodeProxy::getWorldPosition(Vec3& out) const {
    getPosition(out);
    for (const NodeProxy* ancestor = _parent; ancestor != nullptr; ancestor = ancestor->_parent) {
        Vec3 scale;
        Quaternion rotation;
        Vec3 position;
        ancestor->getScale(scale);
        ancestor->getRotation(rotation);
        ancestor->getPosition(position);
        // For each ancestor the result becomes P + R(S·out). Example: a child at (1,0,0) under a
        // parent with scale 2, a 90° rotation about z and position (5,0,0) gives (2,0,0), then
        // (0,2,0), then (5,2,0).
        out.multiply(scale);
        out.transformQuat(rotation);
        out = position + out;
    }
}

void NodeProxy::getWorldRotation(Quaternion& out) const {
    getRotation(out);
    for (const NodeProxy* ancestor = _parent; ancestor != nullptr; ancestor = ancestor->_parent) {
        Quaternion rotation;
        ancestor->getRotation(rotation);
        // Each ancestor's rotation goes on the left, so the root's rotation ends up outermost.
        Quaternion::multiply(rotation, out, &out);
    }
}

void NodeProxy::getWorldRT(Mat4& out) const {
    Vec3 position;
    Quaternion rotation;
    getWorldPosition(position);
    getWorldRotation(rotation);
    Mat4::createTranslation(position, &out);
    out.rotate(rotation);
}

void NodeProxy::setWorldMatrix(const Mat4& matrix) {
    if (_worldMatrix != nullptr) {
        *_worldMatrix = matrix;
        *_dirty = (*_dirty & ~DIRTY_WORLD) | CHANGED_WORLD;
    }
}

// --- per-node steps ---

void NodeProxy::composeLocalMatrix(const float* trs, bool is3D, Mat4* out) {
    // The rotation's columns scaled, the translation in the last column:
    // the product of the three without multiplying matrices. Every input is
    // read before the first store (out may overlap trs), and each element is
    // stored once: the same arithmetic as createRotation then scale, without
    // reading back what was just stored.
    const float x = trs[3];
    const float y = trs[4];
    const float z = trs[5];
    const float w = trs[6];
    const float sx = trs[7];
    const float sy = trs[8];
    const float sz = is3D ? trs[9] : 1;
    const float tx = trs[0];
    const float ty = trs[1];
    // A 2D node ignores the z of the position and the z of the scale, which become 0 and 1.
    const float tz = is3D ? trs[2] : 0;
    const float x2 = x + x;
    const float y2 = y + y;
    const float z2 = z + z;
    const float xx2 = x * x2;
    const float yy2 = y * y2;
    const float zz2 = z * z2;
    const float xy2 = x * y2;
    const float xz2 = x * z2;
    const float yz2 = y * z2;
    const float wx2 = w * x2;
    const float wy2 = w * y2;
    const float wz2 = w * z2;
    // The array is stored column by column, so the translation lands in m[12..14]. Example:
    // rotation (0,0,0,1) leaves a diagonal of sx, sy, sz.
    const float m[16] = {(1.0f - yy2 - zz2) * sx, (xy2 + wz2) * sx, (xz2 - wy2) * sx, 0.0f * sx,
                         (xy2 - wz2) * sy, (1.0f - xx2 - zz2) * sy, (yz2 + wx2) * sy, 0.0f * sy,
                         (xz2 + wy2) * sz, (yz2 - wx2) * sz, (1.0f - xx2 - yy2) * sz, 0.0f * sz,
                         tx, ty, tz, 1.0f};
    std::memcpy(out->m, m, sizeof(m));
}

void NodeProxy::updateLocalMatrix() {
    if (!isValid()) {
        return;
    }
    const float skewX = _skew[0];
    const float skewY = _skew[1];
    // A skewed node is rebuilt on every call, whatever DIRTY_LOCAL says. Only an unskewed node
    // with DIRTY_LOCAL clear is skipped.
    const bool hasSkew = std::fabs(skewX) > 1e-6f || std::fabs(skewY) > 1e-6f;
    if ((*_dirty & DIRTY_LOCAL) == 0 && !hasSkew) {
        return;
    }
    // Built aside: the scripts may let the blocks overlap.
    Mat4 local;
    composeLocalMatrix(_trs, *_is3DNode != 0, &local);
    if (hasSkew) {
        // Skew is in degrees, and 0.017453292 is π/180. Example: skewX 45° gives tx = 1, so m[4]
        // becomes c + a and m[5] becomes d + b.
        const float tx = std::tan(skewX * 0.017453292f);
        const float ty = std::tan(skewY * 0.017453292f);
        const float a = local.m[0];
        const float b = local.m[1];
        const float c = local.m[4];
        const float d = local.m[5];
        // Every shear term reads the saved a, b, c and d, never a value already rewritten in this
        // block.
        local.m[0] = std::fma(c, ty, a);
        local.m[1] = std::fma(d, ty, b);
        local.m[4] = std::fma(a, tx, c);
        local.m[5] = std::fma(b, tx, d);
    }
    *_localMatrix = local;
    *_dirty = (*_dirty & ~DIRTY_LOCAL) | DIRTY_WORLD;
}

void NodeProxy::updateWorldMatrix() {
    if (!isValid() || !_updateWorldMatrix) {
        return;
    }
    const uint32_t dirty = *_dirty;
    if (_parent != nullptr && _parent->isValid()) {
        // The node recomputes when its own local matrix changed or when its parent's world
        // changed, so the parent must already have been updated this pass.
        if ((dirty & DIRTY_WORLD) == 0 && (*_parent->_dirty & CHANGED_WORLD) == 0) {
            return;
        }
        Mat4 world;
        // The product goes into a temporary first and is then copied to the shared slot.
        Mat4::multiply(*_parent->_worldMatrix, *_localMatrix, &world);
        *_worldMatrix = world;
    } else {
        if ((dirty & DIRTY_WORLD) == 0) {
            return;
        }
        *_worldMatrix = *_localMatrix;
    }
    *_dirty = (*_dirty & ~DIRTY_WORLD) | CHANGED_WORLD;
}

void NodeProxy::updateRealOpacity() {
    if (!isValid()) {
        return;
    }
    const uint32_t dirty = *_dirty;
    if (_parent != nullptr && _parent->isValid()) {
        if ((dirty & DIRTY_OPACITY) == 0 && (*_parent->_dirty & CHANGED_OPACITY) == 0) {
            return;
        }
        // Example: parent 128 and own opacity 255 give 128·255/255 = 128. Parent 200 and own 100
        // give 20000/255 = 78.43, which truncates to 78.
        _realOpacity = static_cast<uint8_t>(static_cast<float>(_parent->_realOpacity * *_opacity) / 255.0f);
    } else {
        if ((dirty & DIRTY_OPACITY) == 0) {
            return;
        }
        _realOpacity = *_opacity;
    }
    *_dirty = (*_dirty & ~DIRTY_OPACITY) | CHANGED_OPACITY;
}

void NodeProxy::reorderChildren() {
    // Sorts only when the dirty bit asks for it, and clears the bit afterwards.
    if (!isValid() || (*_dirty & DIRTY_CHILD_ORDER) == 0) {
        return;
    }
    // Stable: siblings of equal z-order keep their order from frame to frame.
    std::stable_sort(_children.begin(), _children.end(), [](const NodeProxy* a, const NodeProxy* b) {
        return a->getLocalZOrder() < b->getLocalZOrder();
    });
    *_dirty &= ~DIRTY_CHILD_ORDER;
}

// --- level lists ---

void NodeProxy::leaveLevelList() {
    if (_levelFlow != nullptr) {
        _levelFlow->removeNodeLevel(_level, this);
        _levelFlow = nullptr;
    }
}

void NodeProxy::enterLevelList() {
    RenderFlow* flow = RenderFlow::getInstance();
    // A node at kMaxDepth or deeper, including kNoLevel, stays out of every level list.
    if (flow == nullptr || !isValid() || _level >= kMaxDepth) {
        return;
    }
    flow->insertNodeLevel(_level, RenderFlow::LevelInfo{this});
    _levelFlow = flow;
}

void NodeProxy::updateLevel() {
    // Depth first, children in order, without recursion.
    std::vector<NodeProxy*> stack{this};
    while (!stack.empty()) {
        NodeProxy* node = stack.back();
        stack.pop_back();
        node->leaveLevelList();
        const NodeProxy* parent = node->_parent;
        if (parent == nullptr) {
            node->_level = 0;
        } else {
            // Once a node is past kMaxDepth, its children and all their descendants get kNoLevel
            // too.
            node->_level = parent->_level >= kMaxDepth ? kNoLevel : parent->_level + 1;
        }
        node->enterLevelList();
        // The children are pushed in reverse so that they are popped, and so levelled, in their
        // own order.
        for (auto it = node->_children.rbegin(); it != node->_children.rend(); ++it) {
            stack.push_back(*it);
        }
    }
}

// --- traversals ---

void NodeProxy::applyRenderFlag() {
    const bool render = (*_dirty & FLAG_RENDER) != 0;
    // The assembler gets OPACITY_DIRTY only when FLAG_RENDER flips. `_needRender` remembers the
    // value seen last time.
    if (render != _needRender) {
        if (_assembler != nullptr) {
            _assembler->enableDirty(AssemblerBase::OPACITY_DIRTY);
        }
        _needRender = render;
    }
}

void NodeProxy::postHandleIfNeeded(ModelBatcher* batcher, Scene* scene) {
    // An assembler that opened something in its handle (a mask) always
    // closes it, whatever the flags say.
    if (_assembler != nullptr && ((*_dirty & FLAG_POST_RENDER) != 0 || _assembler->hasPendingPostHandle())) {
        _assembler->postHandle(this, batcher, scene);
    }
}

namespace {

// Asks for `lines` cache lines from `address` on. The proxy and its assembler
// are separate allocations, cold after the draw: their lines asked for at
// once arrive together instead of one after the other as the code reaches
// them. A prefetch never faults.
inline void prefetchLines(const void* address, size_t lines) {
    const char* bytes = static_cast<const char*>(address);
    for (size_t i = 0; i < lines; ++i) {
        __builtin_prefetch(bytes + i * 64);
    }
}

// Proxies are fetched eight children ahead and assemblers four ahead. By the time a child's
// assembler is fetched, its proxy was requested four iterations earlier.
constexpr size_t kProxyAhead = 8;
constexpr size_t kAssemblerAhead = 4;

} // namespace

void NodeProxy::render(NodeProxy* node, ModelBatcher* batcher, Scene* scene) {
    // The node is stamped before the skip checks, so skipped nodes also take a number.
    node->_renderOrder = _traversalCounter++;
    if (node->_assembler != nullptr) {
        prefetchLines(node->_assembler, 4);
    }
    // `_traversalDepth` is static and counts the traversal calls still open, which caps how deep
    // the nesting can go.
    if (!node->_needVisit || node->_realOpacity == 0 || !node->isValid() || _traversalDepth >= kMaxDepth) {
        return;
    }
    ++_traversalDepth;
    node->applyRenderFlag();
    if ((*node->_dirty & FLAG_RENDER) != 0 && node->_assembler != nullptr) {
        node->_assembler->handle(node, batcher, scene);
    }
    node->reorderChildren();
    for (size_t i = 0; i < node->_children.size(); ++i) {
        // Children a few places ahead: their proxies first, then, once
        // those lines are in, the assemblers they point at. The misses of
        // several children overlap instead of following one another.
        if (i + kProxyAhead < node->_children.size()) {
            prefetchLines(node->_children[i + kProxyAhead], (sizeof(NodeProxy) + 63) / 64);
        }
        if (i + kAssemblerAhead < node->_children.size()) {
            const NodeProxy* ahead = node->_children[i + kAssemblerAhead];
            if (ahead->_assembler != nullptr) {
                prefetchLines(ahead->_assembler, 4);
            }
        }
        NodeProxy* child = node->_children[i];
        prefetchLines(child, (sizeof(NodeProxy) + 63) / 64);
        // Each child runs its own handle, so a child switched to visit recomputes the matrices of
        // its own subtree inside a render pass.
        if (child->_traverseHandle) {
            child->_traverseHandle(child, batcher, scene);
        }
    }
    node->postHandleIfNeeded(batcher, scene);
    --_traversalDepth;
}

void NodeProxy::visit(NodeProxy* node, ModelBatcher* batcher, Scene* scene) {
    node->_renderOrder = _traversalCounter++;
    if (!node->_needVisit || !node->isValid() || _traversalDepth >= kMaxDepth) {
        return;
    }
    // Opacity is computed before the zero test, so a node that has just become fully transparent
    // stops here. Its matrices are then left as they were.
    node->updateRealOpacity();
    if (node->_realOpacity == 0) {
        return;
    }
    node->updateLocalMatrix();
    node->updateWorldMatrix();
    ++_traversalDepth;
    node->applyRenderFlag();
    if ((*node->_dirty & FLAG_RENDER) != 0 && node->_assembler != nullptr) {
        node->_assembler->handle(node, batcher, scene);
    }
    node->reorderChildren();
    for (size_t i = 0; i < node->_children.size(); ++i) {
        // Children are always visited through visit, whatever their own handle is set to.
        visit(node->_children[i], batcher, scene);
    }
    node->postHandleIfNeeded(batcher, scene);
    --_traversalDepth;
}

} // namespace renderer
} // namespace keel
