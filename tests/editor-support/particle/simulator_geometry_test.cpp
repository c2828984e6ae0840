// What the simulator writes: quads, colours and indices, motion in radius
// mode, the emitter's space, removal of dead particles, and the cap that
// keeps vertex numbers 16-bit.

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "ParticleTestSupport.h"
#include "math/Mat4.h"

namespace keeltest {
namespace {

using keel::ParticleSimulator;
using keel::Vec3;

class ParticleGeometry : public ParticleFixture {
protected:
    // One long-lived particle at `at`, drawn relative to the node.
    void emitOne(const Vec3& at, float size, float spin) {
        simulator->positionType = 2;
        simulator->sourcePos = at;
        simulator->life = 10;
        simulator->startSize = size;
        simulator->endSize = -1;
        simulator->startSpin = spin;
        simulator->endSpin = spin;
        simulator->emitParticle(Vec3(0, 0, 0));
    }
};

TEST_F(ParticleGeometry, QuadCornersFollowAspectRatioAndRotation) {
    struct Case {
        float aspectRatio;
        float rotation;
        float corners[4][2]; // relative to the particle
    };
    const Case cases[] = {
        {2, 0, {{-5, -2.5f}, {5, -2.5f}, {-5, 2.5f}, {5, 2.5f}}},
        {0.5f, 0, {{-2.5f, -5}, {2.5f, -5}, {-2.5f, 5}, {2.5f, 5}}},
        // A positive rotation turns clockwise: (-w/2, -h/2) goes to (-h/2, +w/2).
        {2, 90, {{-2.5f, 5}, {-2.5f, -5}, {2.5f, 5}, {2.5f, -5}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "aspect " << c.aspectRatio << " rotation " << c.rotation);
        simulator->reset();
        simulator->aspectRatio = c.aspectRatio;
        emitOne(Vec3(100, 50, 0), 10, c.rotation);
        frame();
        for (size_t k = 0; k < 4; ++k) {
            EXPECT_NEAR(vertexFloat(k, 0), 100 + c.corners[k][0], 1e-4);
            EXPECT_NEAR(vertexFloat(k, 1), 50 + c.corners[k][1], 1e-4);
            EXPECT_EQ(vertexFloat(k, 2), kQuadUVs[k * 2]);
            EXPECT_EQ(vertexFloat(k, 3), kQuadUVs[k * 2 + 1]);
        }
    }
}

TEST_F(ParticleGeometry, ColoursPackAsBytesAndIndicesMakeTwoTriangles) {
    simulator->setStartColor(10, 20, 30, 40);
    simulator->setEndColor(10, 20, 30, 40);
    emitOne(Vec3(0, 0, 0), 4, 0);
    emitOne(Vec3(1, 1, 0), 4, 0);
    // Another simulator's batch first: these indices continue after it.
    auto* before = makeReadySimulator(node, effect);
    before->life = 10;
    before->emitParticle(Vec3(0, 0, 0));
    manager()->removeTimer(simulator);
    before->onEnable();
    simulator->onEnable();
    frame();
    EXPECT_EQ(vertexColor(4), 10u | 20u << 8 | 30u << 16 | 40u << 24);
    EXPECT_EQ(indices(12, 12), (std::vector<uint16_t>{4, 5, 6, 5, 7, 6, 8, 9, 10, 9, 11, 10}));
    EXPECT_EQ(assembler->getIA(0)->getStart(), 6);
    EXPECT_EQ(assembler->getIA(0)->getCount(), 12);
    EXPECT_EQ(assembler->getIA(0)->getVertexBuffer(), mesh()->getVertexBuffer());
    EXPECT_EQ(assembler->getIA(0)->getIndexBuffer(), mesh()->getIndexBuffer());
    before->release();

    // Colours move toward the end colour and stay within 0..255; sizes never go below 0.
    simulator->reset();
    simulator->setStartColor(250, 5, 0, 255);
    simulator->setEndColor(255, 0, 0, 0);
    simulator->endSize = 0;
    simulator->life = 0.1f;
    simulator->emitParticle(Vec3(0, 0, 0));
    for (int i = 0; i < 2; ++i) {
        frame();
    }
    const keel::Particle& p = *simulator->getParticles()[0];
    EXPECT_NEAR(p.color.r, 250 + 50 * 0.0666f, 1e-3);
    EXPECT_NEAR(p.color.a, 255 - 2550 * 0.0666f, 1e-2);
    EXPECT_GE(p.size, 0);
}

TEST_F(ParticleGeometry, RadiusModeKeepsACircle) {
    simulator->emitterMode = 1;
    simulator->startRadius = 100;
    simulator->endRadius = -1;
    simulator->rotatePerS = 90;
    simulator->positionType = 2;
    simulator->life = 10;
    simulator->emitParticle(Vec3(30, 40, 0));
    for (int frames = 1; frames <= 30; ++frames) {
        frame();
        const keel::Particle& p = *simulator->getParticles()[0];
        const float turned = 1.5707963f * 0.0333f * frames;
        EXPECT_NEAR(p.pos.x, -std::cos(turned) * 100, 1e-3);
        EXPECT_NEAR(p.pos.y, -std::sin(turned) * 100, 1e-3);
        EXPECT_EQ(p.startPos.x, 30);
    }
    // Position type 2 draws at the position itself, whatever the start.
    EXPECT_NEAR(vertexFloat(0, 0), simulator->getParticles()[0]->pos.x, 1e-3);
}

TEST_F(ParticleGeometry, TheEmitterFollowsThePositionType) {
    keel::Mat4 world = keel::Mat4::IDENTITY;
    world.m[12] = 7;
    world.m[13] = 9;
    node->setWorldMatrix(world);
    simulator->life = 10;
    simulator->startSize = 2;
    simulator->endSize = -1;

    // World space: vertices at the node's world translation, no model matrix.
    simulator->positionType = 0;
    simulator->emissionRate = 100;
    simulator->totalParticles = 1;
    simulator->reset();
    frame();
    ASSERT_EQ(simulator->getParticleCount(), 1u);
    EXPECT_EQ(simulator->getParticles()[0]->startPos.x, 7);
    EXPECT_NEAR(vertexFloat(0, 0), 6, 1e-4);
    EXPECT_NEAR(vertexFloat(0, 1), 8, 1e-4);
    EXPECT_FALSE(assembler->isUseModel());

    // The parent's space: the parent's world matrix (identity at the root).
    simulator->positionType = 1;
    frame();
    EXPECT_TRUE(assembler->isUseModel());
    ASSERT_NE(assembler->getCustomWorldMatrix(), nullptr);
    EXPECT_EQ(assembler->getCustomWorldMatrix()->m[12], 0);

    // The node's own space: its world matrix applies.
    simulator->positionType = 2;
    frame();
    EXPECT_TRUE(assembler->isUseModel());
    EXPECT_EQ(assembler->getCustomWorldMatrix(), nullptr);
}

TEST_F(ParticleGeometry, ADeadParticleIsReplacedByTheLastWhichMovesThatFrame) {
    simulator->positionType = 2;
    const float lives[] = {0.02f, 10, 10};
    for (int i = 0; i < 3; ++i) {
        simulator->life = lives[i];
        simulator->sourcePos = Vec3(static_cast<float>(i), 0, 0);
        simulator->emitParticle(Vec3(0, 0, 0));
    }
    keel::Particle* dead = simulator->getParticles()[0];
    keel::Particle* last = simulator->getParticles()[2];
    const size_t freeBefore = keel::ParticlePool::freeCount();
    frame();
    ASSERT_EQ(simulator->getParticleCount(), 2u);
    EXPECT_EQ(simulator->getParticles()[0], last);
    EXPECT_NEAR(last->timeToLive, 10 - 0.0333f, 1e-5);
    EXPECT_EQ(drawnIndices(), 12);
    EXPECT_EQ(keel::ParticlePool::freeCount(), freeBefore + 1);
    EXPECT_TRUE(dead->pooled);
    // The record comes back zeroed for the next particle.
    EXPECT_EQ(dead->pos.x, 0);
}

TEST_F(ParticleGeometry, LiveParticlesAreCappedSoIndicesStaySixteenBit) {
    // Another producer's vertices first: the full batch moves to the next pair.
    auto* before = makeReadySimulator(node, effect);
    before->life = 10;
    for (int i = 0; i < 100; ++i) {
        before->emitParticle(Vec3(0, 0, 0));
    }
    manager()->removeTimer(simulator);
    before->onEnable();
    simulator->onEnable();
    simulator->life = 10;
    for (size_t i = 0; i < ParticleSimulator::kMaxParticles + 10; ++i) {
        simulator->emitParticle(Vec3(0, 0, 0));
    }
    EXPECT_EQ(simulator->getParticleCount(), ParticleSimulator::kMaxParticles);
    frame();
    EXPECT_EQ(mesh()->getBufferPos(), 1u);
    EXPECT_EQ(assembler->getIA(0)->getStart(), 0);
    EXPECT_EQ(assembler->getIA(0)->getCount(), static_cast<int32_t>(ParticleSimulator::kMaxParticles * 6));
    const std::vector<uint16_t> last = indices((ParticleSimulator::kMaxParticles - 1) * 12, 6);
    EXPECT_EQ(last[4], ParticleSimulator::kMaxParticles * 4 - 1);
    EXPECT_LE(mesh()->getVB().getCurPos(), keel::middleware::MeshBuffer::kMaxVertices * 20);
    before->release();
}

} // namespace
} // namespace keeltest
