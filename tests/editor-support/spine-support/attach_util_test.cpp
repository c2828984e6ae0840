// Nodes hung on bones: finding them under the skeleton's node and moving
// them with the bones after each render.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "SkeletonFrameFixture.h"
#include "editor-support/spine-support/CacheModeAttachUtil.h"
#include "editor-support/spine-support/RealTimeAttachUtil.h"
#include "math/Mat4.h"

namespace keeltest {
namespace {

using keel::Mat4;
using keel::renderer::NodeProxy;

// Skeleton with slot "a" on bone "hand", showing region "q". The skeleton node's world matrix is
// placed at (100, 50) and scaled by 2 before each test.
class AttachedNodes : public SkeletonFrame {
protected:
    void SetUp() override {
        SkeletonFrame::SetUp();
        renderer = make(skeletonJson(R"({"name": "a", "bone": "hand", "attachment": "q"})",
                                     "\"a\": {" + regionJson("q", "white", 0, 0, 2, 2) + "}"));
        util = new spine::RealTimeAttachUtil();
        kept.push_back(util);
        // The skeleton node sits at (100, 50), twice as large.
        Mat4 world;
        Mat4::createTranslation(keel::Vec3(100, 50, 0), &world);
        // The translation stays in m[12] and m[13], and m[0] and m[5] scale x and y by 2, so
        // skeleton point (8, 0) lands at (116, 50).
        world.m[0] = 2;
        world.m[5] = 2;
        node->setWorldMatrix(world);
    }

    // A named child of `parent`.
    NodeProxy* child(NodeProxy* parent, const std::string& name) {
        auto* proxy = new NodeProxy();
        proxy->setName(name);
        parent->addChild(proxy);
        // Once the parent has the child, this release leaves the caller without a reference of its
        // own to the returned pointer.
        proxy->release();
        return proxy;
    }

