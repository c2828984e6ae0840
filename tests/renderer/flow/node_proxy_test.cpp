// Node proxies over node memory: the tree, the matrices and opacity the
// render flow and the visit traversal compute, and the render traversal.

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "renderer/scene/ModelBatcher.h"
#include "renderer/scene/NodeProxy.h"
#include "renderer/scene/RenderFlow.h"
#include "renderer/scene/Scene.h"
#include "renderer/scene/StencilManager.h"
#include "renderer/scene/assembler/AssemblerBase.h"
#include "renderer/scene/assembler/MaskAssembler.h"
#include "renderer/scene/assembler/SimpleSprite.h"
#include "renderer/support/NodeMemory.h"

namespace {

using keel::Mat4;
using keel::Quaternion;
using keel::Vec3;
using keel::renderer::AssemblerBase;
using keel::renderer::MaskAssembler;
using keel::renderer::ModelBatcher;
using keel::renderer::NodeProxy;
using keel::renderer::RenderFlow;
using keel::renderer::Scene;
using keel::renderer::StencilManager;

// Notes each handle and post-handle with its name and the open mask count.
class RecordingAssembler : public AssemblerBase {
public:
    // Keeps only a pointer to the log, so the vector must stay alive for as long as the assembler
    // can still be handled.
    RecordingAssembler(std::string name, std::vector<std::string>* log) : _name(std::move(name)), _log(log) {}
    void handle(NodeProxy*, ModelBatcher*, Scene*) override {
        // Each handle appends the name, "@" and the stencil manager's open mask count at that
        // moment. For example, "inside@1" means one mask level was open when that node was
        // handled.
        _log->push_back(_name + "@" + std::to_string(StencilManager::getInstance()->getMaskCount()));
    }
    // A post-handle appends "/" and the name. No expected log in this file contains such an entry,
    // so the recorded nodes are never post-handled in the checked frames.
    void postHandle(NodeProxy*, ModelBatcher*, Scene*) override { _log->push_back("/" + _name); }

private:
    std::string _name;
    std::vector<std::string>* _log;
};

class NodeProxyTest : public testing::Test {
protected:
    // Members are built in declaration order, so the scene exists before its address reaches the
    // flow. The nodes are built after the flow and destroyed before it.
    NodeProxyTest() : flow(nullptr, &scene, nullptr) {}

    // The node takes the assembler, and release drops the creating reference, so from then on the
    // node's hold keeps it alive. The returned pointer is usable only while the node keeps this
    // assembler.
    RecordingAssembler* record(NodeProxy* node, const std::string& name) {
        auto* assembler = new RecordingAssembler(name, &log);
        node->setAssembler(assembler);
        assembler->release();
        return assembler;
    }

    // Checks all 16 elements within 1e-5 and names the failing index, since rotated matrices carry
    // rounding from sin and cos.
    static void expectMatrix(const Mat4& actual, const Mat4& expected) {
        for (int i = 0; i < 16; ++i) {
            EXPECT_NEAR(actual.m[i], expected.m[i], 1e-5f) << "element " << i;
        }
    }

