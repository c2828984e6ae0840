// Skeletons on the screen: the render flow drives the middleware manager,
// the skeleton renderer fills the shared buffers and records its batches,
// and the node's custom assembler draws them through the graphics device.
//
// The node is scaled by 1/16, so a skeleton unit is a pixel of the 32x32
// view and skeleton (x, y) lands on pixel (x + 16, y + 16).

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "SkeletonTestSupport.h"
#include "base/AutoreleasePool.h"
#include "base/PoolManager.h"
#include "editor-support/middleware/MiddlewareManager.h"
#include "editor-support/spine-support/RealTimeAttachUtil.h"
#include "editor-support/spine-support/SkeletonAnimation.h"
#include "editor-support/spine-support/SkeletonCacheAnimation.h"
#include "editor-support/spine-support/SkeletonCacheMgr.h"
#include "platform/Image.h"
#include "renderer/scene/RenderFlow.h"
#include "renderer/scene/assembler/CustomAssembler.h"
#include "renderer/support/NodeMemory.h"
#include "renderer/support/RendererTest.h"
#include "support/counting/AllocationCounter.h"

namespace keeltest {
namespace {

using namespace keel::renderer;

const Pixel kBlack{0, 0, 0, 255};
const Pixel kWhite{255, 255, 255, 255};
const Pixel kBlue{0, 0, 255, 255};
const Pixel kRed{255, 0, 0, 255};
const Pixel kGreen{0, 255, 0, 255};
const Pixel kYellow{255, 255, 0, 255};

const char* const kSpineVertex = R"(
precision highp float;
uniform mat4 kl_matViewProj;
uniform mat4 kl_matWorld;
attribute vec2 a_position;
attribute vec2 a_uv0;
attribute vec4 a_color;
varying vec2 v_uv;
varying vec4 v_light;
void main() {
    v_uv = a_uv0;
    v_light = a_color;
    gl_Position = kl_matViewProj * kl_matWorld * vec4(a_position, 0.0, 1.0);
}
)";

const char* const kTintVertex = R"(
precision highp float;
uniform mat4 kl_matViewProj;
uniform mat4 kl_matWorld;
attribute vec2 a_position;
attribute vec2 a_uv0;
attribute vec4 a_color;
attribute vec4 a_color0;
varying vec2 v_uv;
varying vec4 v_light;
varying vec4 v_dark;
void main() {
    v_uv = a_uv0;
    v_light = a_color;
    v_dark = a_color0;
    gl_Position = kl_matViewProj * kl_matWorld * vec4(a_position, 0.0, 1.0);
}
)";

// A texel times the vertex colour; with tint, dark texels take the dark colour.
const char* const kSpineFragment = R"(
precision mediump float;
uniform sampler2D texture;
varying vec2 v_uv;
varying vec4 v_light;
void main() {
    gl_FragColor = texture2D(texture, v_uv) * v_light;
}
)";

const char* const kTintFragment = R"(
precision mediump float;
uniform sampler2D texture;
varying vec2 v_uv;
varying vec4 v_light;
varying vec4 v_dark;
void main() {
    vec4 texel = texture2D(texture, v_uv);
    gl_FragColor.a = texel.a * v_light.a;
    gl_FragColor.rgb = ((texel.a - 1.0) * v_dark.a + 1.0 - texel.rgb) * v_dark.rgb + texel.rgb * v_light.rgb;
}
)";

bool near(const Pixel& a, const Pixel& b, int tolerance = 3) {
    for (size_t i = 0; i < 4; ++i) {
        if (std::abs(static_cast<int>(a[i]) - static_cast<int>(b[i])) > tolerance) {
            return false;
        }
    }
    return true;
}

std::string describe(const Pixel& p) {
    return std::to_string(p[0]) + "," + std::to_string(p[1]) + "," + std::to_string(p[2]) + "," + std::to_string(p[3]);
}

#define EXPECT_PIXEL(x, y, expected)                                                                           \
    EXPECT_TRUE(near(readPixel(x, y), expected)) << "pixel (" << (x) << ", " << (y) << ") is "                 \
                                                  << describe(readPixel(x, y))