    spine::SkeletonRenderer* renderer = nullptr;
    spine::RealTimeAttachUtil* util = nullptr;
};

// With no child named ATTACHED_NODE_TREE, no nodes are found. Syncing, or associating with a null
// skeleton or null node, adds none either.
TEST_F(AttachedNodes, WithoutTheTreeNothingIsAttached) {
    child(node, "something else");
    util->associateAttachedNode(renderer->getSkeleton(), node);
    EXPECT_TRUE(util->getAttachedNodes().empty());
    EXPECT_EQ(util->getAttachedRootNode(), nullptr);
    util->syncAttachedNode(node, renderer->getSkeleton());
    util->associateAttachedNode(nullptr, node);
    util->associateAttachedNode(renderer->getSkeleton(), nullptr);
    EXPECT_TRUE(util->getAttachedNodes().empty());
}

TEST_F(AttachedNodes, ABoneWithoutANodeLeavesItsDescendantsWithoutOnesToo) {
    NodeProxy* tree = child(node, "ATTACHED_NODE_TREE");
    // "hand" hangs directly under the tree, not under root's node: not found.
    child(tree, "ATTACHED_NODE:hand");
    util->associateAttachedNode(renderer->getSkeleton(), node);
    EXPECT_EQ(util->getAttachedRootNode(), tree);
    // One entry per bone, in bone order root then hand. Both are null because root has no node and
    // hand's node is not under root's.
    EXPECT_EQ(util->getAttachedNodes(), (std::vector<NodeProxy*>{nullptr, nullptr}));
    util->syncAttachedNode(node, renderer->getSkeleton());
    // Syncing trims the trailing null entries, leaving the list empty.
    EXPECT_TRUE(util->getAttachedNodes().empty());
}

TEST_F(AttachedNodes, NodesFollowTheirBonesInTheSkeletonNodesSpace) {
    NodeProxy* tree = child(node, "ATTACHED_NODE_TREE");
    NodeProxy* root = child(tree, "ATTACHED_NODE:root");
    NodeProxy* hand = child(root, "ATTACHED_NODE:hand");
    util->associateAttachedNode(renderer->getSkeleton(), node);
    EXPECT_EQ(util->getAttachedNodes(), (std::vector<NodeProxy*>{root, hand}));
    // Visiting is turned off here so the check after the frame shows that syncing turns it back
    // on.
    hand->disableVisit();
    renderer->setAttachUtil(util);
    frame();
    // Root's node takes the skeleton node's matrix: scale 2, translation (100, 50). Hand's
    // rotation by 90 degrees makes its x axis (0, 2) and its y axis (-2, 0), and its origin is 100
    // + 2*8 = 116.
    const float rootExpected[16] = {2, 0, 0, 0, 0, 2, 0, 0, 0, 0, 1, 0, 100, 50, 0, 1};
    // "hand": turned 90 degrees at (8, 0) in the skeleton.
    const float handExpected[16] = {0, 2, 0, 0, -2, 0, 0, 0, 0, 0, 1, 0, 116, 50, 0, 1};
    for (int i = 0; i < 16; ++i) {
        EXPECT_NEAR(tree->getWorldMatrix().m[i], rootExpected[i], 1e-5f) << i;
        EXPECT_NEAR(root->getWorldMatrix().m[i], rootExpected[i], 1e-5f) << i;
        EXPECT_NEAR(hand->getWorldMatrix().m[i], handExpected[i], 1e-5f) << i;
    }
    EXPECT_TRUE(hand->isVisitEnabled());
}

TEST_F(AttachedNodes, NodesThatStopBeingValidAreDroppedAndTheListTrimmed) {
    NodeProxy* tree = child(node, "ATTACHED_NODE_TREE");
    NodeProxy* root = child(tree, "ATTACHED_NODE:root");
    NodeProxy* hand = child(root, "ATTACHED_NODE:hand");
    util->associateAttachedNode(renderer->getSkeleton(), node);
    hand->destroyImmediately();
    util->syncAttachedNode(node, renderer->getSkeleton());
    // The destroyed hand node is dropped, and the list is trimmed to root alone.
    EXPECT_EQ(util->getAttachedNodes(), std::vector<NodeProxy*>{root});
    tree->destroyImmediately();
    util->syncAttachedNode(node, renderer->getSkeleton());
    // Once the tree is destroyed, the root node is cleared as well.
    EXPECT_EQ(util->getAttachedRootNode(), nullptr);
}

TEST_F(AttachedNodes, CachedFramesPlaceNodesByTheirBoneMatrices) {
    NodeProxy* tree = child(node, "ATTACHED_NODE_TREE");
    NodeProxy* root = child(tree, "ATTACHED_NODE:root");
    NodeProxy* hand = child(root, "ATTACHED_NODE:hand");
    auto* cached = new spine::CacheModeAttachUtil();
    cached->associateAttachedNode(renderer->getSkeleton(), node);
    Mat4 bones[2];
    // bones[0] stays identity, while bones[1] (hand) moves by (3, 4), so hand ends at 100 + 2*3 =
    // 106 and 50 + 2*4 = 58.
    Mat4::createTranslation(keel::Vec3(3, 4, 0), &bones[1]);
    cached->syncAttachedNode(node, bones, 2);
    EXPECT_FLOAT_EQ(hand->getWorldMatrix().m[12], 106);
    EXPECT_FLOAT_EQ(hand->getWorldMatrix().m[13], 58);
    EXPECT_TRUE(hand->isVisitEnabled());
    // A frame without the hand's matrix hides its node.
    cached->syncAttachedNode(node, bones, 1);
    EXPECT_FALSE(hand->isVisitEnabled());
    EXPECT_TRUE(root->isVisitEnabled());
    EXPECT_EQ(cached->getAttachedNodes().size(), 2u);
    // This util was made with new in this test and is released here.
    cached->release();
}

} // namespace
} // namespace keeltest
