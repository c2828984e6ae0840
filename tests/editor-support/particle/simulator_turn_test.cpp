// Turned quads of many particles in one frame: each quad takes the sine and
// cosine of its own particle (also after a removal moved the last particle),
// in every quadrant, at angles too large for the fast reduction, and an
// unturned quad stays exactly axis-aligned.

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "ParticleTestSupport.h"

namespace keeltest {
namespace {

using keel::Particle;
using keel::Vec3;

class ParticleTurn : public ParticleFixture {};

TEST_F(ParticleTurn, EveryQuadIsTurnedByItsOwnParticlesRotation) {
    // Degrees: the four quadrants both ways, past a full turn, far beyond
    // the fast reduction (about 469,000 degrees and up), and none.
    const float rotations[] = {30, 120, 210, 300, -75, -200, 725, 400000, 1e6f, -3e7f, 0};
    const size_t dying = 2;
    simulator->positionType = 2;
    simulator->life = 10;
    simulator->startSize = 10;
    simulator->endSize = -1;
    simulator->aspectRatio = 2;
    const size_t count = std::size(rotations);
    for (size_t i = 0; i < count; ++i) {
        simulator->emitParticle(Vec3(0, 0, 0));
        Particle* p = simulator->getParticles()[i];
        p->pos = Vec3(100.0f + 20.0f * static_cast<float>(i), -40.0f + 3.0f * static_cast<float>(i), 0);
        p->rotation = rotations[i];
    }
    // Dies in this frame: the last particle takes its place.
    simulator->getParticles()[dying]->timeToLive = 0.001f;

    frame();
    const std::vector<Particle*>& live = simulator->getParticles();
    ASSERT_EQ(live.size(), count - 1);
    ASSERT_EQ(drawnIndices(), static_cast<int32_t>((count - 1) * 6));
    EXPECT_EQ(live[dying]->rotation, rotations[count - 1]);
    for (size_t j = 0; j < live.size(); ++j) {
        const Particle& p = *live[j];
        SCOPED_TRACE(testing::Message() << "rotation " << p.rotation);
        const double theta = static_cast<double>(p.rotation * -0.01745329f);
        const double c = std::cos(theta);
        const double s = std::sin(theta);
        const double halfW = p.size / 2.0;
        const double halfH = p.size / 2.0 / 2.0;
        const double corners[4][2] = {{-halfW, -halfH}, {halfW, -halfH}, {-halfW, halfH}, {halfW, halfH}};
        for (size_t k = 0; k < 4; ++k) {
            const size_t vertex = j * 4 + k;
            EXPECT_NEAR(vertexFloat(vertex, 0), corners[k][0] * c - corners[k][1] * s + p.pos.x, 1e-4);
            EXPECT_NEAR(vertexFloat(vertex, 1), corners[k][0] * s + corners[k][1] * c + p.pos.y, 1e-4);
        }
        if (p.rotation == 0) {
            // cos 0 and sin 0 exactly: the corners are the plain offsets.
            EXPECT_EQ(vertexFloat(j * 4, 0), p.pos.x - 5.0f);
            EXPECT_EQ(vertexFloat(j * 4, 1), p.pos.y - 2.5f);
        }
    }
}

} // namespace
} // namespace keeltest