class SkeletonPixels : public RendererTest {
protected:
    std::vector<ProgramLib::Template> templates() const override {
        std::vector<ProgramLib::Template> list = rendererTemplates();
        ProgramLib::Template plain;
        plain.name = "spine";
        plain.vert = kSpineVertex;
        plain.frag = kSpineFragment;
        ProgramLib::Template tint;
        tint.name = "spine-tint";
        tint.vert = kTintVertex;
        tint.frag = kTintFragment;
        list.push_back(plain);
        list.push_back(tint);
        return list;
    }

    void SetUp() override {
        RendererTest::SetUp();
        addCamera();
        flow.reset(new RenderFlow(device(), &scene(), renderer()));
        nodes.reset(new NodeScene(1, 8));
        root = nodes->node(0, 0);
        // One skeleton unit per pixel.
        float* trs = nodes->trs(root);
        trs[7] = trs[8] = 1.0f / 16;
        nodes->dirty(root) |= NodeProxy::DIRTY_LOCAL;
        root->setAssembler(keep(new CustomAssembler()));
        const std::pair<const char*, Pixel> colours[] = {
            {"white.png", kWhite}, {"blue.png", kBlue}, {"black.png", kBlack}};
        for (const auto& page : colours) {
            std::vector<uint8_t> rgba;
            for (int i = 0; i < 16; ++i) {
                rgba.insert(rgba.end(), page.second.begin(), page.second.end());
            }
            pages[page.first] = keep(wrapTexture(makeTexture(4, 4, rgba)));
        }
    }

    void TearDown() override {
        for (keel::Ref* object : skeletons) {
            object->release();
        }
        spine::SkeletonCacheMgr::destroyInstance();
        spine::SkeletonDataMgr::destroyInstance();
        keel::PoolManager::getInstance()->getCurrentPool()->clear();
        nodes.reset();
        flow.reset();
        keel::middleware::MiddlewareManager::destroyInstance();
        RendererTest::TearDown();
    }

    // Skeletons turn their quads either way (mirrored bones too): no culling.
    EffectVariant* templateEffect(bool tint) {
        Pass* pass = makePass(tint ? "spine-tint" : "spine", "transparent", {textureParameter("texture", nullptr)});
        pass->setCullMode(0);
        return makeVariant(makeEffect({pass}));
    }

    // A renderer of the skeleton loaded under `uuid`, at `node`.
    template <typename T = spine::SkeletonRenderer>
    T* show(const std::string& uuid, NodeProxy* node, bool tint = false) {
        auto* skeleton = new T();
        skeletons.push_back(skeleton);
        skeleton->initWithUUID(uuid);
        skeleton->bindNodeProxy(node);
        skeleton->setUseTint(tint);
        skeleton->setEffect(templateEffect(tint));
        return skeleton;
    }

    void load(const std::string& uuid, const std::string& json) { ASSERT_EQ(loadJsonSkeleton(uuid, json, pages), ""); }
    void draw() { flow->render(root, 1.0f / 60); }

    std::unique_ptr<NodeScene> nodes;
    std::unique_ptr<RenderFlow> flow;
    NodeProxy* root = nullptr;
    PageTextures pages;
    std::vector<keel::Ref*> skeletons;
};

// Blue region top left; red mesh top right with a green additive region
// across its lower edge; a blue region bottom left clipped to its lower half.
std::string sceneJson() {
    return skeletonJson(
        R"({"name": "blue", "bone": "root", "attachment": "q"},
           {"name": "mesh", "bone": "root", "attachment": "m", "color": "ff0000ff"},
           {"name": "add", "bone": "root", "attachment": "q", "color": "00ff00ff", "blend": "additive"},
           {"name": "clip", "bone": "root", "attachment": "c"},
           {"name": "clipped", "bone": "root", "attachment": "q"})",
        "\"blue\": {" + regionJson("q", "blue", -10, 10, 8, 8) + "}, \"mesh\": {" +
            squareMeshJson("m", "white", 2, 2, 10, 10) + "}, \"add\": {" + regionJson("q", "white", 10, 6, 8, 4) +
            "}, \"clip\": {" + clipRectJson("c", "clipped", -14, -14, -6, -10) + "}, \"clipped\": {" +
            regionJson("q", "blue", -10, -10, 8, 8) + "}");
}

