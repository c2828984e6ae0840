/*
 * Manages units of shared memory blocks, each bound either to a script typed array (set) or to raw
 * memory (setMemory) and addressed by block index. MemPool owns common units by ID in a vector
 * that can hold null holes, plus a list of the same pointers in creation order. NodeMemPool adds
 * node units whose blocks hold per-node arrays. Their slot capacity is the smallest element count
 * over the blocks, and proxies bound to slots are rebound or detached whenever the arrays change.
 * Each bind and removal calls layoutChanged, and the overlap check sorts all bound ranges and
 * caches its answer.
 */
#include "renderer/scene/MemPool.h"

#include <algorithm>

#include "renderer/scene/NodeProxy.h"

namespace keel {
namespace renderer {

// --- units ---

UnitBase::~UnitBase() = default;

// An index past the unit's blocks is ignored without a report, as it is in setMemory and unset.
void UnitBase::set(size_t index, se::Object* typedArray) {
    if (index < _blocks.size()) {
        _blocks[index].bind(typedArray);
    }
}

void UnitBase::setMemory(size_t index, const MemoryBlock& memory) {
    if (index < _blocks.size()) {
        _blocks[index].bindMemory(memory.data, memory.byteLength);
    }
}

void UnitBase::unset(size_t index) {
    if (index < _blocks.size()) {
        _blocks[index].unbind();
    }
}

UnitCommon::~UnitCommon() {
    unset(HEADER);
    unset(SIGN);
}

bool UnitCommon::isLive() const {
    const SharedBlock& header = _blocks[HEADER];
    // Reads the 16-bit value at byte offset 2 of the header, guarded by contains(2, 2), so a short
    // or unbound header counts as not live.
    return header.contains(2, 2) && header.load<uint16_t>(2) != 0;
}

bool UnitCommon::isSlotInUse(size_t slot) const {
    // Each slot takes 4 bytes of the sign block, and its upper 16 bits mark use: slot 3 reads at
    // byte 14.
    return slot < getSlotCount() && _blocks[SIGN].load<uint16_t>(slot * 4 + 2) != 0;
}

UnitNode::~UnitNode() {
    for (size_t i = 0; i < BLOCK_COUNT; ++i) {
        unset(i);
    }
}

// Capacity is the smallest element count over the blocks. For example, 400 bytes at 16 per element
// gives 25, and 100 bytes at 1 gives 100, so the capacity is 25. Any unbound block, or a
// misaligned block of numbers, makes it 0.
void UnitNode::refreshLayout() {
    size_t capacity = SIZE_MAX;
    for (size_t i = 0; i < BLOCK_COUNT; ++i) {
        const SharedBlock& block = _blocks[i];
        // Numbers are read in place: their arrays must start where a float may.
        const bool numbers = kElementBytes[i] % 4 == 0;
        if (block.data() == nullptr || (numbers && !block.isAligned(4))) {
            capacity = 0;
            break;
        }
        capacity = std::min(capacity, block.count(kElementBytes[i]));
    }
    _slotCapacity = capacity;
    reported = false;
}

// --- MemPool ---

MemPool::~MemPool() {
    // Units are deleted only through _commonUnits; _commonList holds the same pointers and just
    // forgets them.
    for (UnitCommon* unit : _commonUnits) {
        delete unit;
    }
    _commonUnits.clear();
    _commonList.clear();
}

UnitCommon* MemPool::prepareCommonUnit(size_t unitID) {
    // IDs grow one at a time. With 3 units, ID 3 appends a unit while ID 5 gets nullptr, and the
    // update callers then do nothing. A removed ID leaves a null hole that is refilled here.
    if (unitID > _commonUnits.size()) {
        return nullptr;
    }
    if (unitID == _commonUnits.size()) {
        auto* unit = new UnitCommon();
        _commonUnits.push_back(unit);
        _commonList.push_back(unit);
        return unit;
    }
    UnitCommon*& slot = _commonUnits[unitID];
    if (slot == nullptr) {
        slot = new UnitCommon();
        _commonList.push_back(slot);
    }
    return slot;
}

void MemPool::updateCommonData(size_t unitID, se::Object* header, se::Object* sign) {
    if (UnitCommon* unit = prepareCommonUnit(unitID)) {
        unit->unitID = unitID;
        unit->set(UnitCommon::HEADER, header);
        unit->set(UnitCommon::SIGN, sign);
        layoutChanged();
    }
}

void MemPool::updateCommonDataMemory(size_t unitID, const MemoryBlock& header, const MemoryBlock& sign) {
    if (UnitCommon* unit = prepareCommonUnit(unitID)) {
        unit->unitID = unitID;
        unit->setMemory(UnitCommon::HEADER, header);
        unit->setMemory(UnitCommon::SIGN, sign);
        layoutChanged();
    }
}

void MemPool::addBlocksOf(const UnitBase* unit, std::vector<std::pair<const uint8_t*, size_t>>* ranges) {
    for (size_t i = 0; unit != nullptr && i < unit->getBlockCount(); ++i) {
        const SharedBlock& block = unit->getBlock(i);
        if (block.data() != nullptr && block.byteLength() != 0) {
            ranges->emplace_back(block.data(), block.byteLength());
        }
    }
}

void MemPool::collectBlocks(std::vector<std::pair<const uint8_t*, size_t>>* ranges) const {
    for (const UnitCommon* unit : _commonUnits) {
        addBlocksOf(unit, ranges);
    }
}

bool MemPool::hasOverlappingBlocks() const {
    // The answer is cached once computed.
    if (_overlapKnown) {
        return _overlapping;
    }
    std::vector<std::pair<const uint8_t*, size_t>> ranges;
    collectBlocks(&ranges);
    // Ranges are sorted by start address, and end keeps the furthest end seen, so a long block
    // covering several later ones is still caught. For example, [100, +50) then [140, +20)
    // overlap, since 140 < 150.
    std::sort(ranges.begin(), ranges.end());
    _overlapping = false;
    uintptr_t end = 0;
    for (const auto& range : ranges) {
        const auto start = reinterpret_cast<uintptr_t>(range.first);
        if (start < end) {
            _overlapping = true;
            break;
        }
        end = std::max(end, start + range.second);
    }
    _overlapKnown = true;
    return _overlapping;
}

void MemPool::removeCommonData(size_t unitID) {
    if (unitID >= _commonUnits.size() || _commonUnits[unitID] == nullptr) {
        return;
    }
    UnitCommon* unit = _commonUnits[unitID];
    // The list entry is found by its unitID field, then the vector slot becomes a hole for
    // prepareCommonUnit to reuse.
    auto it = std::find_if(_commonList.begin(), _commonList.end(),
                           [unitID](const UnitCommon* listed) { return listed->unitID == unitID; });
    if (it != _commonList.end()) {
        _commonList.erase(it);
    }
    delete unit;
    _commonUnits[unitID] = nullptr;
    layoutChanged();
}

// --- NodeMemPool ---

NodeMemPool::NodeMemPool() { _instance = this; }

NodeMemPool::~NodeMemPool() {
    for (UnitNode* unit : _nodeUnits) {
        if (unit != nullptr) {
            // Proxies are unbound before their unit is deleted, so none keeps addressing freed
            // arrays.
            detachAll(unit);
            delete unit;
        }
    }
    _nodeUnits.clear();
    // A pool made later stays the instance.
    if (_instance == this) {
        _instance = nullptr;
    }
}

UnitNode* NodeMemPool::prepareNodeUnit(size_t unitID) {
    // The same dense-ID rule as prepareCommonUnit applies.
    if (unitID > _nodeUnits.size()) {
        return nullptr;
    }
    if (unitID == _nodeUnits.size()) {
        _nodeUnits.push_back(new UnitNode());
        return _nodeUnits.back();
    }
    if (_nodeUnits[unitID] == nullptr) {
        _nodeUnits[unitID] = new UnitNode();
    }
    return _nodeUnits[unitID];
}

void NodeMemPool::updateNodeData(size_t unitID, const NodeArrays& arrays) {
    UnitNode* unit = prepareNodeUnit(unitID);
    if (unit == nullptr) {
        return;
    }
    unit->unitID = unitID;
    for (size_t i = 0; i < UnitNode::BLOCK_COUNT; ++i) {
        unit->set(i, arrays[i]);
    }
    unitBound(unit);
}

void NodeMemPool::updateNodeDataMemory(size_t unitID, const NodeMemory& memory) {
    UnitNode* unit = prepareNodeUnit(unitID);
    if (unit == nullptr) {
        return;
    }
    unit->unitID = unitID;
    for (size_t i = 0; i < UnitNode::BLOCK_COUNT; ++i) {
        unit->setMemory(i, memory[i]);
    }
    unitBound(unit);
}

void NodeMemPool::collectBlocks(std::vector<std::pair<const uint8_t*, size_t>>* ranges) const {
    MemPool::collectBlocks(ranges);
    for (const UnitNode* unit : _nodeUnits) {
        addBlocksOf(unit, ranges);
    }
}

void NodeMemPool::unitBound(UnitNode* unit) {
    // The layout is refreshed before rebinding, because the loop tests each slot against the new
    // capacity. For example, if capacity drops from 10 to 6, the proxies in slots 6 to 9 are
    // unbound and the list is cut to 6 entries.
    layoutChanged();
    unit->refreshLayout();
    // The unit's proxies move to the new arrays; those whose slot the new
    // arrays do not hold no longer address node memory.
    std::vector<NodeProxy*>& proxies = unit->_proxies;
    for (size_t slot = 0; slot < proxies.size(); ++slot) {
        NodeProxy* proxy = proxies[slot];
        if (proxy == nullptr) {
            continue;
        }
        if (slot < unit->getSlotCapacity()) {
            proxy->bindShared(this, unit, slot, false);
        } else {
            proxies[slot] = nullptr;
            proxy->unbindShared();
        }
    }
    if (proxies.size() > unit->getSlotCapacity()) {
        proxies.resize(unit->getSlotCapacity());
    }
}

void NodeMemPool::detachAll(UnitNode* unit) {
    std::vector<NodeProxy*> proxies;
    // The unit's list is emptied before any proxy is unbound, so it holds no entry for a proxy
    // that is being unbound.
    proxies.swap(unit->_proxies);
    for (NodeProxy* proxy : proxies) {
        if (proxy != nullptr) {
            proxy->unbindShared();
        }
    }
}

void NodeMemPool::removeNodeData(size_t unitID) {
    if (unitID >= _nodeUnits.size() || _nodeUnits[unitID] == nullptr) {
        return;
    }
    detachAll(_nodeUnits[unitID]);
    delete _nodeUnits[unitID];
    _nodeUnits[unitID] = nullptr;
    layoutChanged();
}

NodeProxy* NodeMemPool::getProxy(size_t unitID, size_t slot) const {
    const UnitNode* unit = getUnit(unitID);
    // The proxy list grows only in attachProxy, so a slot within capacity but past the list gives
    // nullptr.
    if (unit == nullptr || slot >= unit->_proxies.size()) {
        return nullptr;
    }
    return unit->_proxies[slot];
}

bool NodeMemPool::attachProxy(NodeProxy* proxy, size_t unitID, size_t slot) {
    UnitNode* unit = getUnit(unitID);
    if (proxy == nullptr || unit == nullptr || slot >= unit->getSlotCapacity()) {
        return false;
    }
    std::vector<NodeProxy*>& proxies = unit->_proxies;
    if (proxies.size() <= slot) {
        // Grows with null entries: attaching to slot 4 of an empty list makes 5 entries.
        proxies.resize(slot + 1, nullptr);
    }
    NodeProxy* previous = proxies[slot];
    if (previous != nullptr && previous != proxy) {
        // One slot, one proxy: the older one would write the same node.
        proxies[slot] = nullptr;
        previous->unbindShared();
    }
    proxies[slot] = proxy;
    proxy->bindShared(this, unit, slot, true);
    return true;
}

void NodeMemPool::detachProxy(NodeProxy* proxy) {
    if (proxy == nullptr) {
        return;
    }
    UnitNode* unit = getUnit(proxy->getUnitID());
    // The entry is cleared only while it still points at this proxy, so a proxy already replaced
    // in attachProxy does not clear its successor. unbindShared runs either way.
    if (unit != nullptr && proxy->getIndex() < unit->_proxies.size() && unit->_proxies[proxy->getIndex()] == proxy) {
        unit->_proxies[proxy->getIndex()] = nullptr;
    }
    proxy->unbindShared();
}

} // namespace renderer
} // namespace keel
