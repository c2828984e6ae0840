// Cameras, views, lights, the scene, input assemblers, models and the
// stencil manager.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>

#include "renderer/core/InputAssembler.h"
#include "renderer/core/Model.h"
#include "renderer/gfx/FrameBuffer.h"
#include "renderer/gfx/IndexBuffer.h"
#include "renderer/scene/Light.h"
#include "renderer/scene/StencilManager.h"
#include "support/RendererTest.h"

namespace keeltest {
namespace {

using namespace keel::renderer;
using keel::Vec3;
using testing::HasSubstr;

class RendererScene : public RendererTest {
protected:
    // A camera on a node at (0, 0, 10), looking down -z.
    Camera* camera() {
        auto* camera = keep(new Camera());
        auto* node = new NodeProxy();
        node->setPosition(Vec3(0, 0, 10));
        camera->setNode(node);
        node->release();
        return camera;
    }
    // The buffer holds count 16-bit indices but receives no data, which is enough for the counting
    // and merge checks below.
    IndexBuffer* indices(uint32_t count) {
        auto* buffer = keep(new IndexBuffer());
        buffer->init(device(), GL_UNSIGNED_SHORT, GL_STATIC_DRAW, nullptr, 0, count);
        return buffer;
    }
};

// With no rect or frame buffer set, the view covers the whole 800 by 600 target and takes the
// camera's default clear flags, colour, depth and culling mask, with its position taken from the
// node.
TEST_F(RendererScene, ACameraFillsItsView) {
    Camera* c = camera();
    View view;
    ASSERT_TRUE(c->extractView(view, 800, 600));
    EXPECT_EQ(view.rect.x, 0);
    EXPECT_EQ(view.rect.w, 800);
    EXPECT_EQ(view.rect.h, 600);
    EXPECT_EQ(view.clearFlags, 3);
    EXPECT_FLOAT_EQ(view.color.r, 0.2f);
    EXPECT_FLOAT_EQ(view.color.b, 0.47f);
    EXPECT_EQ(view.depth, 1.0f);
    EXPECT_EQ(view.cullingMask, 1);
    Vec3 position;
    view.getPosition(position);
    EXPECT_NEAR(position.z, 10, 1e-4);
    // A clear depth between 0 and 1 is kept as it is.
    c->setDepth(0.5f);
    c->extractView(view, 800, 600);
    EXPECT_EQ(view.depth, 0.5f);

    // A frame buffer's size replaces the target size.
    auto* target = keep(new FrameBuffer());
    // With rect (0.5, 0, 0.5, 1) on a 256 by 256 frame buffer, x = 0.5 * 256 = 128, w = 128 and h
    // = 256; the 800 by 600 arguments are ignored.
    target->init(device(), 256, 256);
    c->setFrameBuffer(target);
    c->setRect(0.5f, 0, 0.5f, 1);
    c->extractView(view, 800, 600);
    EXPECT_EQ(view.rect.x, 128);
    EXPECT_EQ(view.rect.y, 0);
    EXPECT_EQ(view.rect.w, 128);
    EXPECT_EQ(view.rect.h, 256);
    EXPECT_EQ(view.frameBuffer, target);

    // Without a node there is no view; a target without area keeps the
    // projection finite.
    View untouched;
    // A camera with no node fills no view and returns false.
    EXPECT_FALSE(keep(new Camera())->extractView(untouched, 800, 600));
    c->setFrameBuffer(nullptr);
    // A 0 by 0 target must still give a finite projection.
    c->extractView(view, 0, 0);
    EXPECT_TRUE(std::isfinite(view.matProj.m[0]));
}

TEST_F(RendererScene, ScreenAndWorldPoints) {
    Camera* c = camera();
    Vec3 screen;
    // The origin lies straight ahead of the camera, so it lands on the screen centre (400, 300).
    ASSERT_TRUE(c->worldToScreen(screen, Vec3(0, 0, 0), 800, 600));
    EXPECT_NEAR(screen.x, 400, 1e-3);
    EXPECT_NEAR(screen.y, 300, 1e-3);

    c->setNear(1);
    c->setFar(100);
    Vec3 farPoint;
    Vec3 nearPoint;
    // Screen depth 1 maps onto the far plane, 100 units in front of the camera at z = 10, so z =
    // -90.
    c->screenToWorld(farPoint, Vec3(400, 300, 1), 800, 600);
    c->screenToWorld(nearPoint, Vec3(400, 300, 0), 800, 600);
    EXPECT_NEAR(farPoint.z, 10 - 100, 1e-2);
    // near / far of the way from the camera to the far-plane point.
    const float t = c->getNear() / c->getFar();
    // With near 1 and far 100, t = 0.01 and the near point sits at z = 10 - 100 * 0.01 = 9.
    EXPECT_NEAR(nearPoint.z, 10 + (farPoint.z - 10) * t, 1e-3);

    // In orthographic mode the top-right corner (800, 600) is expected at a half-height of 10 and
    // a half-width of 10 * 800 / 600, about 13.33.
    c->setType(Camera::ORTHOGRAPHIC);
    Vec3 corner;
    c->screenToWorld(corner, Vec3(800, 600, 0.5f), 800, 600);
    EXPECT_NEAR(corner.x, 10 * 800.0f / 600, 1e-3);
    EXPECT_NEAR(corner.y, 10, 1e-3);
}

// sortCameras orders by ascending priority and keeps c before d, their insertion order, when
// priorities tie.
TEST_F(RendererScene, CamerasByPriorityAndTheSceneLists) {
    Scene scene;
    Camera* a = camera();
    Camera* b = camera();
    Camera* c = camera();
    a->setPriority(2);
    b->setPriority(-1);
    c->setPriority(0);
    Camera* d = camera();
    d->setPriority(0);
    for (Camera* each : {a, b, c, d}) {
        scene.addCamera(each);
    }
    scene.sortCameras();
    EXPECT_THAT(scene.getCameras().data(), testing::ElementsAre(b, c, d, a));
    const int held = a->getReferenceCount();
    // Removing a camera drops one reference; removing it again changes nothing, so three cameras
    // remain.
    scene.removeCamera(a);
    EXPECT_EQ(a->getReferenceCount(), held - 1);
    scene.removeCamera(a);
    EXPECT_EQ(scene.getCameraCount(), 3u);
    // An index at or past the end of a list returns nullptr, including a light index when the
    // scene has no lights.
    EXPECT_EQ(scene.getCamera(3), nullptr) << "an index past the list";
    EXPECT_EQ(scene.getLight(0), nullptr);

    Model first;
    Model second;
    first.cullingMask = 2;
    second.cullingMask = 0;
    scene.addModel(&first);
    scene.addModel(&second);
    // reset sets every model's cullingMask to -1, whatever the value was before, including 0.
    scene.reset();
    EXPECT_EQ(first.cullingMask, -1);
    EXPECT_EQ(second.cullingMask, -1);
    scene.removeModels();
    EXPECT_TRUE(scene.getModels().empty());
}

TEST_F(RendererScene, LightUniformsAndShadowViews) {
    auto* light = keep(new Light());
    // A new light's cone is what setSpotAngle gives the same angle.
    EXPECT_NEAR(light->getSpotAngleUniform()[0], 0.866f, 1e-3);
    EXPECT_EQ(light->getSpotAngleUniform()[1], 1.0f);
    light->setSpotAngle(3.1415926f / 3);
    EXPECT_NEAR(light->getSpotAngleUniform()[0], 0.866f, 1e-3);
    light->setColor(1, 0.5f, 0);
    light->setIntensity(2);
    // The colour uniform is the colour times the intensity: (1, 0.5, 0) * 2 = (2, 1, 0).
    EXPECT_EQ(light->getColorUniform(), Vec3(2, 1, 0));
    light->setShadowMinDepth(5);
    EXPECT_EQ(light->getShadowMinDepth(), 1.0f) << "directional";

    auto* node = new NodeProxy();
    keel::Mat4 world;
    keel::Mat4::createTranslation(Vec3(1, 2, 3), &world);
    node->setWorldMatrix(world);
    light->setNode(node);
    node->release();
    // update fails on a light with no node.
    EXPECT_FALSE(keep(new Light())->update(device())) << "no node";
    light->setType(Light::SPOT);
    light->setShadowType(1);
    light->setShadowResolution(512);
    // A spot light with shadow type 1 gets a 512 by 512 shadow map, a position equal to the world
    // translation (1, 2, 3) and, with no rotation, a direction of -z.
    ASSERT_TRUE(light->update(device()));
    EXPECT_EQ(light->getPositionUniform(), Vec3(1, 2, 3));
    EXPECT_EQ(light->getDirectionUniform(), Vec3(0, 0, -1));
    ASSERT_NE(light->getShadowMap(), nullptr);
    EXPECT_EQ(light->getShadowMap()->getWidth(), 512);
    View view;
    // The shadow view covers the whole map, points back at the light and culls nothing (mask -1).
    ASSERT_TRUE(light->extractView(view, {"shadowcast"}));
    EXPECT_EQ(view.rect.w, 512);
    EXPECT_EQ(view.shadowLight, light);
    EXPECT_EQ(view.cullingMask, -1);
    // 60 degrees at aspect 1: both scales are 1 / tan(30 degrees).
    EXPECT_NEAR(view.matProj.m[0], 1.7320508f, 1e-4);
    EXPECT_NEAR(view.matProj.m[5], 1.7320508f, 1e-4);
    // Both spellings of the view-projection accessor return the same matrix.
    EXPECT_EQ(light->getViewPorjMatrix().m[0], light->getViewProjMatrix().m[0]);

    // A light type without a shadow projection casts none, and says so once.
    light->setType(Light::POINT);
    std::string output = captureStdout([&] {
        light->update(device());
        // The second update prints nothing, so the captured text holds a single warning line.
        light->update(device());
    });
    EXPECT_EQ(output, "W/renderer (167): Shadow of this light type is not supported\n");
    EXPECT_EQ(light->getShadowMap(), nullptr);
    EXPECT_FALSE(light->extractView(view, {"shadowcast"}));
}

TEST_F(RendererScene, InputAssemblersCountAndMerge) {
    VertexBuffer* vertices = makeVertices(std::vector<float>(400, 0));
    IndexBuffer* six = indices(600);
    InputAssembler ia;
    // With no buffers there is nothing to draw; with only a vertex buffer the 400 floats count as
    // 100, an index buffer's 600 indices take precedence, and an explicit count of 12 overrides
    // both.
    EXPECT_EQ(ia.getPrimitiveCount(), 0u) << "no buffers";
    ia.setVertexBuffer(vertices);
    EXPECT_EQ(ia.getPrimitiveCount(), 100u);
    ia.setIndexBuffer(six);
    EXPECT_EQ(ia.getPrimitiveCount(), 600u);
    ia.setCount(12);
    EXPECT_EQ(ia.getPrimitiveCount(), 12u);

    InputAssembler first = ia;
    first.setStart(0);
    first.setCount(6);
    InputAssembler second = ia;
    second.setStart(6);
    second.setCount(12);
    // first ends at index 6, where second starts, so first can absorb second but not the reverse;
    // the two must also share one index buffer.
    EXPECT_TRUE(first.isMergeable(second));
    EXPECT_FALSE(second.isMergeable(first));
    second.setIndexBuffer(indices(600));
    EXPECT_FALSE(first.isMergeable(second));

    // Assigning over itself, or over the only other holder of a buffer,
    // keeps the buffer.
    const int held = vertices->getReferenceCount();
    const auto& same = first;
    // Self-assignment must not release the vertex buffer before it is held again.
    first = same;
    EXPECT_EQ(vertices->getReferenceCount(), held);
    EXPECT_EQ(first.getVertexBuffer(), vertices);

    Model model;
    auto* effect = keep(new Effect());
    model.setEffect(effect);
    model.setInputAssembler(first);
    // The model holds a reference to its effect; reset drops it, clears the vertex buffer and sets
    // the count back to -1.
    EXPECT_EQ(effect->getReferenceCount(), 2);
    model.reset();
    EXPECT_EQ(effect->getReferenceCount(), 1);
    EXPECT_EQ(model.getInputAssembler().getVertexBuffer(), nullptr);
    EXPECT_EQ(model.getInputAssembler().getCount(), -1);
}

TEST(RendererStencil, StagesWriteTheirStencilStates) {
    StencilManager* stencil = StencilManager::getInstance();
    // The manager is a shared instance whose mask stack survives other tests, so it is reset
    // first.
    stencil->reset();
    auto* effect = new Effect();
    keel::RefVector<Pass> passes;
    auto* pass = new Pass("p", Pass::PropertyMap{}, keel::ValueMap{});
    passes.pushBack(pass);
    pass->release();
    keel::RefVector<Technique> techniques;
    auto* technique = new Technique("", passes);
    techniques.pushBack(technique);
    technique->release();
    effect->init(techniques);
    const auto state = [&](int index) { return pass->getState(index); };
    struct Expected {
        int32_t func, ref, readMask, failOp, writeMask;
    };
    // Each stage must write the same function and write mask to front and back faces.
    const auto check = [&](const Expected& e, const char* what) {
        EXPECT_EQ(state(Pass::STENCIL_TEST), 1) << what;
        EXPECT_EQ(state(Pass::STENCIL_FUNC_FRONT), e.func) << what;
        EXPECT_EQ(state(Pass::STENCIL_REF_FRONT), e.ref) << what;
        EXPECT_EQ(state(Pass::STENCIL_MASK_FRONT), e.readMask) << what;
        EXPECT_EQ(state(Pass::STENCIL_FAIL_OP_FRONT), e.failOp) << what;
        EXPECT_EQ(state(Pass::STENCIL_WRITE_MASK_FRONT), e.writeMask) << what;
        EXPECT_EQ(state(Pass::STENCIL_FUNC_BACK), e.func) << what;
        EXPECT_EQ(state(Pass::STENCIL_WRITE_MASK_BACK), e.writeMask) << what;
    };
    stencil->pushMask(false);
    stencil->clear();
    stencil->handleEffect(effect);
    // The first mask owns bit 1: clear zeroes it through a test that always fails, enterLevel
    // writes it with REPLACE, and enableMask draws where it equals 1.
    check({GL_NEVER, 1, 1, GL_ZERO, 1}, "clear");
    stencil->enterLevel();
    stencil->handleEffect(effect);
    check({GL_NEVER, 1, 1, GL_REPLACE, 1}, "enter level");
    stencil->enableMask();
    stencil->handleEffect(effect);
    check({GL_EQUAL, 1, 1, GL_KEEP, 1}, "enabled");

    stencil->pushMask(true);
    stencil->clear();
    stencil->handleEffect(effect);
    // An inverted mask swaps ZERO and REPLACE between clear and enterLevel.
    check({GL_NEVER, 2, 2, GL_REPLACE, 2}, "inverted clear");
    stencil->enterLevel();
    stencil->handleEffect(effect);
    check({GL_NEVER, 2, 2, GL_ZERO, 2}, "inverted enter level");
    stencil->enableMask();
    stencil->handleEffect(effect);
    // At level two the reference and read mask are 3, both bits, while writes touch only this
    // level's bit 2.
    check({GL_EQUAL, 3, 3, GL_KEEP, 2}, "two levels");

    for (int i = 2; i < 8; ++i) {
        stencil->pushMask(false);
    }
    std::string output = captureStdout([&] { stencil->pushMask(false); });
    EXPECT_THAT(output, HasSubstr("StencilManager:pushMask _maxLevel:8 is out of range"));
    stencil->handleEffect(effect);
    // Past the eight levels the reference has nine bits set (511), reads are capped at 255 and
    // nothing is written.
    check({GL_EQUAL, 511, 255, GL_KEEP, 0}, "ninth level: no bit of its own");

    // Deeper still, nothing shifts past its width.
    for (int i = 9; i < 40; ++i) {
        captureStdout([&] { stencil->pushMask(false); });
    }
    stencil->handleEffect(effect);
    // At forty levels the reference is -1, every bit set, rather than a shift past the width of
    // the integer.
    check({GL_EQUAL, -1, 255, GL_KEEP, 0}, "forty levels");

    while (stencil->getMaskCount() > 0) {
        stencil->exitMask();
    }
    EXPECT_EQ(stencil->getStage(), StencilManager::Stage::DISABLED);
    stencil->handleEffect(effect);
    EXPECT_EQ(state(Pass::STENCIL_TEST), 0);
    // Popping an empty stack only warns; the count stays 0.
    output = captureStdout([&] { stencil->exitMask(); });
    EXPECT_THAT(output, HasSubstr("StencilManager:exitMask _maskStack:0 size is 0"));
    EXPECT_EQ(stencil->getMaskCount(), 0u);
    effect->release();
}

} // namespace
} // namespace keeltest
