// The node memory the scripts share with the renderer, registered and used
// through "NodeMemPool" and "NodeProxy".

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>

#include "RendererBindingTest.h"
#include "renderer/scene/MemPool.h"
#include "renderer/scene/NodeProxy.h"

namespace keeltest {
namespace {

using keel::renderer::NodeMemPool;
using keel::renderer::NodeProxy;
using testing::HasSubstr;

// Each test evaluates kNodeUnitScript, so `pool`, `blocks`, `slots` and the helpers exist. Unit 0
// stays unbound until a test calls register().
class NodePoolBindings : public RendererBindingTest {
protected:
    void SetUp() override {
        RendererBindingTest::SetUp();
        eval(kNodeUnitScript);
    }
    // This reads unit 0 from whichever pool is the current singleton. It is null until
    // registration succeeds.
    static keel::renderer::UnitNode* unit0() { return NodeMemPool::getInstance()->getUnit(0); }
};

// updateNodeData takes the unit id followed by one typed array per block, twelve arguments in all.
TEST_F(NodePoolBindings, UpdateNodeDataTakesTheUnitIdAndElevenTypedArrays) {
    ASSERT_NE(NodeMemPool::getInstance(), nullptr);
    const struct {
        const char* args;
        std::string message;
    } refused[] = {
        {"[0].concat(blocks.slice(1))", countMessage(11, 12)},
        {"[0].concat(blocks, [new Float32Array(2)])", countMessage(13, 12)},
        {"['0'].concat(blocks)", "js_renderer_NodeMemPool_updateNodeData : Error processing arguments"},
        {"[0].concat(blocks.slice(0, 3), [{}], blocks.slice(4))",
         "js_renderer_NodeMemPool_updateNodeData : Error processing arguments"},
        {"[0].concat(blocks.slice(0, 9), [null], blocks.slice(10))",
         "js_renderer_NodeMemPool_updateNodeData : Error processing arguments"},
        {"[0].concat(blocks.slice(0, 10), [[0, 0, 0, 0, 0, 0, 0, 0]])",
         "js_renderer_NodeMemPool_updateNodeData : Error processing arguments"},
        {"[0].concat([7], blocks.slice(1))", "js_renderer_NodeMemPool_updateNodeData : Error processing arguments"},
        {"[0].concat(blocks.slice(0, 5), [new ArrayBuffer(16)], blocks.slice(6))",
         "js_renderer_NodeMemPool_updateNodeData : Error processing arguments"},
    };
    for (const auto& c : refused) {
        // apply spreads each argument list. A failure must come from the generated binding file
        // and leave unit 0 unbound.
        const std::string err = errorsOf(std::string("pool.updateNodeData.apply(pool, ") + c.args + ")");
        EXPECT_THAT(err, HasSubstr(c.message)) << c.args;
        EXPECT_THAT(err, HasSubstr("scripting/js-bindings/auto/jsb_renderer_auto")) << c.args;
        EXPECT_EQ(unit0(), nullptr) << c.args;
    }

    EXPECT_EQ(errorsOf("register()"), "");
    ASSERT_NE(unit0(), nullptr);
    // The capacity matches `slots`, 4, because every block was sized for four slots.
    EXPECT_EQ(unit0()->getSlotCapacity(), 4u);
    // The unit shares the scripts' memory: nothing is copied.
    uint8_t* trs = nullptr;
    size_t bytes = 0;
    ASSERT_TRUE(eval("blocks[1]").toObject()->getTypedArrayData(&trs, &bytes));
    // The unit's slot-0 TRS pointer is the start of the script's blocks[1], so both sides use the
    // same memory.
    EXPECT_EQ(unit0()->element(keel::renderer::UnitNode::TRS, 0), trs);
}

TEST_F(NodePoolBindings, AShortArrayLimitsTheSlotsProxiesMayAddress) {
    // Only block 3 is cut to two slots of 16 floats, yet capacity becomes 2: the shortest array
    // limits the unit.
    eval("blocks[3] = new Float32Array(2 * 16); register();");
    ASSERT_NE(unit0(), nullptr);
    EXPECT_EQ(unit0()->getSlotCapacity(), 2u);
    captureOutput([&] {
        // Slot 1 is within the capacity of 2. Slot 3 is beyond it, and unit 9 was never
        // registered.
        EXPECT_TRUE(eval("var near = new renderer.NodeProxy(0, 1, 'a', 'a'); near.isValid()").toBoolean());
        EXPECT_FALSE(eval("var far = new renderer.NodeProxy(0, 3, 'b', 'b'); far.isValid()").toBoolean());
        EXPECT_FALSE(eval("new renderer.NodeProxy(9, 0, 'c', 'c').isValid()").toBoolean());
    });
    // New arrays for the unit: its proxies address them (the old ones may be
    // collected now); the proxy made for slot 3 still addresses nothing, and
    // reads as an identity node.
    eval("blocks = makeBlocks(slots); register(); blocks[2][1 * 16 + 12] = 42;");
    // The old arrays may be collected now, so `near` must be reading the new ones.
    collectGarbage();
    EXPECT_EQ(unit0()->getSlotCapacity(), 4u);
    // Offset 1 * 16 + 12 is element 12 of slot 1's local matrix in blocks[2], so the 42 shows up
    // in near's matrix.
    EXPECT_EQ(eval("near.getLocalMatrix()[12]").toInt32(), 42);
    EXPECT_FALSE(eval("far.isValid()").toBoolean());
    // A proxy that addresses nothing reads as the identity matrix.
    EXPECT_EQ(eval("far.getLocalMatrix().join()").toString(), "1,0,0,0,0,1,0,0,0,0,1,0,0,0,0,1");
}

TEST_F(NodePoolBindings, NodeProxyConstructorChecksItsArgumentsAndStillRunsCtor) {
    eval("register(); var made = 0; renderer.NodeProxy.prototype._ctor = function () { ++made; };");
    const struct {
        const char* construct;
        std::string message;
    } refused[] = {
        {"new renderer.NodeProxy(0, 0, 'id')", countMessage(3, 4)},
        {"new renderer.NodeProxy(0, 0, 'id', 'name', 5)", countMessage(5, 4)},
        {"new renderer.NodeProxy(0, 'first', 'id', 'name')",
         "js_renderer_NodeProxy_constructor : Error processing arguments"},
    };
    int made = 0;
    for (const auto& c : refused) {
        const std::string err = errorsOf(std::string("var refused = ") + c.construct);
        EXPECT_THAT(err, HasSubstr(c.message)) << c.construct;
        EXPECT_THAT(err, HasSubstr("Failed to invoke js_renderer_NodeProxy_constructor")) << c.construct;
        // The `_ctor` hook runs even when the constructor refuses its arguments, so `made` rises
        // by one on every row.
        EXPECT_EQ(eval("made").toInt32(), ++made) << c.construct;
        // A refused construction leaves an object with no native.
        EXPECT_THAT(errorsOf("refused.isValid()"), HasSubstr("js_renderer_NodeProxy_isValid : Invalid Native Object"));
    }

    EXPECT_EQ(errorsOf("var node = new renderer.NodeProxy(0, 2, 'id', 'name')"), "");
    EXPECT_EQ(eval("made").toInt32(), ++made);
    auto* node = nativeOf<NodeProxy>("node");
    ASSERT_NE(node, nullptr);
    // The proxy keeps the slot, id and name it was given, and setName writes through to the
    // native.
    EXPECT_EQ(node->getIndex(), 2u);
    EXPECT_EQ(node->getID(), "id");
    eval("node.setName('other')");
    EXPECT_EQ(node->getName(), "other");
    EXPECT_THAT(errorsOf("node.getLocalMatrix(1)"), HasSubstr(countMessage(1, 0)));
    // This writes slot 2's local matrix straight into blocks[2] at offset 2 * 16, and
    // getLocalMatrix reads it back through the shared memory.
    eval("blocks[2].set([2, 0, 0, 0, 0, 2, 0, 0, 0, 0, 2, 0, 5, 6, 7, 1], 2 * 16)");
    EXPECT_EQ(eval("node.getLocalMatrix().join()").toString(), "2,0,0,0,0,2,0,0,0,0,2,0,5,6,7,1");
    EXPECT_TRUE(eval("node.isValid()").toBoolean());
    eval("node.destroyImmediately()");
    // destroyImmediately leaves the proxy invalid.
    EXPECT_FALSE(eval("node.isValid()").toBoolean());
}

TEST_F(NodePoolBindings, APoolMadeByAScriptGoesWithItsScriptObject) {
    // `pool` is the script's pool from kNodeUnitScript. Dropping it leaves the pool reachable only
    // until the next collection.
    eval("register(); var node = new renderer.NodeProxy(0, 0, 'id', 'name'); pool = null;");
    EXPECT_TRUE(eval("node.isValid()").toBoolean());
    collectGarbage();
    // The pool was deleted; its proxies no longer address its arrays.
    EXPECT_EQ(NodeMemPool::getInstance(), nullptr);
    EXPECT_FALSE(eval("node.isValid()").toBoolean());
    // Proxies of a deleted pool can still be called without errors.
    EXPECT_EQ(errorsOf("node.notifyUpdateParent(); node.getLocalMatrix()"), "");

    // The pool made last is the one in use, whichever goes first.
    eval("var older = new renderer.NodeMemPool(); var newer = new renderer.NodeMemPool();");
    EXPECT_EQ(NodeMemPool::getInstance(), nativeOf<NodeMemPool>("newer"));
    eval("older = null;");
    collectGarbage();
    // The singleton stays the newest pool: collecting the older one does not reset it.
    EXPECT_EQ(NodeMemPool::getInstance(), nativeOf<NodeMemPool>("newer"));
}

} // namespace
} // namespace keeltest