    Scene scene;
    RenderFlow flow;
    keeltest::NodeScene nodes{1, 16};
    std::vector<std::string> log;
};

TEST_F(NodeProxyTest, FlowComputesWorldMatricesAndOpacityOfATree) {
    NodeProxy* root = nodes.node(0, 0);
    NodeProxy* child = nodes.node(0, 1, root);
    NodeProxy* grandchild = nodes.node(0, 2, child);
    nodes.setPosition(root, 10, 0);
    nodes.setPosition(child, 0, 5);
    // A quarter turn about z, scale 2.
    float* trs = nodes.trs(child);
    // 0.7853982 is a quarter of pi. The quaternion's z and w hold the sine and cosine of half the
    // turn, so this is half of 90 degrees. The two 2s scale x and y.
    trs[5] = std::sin(0.7853982f);
    trs[6] = std::cos(0.7853982f);
    trs[7] = trs[8] = 2;
    nodes.setPosition(grandchild, 1, 0);
    // Opacity multiplies down the chain on a 0 to 255 scale. The root keeps 128, and the child
    // gets 128 * 128 / 255 = 64.25, stored as 64. The grandchild, whose own value is left
    // untouched, inherits 64.
    nodes.opacity(root) = 128;
    nodes.opacity(child) = 128;

    flow.render(root, 0);

    Mat4 expected;
    Mat4::createTranslation(Vec3(10, 0, 0), &expected);
    expectMatrix(root->getWorldMatrix(), expected);
    // (1, 0) in the child is (0, 2) after its turn and scale, then (10, 7).
    Vec3 origin;
    // A w of 1 transforms a point, so the translation is included and the result is the
    // grandchild's world origin.
    grandchild->getWorldMatrix().transformVector(0, 0, 0, 1, &origin);
    EXPECT_NEAR(origin.x, 10, 1e-5f);
    EXPECT_NEAR(origin.y, 7, 1e-5f);
    EXPECT_EQ(root->getRealOpacity(), 128);
    EXPECT_EQ(child->getRealOpacity(), 64);
    EXPECT_EQ(grandchild->getRealOpacity(), 64);
    // The world position from the trs chain agrees with the matrices.
    Vec3 position;
    grandchild->getWorldPosition(position);
    EXPECT_NEAR(position.x, 10, 1e-5f);
    EXPECT_NEAR(position.y, 7, 1e-5f);
    // After the frame, every node in the tree has its DIRTY bits cleared and its CHANGED bits set,
    // for readers of this frame's results.
    for (NodeProxy* node : {root, child, grandchild}) {
        const uint32_t dirty = nodes.dirty(node);
        EXPECT_EQ(dirty & (NodeProxy::DIRTY_LOCAL | NodeProxy::DIRTY_WORLD | NodeProxy::DIRTY_OPACITY), 0u);
        EXPECT_NE(dirty & NodeProxy::CHANGED_WORLD, 0u);
        EXPECT_NE(dirty & NodeProxy::CHANGED_OPACITY, 0u);
    }
}

TEST_F(NodeProxyTest, DirtyFlagsDecideWhatIsComputedAgain) {
    NodeProxy* root = nodes.node(0, 0);
    NodeProxy* child = nodes.node(0, 1, root);
    NodeProxy* grandchild = nodes.node(0, 2, child);
    flow.render(root, 0);

    // Nothing dirty: the next frame clears the change bits and keeps the
    // matrices, even ones the scripts overwrote.
    nodes.unit(0).world(1).m[12] = 99;
    flow.render(root, 0);
    EXPECT_EQ(child->getWorldMatrix().m[12], 99.0f);
    EXPECT_EQ(nodes.dirty(root) & NodeProxy::CHANGED_WORLD, 0u);
    EXPECT_EQ(nodes.dirty(child) & NodeProxy::CHANGED_WORLD, 0u);

    // A moved root recomputes its whole subtree.
    nodes.setPosition(root, 3, 0);
    flow.render(root, 0);
    // The child and grandchild have no translation of their own, so both world x values equal the
    // root's 3.
    EXPECT_EQ(child->getWorldMatrix().m[12], 3.0f);
    EXPECT_EQ(grandchild->getWorldMatrix().m[12], 3.0f);

    // An opacity change of the parent reaches children whose own bit is clear.
    nodes.opacity(child) = 51;
    // Writing the opacity byte does not mark the node, just as when the scripts write it, so the
    // test sets DIRTY_OPACITY by hand.
    nodes.dirty(child) |= NodeProxy::DIRTY_OPACITY;
    flow.render(root, 0);
    // The root is at full opacity, so the child's 51 stays 51 and the grandchild inherits it. The
    // root's own CHANGED_OPACITY stays clear because only the child changed.
    EXPECT_EQ(child->getRealOpacity(), 51);
    EXPECT_EQ(grandchild->getRealOpacity(), 51);
    EXPECT_EQ(nodes.dirty(root) & NodeProxy::CHANGED_OPACITY, 0u);
}

TEST_F(NodeProxyTest, ReparentMovesTheSubtreeInTheLevels) {
    NodeProxy* root = nodes.node(0, 0);
    NodeProxy* a = nodes.node(0, 1, root);
    NodeProxy* b = nodes.node(0, 2, a);
    NodeProxy* c = nodes.node(0, 3, b);
    nodes.setPosition(a, 5, 0);
    flow.render(root, 0);
    EXPECT_EQ(c->getWorldMatrix().m[12], 5.0f);
    EXPECT_EQ(c->getLevel(), 3u);

    // Moving b under root lifts its subtree one level. Level 1 then holds a and b, level 2 holds
    // c, and level 3 is empty.
    nodes.setParent(b, root);
    EXPECT_EQ(b->getParent(), root);
    EXPECT_TRUE(a->getChildren().empty());
    EXPECT_EQ(b->getLevel(), 1u);
    EXPECT_EQ(c->getLevel(), 2u);
    ASSERT_GE(flow.getLevels().size(), 3u);
    EXPECT_EQ(flow.getLevels()[1].size(), 2u);
    EXPECT_EQ(flow.getLevels()[2].size(), 1u);
    EXPECT_EQ(flow.getLevels()[3].size(), 0u);
    // Marking b's world dirty makes this frame recompute the moved subtree. With root and b at the
    // origin, c's world x drops from 5 to 0.
    nodes.dirty(b) |= NodeProxy::DIRTY_WORLD;
    flow.render(root, 0);
    EXPECT_EQ(c->getWorldMatrix().m[12], 0.0f);

    // The same parent again leaves the levels alone.
    const size_t listed = flow.getLevels()[1].size();
    // The parent slot still names root, so asking again finds no change and adds no second entry
    // to level 1.
    b->notifyUpdateParent();
    EXPECT_EQ(flow.getLevels()[1].size(), listed);
}

TEST_F(NodeProxyTest, TreeRefusesCyclesSecondParentsAndDepthBeyondTheLimit) {
    NodeProxy* root = nodes.node(0, 0);
    NodeProxy* child = nodes.node(0, 1, root);
    NodeProxy* grandchild = nodes.node(0, 2, child);
    // Refused in turn: a cycle through the root, a second parent for a node that already has one,
    // a node as its own child, and a null child.
    EXPECT_FALSE(grandchild->addChild(root));
    EXPECT_FALSE(root->addChild(grandchild));
    EXPECT_FALSE(root->addChild(root));
    EXPECT_FALSE(root->addChild(nullptr));

    // Levels 0 to kMaxDepth - 1.
    std::vector<NodeProxy*> chain;
    // Linking node i under node i - 1 puts it at level i, so links succeed up to i = kMaxDepth - 1
    // and the one reaching kMaxDepth is refused. Stdout is captured and dropped around each link,
    // keeping any printed message out of the test output.
    for (size_t i = 0; i <= NodeProxy::kMaxDepth; ++i) {
        chain.push_back(new NodeProxy());
        if (i > 0) {
            testing::internal::CaptureStdout();
            const bool added = chain[i - 1]->addChild(chain[i]);
            testing::internal::GetCapturedStdout();
            EXPECT_EQ(added, i < NodeProxy::kMaxDepth) << i;
        }
    }
    for (NodeProxy* node : chain) {
        node->release();
    }
}

TEST_F(NodeProxyTest, EqualZOrdersKeepTheirOrder) {
    NodeProxy* root = nodes.node(0, 0);
    // Equal z values keep their insertion order. The result is b at -1, d at 0, then a before c,
    // both at 2.
    const int32_t zOrders[] = {2, -1, 2, 0};
    const char* names[] = {"a", "b", "c", "d"};
    for (size_t i = 0; i < 4; ++i) {
        NodeProxy* child = nodes.node(0, i + 1, root);
        nodes.zOrder(child) = zOrders[i];
        record(child, names[i]);
    }
    // The children are sorted in this frame only because the root is marked, and the bit is
    // cleared afterwards.
    nodes.dirty(root) |= NodeProxy::DIRTY_CHILD_ORDER;
    flow.render(root, 0);
    EXPECT_EQ(log, (std::vector<std::string>{"b@0", "d@0", "a@0", "c@0"}));
    EXPECT_EQ(nodes.dirty(root) & NodeProxy::DIRTY_CHILD_ORDER, 0u);
}

TEST_F(NodeProxyTest, RenderFlagChangesMakeTheAssemblerApplyOpacityAgain) {
    NodeProxy* node = nodes.node(0, 0);
    RecordingAssembler* assembler = record(node, "n");
    uint32_t word = 0;
    assembler->setDirtyMemory(&word, sizeof(word));
    flow.render(node, 0);
    EXPECT_EQ(word & AssemblerBase::OPACITY_DIRTY, AssemblerBase::OPACITY_DIRTY);
    word = 0;
    // Clearing FLAG_RENDER is itself a change of the render flags, so OPACITY_DIRTY is set again.
    // A third frame with no change leaves the word at 0. Only the first frame handled the node,
    // hence one log entry.
    nodes.dirty(node) &= ~NodeProxy::FLAG_RENDER;
    flow.render(node, 0);
    EXPECT_EQ(word & AssemblerBase::OPACITY_DIRTY, AssemblerBase::OPACITY_DIRTY);
    word = 0;
    flow.render(node, 0);
    EXPECT_EQ(word, 0u);
    EXPECT_EQ(log.size(), 1u);
}

TEST_F(NodeProxyTest, SpriteAssemblersAreMarkedInTheDirtyWord) {
    NodeProxy* node = nodes.node(0, 0);
    auto* sprite = new keel::renderer::SimpleSprite2D();
    node->setAssembler(sprite);
    // A sprite assembler marks FLAG_SPRITE_ASSEMBLER. Replacing it with another kind, or clearing
    // it, removes the mark.
    EXPECT_NE(nodes.dirty(node) & NodeProxy::FLAG_SPRITE_ASSEMBLER, 0u);
    record(node, "other");
    EXPECT_EQ(nodes.dirty(node) & NodeProxy::FLAG_SPRITE_ASSEMBLER, 0u);
    node->setAssembler(sprite);
    node->clearAssembler();
    EXPECT_EQ(nodes.dirty(node) & NodeProxy::FLAG_SPRITE_ASSEMBLER, 0u);
    sprite->release();
}

TEST_F(NodeProxyTest, VisitComputesSkewAndStopsAtZeroOpacity) {
    NodeProxy* root = nodes.node(0, 0);
    NodeProxy* skewed = nodes.node(0, 1, root);
    NodeProxy* hidden = nodes.node(0, 2, root);
    NodeProxy* underHidden = nodes.node(0, 3, hidden);
    record(hidden, "hidden");
    record(underHidden, "under");
    nodes.skew(skewed)[0] = 45;
    // Zero opacity stops the visit at hidden, so neither it nor its child is handled. Hidden still
    // gets a render order, while underHidden keeps -1 because it is never reached.
    nodes.opacity(hidden) = 0;
    root->switchTraverseToVisit();
    flow.render(root, 0);

    // x' = x + tan(45 degrees) y.
    EXPECT_NEAR(skewed->getLocalMatrix().m[4], 1.0f, 1e-5f);
    EXPECT_NEAR(skewed->getWorldMatrix().m[4], 1.0f, 1e-5f);
    EXPECT_TRUE(log.empty());
    EXPECT_GE(hidden->getRenderOrder(), 0);
    EXPECT_EQ(underHidden->getRenderOrder(), -1);
}

TEST_F(NodeProxyTest, TinySkewWithoutDirtyLocalKeepsTheMatrix) {
    NodeProxy* node = nodes.node(0, 0);
    flow.render(node, 0);
    // After the first frame DIRTY_LOCAL is clear, and a skew of 1e-7 does not force a rebuild, so
    // the 7 written into the matrix stays.
    nodes.unit(0).local(0).m[0] = 7;
    nodes.skew(node)[1] = 1e-7f;
    node->updateLocalMatrix();
    EXPECT_EQ(node->getLocalMatrix().m[0], 7.0f);
}

TEST_F(NodeProxyTest, TwoDimensionalNodesIgnoreZ) {
    NodeProxy* flat = nodes.node(0, 0);
    NodeProxy* deep = nodes.node(0, 1);
    for (NodeProxy* node : {flat, deep}) {
        float* trs = nodes.trs(node);
        // trs[2] is the z position and trs[9] the z scale. Only the slot marked 3D uses them; the
        // flat node keeps z translation 0 and z scale 1.
        trs[2] = 5;
        trs[9] = 3;
    }
    nodes.unit(0).is3D(1) = 1;
    // Only flat is rendered, yet deep, which is not under it, also has its local matrix computed.
    flow.render(flat, 0);
    EXPECT_EQ(flat->getLocalMatrix().m[14], 0.0f);
    EXPECT_EQ(flat->getLocalMatrix().m[10], 1.0f);
    EXPECT_EQ(deep->getLocalMatrix().m[14], 5.0f);
    EXPECT_EQ(deep->getLocalMatrix().m[10], 3.0f);
}

TEST_F(NodeProxyTest, ProxyReleasedWithoutDestroyLeavesTheLevels) {
    NodeProxy* root = nodes.node(0, 0);
    // The proxy for slot 1 is made by hand. Its parent element names unit 0, slot 0, which is the
    // root, so notifyUpdateParent lists it at level 1.
    auto* child = new NodeProxy(0, 1, "", "");
    nodes.unit(0).use(1);
    nodes.unit(0).parent(1)[0] = 0;
    nodes.unit(0).parent(1)[1] = 0;
    child->notifyUpdateParent();
    ASSERT_EQ(flow.getLevels()[1].size(), 1u);
    // Removed and released without a destroy call, the proxy must still leave level 1, or the
    // render below would reach a freed proxy.
    root->removeChild(child);
    child->release();
    EXPECT_TRUE(flow.getLevels()[1].empty());
    flow.render(root, 0);
}

TEST_F(NodeProxyTest, MaskLevelClosesEvenWithoutPostRenderFlag) {
    NodeProxy* root = nodes.node(0, 0);
    NodeProxy* maskNode = nodes.node(0, 1, root);
    NodeProxy* inside = nodes.node(0, 2, maskNode);
    NodeProxy* after = nodes.node(0, 3, root);
    auto* mask = new MaskAssembler();
    maskNode->setAssembler(mask);
    mask->release();
    record(inside, "inside");
    record(after, "after");
    // Only FLAG_RENDER: the scripts forgot FLAG_POST_RENDER.
    flow.render(root, 0);
    // The mask opens a level while its subtree is handled, so inside sees 1. The sibling after
    // sees 0, so the level closed even though the mask node has only FLAG_RENDER.
    EXPECT_EQ(log, (std::vector<std::string>{"inside@1", "after@0"}));
    EXPECT_FALSE(mask->hasPendingPostHandle());

    // FLAG_POST_RENDER without FLAG_RENDER: no level was opened, none closed.
    log.clear();
    // The mask node now has FLAG_POST_RENDER alone, so it opens no level and closes none. The 1
    // that both entries see comes from the outer mask on the root.
    nodes.dirty(maskNode) = NodeProxy::FLAG_POST_RENDER;
    auto* outer = new MaskAssembler();
    root->setAssembler(outer);
    outer->release();
    nodes.dirty(root) |= NodeProxy::FLAG_POST_RENDER;
    flow.render(root, 0);
    EXPECT_EQ(log, (std::vector<std::string>{"inside@1", "after@1"}));
}

} // namespace
