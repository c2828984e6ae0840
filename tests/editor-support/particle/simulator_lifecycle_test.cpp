// Timed emission, the stop/finish state machine with its callbacks, and the
// bounds that keep one frame finite.

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "ParticleTestSupport.h"

namespace keeltest {
namespace {

using keel::ParticleSimulator;

class ParticleLifecycle : public ParticleFixture {};

TEST_F(ParticleLifecycle, EmissionTiming) {
    constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
    struct Case {
        float rate;
        size_t total;
        float dt;
        std::vector<uint32_t> counts; // live particles after each frame
    };
    const Case cases[] = {
        // 0.0999 is not above the 0.1 interval; 0.1332 is.
        {10, 100, 0.0333f, {0, 0, 0, 1, 1, 1, 2}},
        // A long frame counts as 0.0333.
        {10, 100, 0.5f, {0, 0, 0, 1, 1, 1, 2}},
        {60, 2, 0.0333f, {1, 2, 2, 2}},
        {10, 0, 0.0333f, {0, 0, 0, 0, 0}},
        // No timed emission at a rate of 0 or below, or a NaN step.
        {0, 100, 0.0333f, {0, 0, 0, 0, 0}},
        {-5, 100, 0.0333f, {0, 0, 0, 0, 0}},
        {10, 100, kNaN, {0, 0, 0, 0, 0}},
        // An endless total (-1 stored unsigned) and a huge rate: one batch's worth.
        {1e9f, static_cast<size_t>(-1), 0.0333f, {ParticleSimulator::kMaxParticles}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "rate " << c.rate << " total " << c.total << " dt " << c.dt);
        simulator->emissionRate = c.rate;
        simulator->totalParticles = c.total;
        simulator->life = 1;
        simulator->reset();
        std::vector<uint32_t> counts;
        for (size_t i = 0; i < c.counts.size(); ++i) {
            frame(c.dt);
            counts.push_back(simulator->getParticleCount());
        }
        EXPECT_EQ(counts, c.counts);
        // Every live particle is drawn in the frame that made it.
        EXPECT_EQ(drawnIndices(), static_cast<int32_t>(counts.back() * 6));
    }
}

TEST_F(ParticleLifecycle, ElapsedAdvancesAtTheLimitAndTheStopCallbackRepeats) {
    int stops = 0;
    simulator->setStopCallback([&] { ++stops; });
    simulator->emissionRate = 10;
    simulator->totalParticles = 0;
    simulator->duration = 0.1f;
    simulator->reset();
    for (int i = 0; i < 3; ++i) {
        frame();
    }
    EXPECT_NEAR(simulator->getElapsed(), 0.0999f, 1e-5);
    EXPECT_EQ(stops, 0);
    frame();
    frame();
    EXPECT_EQ(stops, 2);
    simulator->stop();
    frame();
    EXPECT_EQ(stops, 2);

    // An endless duration never asks.
    simulator->duration = -1;
    simulator->reset();
    for (int i = 0; i < 10; ++i) {
        frame();
    }
    EXPECT_EQ(stops, 2);
}

TEST_F(ParticleLifecycle, StopFinishesOnceAfterTheLastParticleDied) {
    int finishes = 0;
    simulator->setFinishedCallback([&] { ++finishes; });
    simulator->life = 0.05f;

    // Unstarted: draws what emitParticle added, never finishes.
    simulator->emitParticle(keel::Vec3(0, 0, 0));
    frame();
    EXPECT_EQ(drawnIndices(), 6);
    for (int i = 0; i < 5; ++i) {
        frame();
    }
    EXPECT_EQ(simulator->getParticleCount(), 0u);
    EXPECT_FALSE(simulator->isFinished());
    EXPECT_EQ(finishes, 0);

    // Stopping with a live particle: finished in the frame it died.
    simulator->reset();
    simulator->emitParticle(keel::Vec3(0, 0, 0));
    simulator->stop();
    EXPECT_FALSE(simulator->active());
    frame();
    EXPECT_FALSE(simulator->isFinished());
    frame();
    EXPECT_TRUE(simulator->isFinished());
    EXPECT_EQ(finishes, 1);

    // Finished: frozen and undrawn until the next reset.
    simulator->emitParticle(keel::Vec3(0, 0, 0));
    const float ttl = simulator->getParticles()[0]->timeToLive;
    frame();
    frame();
    EXPECT_EQ(finishes, 1);
    EXPECT_EQ(simulator->getParticles()[0]->timeToLive, ttl);

    // Stopped without particles: finishes at the next render, once per cycle.
    simulator->reset();
    simulator->stop();
    frame();
    frame();
    EXPECT_EQ(finishes, 2);

    // A cleared callback is not called.
    simulator->setFinishedCallback(nullptr);
    simulator->reset();
    simulator->stop();
    frame();
    EXPECT_TRUE(simulator->isFinished());
    EXPECT_EQ(finishes, 2);
}

TEST_F(ParticleLifecycle, ShortestLifeAndOutOfPassRenders) {
    // Life 0 gives 0.001 s: emitted by the render, dead in that render;
    // added by emitParticle, dead in the next one.
    simulator->emissionRate = 60;
    simulator->totalParticles = 10;
    simulator->reset();
    frame();
    EXPECT_EQ(simulator->getParticleCount(), 0u);
    EXPECT_EQ(drawnIndices(), 0);
    simulator->emissionRate = 0;
    simulator->emitParticle(keel::Vec3(0, 0, 0));
    EXPECT_FLOAT_EQ(simulator->getParticles()[0]->timeToLive, 0.001f);
    frame();
    EXPECT_EQ(simulator->getParticleCount(), 0u);

    // Outside the manager's pass a render only resets the assembler and sets its effect.
    simulator->life = 1;
    simulator->emitParticle(keel::Vec3(0, 0, 0));
    frame();
    ASSERT_EQ(assembler->getIACount(), 1u);
    simulator->render(0.0333f);
    EXPECT_EQ(assembler->getIACount(), 0u);
    EXPECT_EQ(assembler->getEffect(0), effect);
    EXPECT_NEAR(simulator->getParticles()[0]->timeToLive, 1 - 0.0333f, 1e-6);
}

TEST_F(ParticleLifecycle, IncompleteBindingsFreezeTheParticles) {
    struct Case {
        std::vector<float> uvs;
        bool withNode;
        bool withEffect;
        bool customAssembler;
    };
    const Case cases[] = {
        {{0, 0, 1, 0, 0, 1}, true, true, true},
        {{0, 0, 1, 0, 0, 1, 1, 1, 0}, true, true, true},
        {kQuadUVs, false, true, true},
        {kQuadUVs, true, false, true},
        // A node drawn by another kind of assembler takes no middleware batches.
        {kQuadUVs, true, true, false},
    };
    for (const Case& c : cases) {
        auto* other = new keel::renderer::AssemblerBase();
        node->setAssembler(c.customAssembler ? static_cast<keel::renderer::AssemblerBase*>(assembler) : other);
        simulator->updateUVs(c.uvs);
        simulator->bindNodeProxy(c.withNode ? node : nullptr);
        simulator->setEffect(c.withEffect ? effect : nullptr);
        simulator->life = 1;
        simulator->reset();
        simulator->emitParticle(keel::Vec3(0, 0, 0));
        frame();
        EXPECT_EQ(simulator->getParticles()[0]->timeToLive, 1.0f);
        EXPECT_EQ(mesh()->getVB().getCurPos(), 0u);
        node->setAssembler(assembler);
        other->release();
    }
}

TEST_F(ParticleLifecycle, StopCallbackMayUnbindOrDropTheSimulator) {
    simulator->emissionRate = 10;
    simulator->totalParticles = 10;
    simulator->duration = 0;
    simulator->life = 1;
    simulator->reset();
    simulator->emitParticle(keel::Vec3(0, 0, 0));
    // Unbinding inside the callback: this frame's batch is not recorded over it.
    simulator->setStopCallback([this] {
        simulator->bindNodeProxy(nullptr);
        simulator->setEffect(nullptr);
    });
    frame();
    EXPECT_EQ(simulator->getNodeProxy(), nullptr);
    EXPECT_EQ(mesh()->getVB().getCurPos(), 0u);

    // The last reference dropped inside the callback: the simulator lasts
    // until the pool drains, after the walk.
    auto* dropped = makeReadySimulator(node, effect);
    dropped->emissionRate = 10;
    dropped->totalParticles = 10;
    dropped->duration = 0;
    dropped->reset();
    dropped->onEnable();
    dropped->setStopCallback([dropped] { dropped->release(); });
    frame();
    EXPECT_EQ(dropped->getReferenceCount(), 1);
    keel::PoolManager::getInstance()->getCurrentPool()->clear();
    EXPECT_EQ(manager()->getObjects().size(), 1u);
}

} // namespace
} // namespace keeltest
