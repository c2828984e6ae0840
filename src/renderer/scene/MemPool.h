#pragma once

// The registry of the node memory the scripts share with the renderer. The
// memory comes in units, each a batch of node slots: a common unit (a header
// whose 16-bit value at byte 2 marks the unit live, and a sign entry of two
// 16-bit values per slot whose second marks the slot in use) and a node unit
// of eleven arrays, one element per slot. A node is (unit id, slot index).
//
// Every length is the scripts' to choose: a node unit serves only the slots
// every one of its arrays has room for, and the pool keeps its own table of
// the proxy of each slot (the pointer the node array holds is never read).

#include <array>
#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>

#include "renderer/scene/SharedBlock.h"

namespace se {
class Object;
}

namespace keel {
namespace renderer {

class NodeProxy;

// Plain memory for a block (natively owned nodes, tests).
struct MemoryBlock {
    void* data = nullptr;
    size_t byteLength = 0;
};

class UnitBase {
public:
    virtual ~UnitBase();
    UnitBase(const UnitBase&) = delete;
    UnitBase& operator=(const UnitBase&) = delete;

    // Binds block `index` to a typed array (null: unbinds). The array already
    // bound: nothing happens.
    void set(size_t index, se::Object* typedArray);
    void setMemory(size_t index, const MemoryBlock& memory);
    void unset(size_t index);
    const SharedBlock& getBlock(size_t index) const { return _blocks[index]; }
    size_t getBlockCount() const { return _blocks.size(); }

    size_t unitID = 0;

protected:
    explicit UnitBase(size_t blockCount) : _blocks(blockCount) {}

    std::vector<SharedBlock> _blocks;
};

class UnitCommon final : public UnitBase {
public:
    enum Block : size_t { HEADER = 0, SIGN = 1, BLOCK_COUNT = 2 };

    UnitCommon() : UnitBase(BLOCK_COUNT) {}
    ~UnitCommon() override;

    // The header's mark: false when it is 0 or the header is too short.
    bool isLive() const;
    // Sign entries (4 bytes each).
    size_t getSlotCount() const { return _blocks[SIGN].count(4); }
    bool isSlotInUse(size_t slot) const;
};

class UnitNode final : public UnitBase {
public:
    enum Block : size_t {
        DIRTY = 0,
        TRS,
        LOCAL_MAT,
        WORLD_MAT,
        PARENT,
        Z_ORDER,
        CULLING_MASK,
        OPACITY,
        IS_3D,
        NODE,
        SKEW,
        BLOCK_COUNT
    };
    // Bytes of one slot's element in each block.
    static constexpr std::array<size_t, BLOCK_COUNT> kElementBytes = {4, 40, 64, 64, 8, 4, 4, 1, 1, 8, 8};

    UnitNode() : UnitBase(BLOCK_COUNT) {}
    ~UnitNode() override;

    // Recomputes the slot capacity from the blocks bound now.
    void refreshLayout();
    // Slots every block has room for; 0 while a block is unbound or a block
    // of numbers does not start on a 4-byte boundary.
    size_t getSlotCapacity() const { return _slotCapacity; }
    // Slot `slot`'s element of a block; null at or beyond the capacity.
    uint8_t* element(Block block, size_t slot) const {
        return slot < _slotCapacity ? _blocks[block].data() + slot * kElementBytes[block] : nullptr;
    }

    // Set once a problem with this unit was logged: one line per binding.
    bool reported = false;

private:
    friend class NodeMemPool;

    size_t _slotCapacity = 0;
    // The proxy attached to each slot (null where none), by slot index.
    std::vector<NodeProxy*> _proxies;
};

class MemPool {
public:
    MemPool() = default;
    virtual ~MemPool();
    MemPool(const MemPool&) = delete;
    MemPool& operator=(const MemPool&) = delete;

    // Registers or binds again the common unit `unitID`. An id beyond the
    // next free one is ignored.
    void updateCommonData(size_t unitID, se::Object* header, se::Object* sign);
    void updateCommonDataMemory(size_t unitID, const MemoryBlock& header, const MemoryBlock& sign);
    void removeCommonData(size_t unitID);
    UnitCommon* getCommonUnit(size_t unitID) const {
        return unitID < _commonUnits.size() ? _commonUnits[unitID] : nullptr;
    }
    // The live common units in registration order.
    const std::vector<UnitCommon*>& getCommonList() const { return _commonList; }

    // Whether any two blocks bound now share bytes (the scripts may hand
    // over views of one buffer that overlap): the render flow then keeps its
    // passes on one thread. Computed again after a binding changed.
    bool hasOverlappingBlocks() const;

protected:
    // Adds the byte ranges of every block bound now to `ranges`.
    virtual void collectBlocks(std::vector<std::pair<const uint8_t*, size_t>>* ranges) const;
    static void addBlocksOf(const UnitBase* unit, std::vector<std::pair<const uint8_t*, size_t>>* ranges);
    void layoutChanged() { _overlapKnown = false; }

private:
    UnitCommon* prepareCommonUnit(size_t unitID);

    std::vector<UnitCommon*> _commonUnits;
    std::vector<UnitCommon*> _commonList;
    mutable bool _overlapKnown = true;
    mutable bool _overlapping = false;
};

class NodeMemPool final : public MemPool {
public:
    using NodeArrays = std::array<se::Object*, UnitNode::BLOCK_COUNT>;
    using NodeMemory = std::array<MemoryBlock, UnitNode::BLOCK_COUNT>;

    // The pool node proxies and the render flow use: the one made last.
    static NodeMemPool* getInstance() { return _instance; }

    NodeMemPool();
    ~NodeMemPool() override;

    // Registers or binds again the node unit `unitID` (the arrays in block
    // order). An id beyond the next free one is ignored. The proxies of a
    // unit bound again address the new arrays; a proxy whose slot no longer
    // fits is left without node memory.
    void updateNodeData(size_t unitID, const NodeArrays& arrays);
    void updateNodeDataMemory(size_t unitID, const NodeMemory& memory);
    // Proxies of a removed unit are left without node memory.
    void removeNodeData(size_t unitID);
    UnitNode* getUnit(size_t unitID) const { return unitID < _nodeUnits.size() ? _nodeUnits[unitID] : nullptr; }
    const std::vector<UnitNode*>& getNodePool() const { return _nodeUnits; }

    // The proxy attached to a slot, or null (unknown unit or slot included).
    NodeProxy* getProxy(size_t unitID, size_t slot) const;
    // Attaches a proxy to its slot; false when the slot lies outside the
    // unit's memory. A proxy attached to the slot before is detached.
    bool attachProxy(NodeProxy* proxy, size_t unitID, size_t slot);
    void detachProxy(NodeProxy* proxy);

protected:
    void collectBlocks(std::vector<std::pair<const uint8_t*, size_t>>* ranges) const override;

private:
    UnitNode* prepareNodeUnit(size_t unitID);
    void unitBound(UnitNode* unit);
    void detachAll(UnitNode* unit);

    static inline NodeMemPool* _instance = nullptr;

    std::vector<UnitNode*> _nodeUnits;
};

} // namespace renderer
} // namespace keel
