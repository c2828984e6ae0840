/*
 * Gives the node pool script-style memory made of plain byte buffers, plus a small scene of
 * proxies over that memory. NodeUnitMemory owns a 4-byte header, a 4-byte sign entry per slot, and
 * one array per node block, each sized as slots times that block's element bytes. registerIn hands
 * all of them to the pool under a unit ID. NodeScene builds the pool, makes and registers each
 * unit under its index, puts slots in use as proxies are made, and tears the proxies down at the
 * end.
 */
#include "renderer/support/NodeMemory.h"

#include <cstring>

namespace keeltest {

using keel::renderer::MemoryBlock;
using keel::renderer::NodeMemPool;
using keel::renderer::NodeProxy;

// With 16 slots, the sign takes 64 bytes and each block takes 16 times its element size, all
// zeroed.
NodeUnitMemory::NodeUnitMemory(size_t slots) : _slots(slots), _header(4, 0), _sign(slots * 4, 0) {
    for (size_t i = 0; i < UnitNode::BLOCK_COUNT; ++i) {
        _blocks[i].assign(slots * UnitNode::kElementBytes[i], 0);
    }
}

// The pointers given to the pool point into these vectors, so resizing a vector afterwards leaves
// the pool holding stale memory until registerIn runs again.
void NodeUnitMemory::registerIn(NodeMemPool& pool, size_t unitID) {
    pool.updateCommonDataMemory(unitID, MemoryBlock{_header.data(), _header.size()},
                                MemoryBlock{_sign.data(), _sign.size()});
    NodeMemPool::NodeMemory memory;
    for (size_t i = 0; i < UnitNode::BLOCK_COUNT; ++i) {
        memory[i] = MemoryBlock{_blocks[i].data(), _blocks[i].size()};
    }
    pool.updateNodeDataMemory(unitID, memory);
}

void NodeUnitMemory::use(size_t slot) {
    const uint16_t one = 1;
    // Writes 1 into the 16-bit word at header bytes 2 and 3.
    std::memcpy(_header.data() + 2, &one, 2);
    // Each slot's sign entry is 4 bytes, and the 1 goes into its upper 16-bit half; for slot 3
    // that is bytes 14 and 15.
    std::memcpy(_sign.data() + slot * 4 + 2, &one, 2);
    dirty(slot) = NodeScene::kNewNodeFlags;
    // The ten TRS floats are six zeros followed by four ones.
    const float identity[10] = {0, 0, 0, 0, 0, 0, 1, 1, 1, 1};
    std::memcpy(trs(slot), identity, sizeof(identity));
    local(slot) = keel::Mat4();
    world(slot) = keel::Mat4();
    opacity(slot) = 255;
    is3D(slot) = 0;
    // The value -1 sets every bit of the mask.
    cullingMask(slot) = -1;
}

// The blocks are concatenated in block order; header and sign are not included.
std::vector<uint8_t> NodeUnitMemory::snapshot() const {
    std::vector<uint8_t> bytes;
    for (const auto& block : _blocks) {
        bytes.insert(bytes.end(), block.begin(), block.end());
    }
    return bytes;
}

// The input must hold at least the total block size, laid out in the order snapshot writes it.
void NodeUnitMemory::restore(const std::vector<uint8_t>& bytes) {
    size_t offset = 0;
    for (auto& block : _blocks) {
        std::memcpy(block.data(), bytes.data() + offset, block.size());
        offset += block.size();
    }
}

NodeScene::NodeScene(size_t units, size_t slotsPerUnit) : _pool(new NodeMemPool()) {
    for (size_t i = 0; i < units; ++i) {
        _units.emplace_back(new NodeUnitMemory(slotsPerUnit));
        _units.back()->registerIn(*_pool, i);
    }
}

NodeScene::~NodeScene() {
    // Every proxy is destroyed before any proxy is released, so each destroyImmediately call runs
    // while all the scene's proxies still exist.
    for (NodeProxy* node : _nodes) {
        node->destroyImmediately();
    }
    for (NodeProxy* node : _nodes) {
        node->release();
    }
}

NodeProxy* NodeScene::node(size_t unitID, size_t slot, NodeProxy* parent, const std::string& id) {
    // The slot is put in use before the proxy is built, so its neutral state and new-node flags
    // are already in memory when the constructor runs.
    unit(unitID).use(slot);
    auto* proxy = new NodeProxy(unitID, slot, id, "");
    _nodes.push_back(proxy);
    setParent(proxy, parent);
    return proxy;
}

void NodeScene::setParent(NodeProxy* node, NodeProxy* parent) {
    uint32_t* element = unit(node->getUnitID()).parent(node->getIndex());
    // The parent element holds two words, the parent's unit ID and then its index. A null parent
    // writes kNoParent into both.
    element[0] = parent != nullptr ? static_cast<uint32_t>(parent->getUnitID()) : NodeProxy::kNoParent;
    element[1] = parent != nullptr ? static_cast<uint32_t>(parent->getIndex()) : NodeProxy::kNoParent;
    node->notifyUpdateParent();
}

void NodeScene::setPosition(NodeProxy* node, float x, float y, float z) {
    float* values = trs(node);
    values[0] = x;
    values[1] = y;
    values[2] = z;
    // DIRTY_LOCAL is ORed in, so any dirty bits already set are kept.
    dirty(node) |= NodeProxy::DIRTY_LOCAL;
}

} // namespace keeltest
