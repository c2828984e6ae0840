// Particles on the screen: the render flow drives the middleware manager, the
// simulator fills the shared mesh buffer, and the node's custom assembler
// draws it through the graphics device.

#include <gtest/gtest.h>

#include <memory>

#include "base/AutoreleasePool.h"
#include "base/PoolManager.h"
#include "editor-support/middleware/MiddlewareManager.h"
#include "editor-support/particle/ParticleSimulator.h"
#include "renderer/scene/RenderFlow.h"
#include "renderer/scene/assembler/CustomAssembler.h"
#include "renderer/support/NodeMemory.h"
#include "renderer/support/RendererTest.h"

namespace keeltest {
namespace {

using namespace keel::renderer;

const Pixel kBlack{0, 0, 0, 255};
const Pixel kRed{255, 0, 0, 255};

class ParticlePixels : public RendererTest {
protected:
    void TearDown() override {
        keel::PoolManager::getInstance()->getCurrentPool()->clear();
        nodes.reset();
        flow.reset();
        keel::middleware::MiddlewareManager::destroyInstance();
        RendererTest::TearDown();
    }

    std::unique_ptr<NodeScene> nodes;
    std::unique_ptr<RenderFlow> flow;
};

TEST_F(ParticlePixels, ParticlesDrawWhereTheyLive) {
    addCamera();
    flow.reset(new RenderFlow(device(), &scene(), renderer()));
    nodes.reset(new NodeScene(1, 4));
    NodeProxy* node = nodes->node(0, 0);
    nodes->setPosition(node, 0.5f, 0);
    auto* assembler = keep(new CustomAssembler());
    node->setAssembler(assembler);
    EffectVariant* red = makeVariant(makeEffect({makePass("color", "opaque", {colorParameter("color", 1, 0, 0, 1)})}));

    auto* simulator = new keel::ParticleSimulator();
    simulator->bindNodeProxy(node);
    simulator->setEffect(red);
    simulator->updateUVs({0, 1, 1, 1, 0, 0, 1, 0});
    simulator->life = 10;
    simulator->startSize = 0.5f;
    simulator->endSize = -1;
    simulator->emissionRate = 100;
    simulator->totalParticles = 1;
    simulator->onEnable();
    simulator->reset();
    // The first frame places the node (world matrices follow the render of
    // the middleware), the second emits at its world position.
    flow->render(node, 1.0f / 60);
    flow->render(node, 1.0f / 60);
    ASSERT_EQ(simulator->getParticleCount(), 1u);
    flow->render(node, 1.0f / 60);
    EXPECT_EQ(readPixel(24, 16), kRed);
    EXPECT_EQ(readPixel(8, 16), kBlack);
    EXPECT_EQ(readPixel(24, 28), kBlack);
    simulator->release();
}

} // namespace
} // namespace keeltest
