// The node pool's registry of units and its table of proxies, over plain
// buffers registered as the scripts register their arrays.

#include <gtest/gtest.h>

#include <cstring>

#include "renderer/scene/MemPool.h"
#include "renderer/scene/NodeProxy.h"
#include "renderer/scene/RenderFlow.h"
#include "renderer/scene/Scene.h"
#include "renderer/support/NodeMemory.h"

namespace {

using keel::renderer::MemoryBlock;
using keel::renderer::NodeMemPool;
using keel::renderer::NodeProxy;
using keel::renderer::RenderFlow;
using keel::renderer::Scene;
using keel::renderer::UnitNode;
using keeltest::NodeScene;
using keeltest::NodeUnitMemory;

TEST(NodeMemPoolTest, UnitIdsFollowTheRegistrationRules) {
    NodeMemPool pool;
    NodeUnitMemory memory(4);
    memory.registerIn(pool, 0);
    memory.registerIn(pool, 1);
    // Beyond the next free id: nothing.
    memory.registerIn(pool, 3);
    EXPECT_EQ(pool.getUnit(3), nullptr);
    EXPECT_EQ(pool.getCommonUnit(3), nullptr);
    EXPECT_EQ(pool.getNodePool().size(), 2u);

    // The same arrays again: one unit, one live entry.
    UnitNode* before = pool.getUnit(1);
    memory.registerIn(pool, 1);
    EXPECT_EQ(pool.getUnit(1), before);
    ASSERT_EQ(pool.getCommonList().size(), 2u);

    memory.registerIn(pool, 2);
    pool.removeCommonData(1);
    ASSERT_EQ(pool.getCommonList().size(), 2u);
    EXPECT_EQ(pool.getCommonList()[0]->unitID, 0u);
    EXPECT_EQ(pool.getCommonList()[1]->unitID, 2u);
    // An emptied id is filled again in place.
    memory.registerIn(pool, 1);
    EXPECT_NE(pool.getCommonUnit(1), nullptr);
    EXPECT_EQ(pool.getCommonList().back()->unitID, 1u);
}

TEST(NodeMemPoolTest, AnOlderPoolGoingLeavesTheNewerOneInPlace) {
    auto* older = new NodeMemPool();
    NodeMemPool newer;
    EXPECT_EQ(NodeMemPool::getInstance(), &newer);
    delete older;
    EXPECT_EQ(NodeMemPool::getInstance(), &newer);
}

TEST(NodeMemPoolTest, InstanceIsNullAfterTheLastPool) {
    { NodeMemPool pool; }
    EXPECT_EQ(NodeMemPool::getInstance(), nullptr);
}

TEST(NodeMemPoolTest, SlotCapacityIsTheShortestArray) {
    NodeMemPool pool;
    NodeUnitMemory memory(4);
    memory.blockBytes(UnitNode::TRS).resize(2 * 40);
    memory.registerIn(pool, 0);
    EXPECT_EQ(pool.getUnit(0)->getSlotCapacity(), 2u);

    // Numbers that do not start on a float boundary: no slot at all.
    std::vector<uint8_t> shifted(4 * 64 + 1);
    NodeMemPool::NodeMemory blocks;
    for (size_t i = 0; i < UnitNode::BLOCK_COUNT; ++i) {
        blocks[i] = MemoryBlock{memory.block(static_cast<UnitNode::Block>(i)),
                                memory.blockBytes(static_cast<UnitNode::Block>(i)).size()};
    }
    blocks[UnitNode::WORLD_MAT] = MemoryBlock{shifted.data() + 1, 4 * 64};
    pool.updateNodeDataMemory(0, blocks);
    EXPECT_EQ(pool.getUnit(0)->getSlotCapacity(), 0u);
}

TEST(NodeMemPoolTest, ProxyOutsideItsUnitIsInvalid) {
    Scene scene;
    RenderFlow flow(nullptr, &scene, nullptr);
    NodeScene nodes(1, 4);
    testing::internal::CaptureStdout();
    NodeProxy unknownUnit(7, 0, "", "");
    NodeProxy beyondSlots(0, 4, "", "");
    const std::string log = testing::internal::GetCapturedStdout();
    EXPECT_FALSE(unknownUnit.isValid());
    EXPECT_FALSE(beyondSlots.isValid());
    EXPECT_NE(log.find("node proxy (7, 0) has no node memory"), std::string::npos);
    // Invalid proxies are inert: no reads, no writes.
    unknownUnit.notifyUpdateParent();
    unknownUnit.updateLocalMatrix();
    EXPECT_EQ(unknownUnit.getWorldMatrix().m[0], 1.0f);
}

TEST(NodeMemPoolTest, ParentIsFoundThroughThePoolNotThroughTheNodeArray) {
    Scene scene;
    RenderFlow flow(nullptr, &scene, nullptr);
    NodeScene nodes(1, 4);
    NodeProxy* parent = nodes.node(0, 0);
    NodeProxy* child = nodes.node(0, 1);
    // The scripts may write anything into the node array.
    std::memset(nodes.unit(0).block(UnitNode::NODE), 0xAB, 4 * 8);
    nodes.setParent(child, parent);
    EXPECT_EQ(child->getParent(), parent);
    EXPECT_EQ(child->getLevel(), 1u);

    // A parent slot without a proxy makes the node a root.
    testing::internal::CaptureStdout();
    uint32_t* element = nodes.unit(0).parent(1);
    element[0] = 0;
    element[1] = 3;
    child->notifyUpdateParent();
    const std::string log = testing::internal::GetCapturedStdout();
    EXPECT_EQ(child->getParent(), nullptr);
    EXPECT_EQ(child->getLevel(), 0u);
    EXPECT_NE(log.find("names parent (0, 3), which has no proxy"), std::string::npos);
    // A unit id far beyond the pool likewise.
    element[0] = 0xFFFFFF00;
    element[1] = 0;
    child->notifyUpdateParent();
    EXPECT_EQ(child->getParent(), nullptr);
}

TEST(NodeMemPoolTest, ProxiesFollowTheirUnitBoundAgainAndLetGoWhenItGoes) {
    Scene scene;
    RenderFlow flow(nullptr, &scene, nullptr);
    NodeScene nodes(1, 4);
    NodeProxy* first = nodes.node(0, 0);
    NodeProxy* last = nodes.node(0, 3);

    // New, shorter arrays: the proxy of slot 0 addresses them, the one of
    // slot 3 nothing at all.
    NodeUnitMemory moved(2);
    moved.use(0);
    moved.world(0).m[12] = 42;
    moved.registerIn(nodes.pool(), 0);
    EXPECT_TRUE(first->isValid());
    EXPECT_EQ(first->getWorldMatrix().m[12], 42.0f);
    EXPECT_FALSE(last->isValid());
    flow.render(first, 0);

    nodes.pool().removeNodeData(0);
    EXPECT_FALSE(first->isValid());
    flow.render(first, 0);
}

TEST(NodeMemPoolTest, SecondProxyOfASlotReplacesTheFirst) {
    Scene scene;
    RenderFlow flow(nullptr, &scene, nullptr);
    NodeScene nodes(1, 2);
    NodeProxy* first = nodes.node(0, 0);
    auto* second = new NodeProxy(0, 0, "", "");
    EXPECT_FALSE(first->isValid());
    EXPECT_TRUE(second->isValid());
    EXPECT_EQ(nodes.pool().getProxy(0, 0), second);
    // The first one going does not take the second's place in the table.
    second->release();
    EXPECT_EQ(nodes.pool().getProxy(0, 0), nullptr);
}

} // namespace