TEST_F(SkeletonPixels, RegionsMeshesBlendModesAndClipping) {
    load("scene", sceneJson());
    show("scene", root);
    draw();
    EXPECT_PIXEL(6, 26, kBlue);    // the region
    EXPECT_PIXEL(20, 25, kRed);    // the mesh, tinted by its slot
    EXPECT_PIXEL(24, 22, kYellow); // green added over red
    EXPECT_PIXEL(28, 22, kGreen);  // green added over the clear colour
    EXPECT_PIXEL(6, 4, kBlue);     // inside the clip
    EXPECT_PIXEL(6, 8, kBlack);    // clipped away
    EXPECT_PIXEL(16, 16, kBlack);
}

TEST_F(SkeletonPixels, BatchedSkeletonsDrawInWorldSpace) {
    load("scene", sceneJson());
    spine::SkeletonRenderer* skeleton = show("scene", root);
    skeleton->setBatchEnabled(true);
    draw();
    draw();
    EXPECT_PIXEL(6, 26, kBlue);
    EXPECT_PIXEL(24, 22, kYellow);
    EXPECT_PIXEL(6, 8, kBlack);
}

TEST_F(SkeletonPixels, BinarySkeletonsDrawTheSame) {
    ASSERT_EQ(loadBinarySkeleton("binary", binarySkeleton(), pages), "");
    show("binary", root);
    draw();
    EXPECT_PIXEL(6, 26, kBlue);
    EXPECT_PIXEL(22, 22, kRed);
    EXPECT_PIXEL(16, 16, kBlack);
}

TEST_F(SkeletonPixels, TwoColourTintGivesDarkTexelsTheDarkColour) {
    load("dark", skeletonJson(R"({"name": "a", "bone": "root", "attachment": "q", "dark": "00ff00"})",
                              "\"a\": {" + regionJson("q", "black", 0, 0, 32, 32) + "}"));
    spine::SkeletonRenderer* skeleton = show("dark", root, true);
    draw();
    EXPECT_PIXEL(16, 16, kGreen);
    // The same without tint: the texel's own black.
    skeleton->setUseTint(false);
    skeleton->setEffect(templateEffect(false));
    draw();
    EXPECT_PIXEL(16, 16, kBlack);
}

TEST_F(SkeletonPixels, HalfTransparentWhiteIsHalfGreyPremultipliedOrNot) {
    load("half", skeletonJson(R"({"name": "a", "bone": "root", "attachment": "q", "color": "ffffff80"})",
                              "\"a\": {" + regionJson("q", "white", 0, 0, 32, 32) + "}"));
    spine::SkeletonRenderer* skeleton = show("half", root);
    for (bool premultiplied : {false, true}) {
        skeleton->setOpacityModifyRGB(premultiplied);
        draw();
        // Colour only: the target's alpha depends on the blend factors.
        Pixel drawn = readPixel(16, 16);
        drawn[3] = 255;
        EXPECT_TRUE(near(drawn, Pixel{128, 128, 128, 255})) << describe(drawn) << " premultiplied " << premultiplied;
    }
}

TEST_F(SkeletonPixels, AttachedNodesFollowTheirBone) {
    // "hand" is at (8, 0) turned 90 degrees; the weapon hangs below its node
    // and draws a 4x4 square centred 2 units along the hand.
    load("body", skeletonJson("", ""));
    load("weapon", skeletonJson(R"({"name": "w", "bone": "root", "attachment": "q"})",
                                "\"w\": {" + regionJson("q", "white", 2, 0, 4, 4) + "}"));
    spine::SkeletonRenderer* body = show("body", root);
    NodeProxy* tree = nodes->node(0, 1, root);
    tree->setName("ATTACHED_NODE_TREE");
    NodeProxy* rootBone = nodes->node(0, 2, tree);
    rootBone->setName("ATTACHED_NODE:root");
    NodeProxy* hand = nodes->node(0, 3, rootBone);
    hand->setName("ATTACHED_NODE:hand");
    NodeProxy* weapon = nodes->node(0, 4, hand);
    weapon->setAssembler(keep(new CustomAssembler()));
    show("weapon", weapon);
    auto* util = keep(new spine::RealTimeAttachUtil());
    util->associateAttachedNode(body->getSkeleton(), root);
    body->setAttachUtil(util);
    draw();
    draw();
    EXPECT_PIXEL(24, 18, kWhite);  // skeleton (8, 2): 2 units up from the hand
    EXPECT_PIXEL(27, 15, kBlack);  // where an unturned hand would have put it
    // The bone moves: the weapon follows in the next frame.
    body->findBone("hand")->setX(-8);
    body->updateWorldTransform();
    draw();
    EXPECT_PIXEL(8, 18, kWhite);
    EXPECT_PIXEL(24, 18, kBlack);
}

