// Node memory, assembler geometry and middleware buffers in typed arrays
// the scripts make and read, on the real script engine.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "EngineFixture.h"
#include "editor-support/middleware/IOTypedArray.h"
#include "editor-support/middleware/TypedArrayPool.h"
#include "renderer/scene/MemPool.h"
#include "renderer/scene/MeshBuffer.h"
#include "renderer/scene/ModelBatcher.h"
#include "renderer/scene/NodeProxy.h"
#include "renderer/scene/RenderFlow.h"
#include "renderer/scene/Scene.h"
#include "renderer/scene/assembler/RenderData.h"
#include "renderer/scene/assembler/SimpleSprite.h"
#include "renderer/support/SpriteGeometry.h"
#include "scripting/js-bindings/jswrapper/SeApi.h"

namespace keeltest {
namespace {

using namespace keel::renderer;
using keel::middleware::IOTypedArray;
using keel::middleware::TypedArrayPool;
using ArrayType = se::Object::TypedArrayType;

// One unit of four slots, made the way the scripts make theirs.
const char* const kUnitScript = R"(
var slots = 4;
var header = new Uint16Array(2);
header[1] = 1;
var sign = new Uint16Array(slots * 2);
var dirty = new Uint32Array(slots);
var trs = new Float32Array(slots * 10);
var localMat = new Float32Array(slots * 16);
var worldMat = new Float32Array(slots * 16);
var parent = new Uint32Array(slots * 2);
var zOrder = new Int32Array(slots);
var cullingMask = new Int32Array(slots);
var opacity = new Uint8Array(slots);
var is3D = new Uint8Array(slots);
var node = new Float64Array(slots);
var skew = new Float32Array(slots * 2);
function use(s, x, y) {
    sign[s * 2 + 1] = 1;
    dirty[s] = 0x4 | 0x8 | 0x20 | 0x80;
    trs.set([x, y, 0, 0, 0, 0, 1, 1, 1, 1], s * 10);
    opacity[s] = 255;
    cullingMask[s] = -1;
}
use(0, 10, 0);
use(1, 1, 2);
)";

// Fixture over EngineTest that pulls script globals out as objects for the node pool and reads
// numbers back by evaluating script expressions, so each check sees memory the way the scripts see
// it.
class ScriptMemoryTest : public EngineTest {
protected:
    // The script object of a global (held until the test ends).
    se::Object* array(const char* name) {
        // Keeping the se::Value in _held keeps the object alive after this call; the returned raw
        // pointer is good only while _held holds that value.
        _held.push_back(global(name));
        return _held.back().toObject();
    }
    // Binds unit 0 to the globals of kUnitScript, in the order updateNodeData takes them, so that
    // script (or one declaring the same names) must be evaluated first.
    void registerUnit(NodeMemPool& pool) {
        pool.updateCommonData(0, array("header"), array("sign"));
        pool.updateNodeData(0, {array("dirty"), array("trs"), array("localMat"), array("worldMat"), array("parent"),
                                array("zOrder"), array("cullingMask"), array("opacity"), array("is3D"), array("node"),
                                array("skew")});
    }
    double number(const std::string& code) { return eval(code).toNumber(); }
    void TearDown() override {
        // The held values are dropped before the engine is torn down, while the script objects
        // they refer to still exist.
        _held.clear();
        EngineTest::TearDown();
    }

private:
    std::vector<se::Value> _held;
};

TEST_F(ScriptMemoryTest, FlowWritesWhatTheScriptsRead) {
    eval(kUnitScript);
    Scene scene;
    RenderFlow flow(nullptr, &scene, nullptr);
    NodeMemPool pool;
    registerUnit(pool);
    // Both proxies live in unit 0: root in slot 0, which the script placed at x 10, and child in
    // slot 1, placed at x 1, y 2.
    auto* root = new NodeProxy(0, 0, "root", "root");
    auto* child = new NodeProxy(0, 1, "child", "child");
    // Slot 1's two parent entries are set to 0, 0, the unit and slot root was made with. The
    // assertion below shows that this links child under root.
    eval("parent[2] = 0; parent[3] = 0;");
    root->notifyUpdateParent();
    child->notifyUpdateParent();
    ASSERT_EQ(child->getParent(), root);
    flow.render(root, 0);
    // Slot 1's world matrix starts at 16, and elements 12 and 13 hold its translation: root's 10
    // plus the child's 1 gives 11, and 0 plus 2 gives 2.
    EXPECT_EQ(number("worldMat[16 + 12]"), 11);
    EXPECT_EQ(number("worldMat[16 + 13]"), 2);
    EXPECT_NE(number("dirty[1] & 0x40000000"), 0);
    // The proxy wrote where the scripts keep the parent: nothing here yet.
    EXPECT_EQ(number("parent[0]"), 4294967295.0);

    // The scripts drop every reference: the pool's roots keep the arrays.
    eval("header = sign = dirty = trs = localMat = worldMat = parent = zOrder = cullingMask = opacity = is3D = "
         "node = skew = null;");
    // With every script reference gone, only the roots the pool took keep the arrays alive across
    // this collection, and the render below still writes into their memory.
    collectGarbage();
    root->setPosition(keel::Vec3(20, 0, 0));
    // Marks root's local data dirty so the render rebuilds its matrix from the new position; the
    // child then follows at 20 + 1 = 21.
    root->setDirtyFlags(NodeProxy::DIRTY_LOCAL, true);
    flow.render(root, 0);
    EXPECT_EQ(child->getWorldMatrix().m[12], 21.0f);

    // The child is detached before either proxy is destroyed, and each proxy is then destroyed
    // before its reference is given up.
    root->removeChild(child);
    for (NodeProxy* node : {root, child}) {
        node->destroyImmediately();
        node->release();
    }
}

TEST_F(ScriptMemoryTest, ArraysBoundAgainAreRootedOnceAndLetGoWithTheirUnit) {
    eval(kUnitScript);
    se::Object* header = array("header");
    se::Object* sign = array("sign");
    const uint32_t before = header->getRootCount();
    NodeMemPool pool;
    pool.updateCommonData(0, header, sign);
    // Binding the same two arrays to the same unit a second time keeps one entry and adds one root
    // to each array, not two.
    pool.updateCommonData(0, header, sign);
    EXPECT_EQ(pool.getCommonList().size(), 1u);
    EXPECT_EQ(header->getRootCount(), before + 1);
    EXPECT_EQ(sign->getRootCount(), before + 1);
    // Removing the unit gives back exactly the root it took, so both counts return to their
    // earlier value.
    pool.removeCommonData(0);
    EXPECT_EQ(header->getRootCount(), before);
    EXPECT_EQ(sign->getRootCount(), before);
}

TEST_F(ScriptMemoryTest, ShortOrWrongArraysLeaveSlotsWithoutMemory) {
    eval(kUnitScript);
    // trs now holds 10 floats, one slot's worth. sign[7] is slot 3's mark (3 * 2 + 1), as use()
    // sets it, so a slot past the capacity is in use.
    eval("trs = new Float32Array(10); sign[7] = 1;");
    Scene scene;
    RenderFlow flow(nullptr, &scene, nullptr);
    NodeMemPool pool;
    registerUnit(pool);
    // The shortest array sets the capacity: 10 trs floats at 10 per slot give 1 slot.
    EXPECT_EQ(pool.getUnit(0)->getSlotCapacity(), 1u);
    // Capture starts before the proxies are made and ends after the render, so the capacity
    // message is in log whichever of these steps prints it.
    testing::internal::CaptureStdout();
    auto* beyond = new NodeProxy(0, 3, "", "");
    auto* root = new NodeProxy(0, 0, "", "");
    flow.render(root, 0);
    const std::string log = testing::internal::GetCapturedStdout();
    // Slot 3 lies past the one slot the unit holds, so that proxy has no memory.
    EXPECT_FALSE(beyond->isValid());
    EXPECT_NE(log.find("node unit 0 holds 1 slots"), std::string::npos);

    // A plain object where an array belongs: the unit has no slots at all.
    eval("var notAnArray = {length: 64};");
    // A plain object with a length field stands in for the world matrices, both through set and
    // through a full rebind.
    pool.getUnit(0)->set(UnitNode::WORLD_MAT, array("notAnArray"));
    pool.updateNodeData(0, {array("dirty"), array("trs"), array("localMat"), array("notAnArray"), array("parent"),
                            array("zOrder"), array("cullingMask"), array("opacity"), array("is3D"), array("node"),
                            array("skew")});
    // With a non-array among its arrays the unit holds no slots, so even slot 0, which was valid
    // before, loses its memory; rendering the invalid root still runs.
    EXPECT_EQ(pool.getUnit(0)->getSlotCapacity(), 0u);
    EXPECT_FALSE(root->isValid());
    flow.render(root, 0);
    for (NodeProxy* node : {root, beyond}) {
        node->destroyImmediately();
        node->release();
    }
}

TEST_F(ScriptMemoryTest, SpriteFromScriptArrays) {
    // The vertices are a view that starts one byte into its buffer.
    eval(R"(
var vertexBytes = new Uint8Array(4 * 20 + 1);
var vertices = new Uint8Array(vertexBytes.buffer, 1, 4 * 20);
var indices = new Uint16Array([0, 1, 2, 1, 3, 2]);
var local = new Float32Array([0, 0, 10, 20]);
var spriteDirty = new Uint32Array([2]);
)");
    // This script places slot 0 at x 10, y 0, so every sprite corner is moved 10 along x.
    eval(kUnitScript);
    Scene scene;
    RenderFlow flow(nullptr, &scene, nullptr);
    NodeMemPool pool;
    registerUnit(pool);
    auto* node = new NodeProxy(0, 0, "", "");
    node->notifyUpdateParent();
    auto* list = new RenderDataList();
    // Four vertices of 20 bytes fill the 80-byte view exactly, and the six indices make two
    // triangles over them.
    ASSERT_TRUE(list->updateMesh(0, array("vertices"), array("indices")));
    auto* sprite = new SimpleSprite2D();
    sprite->setVertexFormat(spriteFormat());
    sprite->setRenderDataList(list);
    sprite->setLocalData(array("local"));
    sprite->setDirty(array("spriteDirty"));
    EffectVariant* effect = makeSpriteEffect(1);
    sprite->updateEffect(0, effect);
    node->setAssembler(sprite);
    flow.render(node, 0);

    MeshBuffer* buffer = flow.getModelBatcher()->getBuffer(spriteFormat());
    // Vertex 3 lands at (20, 20): the local data reaches 10 and 20, and slot 0 adds 10 on x.
    EXPECT_EQ(meshX(buffer, 3), 20.0f);
    EXPECT_EQ(meshY(buffer, 3), 20.0f);
    // The world corners are in the scripts' own array.
    EXPECT_EQ(number("new Float32Array(vertexBytes.slice(1).buffer)[5 * 3]"), 20);
    // The render cleared the script's sprite dirty word, which started at 2.
    EXPECT_EQ(number("spriteDirty[0]"), 0);

    // The node is destroyed first, and then each of the four objects made here gives up its
    // reference.
    node->destroyImmediately();
    for (keel::Ref* object : {static_cast<keel::Ref*>(node), static_cast<keel::Ref*>(list),
                              static_cast<keel::Ref*>(sprite), static_cast<keel::Ref*>(effect)}) {
        object->release();
    }
}

TEST_F(ScriptMemoryTest, TypedArrayPoolRoundsKeepsAndReleases) {
    TypedArrayPool* pool = TypedArrayPool::getInstance();
    pool->clearPool();
    struct Case {
        size_t asked;
        size_t got;
    };
    // Sizes round up: asking for 1 or 1024 gives 1024, and 1025 gives 2048. Each array is given
    // back under the length it really has.
    for (const Case& c : {Case{1, 1024}, Case{1024, 1024}, Case{1025, 2048}}) {
        se::Object* typedArray = pool->pop(ArrayType::FLOAT32, c.asked);
        ASSERT_NE(typedArray, nullptr);
        uint8_t* data = nullptr;
        size_t length = 0;
        ASSERT_TRUE(typedArray->getTypedArrayData(&data, &length));
        EXPECT_EQ(length, c.got) << c.asked;
        pool->push(ArrayType::FLOAT32, length, typedArray);
    }
    se::Object* again = pool->pop(ArrayType::FLOAT32, 1024);
    pool->push(ArrayType::FLOAT32, 1024, again);
    // Giving the same array back twice leaves it pooled once.
    pool->push(ArrayType::FLOAT32, 1024, again);
    EXPECT_EQ(pool->getPooledCount(ArrayType::FLOAT32, 1024), 1u);
    // 60 pushes go past kMaxPerSize, and the pool keeps no more than that for one size.
    for (int i = 0; i < 60; ++i) {
        pool->push(ArrayType::UINT8, 4096, se::Object::createTypedArray(ArrayType::UINT8, nullptr, 4096));
    }
    EXPECT_EQ(pool->getPooledCount(ArrayType::UINT8, 4096), TypedArrayPool::kMaxPerSize);
    // A request larger than IOTypedArray::kMaxBytes gets no array at all.
    EXPECT_EQ(pool->pop(ArrayType::UINT8, IOTypedArray::kMaxBytes + 1), nullptr);

    // While the engine is down, arrays given back are released.
    engine()->cleanup();
    // After cleanup the pool refuses arrays and has dropped those it held; starting the engine
    // again, after prepareStart, lets it take arrays back.
    EXPECT_FALSE(pool->isPushAllowed());
    EXPECT_EQ(pool->getPooledCount(ArrayType::UINT8, 4096), 0u);
    prepareStart();
    ASSERT_TRUE(engine()->start());
    EXPECT_TRUE(pool->isPushAllowed());
}

TEST_F(ScriptMemoryTest, TypedArrayBufferGrowsAndTheScriptsSeeItsBytes) {
    {
        IOTypedArray buffer(ArrayType::FLOAT32, 16);
        buffer.writeFloat32(1.5f);
        // A resize below the capacity leaves it at 16. Growing to 2048 keeps the 1.5 already
        // written, and the next write lands right after it.
        buffer.resize(8, true);
        EXPECT_EQ(buffer.getCapacity(), 16u);
        buffer.resize(2048, true);
        EXPECT_EQ(buffer.getCapacity(), 2048u);
        EXPECT_FALSE(buffer.isOutRange());
        buffer.writeFloat32(2.5f);
        engine()->getGlobalObject()->setProperty("debugData", se::Value(buffer.getTypeArray()));
        EXPECT_EQ(number("debugData[0]"), 1.5);
        EXPECT_EQ(number("debugData[1]"), 2.5);
        // 2048 bytes of floats make 512 elements, which shows that the capacity counts bytes.
        EXPECT_EQ(number("debugData.length"), 512);
    }
    TypedArrayPool* pool = TypedArrayPool::getInstance();
    pool->clearPool();
    { IOTypedArray pooled(ArrayType::UINT32, 100, true); }
    EXPECT_EQ(pool->getPooledCount(ArrayType::UINT32, 1024), 1u);
}

} // namespace
} // namespace keeltest
