// Frames of the render flow on the real context: node memory as the scripts
// write it, sprites batched into one draw, masks, and meshes of their own.

#include <gtest/gtest.h>

#include <memory>

#include "renderer/scene/MeshBuffer.h"
#include "renderer/scene/ModelBatcher.h"
#include "renderer/scene/RenderFlow.h"
#include "renderer/scene/StencilManager.h"
#include "renderer/scene/assembler/MaskAssembler.h"
#include "renderer/scene/assembler/MeshAssembler.h"
#include "renderer/scene/assembler/SimpleSprite.h"
#include "renderer/scene/assembler/SlicedSprite.h"
#include "renderer/support/NodeMemory.h"
#include "renderer/support/SpriteGeometry.h"
#include "support/RendererTest.h"

namespace keeltest {
namespace {

using namespace keel::renderer;

const Pixel kBlack{0, 0, 0, 255};
const Pixel kRed{255, 0, 0, 255};
const Pixel kGreen{0, 255, 0, 255};

class RenderFlowPixels : public RendererTest {
protected:
    void SetUp() override {
        RendererTest::SetUp();
        addCamera();
        // The camera is added before the flow is made. Every test draws with this flow and reads
        // pixels through that camera.
        _flow.reset(new RenderFlow(device(), &scene(), renderer()));
        nodes.reset(new NodeScene(1, 16));
    }
    void TearDown() override {
        geometry.clear();
        nodes.reset();
        _flow.reset();
        RendererTest::TearDown();
    }

    RenderFlow& flow() { return *_flow; }
    // A flat colour in "opaque", batched under `hash`.
    EffectVariant* color(double hash, float r, float g, float b) {
        EffectVariant* variant = makeVariant(makeEffect({makePass("color", "opaque", {colorParameter("color", r, g, b, 1)})}));
        variant->updateHash(hash);
        return variant;
    }
    // A quad sprite from (l, b) to (r, t) in the node's space.
    template <typename T> T* quad(NodeProxy* node, EffectVariant* effect, float l, float b, float r, float t) {
        // The fixture owns the geometry so it outlives the frame that reads it. Each quad is four
        // vertices spanning the rectangle from (l, b) to (r, t).
        geometry.emplace_back(new SpriteGeometry(4, quadIndices(), {l, b, r, t}));
        auto* sprite = keep(new T());
        geometry.back()->attach(sprite, effect);
        node->setAssembler(sprite);
        return sprite;
    }

