// After warm-up a frame of the forward renderer allocates nothing: pools,
// scratch lists and cached programs are reused. Counted through the global
// allocation functions of this test program, on the test's own thread.

#include <gtest/gtest.h>

#include "renderer/scene/Light.h"
#include "support/RendererTest.h"
#include "support/counting/AllocationCounter.h"

namespace keeltest {
namespace {

using namespace keel::renderer;

class RendererAllocation : public RendererTest {};

TEST_F(RendererAllocation, AFrameAfterWarmUpAllocatesNothing) {
    addCamera();
    // A shadow-casting light and a plain one.
    for (int32_t shadow : {1, 0}) {
        auto* light = keep(new Light());
        auto* node = new NodeProxy();
        light->setNode(node);
        node->release();
        light->setShadowType(shadow);
        light->setShadowResolution(16);
        scene().addLight(light);
    }
    Texture2D* texture = makeTexture(1, 1, {255, 255, 255, 255});
    for (int i = 0; i < 40; ++i) {
        const float z = static_cast<float>(i % 7);
        const char* stage = i % 2 == 0 ? "opaque" : "transparent";
        Effect* effect = makeEffect(
            {makePass("unlit", stage, {textureParameter("texture", texture), colorParameter("color", 1, 1, 1, 1)}),
             makePass("color", stage, {colorParameter("color", 0, 1, 0, 1)}),
             makePass("color", "shadowcast", {}, {{"KL_CASTING_SHADOW", keel::Value(true)}})});
        if (i % 5 == 0) {
            effect->setStencil(GL_EQUAL, 0, 0xFF, GL_KEEP, GL_KEEP, GL_KEEP, 0xFF);
        }
        Model* model = addQuad(makeVariant(effect), -1, -1, 1, 1, z);
        auto* node = new NodeProxy();
        node->setPosition(keel::Vec3(0, 0, z));
        model->setNode(node);
        node->release();
    }
    for (int frame = 0; frame < 3; ++frame) {
        relist();
        renderer()->render(&scene(), 1.0f / 60);
    }
    for (int frame = 0; frame < 3; ++frame) {
        relist();
        startCountingAllocations();
        renderer()->render(&scene(), 1.0f / 60);
        EXPECT_EQ(stopCountingAllocations(), 0u) << "frame " << frame;
    }
    EXPECT_GT(device()->getDrawCalls(), 0u);
}

} // namespace
} // namespace keeltest
