#pragma once

// Node memory laid out the way the scripts lay it out, in plain buffers
// registered with the node pool like script arrays, and a small scene of
// node proxies over it.

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "math/Mat4.h"
#include "renderer/scene/MemPool.h"
#include "renderer/scene/NodeProxy.h"

namespace keeltest {

// One unit: a common pair (header, sign) and the eleven node arrays.
class NodeUnitMemory {
public:
    using UnitNode = keel::renderer::UnitNode;

    explicit NodeUnitMemory(size_t slots);

    // Registers (or binds again) both halves of the unit under `unitID`.
    void registerIn(keel::renderer::NodeMemPool& pool, size_t unitID);
    // Marks the unit live and the slot in use, with a neutral node: origin,
    // scale 1, opacity 255, 2D, every dirty bit the scripts set for a new node.
    void use(size_t slot);

    size_t slots() const { return _slots; }
    uint8_t* block(UnitNode::Block block) { return _blocks[block].data(); }
    std::vector<uint8_t>& blockBytes(UnitNode::Block block) { return _blocks[block]; }
    uint32_t& dirty(size_t slot) { return at<uint32_t>(UnitNode::DIRTY, slot); }
    float* trs(size_t slot) { return &at<float>(UnitNode::TRS, slot); }
    keel::Mat4& local(size_t slot) { return at<keel::Mat4>(UnitNode::LOCAL_MAT, slot); }
    keel::Mat4& world(size_t slot) { return at<keel::Mat4>(UnitNode::WORLD_MAT, slot); }
    uint32_t* parent(size_t slot) { return &at<uint32_t>(UnitNode::PARENT, slot); }
    int32_t& zOrder(size_t slot) { return at<int32_t>(UnitNode::Z_ORDER, slot); }
    int32_t& cullingMask(size_t slot) { return at<int32_t>(UnitNode::CULLING_MASK, slot); }
    uint8_t& opacity(size_t slot) { return at<uint8_t>(UnitNode::OPACITY, slot); }
    uint8_t& is3D(size_t slot) { return at<uint8_t>(UnitNode::IS_3D, slot); }
    float* skew(size_t slot) { return &at<float>(UnitNode::SKEW, slot); }
    std::vector<uint8_t>& header() { return _header; }
    std::vector<uint8_t>& sign() { return _sign; }

    // Every byte of the node arrays (for comparing two runs).
    std::vector<uint8_t> snapshot() const;
    void restore(const std::vector<uint8_t>& bytes);

private:
    template <typename T> T& at(UnitNode::Block block, size_t slot) {
        return *reinterpret_cast<T*>(_blocks[block].data() + slot * UnitNode::kElementBytes[block]);
    }

    size_t _slots;
    std::vector<uint8_t> _header;
    std::vector<uint8_t> _sign;
    std::array<std::vector<uint8_t>, UnitNode::BLOCK_COUNT> _blocks;
};

// A pool and proxies over units of node memory; the proxies are destroyed
// and released at the end.
class NodeScene {
public:
    static constexpr uint32_t kNewNodeFlags = keel::renderer::NodeProxy::DIRTY_LOCAL |
                                              keel::renderer::NodeProxy::DIRTY_WORLD |
                                              keel::renderer::NodeProxy::DIRTY_OPACITY |
                                              keel::renderer::NodeProxy::FLAG_RENDER;

    explicit NodeScene(size_t units = 1, size_t slotsPerUnit = 16);
    ~NodeScene();

    keel::renderer::NodeMemPool& pool() { return *_pool; }
    NodeUnitMemory& unit(size_t id) { return *_units[id]; }
    // A proxy for (unit, slot), the slot put in use, the parent element set
    // (null parent: a root) and followed with notifyUpdateParent.
    keel::renderer::NodeProxy* node(size_t unitID, size_t slot, keel::renderer::NodeProxy* parent = nullptr,
                                    const std::string& id = "");
    void setParent(keel::renderer::NodeProxy* node, keel::renderer::NodeProxy* parent);
    // Node state by proxy.
    uint32_t& dirty(keel::renderer::NodeProxy* node) { return unit(node->getUnitID()).dirty(node->getIndex()); }
    float* trs(keel::renderer::NodeProxy* node) { return unit(node->getUnitID()).trs(node->getIndex()); }
    uint8_t& opacity(keel::renderer::NodeProxy* node) { return unit(node->getUnitID()).opacity(node->getIndex()); }
    int32_t& zOrder(keel::renderer::NodeProxy* node) { return unit(node->getUnitID()).zOrder(node->getIndex()); }
    float* skew(keel::renderer::NodeProxy* node) { return unit(node->getUnitID()).skew(node->getIndex()); }
    void setPosition(keel::renderer::NodeProxy* node, float x, float y, float z = 0);

private:
    std::unique_ptr<keel::renderer::NodeMemPool> _pool;
    std::vector<std::unique_ptr<NodeUnitMemory>> _units;
    std::vector<keel::renderer::NodeProxy*> _nodes;
};

} // namespace keeltest
