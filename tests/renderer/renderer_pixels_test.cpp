// Pixels of small scenes drawn by the forward renderer on the real context:
// an unlit textured quad, depth and blend states, a stencil mask, two
// cameras, and a program variant chosen by a define.

#include <gtest/gtest.h>

#include "renderer/scene/StencilManager.h"
#include "support/RendererTest.h"

namespace keeltest {
namespace {

using namespace keel::renderer;

class RendererPixels : public RendererTest {
protected:
    Texture2D* white() { return makeTexture(1, 1, {255, 255, 255, 255}); }
    // An effect of one opaque "unlit" pass of a flat colour.
    Effect* flat(float r, float g, float b, float a = 1) {
        return makeEffect(
            {makePass("unlit", "opaque", {textureParameter("texture", white()), colorParameter("color", r, g, b, a)})});
    }
    void frame() { renderer()->render(&scene(), 1.0f / 60); }
};

TEST_F(RendererPixels, AnUnlitTexturedQuadThroughAnEffect) {
    addCamera();
    // 2 x 2: red, green in the first row, blue, white in the second.
    Texture2D* texture = makeTexture(2, 2, {255, 0, 0, 255, 0, 255, 0, 255, 0, 0, 255, 255, 255, 255, 255, 255});
    addQuad(makeEffect({makePass("unlit", "opaque",
                                 {textureParameter("texture", texture), colorParameter("color", 1, 1, 1, 1)})}),
            -1, -1, 1, 1);
    frame();
    EXPECT_EQ(readPixel(4, 4), (Pixel{255, 0, 0, 255}));
    EXPECT_EQ(readPixel(28, 4), (Pixel{0, 255, 0, 255}));
    EXPECT_EQ(readPixel(4, 28), (Pixel{0, 0, 255, 255}));
    EXPECT_EQ(readPixel(28, 28), (Pixel{255, 255, 255, 255}));
    EXPECT_TRUE(scene().getModels().empty()) << "a frame empties the model list";
}

TEST_F(RendererPixels, DepthAndBlendStatesAreHonoured) {
    addCamera();
    // Near green first, then far red: with the depth test the red stays
    // behind where they overlap.
    Effect* nearGreen = flat(0, 1, 0);
    Effect* farRed = flat(1, 0, 0);
    for (Effect* effect : {nearGreen, farRed}) {
        effect->setDepth(1, 1, GL_LESS);
    }
    addQuad(nearGreen, -1, -1, 0.25f, 1, 1);
    addQuad(farRed, -0.25f, -1, 1, 1, -1);
    // Half-transparent blue blended over the top band.
    Effect* blue = flat(0, 0, 1, 0.5f);
    blue->setBlend(1, GL_FUNC_ADD, GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_FUNC_ADD, GL_ONE, GL_ZERO, 0xFFFFFFFF);
    addQuad(blue, -1, 0.5f, 1, 1, 2);
    frame();
    EXPECT_EQ(readPixel(4, 8), (Pixel{0, 255, 0, 255}));
    EXPECT_EQ(readPixel(16, 8), (Pixel{0, 255, 0, 255})) << "the far quad is hidden where they overlap";
    EXPECT_EQ(readPixel(28, 8), (Pixel{255, 0, 0, 255}));
    const Pixel blended = readPixel(28, 28);
    EXPECT_NEAR(blended[0], 128, 2);
    EXPECT_EQ(blended[1], 0);
    EXPECT_NEAR(blended[2], 128, 2);

    // Without the depth test the later quad covers the earlier one.
    relist();
    for (Effect* effect : {nearGreen, farRed}) {
        effect->setDepth(0, 0, GL_LESS);
    }
    frame();
    EXPECT_EQ(readPixel(16, 8), (Pixel{255, 0, 0, 255}));
}

TEST_F(RendererPixels, AStencilMaskClipsTheQuadAfterIt) {
    addCamera();
    StencilManager* stencil = StencilManager::getInstance();
    stencil->reset();
    Effect* shared = flat(1, 1, 0);
    Effect* other = flat(0, 0, 1);
    // The mask's clearing shape, the mask shape (the centre square), the
    // masked content (a full quad), and a quad drawn after the mask.
    EffectVariant* clear = makeVariant(shared);
    EffectVariant* shape = makeVariant(shared);
    EffectVariant* content = makeVariant(shared);
    EffectVariant* after = makeVariant(other);
    stencil->pushMask(false);
    stencil->clear();
    stencil->handleEffect(clear);
    stencil->enterLevel();
    stencil->handleEffect(shape);
    stencil->enableMask();
    stencil->handleEffect(content);
    stencil->exitMask();
    stencil->handleEffect(after);
    addQuad(clear, -1, -1, 1, 1);
    addQuad(shape, -0.5f, -0.5f, 0.5f, 0.5f);
    addQuad(content, -1, -1, 1, 1);
    addQuad(after, -1, -1, -0.75f, 1);
    frame();
    EXPECT_EQ(readPixel(16, 16), (Pixel{255, 255, 0, 255})) << "content inside the mask";
    EXPECT_EQ(readPixel(26, 26), (Pixel{0, 0, 0, 255})) << "content outside the mask is clipped";
    EXPECT_EQ(readPixel(1, 16), (Pixel{0, 0, 255, 255})) << "after the mask nothing is clipped";

    // An inverted mask shows the content outside its shape.
    relist();
    stencil->reset();
    stencil->pushMask(true);
    stencil->clear();
    stencil->handleEffect(clear);
    stencil->enterLevel();
    stencil->handleEffect(shape);
    stencil->enableMask();
    stencil->handleEffect(content);
    stencil->exitMask();
    frame();
    EXPECT_EQ(readPixel(16, 16), (Pixel{0, 0, 0, 255}));
    EXPECT_EQ(readPixel(26, 26), (Pixel{255, 255, 0, 255}));
    stencil->reset();
}

TEST_F(RendererPixels, AStencilClearClearsEveryBit) {
    addCamera();
    // The left half gets stencil bit 0x80; the last draw leaves the write
    // mask at 0x01.
    Effect* high = flat(1, 0, 0);
    high->setStencil(GL_ALWAYS, 0x80, 0xFF, GL_KEEP, GL_KEEP, GL_REPLACE, 0x80);
    Effect* low = flat(0, 0, 1);
    low->setStencil(GL_ALWAYS, 0x01, 0xFF, GL_KEEP, GL_KEEP, GL_REPLACE, 0x01);
    addQuad(high, -1, -1, 0, 1);
    addQuad(low, 0, -1, 1, 1);
    frame();

    // The camera clears the stencil to 0: a quad drawn where it is 0 covers all.
    scene().removeModels();
    _models.clear();
    Effect* probe = flat(0, 1, 0);
    probe->setStencil(GL_EQUAL, 0, 0xFF, GL_KEEP, GL_KEEP, GL_KEEP, 0xFF);
    addQuad(probe, -1, -1, 1, 1);
    frame();
    EXPECT_EQ(readPixel(8, 16), (Pixel{0, 255, 0, 255}));
    EXPECT_EQ(readPixel(24, 16), (Pixel{0, 255, 0, 255}));
}

TEST_F(RendererPixels, TwoCamerasWithTheirClearFlagsAndViewports) {
    Camera* first = addCamera();
    first->setColor(1, 0, 0, 1);
    first->setCullingMask(1);
    Camera* second = addCamera();
    second->setCullingMask(2);
    second->setRect(0.5f, 0, 0.5f, 1);
    // Depth only: the first camera's picture stays.
    second->setClearFlags(View::kClearDepth);
    second->setPriority(1);
    addQuad(flat(1, 1, 0), -0.25f, -0.25f, 0.25f, 0.25f, 0, 1);
    addQuad(flat(0, 1, 0), -1, -1, 1, 1, 0, 2);
    frame();
    EXPECT_EQ(readPixel(2, 16), (Pixel{255, 0, 0, 255}));
    EXPECT_EQ(readPixel(14, 16), (Pixel{255, 255, 0, 255}));
    EXPECT_EQ(readPixel(24, 16), (Pixel{0, 255, 0, 255})) << "the second camera draws in its half";
    EXPECT_EQ(readPixel(2, 2), (Pixel{255, 0, 0, 255}));

    // Priorities decide the order: drawn first, the second camera's half is
    // cleared away by the first camera's colour clear.
    relist();
    second->setPriority(-1);
    frame();
    EXPECT_EQ(readPixel(24, 16), (Pixel{255, 0, 0, 255}));
}

TEST_F(RendererPixels, TheProgramVariantFollowsTheDefines) {
    addCamera();
    Effect* effect = makeEffect({makePass(
        "unlit", "opaque",
        {textureParameter("texture", white()), colorParameter("color", 1, 1, 1, 1), colorParameter("tint", 0, 1, 0, 1)},
        {{"USE_TINT", keel::Value(false)}})});
    addQuad(effect, -1, -1, 1, 1);
    frame();
    EXPECT_EQ(readPixel(16, 16), (Pixel{255, 255, 255, 255}));
    const size_t programs = renderer()->getProgramLib()->getCachedProgramCount();

    relist();
    effect->define("USE_TINT", keel::Value(true));
    frame();
    EXPECT_EQ(readPixel(16, 16), (Pixel{0, 255, 0, 255}));
    EXPECT_EQ(renderer()->getProgramLib()->getCachedProgramCount(), programs + 1);

    // Back to the first variant: the cached program, nothing built.
    relist();
    effect->define("USE_TINT", keel::Value(false));
    frame();
    EXPECT_EQ(readPixel(16, 16), (Pixel{255, 255, 255, 255}));
    EXPECT_EQ(renderer()->getProgramLib()->getCachedProgramCount(), programs + 1);
}

} // namespace
} // namespace keeltest