    std::unique_ptr<NodeScene> nodes;
    std::vector<std::unique_ptr<SpriteGeometry>> geometry;

private:
    std::unique_ptr<RenderFlow> _flow;
};

TEST_F(RenderFlowPixels, SpriteAndSlicedSpriteBatchIntoOneDraw) {
    NodeProxy* root = nodes->node(0, 0);
    NodeProxy* left = nodes->node(0, 1, root);
    NodeProxy* right = nodes->node(0, 2, root);
    // The sprites sit at ±0.5. The left quad's ±0.25 rectangle therefore lands at x from -0.75 to
    // -0.25, which the loop below checks.
    nodes->setPosition(left, -0.5f, 0);
    nodes->setPosition(right, 0.5f, 0);
    EffectVariant* red = color(1, 1, 0, 0);
    quad<SimpleSprite2D>(left, red, -0.25f, -0.25f, 0.25f, 0.25f);
    geometry.emplace_back(
        new SpriteGeometry(16, slicedIndices(), {-0.25f, -0.25f, -0.2f, -0.2f, 0.2f, 0.2f, 0.25f, 0.25f}));
    auto* sliced = keep(new SlicedSprite2D());
    geometry.back()->attach(sliced, red);
    right->setAssembler(sliced);

    device()->resetDrawCalls();
    flow().render(root, 1.0f / 60);
    EXPECT_EQ(device()->getDrawCalls(), 1u);
    EXPECT_EQ(flow().getModelBatcher()->getModelCount(), 1);

    MeshBuffer* buffer = flow().getModelBatcher()->getBuffer(spriteFormat());
    const float sprite[4][2] = {{-0.75f, -0.25f}, {-0.25f, -0.25f}, {-0.75f, 0.25f}, {-0.25f, 0.25f}};
    for (size_t v = 0; v < 4; ++v) {
        EXPECT_FLOAT_EQ(meshX(buffer, v), sprite[v][0]) << v;
        EXPECT_FLOAT_EQ(meshY(buffer, v), sprite[v][1]) << v;
    }
    EXPECT_FLOAT_EQ(meshX(buffer, 4 + 5), 0.3f);
    EXPECT_FLOAT_EQ(meshY(buffer, 4 + 5), -0.2f);
    EXPECT_FLOAT_EQ(meshX(buffer, 4 + 15), 0.75f);
    EXPECT_FLOAT_EQ(meshY(buffer, 4 + 15), 0.25f);
    // The 6 quad indices plus 9 sliced cells of 6 indices each make 60. Index 6 is the sliced
    // sprite's first index, moved past the quad's 4 vertices.
    EXPECT_EQ(buffer->getIndexOffset(), 60u);
    EXPECT_EQ(buffer->getIndexData()[6], 4);

    // Columns 8 and 24 fall inside the two sprites and column 16 falls in the gap between them.
    EXPECT_EQ(readPixel(8, 16), kRed);
    EXPECT_EQ(readPixel(24, 16), kRed);
    EXPECT_EQ(readPixel(16, 16), kBlack);
    EXPECT_EQ(readPixel(2, 2), kBlack);
}

TEST_F(RenderFlowPixels, MaskShowsItsContentOnlyWhereItSaysAndAlwaysCloses) {
    struct Case {
        bool inverted;
        bool postRenderFlag;
        Pixel left;
        Pixel bottomRight;
    };
    const Case cases[] = {
        {false, true, kRed, kBlack}, {false, false, kRed, kBlack}, {true, true, kBlack, kRed}};
    for (const Case& c : cases) {
        // Each case gets a new scene and new geometry, so no node, assembler or stencil state
        // carries over from the case before.
        nodes.reset(new NodeScene(1, 16));
        geometry.clear();
        NodeProxy* root = nodes->node(0, 0);
        NodeProxy* maskNode = nodes->node(0, 1, root);
        NodeProxy* content = nodes->node(0, 2, maskNode);
        NodeProxy* after = nodes->node(0, 3, root);
        if (c.postRenderFlag) {
            nodes->dirty(maskNode) |= NodeProxy::FLAG_POST_RENDER;
        }
        // The mask's shape: the left half.
        auto* mask = quad<MaskAssembler>(maskNode, color(10, 0, 0, 1), -1, -1, 0, 1);
        mask->setImageStencil(true);
        mask->setMaskInverted(c.inverted);
        // Clearing the level covers the whole view.
        geometry.emplace_back(new SpriteGeometry(4, quadIndices()));
        const float corners[4][2] = {{-1, -1}, {1, -1}, {-1, 1}, {1, 1}};
        for (size_t v = 0; v < 4; ++v) {
            geometry.back()->setPosition(v, corners[v][0], corners[v][1]);
        }
        auto* clear = keep(new Assembler());
        geometry.back()->attach(clear, color(40, 0, 0, 1));
        mask->setClearSubHandle(clear);
        // The content fills the view in red, so only the mask decides where red shows.
        quad<SimpleSprite2D>(content, color(20, 1, 0, 0), -1, -1, 1, 1);
        // A sibling after the mask, top right: never masked.
        quad<SimpleSprite2D>(after, color(30, 0, 1, 0), 0, 0, 1, 1);

        flow().render(root, 1.0f / 60);
        EXPECT_EQ(readPixel(8, 16), c.left) << c.inverted << c.postRenderFlag;
        EXPECT_EQ(readPixel(24, 8), c.bottomRight) << c.inverted << c.postRenderFlag;
        // The top-right sibling is drawn after the mask closes, so it is green in every case.
        EXPECT_EQ(readPixel(24, 24), kGreen) << c.inverted << c.postRenderFlag;
        // No mask stays open after a frame, with or without the post-render flag.
        EXPECT_EQ(StencilManager::getInstance()->getMaskCount(), 0u);
    }
}

TEST_F(RenderFlowPixels, MeshAssemblerDrawsItsOwnBuffersAtTheNode) {
    NodeProxy* node = nodes->node(0, 0);
    // With the node at 0.5, the ±0.25 mesh covers x from 0.25 to 0.75. That puts column 24 in the
    // mesh and column 8 outside it.
    nodes->setPosition(node, 0.5f, 0);
    SpriteGeometry mesh(4, quadIndices());
    const float corners[4][2] = {{-0.25f, -0.25f}, {0.25f, -0.25f}, {-0.25f, 0.25f}, {0.25f, 0.25f}};
    for (size_t v = 0; v < 4; ++v) {
        mesh.setPosition(v, corners[v][0], corners[v][1]);
    }
    auto* assembler = keep(new MeshAssembler());
    assembler->updateEffect(0, color(1, 1, 0, 0));
    // The index length is in bytes: two for each 16-bit index.
    assembler->updateIADataMemory(0, spriteFormat(), mesh.vertices.data(), mesh.vertices.size(), mesh.indices.data(),
                                  mesh.indices.size() * 2);
    node->setAssembler(assembler);
    flow().render(node, 1.0f / 60);
    EXPECT_EQ(readPixel(24, 16), kRed);
    EXPECT_EQ(readPixel(8, 16), kBlack);

    // Indices naming vertices the mesh does not hold are not uploaded.
    auto* broken = keep(new MeshAssembler());
    std::vector<uint16_t> indices = {0, 1, 7};
    testing::internal::CaptureStdout();
    // Index 7 names a vertex past the four the mesh holds. The input assembler is still made, but
    // without an index buffer.
    broken->updateIADataMemory(0, spriteFormat(), mesh.vertices.data(), mesh.vertices.size(), indices.data(), 6);
    const std::string log = testing::internal::GetCapturedStdout();
    EXPECT_NE(log.find("not uploaded"), std::string::npos);
    ASSERT_NE(broken->getIA(0), nullptr);
    EXPECT_EQ(broken->getIA(0)->getIndexBuffer(), nullptr);
}

} // namespace
} // namespace keeltest