// A child of the root at skeleton (x, 0), with a custom assembler.
NodeProxy* childAt(NodeScene& nodes, NodeProxy* root, size_t slot, float x) {
    NodeProxy* child = nodes.node(0, slot, root);
    nodes.trs(child)[0] = x;
    nodes.trs(child)[7] = nodes.trs(child)[8] = 1;
    nodes.dirty(child) |= NodeProxy::DIRTY_LOCAL;
    return child;
}

TEST_F(SkeletonPixels, ACachedSkeletonShowsTheRealTimePosesFrameByFrame) {
    // A 4x4 white square rising from y -12 to 12 in 0.4 s (a pixel a
    // frame), turning a quarter on the way; a blue one on the turning hand.
    // The cached frame shown after n updates is the pose after n + 1 steps,
    // so the real-time skeleton takes its first step alone.
    load("rise", skeletonJson(R"({"name": "w", "bone": "root", "attachment": "q"},
                                 {"name": "b", "bone": "hand", "attachment": "q"})",
                              "\"w\": {" + regionJson("q", "white", 0, 0, 4, 4) + "}, \"b\": {" +
                                  regionJson("q", "blue", 0, 0, 2, 2) + "}",
                              R"("rise": {"bones": {
                                   "root": {"translate": [{"y": -12}, {"time": 0.4, "y": 12}]},
                                   "hand": {"rotate": [{"angle": 0}, {"time": 0.4, "angle": -90}],
                                            "translate": [{"x": -8}, {"time": 0.4, "x": -8}]}}})"));
    NodeProxy* left = childAt(*nodes, root, 1, -8);
    NodeProxy* right = childAt(*nodes, root, 2, 8);
    left->setAssembler(keep(new CustomAssembler()));
    right->setAssembler(keep(new CustomAssembler()));
    auto* realTime = show<spine::SkeletonAnimation>("rise", left);
    realTime->setAnimation(0, "rise", false);
    auto* cached = new spine::SkeletonCacheAnimation("rise", true);
    skeletons.push_back(cached);
    cached->bindNodeProxy(right);
    cached->setEffect(templateEffect(false));
    cached->setAnimation("rise", false);
    realTime->update(1.0f / 60);

    int drawn = 0;
    for (int frames : {1, 6, 5, 7, 6, 10}) {
        for (int i = 0; i < frames; ++i) {
            draw();
        }
        drawn += frames;
        // Column by column, the left half matches the right half.
        int lit = 0;
        for (int y = 0; y < 32; ++y) {
            for (int x = 0; x < 16; ++x) {
                const Pixel a = readPixel(x, y);
                const Pixel b = readPixel(x + 16, y);
                EXPECT_TRUE(near(a, b)) << "after " << drawn << " frames, pixel (" << x << ", " << y << ") is "
                                        << describe(a) << " in real time, " << describe(b) << " cached";
                lit += a != kBlack ? 1 : 0;
            }
        }
        EXPECT_GT(lit, 8) << "after " << drawn << " frames";
    }
    // Past the end, both rest on the last pose: the white square at the
    // top, the hand's blue one in its middle.
    for (int x : {9, 25}) {
        EXPECT_PIXEL(x, 26, kWhite);
        EXPECT_PIXEL(x - 1, 28, kBlue);
    }
}

// Writes an RGBA PNG of one colour.
void writePng(const std::string& path, const Pixel& colour) {
    std::vector<uint8_t> rgba;
    for (int i = 0; i < 16; ++i) {
        rgba.insert(rgba.end(), colour.begin(), colour.end());
    }
    auto* image = new keel::Image();
    ASSERT_TRUE(image->initWithRawData(rgba.data(), static_cast<ssize_t>(rgba.size()), 4, 4, 8, false));
    ASSERT_TRUE(image->saveToFile(path, false));
    image->release();
}

