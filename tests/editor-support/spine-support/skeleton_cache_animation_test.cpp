// Cached players: time and listeners over a play once, in a loop and through
// the queue; the frame copied into the shared buffers (colours byte for
// byte, recoloured only when asked, batches, buffer pairs); shared and
// private caches; skin changes; attached nodes; inert and destroyed players.

#include <gtest/gtest.h>

#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "SkeletonFrameFixture.h"
#include "editor-support/spine-support/CacheModeAttachUtil.h"
#include "editor-support/spine-support/SkeletonCache.h"
#include "editor-support/spine-support/SkeletonCacheAnimation.h"
#include "editor-support/spine-support/SkeletonCacheMgr.h"
#include "math/Mat4.h"
#include "scripting/support/EngineFixture.h"

namespace keeltest {
namespace {

using spine::SkeletonCache;
using spine::SkeletonCacheAnimation;
using spine::SkeletonCacheMgr;

// "a" moves the root from x 0 to 10 in 1 s; "b" from y 0 to 10 in 0.5 s
// (30 frames, the last one 30 steps in); "long" moves the root's x by 1 a
// frame for 5 s; "short" lasts 0.24 s. A white square on the root; a skin
// "red" whose square is blue and 4 wide.
std::string playerSkeleton() {
    return R"({"skeleton": {"spine": "3.8.99"},
  "bones": [{"name": "root"}, {"name": "hand", "parent": "root", "x": 8, "rotation": 90, "length": 4}],
  "slots": [{"name": "s", "bone": "root", "attachment": "q"}],
  "skins": [{"name": "default", "attachments": {"s": {)" +
           regionJson("q", "white", 0, 0, 2, 2) + R"(}}},
            {"name": "red", "attachments": {"s": {)" +
           regionJson("q", "blue", 0, 0, 4, 2) + R"(}}}],
  "animations": {
    "a": {"bones": {"root": {"translate": [{"x": 0}, {"time": 1, "x": 10}]}}},
    "b": {"bones": {"root": {"translate": [{"y": 0}, {"time": 0.5, "y": 10}]}}},
    "long": {"bones": {"root": {"translate": [{"x": 0}, {"time": 5, "x": 300}]}}},
    "short": {"bones": {"root": {"translate": [{"x": 0}, {"time": 0.24, "x": 10}]}}}}})";
}

constexpr float kStep = 1.0f / 60;
constexpr int kLastFrameOfB = 29;

class CachedPlayer : public SkeletonFrame {
protected:
    void SetUp() override {
        SkeletonFrame::SetUp();
        ASSERT_EQ(loadJsonSkeleton("player", playerSkeleton(), pages), "");
    }
    void TearDown() override {
        SkeletonCacheMgr::destroyInstance();
        SkeletonFrame::TearDown();
    }

    SkeletonCacheAnimation* makePlayer(bool share = true, const std::string& uuid = "player") {
        auto* player = new SkeletonCacheAnimation(uuid, share);
        kept.push_back(player);
        player->bindNodeProxy(node);
        player->setEffect(effect);
        return player;
    }

    // Records "<update> <event> <name>" for the three listeners.
    void listen(SkeletonCacheAnimation* player) {
        player->setStartListener([this](std::string name) { log.push_back(stamp("start", name)); });
        player->setEndListener([this](std::string name) { log.push_back(stamp("end", name)); });
        player->setCompleteListener([this](std::string name) { log.push_back(stamp("complete", name)); });
    }
    std::string stamp(const char* event, const std::string& name) const {
        return std::to_string(updates) + " " + event + " " + name;
    }
    // One middleware update of 1/60 s.
    void step(int count = 1) {
        for (int i = 0; i < count; ++i) {
            ++updates;
            manager()->update(kStep);
        }
    }

    // The y of the root in the player's current frame.
    static float rootY(SkeletonCacheAnimation* player) {
        const SkeletonCache::FrameData* frame =
            player->getAnimationData()->getFrameData(static_cast<size_t>(player->getCurFrameIndex()));
        return frame->getBones().at(0).y;
    }

    std::vector<std::string> log;
    int updates = 0;
};

TEST_F(CachedPlayer, PlayingOnceEndsAndCompletesOnceThenRestsOnTheLastFrame) {
    SkeletonCacheAnimation* player = makePlayer();
    listen(player);
    player->setAnimation("b", false);
    EXPECT_FALSE(player->isAniComplete());
    std::vector<int> frames;
    for (int i = 0; i < 40; ++i) {
        step();
        frames.push_back(player->getCurFrameIndex());
    }
    // The frame index reaches the last frame at update 29.
    EXPECT_EQ(log, (std::vector<std::string>{"1 start b", "29 end b", "29 complete b"}));
    // Frame u at update u: the pose after u + 1 steps.
    for (int u = 1; u <= kLastFrameOfB; ++u) {
        EXPECT_EQ(frames[u - 1], u);
    }
    EXPECT_EQ(frames.back(), kLastFrameOfB);
    EXPECT_TRUE(player->isAniComplete());
    EXPECT_EQ(player->getPlayCount(), 0);
    EXPECT_FLOAT_EQ(rootY(player), 10);
    EXPECT_EQ(player->getAnimationData()->getFrameCount(), static_cast<size_t>(kLastFrameOfB + 1));
}

TEST_F(CachedPlayer, AnAnimationInLongerStepsEndsAtTheUpdateThatReachesItsLastFrame) {
    SkeletonCacheAnimation* player = makePlayer();
    listen(player);
    player->setAnimation("short", false);
    // Update 10 shows frame 12 (0.213 s); update 11 asks for frame 14
    // (0.2343 s), 15 steps in, during which the runtime reports completion:
    // the last frame, so the pass ends there.
    std::vector<int> frames;
    for (int i = 0; i < 13; ++i) {
        ++updates;
        manager()->update(0.0213f);
        frames.push_back(player->getCurFrameIndex());
    }
    EXPECT_EQ(log, (std::vector<std::string>{"1 start short", "11 end short", "11 complete short"}));
    EXPECT_EQ(frames[9], 12);
    EXPECT_EQ(frames[10], 14);
    EXPECT_EQ(frames.back(), 14);
    EXPECT_EQ(player->getAnimationData()->getFrameCount(), 15u);
    EXPECT_TRUE(player->getAnimationData()->isComplete());
}

TEST_F(CachedPlayer, ALoopEndsAndCompletesEveryPassAndStartsAgainAtFrameZero) {
    SkeletonCacheAnimation* player = makePlayer();
    listen(player);
    player->setAnimation("b", true);
    // A pass is 29 updates: frames 1 to 28, then the last frame's index
    // ends it and frame 0 shows again.
    std::vector<int> playCounts;
    for (int pass = 0; pass < 3; ++pass) {
        step(kLastFrameOfB - 1);
        EXPECT_EQ(player->getCurFrameIndex(), kLastFrameOfB - 1);
        step();
        EXPECT_EQ(player->getCurFrameIndex(), 0);
        playCounts.push_back(player->getPlayCount());
    }
    step();
    EXPECT_EQ(player->getCurFrameIndex(), 1);
    EXPECT_EQ(playCounts, (std::vector<int>{1, 2, 3}));
    EXPECT_FALSE(player->isAniComplete());
    EXPECT_EQ(log, (std::vector<std::string>{"1 start b", "29 end b", "29 complete b", "58 end b", "58 complete b",
                                             "87 end b", "87 complete b"}));
}

TEST_F(CachedPlayer, AQueuedAnimationWaitsItsDelayOnceOnTheLastFrame) {
    SkeletonCacheAnimation* player = makePlayer();
    listen(player);
    player->setAnimation("b", false);
    // 7.5 frames of delay: it starts at the 8th update after b ended.
    player->addAnimation("a", true, 7.5f * kStep);
    EXPECT_EQ(player->getQueuedCount(), 1u);
    step(kLastFrameOfB);
    for (int i = 0; i < 7; ++i) {
        step();
        EXPECT_EQ(player->getAnimationName(), "b");
        EXPECT_EQ(player->getCurFrameIndex(), kLastFrameOfB);
        EXPECT_FLOAT_EQ(rootY(player), 10);
    }
    step();
    EXPECT_EQ(player->getAnimationName(), "a");
    EXPECT_EQ(player->getCurFrameIndex(), 0);
    EXPECT_EQ(player->getQueuedCount(), 0u);
    step();
    EXPECT_EQ(player->getCurFrameIndex(), 1);
    // End and complete of b once; a starts at the first update it plays.
    EXPECT_EQ(log, (std::vector<std::string>{"1 start b", "29 end b", "29 complete b", "38 start a"}));
}

TEST_F(CachedPlayer, ALongStepBuildsAtMostABudgetOfFramesPerUpdateAndCatchesUp) {
    SkeletonCacheAnimation* player = makePlayer();
    SkeletonCacheAnimation* inStep = makePlayer();
    player->setAnimation("long", false);
    inStep->setAnimation("long", false);
    constexpr int budget = SkeletonCacheAnimation::kFramesBuiltPerUpdate;
    static_assert(budget == 60, "the frames below assume a budget of 60");
    SkeletonCache::AnimationData* data = player->getAnimationData();
    const auto rootX = [](SkeletonCacheAnimation* p) {
        return p->getAnimationData()->getFrameData(static_cast<size_t>(p->getCurFrameIndex()))->getBones().at(0).x;
    };

    // Frame 180 is due after 3 s in one update: two players in step build
    // one budget between them and show its newest frame.
    manager()->update(3);
    EXPECT_EQ(data->getFrameCount(), 61u);
    EXPECT_EQ(player->getCurFrameIndex(), 60);
    EXPECT_EQ(inStep->getCurFrameIndex(), 60);
    EXPECT_NEAR(rootX(player), 61, 1e-3);  // 61 steps in
    // Frames 181, 182 and 183 are due: the budget moves on until it is caught up.
    std::vector<int> frames;
    std::vector<size_t> built;
    for (int i = 0; i < 3; ++i) {
        step();
        frames.push_back(player->getCurFrameIndex());
        built.push_back(data->getFrameCount());
    }
    EXPECT_EQ(frames, (std::vector<int>{120, 180, 183}));
    EXPECT_EQ(built, (std::vector<size_t>{121, 181, 184}));
    EXPECT_EQ(inStep->getCurFrameIndex(), 183);
    EXPECT_NEAR(rootX(inStep), 184, 1e-3);

    // Frames already built cost nothing: a player behind them goes straight there.
    SkeletonCacheAnimation* late = makePlayer();
    late->setAnimation("long", false);
    late->update(2.5f);
    EXPECT_EQ(late->getCurFrameIndex(), 150);
    EXPECT_EQ(data->getFrameCount(), 184u);
    EXPECT_NEAR(rootX(late), 151, 1e-3);
}

TEST_F(CachedPlayer, ADelayBelowZeroOrNotANumberWaitsForNothing) {
    for (float delay : {-1.0f, std::numeric_limits<float>::quiet_NaN()}) {
        SkeletonCacheAnimation* player = makePlayer();
        player->setAnimation("b", false);
        player->addAnimation("a", false, delay);
        step(kLastFrameOfB);
        EXPECT_EQ(player->getAnimationName(), "b");
        step();
        EXPECT_EQ(player->getAnimationName(), "a") << "delay " << delay;
        player->destroy();
    }
}

TEST_F(CachedPlayer, ListenersThatChangeThePlayerEndThePassTheyInterrupt) {
    SkeletonCacheAnimation* player = makePlayer();
    listen(player);
    player->setEndListener([this, player](std::string name) {
        log.push_back(stamp("end", name));
        player->setAnimation("a", false);
    });
    player->setAnimation("b", false);
    step(kLastFrameOfB);
    // The complete of b is not heard: a plays from its first frame.
    EXPECT_EQ(player->getAnimationName(), "a");
    EXPECT_EQ(player->getCurFrameIndex(), 0);
    EXPECT_FALSE(player->isAniComplete());
    step();
    EXPECT_EQ(log, (std::vector<std::string>{"1 start b", "29 end b", "30 start a"}));

    // One that destroys its player and drops the last reference to it.
    kept.pop_back();
    player->setStartListener([player](std::string) {
        player->destroy();
        player->release();
    });
    player->setAnimation("b", false);
    step(2);
    EXPECT_TRUE(manager()->getObjects().empty());
}

// The bytes of the mesh buffer's vertices.
std::vector<uint8_t> meshVertices(keel::middleware::MeshBuffer* mesh) {
    return std::vector<uint8_t>(mesh->getVB().getBuffer(), mesh->getVB().getBuffer() + mesh->getVB().getCurPos());
}

TEST_F(CachedPlayer, AWhiteNodeCopiesTheCachedColoursByteForByte) {
    SkeletonCacheAnimation* player = makePlayer();
    player->findSlot("s")->getColor().set(1, 0.5f, 0.25f, 0.5f);
    player->setAnimation("b", false);
    step(3);
    frame();
    const SkeletonCache::FrameData* cachedFrame = player->getAnimationData()->getFrameData(3);
    const std::vector<uint8_t> cached(cachedFrame->getVB().getBuffer(),
                                      cachedFrame->getVB().getBuffer() + cachedFrame->getVB().getCurPos());
    ASSERT_EQ(cached.size(), 4u * 24);

    // Two colours: the cached 24-byte records as they are.
    player->setUseTint(true);
    frame();
    EXPECT_EQ(meshVertices(mesh(6)), cached);
    // One colour: each record without its dark word.
    player->setUseTint(false);
    frame();
    std::vector<uint8_t> stripped;
    for (size_t i = 0; i < 4; ++i) {
        stripped.insert(stripped.end(), cached.begin() + i * 24, cached.begin() + i * 24 + 20);
    }
    EXPECT_EQ(meshVertices(mesh(5)), stripped);
    EXPECT_EQ(bytesOf(vertexWord(0, 4)), (std::vector<int>{255, 127, 63, 127}));

    // Premultiplication and a node colour recolour, as the real-time renderer colours.
    player->setOpacityModifyRGB(true);
    frame();
    EXPECT_EQ(bytesOf(vertexWord(0, 4)), (std::vector<int>{127, 63, 31, 127}));
    player->setUseTint(true);
    frame();
    EXPECT_EQ(bytesOf(vertexWord(3, 5, 6)), (std::vector<int>{0, 0, 0, 255}));
    player->setUseTint(false);
    player->setOpacityModifyRGB(false);
    player->setColor(keel::Color4B{255, 0, 255, 255});
    frame();
    EXPECT_EQ(bytesOf(vertexWord(3, 4)), (std::vector<int>{255, 0, 63, 127}));
}

TEST_F(CachedPlayer, EachSegmentIsABatchAndBatchingDrawsInWorldSpace) {
    SkeletonCacheAnimation* player = makePlayer();
    player->setAnimation("b", false);
    step();
    frame();
    ASSERT_EQ(iaCount(), 1u);
    EXPECT_EQ(ia(0)->getCount(), 6);
    EXPECT_EQ(ia(0)->getStart(), 0);
    EXPECT_EQ(batchTexture(0), natives["white.png"]);
    EXPECT_EQ(indices(0, 6), (std::vector<uint16_t>{0, 1, 2, 2, 3, 0}));
    const float x = vertexFloat(0, 0);

    keel::Mat4 world;
    keel::Mat4::createTranslation(keel::Vec3(100, 50, 0), &world);
    node->setWorldMatrix(world);
    player->setBatchEnabled(true);
    frame();
    EXPECT_FLOAT_EQ(vertexFloat(0, 0), x + 100);
    EXPECT_FALSE(assembler->isUseModel());
}

TEST_F(CachedPlayer, SegmentsPastOneBufferPairStartAtZeroInTheNext) {
    // Two 40,000-vertex meshes: a segment each, the second in the next pair.
    std::string uvs;
    std::string vertices;
    for (int i = 0; i < 40000; ++i) {
        uvs += std::string(i == 0 ? "" : ", ") + "0, 0";
        vertices += std::string(i == 0 ? "" : ", ") + std::to_string(i % 7) + ", 1";
    }
    const std::string meshJson = "\"m\": {\"type\": \"mesh\", \"path\": \"white\", \"uvs\": [" + uvs +
                                 "], \"triangles\": [0, 1, 39999], \"vertices\": [" + vertices + "], \"hull\": 3}";
    ASSERT_EQ(loadJsonSkeleton("big",
                               skeletonJson(R"({"name": "m1", "bone": "root", "attachment": "m"},
                                               {"name": "m2", "bone": "root", "attachment": "m"})",
                                            "\"m1\": {" + meshJson + "}, \"m2\": {" + meshJson + "}",
                                            R"("still": {})"),
                               pages),
              "");
    SkeletonCacheAnimation* player = makePlayer(false, "big");
    player->setAnimation("still", false);
    frame();
    ASSERT_EQ(iaCount(), 2u);
    EXPECT_EQ(mesh()->getBufferPos(), 1u);
    EXPECT_NE(ia(0)->getVertexBuffer(), ia(1)->getVertexBuffer());
    EXPECT_EQ(ia(1)->getStart(), 0);
    EXPECT_EQ(indices(0, 3), (std::vector<uint16_t>{0, 1, 39999}));
    EXPECT_EQ(vertexCount(), 40000u);
}

TEST_F(CachedPlayer, SharedPlayersShareOneCacheAndASkinChangeReachesThemAll) {
    SkeletonCacheAnimation* first = makePlayer(true);
    SkeletonCacheAnimation* second = makePlayer(true);
    SkeletonCacheAnimation* own = makePlayer(false);
    SkeletonCache* shared = first->getSkeletonCache();
    EXPECT_EQ(second->getSkeletonCache(), shared);
    EXPECT_NE(own->getSkeletonCache(), shared);
    EXPECT_EQ(SkeletonCacheMgr::getInstance()->buildSkeletonCache("player"), shared);
    keel::PoolManager::getInstance()->getCurrentPool()->clear();
    // Two players and the manager.
    EXPECT_EQ(shared->getReferenceCount(), 3);
    EXPECT_EQ(own->getSkeletonCache()->getReferenceCount(), 1);

    first->setAnimation("b", false);
    second->setAnimation("b", true);
    step(5);
    EXPECT_EQ(first->getAnimationData(), second->getAnimationData());
    EXPECT_EQ(first->getAnimationData()->getFrameCount(), 6u);

    // The blue, wider square of the skin "red", in both players' frames.
    second->setSkin("red");
    EXPECT_TRUE(first->getAnimationData()->getFrameData(5)->isStale());
    frame();
    EXPECT_EQ(batchTexture(0), natives["blue.png"]);
    EXPECT_EQ(first->getAnimationData()->getFrameData(5)->getSegments().at(0).getTexture(), pages["blue.png"]);
    EXPECT_EQ(own->getAnimationData(), nullptr);

    // An attachment change through one reaches the other as well.
    EXPECT_TRUE(first->setAttachment("s", nullptr));
    step();
    frame();
    EXPECT_EQ(iaCount(), 0u);
    EXPECT_EQ(second->getAnimationData()->getFrameData(static_cast<size_t>(second->getCurFrameIndex()))
                  ->getSegmentCount(),
              0u);

    SkeletonCacheMgr::getInstance()->removeSkeletonCache("player");
    SkeletonCacheMgr::getInstance()->removeSkeletonCache("player");
    EXPECT_EQ(shared->getReferenceCount(), 2);
    EXPECT_EQ(SkeletonCacheMgr::getInstance()->getCacheCount(), 0u);
}

TEST_F(CachedPlayer, ASharedCacheFollowsTheDataUnderItsUuid) {
    SkeletonCacheAnimation* before = makePlayer(true);
    SkeletonCache* old = before->getSkeletonCache();
    // Other data under the uuid: new players get a new cache, the old one
    // stays with its player.
    ASSERT_EQ(loadJsonSkeleton("player", playerSkeleton(), pages), "");
    SkeletonCacheAnimation* after = makePlayer(true);
    EXPECT_NE(after->getSkeletonCache(), old);
    EXPECT_NE(before->getSkeleton(), nullptr);
    before->setAnimation("a", false);
    step(2);
    EXPECT_EQ(before->getCurFrameIndex(), 2);
}

TEST_F(CachedPlayer, AttachedNodesFollowTheCachedBones) {
    SkeletonCacheAnimation* player = makePlayer();
    auto* tree = new keel::renderer::NodeProxy();
    tree->setName("ATTACHED_NODE_TREE");
    node->addChild(tree);
    tree->release();
    auto* rootNode = new keel::renderer::NodeProxy();
    rootNode->setName("ATTACHED_NODE:root");
    tree->addChild(rootNode);
    rootNode->release();
    auto* handNode = new keel::renderer::NodeProxy();
    handNode->setName("ATTACHED_NODE:hand");
    rootNode->addChild(handNode);
    handNode->release();
    auto* util = new spine::CacheModeAttachUtil();
    kept.push_back(util);
    util->associateAttachedNode(player->getSkeleton(), node);
    player->setAttachUtil(util);
    keel::Mat4 world;
    keel::Mat4::createTranslation(keel::Vec3(100, 50, 0), &world);
    node->setWorldMatrix(world);

    player->setAnimation("a", false);
    step(29);
    frame();
    // Frame 29, 30 steps in: the root at x 5; the hand 8 along it, turned 90 degrees.
    const keel::Mat4& hand = handNode->getWorldMatrix();
    EXPECT_NEAR(hand.m[12], 100 + 5 + 8, 1e-3f);
    EXPECT_NEAR(hand.m[13], 50, 1e-3f);
    EXPECT_NEAR(hand.m[0], 0, 1e-5f);
    EXPECT_NEAR(hand.m[1], 1, 1e-5f);
    EXPECT_NEAR(rootNode->getWorldMatrix().m[12], 105, 1e-3f);
}

TEST_F(CachedPlayer, AnUnknownUuidGivesAPlayerThatDrawsNothingAndSaysSo) {
    SkeletonCacheAnimation* player = nullptr;
    const CapturedOutput output = captureOutput([&] { player = makePlayer(true, "missing"); });
    EXPECT_NE(output.out.find(
                  "Spine: the cached skeleton animation of the uuid missing has no skeleton and draws nothing\n"),
              std::string::npos);
    // Not kept: data loaded later under the uuid gets a cache of its own.
    EXPECT_EQ(SkeletonCacheMgr::getInstance()->getCacheCount(), 0u);
    player->setAnimation("a", true);
    player->addAnimation("b", false);
    step(3);
    frame();
    EXPECT_EQ(iaCount(), 0u);
    EXPECT_EQ(player->getSkeleton(), nullptr);
    EXPECT_EQ(player->findBone("root"), nullptr);
    EXPECT_FALSE(player->setAttachment("s", "q"));
    player->setSkin("red");
}

TEST_F(CachedPlayer, AfterDestroyEveryCallReturnsItsFailureValue) {
    SkeletonCacheAnimation* player = makePlayer();
    player->setAnimation("a", true);
    step(2);
    player->destroy();
    player->destroy();
    EXPECT_EQ(player->getSkeletonCache(), nullptr);
    EXPECT_TRUE(manager()->getObjects().empty());
    player->setAnimation("b", false);
    player->addAnimation("b", false, 1);
    player->beginSchedule();
    EXPECT_TRUE(manager()->getObjects().empty());
    player->update(kStep);
    player->bindNodeProxy(node);
    player->setEffect(effect);
    player->render(kStep);
    EXPECT_EQ(player->getSkeleton(), nullptr);
    EXPECT_EQ(player->findAnimation("a"), nullptr);
    EXPECT_EQ(player->findBone("root"), nullptr);
    EXPECT_EQ(player->findSlot("s"), nullptr);
    EXPECT_EQ(player->getAttachment("s", "q"), nullptr);
    EXPECT_FALSE(player->setAttachment("s", "q"));
    player->setSkin("red");
    player->setToSetupPose();
    player->updateAllAnimationCache();
    player->updateAnimationCache("a");
    EXPECT_EQ(player->getQueuedCount(), 0u);
    EXPECT_EQ(player->getRenderOrder(), 0u);
}

} // namespace
} // namespace keeltest