TEST_F(SkeletonPixels, FileLoadedAtlasesDrawWithTheirPageImages) {
    char pattern[] = "/tmp/keel-spine-pixelsXXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    const std::string dir = pattern;
    writePng(dir + "/white.png", kWhite);
    writePng(dir + "/blue.png", kBlue);
    writePng(dir + "/black.png", kBlack);
    std::ofstream(dir + "/scene.atlas") << kPagesAtlas;
    std::ofstream(dir + "/scene.json") << sceneJson();
    auto* skeleton = new spine::SkeletonAnimation();
    skeletons.push_back(skeleton);
    skeleton->initWithJsonFile(dir + "/scene.json", dir + "/scene.atlas");
    skeleton->bindNodeProxy(root);
    skeleton->setEffect(templateEffect(false));
    draw();
    EXPECT_PIXEL(6, 26, kBlue);
    EXPECT_PIXEL(20, 25, kRed);
    EXPECT_PIXEL(24, 22, kYellow);
    for (const char* file : {"white.png", "blue.png", "black.png", "scene.atlas", "scene.json"}) {
        std::remove((dir + "/" + file).c_str());
    }
    rmdir(dir.c_str());
}

// A crowd of one skeleton's players through the whole frame (render flow,
// batcher, middleware buffers, device): once warm, a frame allocates nothing
// in the engine (counted on this thread; the GL driver's own memory is not
// counted), and batched skeletons of one page and blend share one draw.
struct CrowdCase {
    const char* name;
    bool cached;
    bool batched;
    // Draws per frame for three skeletons.
    uint32_t draws;
};

void PrintTo(const CrowdCase& crowd, std::ostream* out) { *out << crowd.name; }

class SkeletonCrowdFrame : public SkeletonPixels, public testing::WithParamInterface<CrowdCase> {};

TEST_P(SkeletonCrowdFrame, AWarmFrameAllocatesNothingAndBatchedSkeletonsShareADraw) {
    // A region and a mesh on one page, the hand turning in a 0.1 s loop (the
    // cache holds every frame of it after the warm-up).
    load("crowd", skeletonJson(R"({"name": "w", "bone": "root", "attachment": "q"},
                                  {"name": "m", "bone": "hand", "attachment": "m"})",
                               "\"w\": {" + regionJson("q", "white", 0, 0, 4, 4) + "}, \"m\": {" +
                                   squareMeshJson("m", "white", -2, -2, 2, 2) + "}",
                               R"("wave": {"bones": {"hand": {"rotate": [{"angle": 0}, {"time": 0.1, "angle": 90}]}}})"));
    const CrowdCase& crowd = GetParam();
    for (size_t i = 0; i < 3; ++i) {
        NodeProxy* node = childAt(*nodes, root, i + 1, static_cast<float>(i) * 8 - 8);
        node->setAssembler(keep(new CustomAssembler()));
        if (crowd.cached) {
            auto* player = new spine::SkeletonCacheAnimation("crowd", true);
            skeletons.push_back(player);
            player->bindNodeProxy(node);
            player->setEffect(templateEffect(false));
            player->setBatchEnabled(crowd.batched);
            player->setAnimation("wave", true);
        } else {
            auto* animation = show<spine::SkeletonAnimation>("crowd", node);
            animation->setBatchEnabled(crowd.batched);
            animation->setAnimation(0, "wave", true);
        }
    }
    for (int i = 0; i < 12; ++i) {
        draw();
    }
    constexpr int kFrames = 6;
    const uint32_t drawsBefore = device()->getDrawCalls();
    startCountingAllocations();
    for (int i = 0; i < kFrames; ++i) {
        draw();
    }
    EXPECT_EQ(stopCountingAllocations(), 0u);
    EXPECT_EQ((device()->getDrawCalls() - drawsBefore) / kFrames, crowd.draws);
    EXPECT_PIXEL(16, 16, kWhite);  // the middle skeleton's region
}

INSTANTIATE_TEST_SUITE_P(Modes, SkeletonCrowdFrame,
                         testing::Values(CrowdCase{"RealTime", false, false, 3}, CrowdCase{"Batched", false, true, 1},
                                         CrowdCase{"Cached", true, false, 3},
                                         CrowdCase{"CachedBatched", true, true, 1}),
                         [](const testing::TestParamInfo<CrowdCase>& info) { return std::string(info.param.name); });

} // namespace
} // namespace keeltest
