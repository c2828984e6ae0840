// The per-particle sine and cosine against the library's.

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "editor-support/particle/ParticleMath.h"

namespace {

TEST(ParticleSinCos, MatchesTheLibraryAcrossQuadrantsAndFallsBackForLargeAngles) {
    float worst = 0;
    // Steps of 0.0371 across -9000..9000 reach every quadrant and angles large enough for the
    // fallback, tracking the worst error against std::sin and std::cos.
    for (float x = -9000.0f; x <= 9000.0f; x += 0.0371f) {
        float s = 0;
        float c = 0;
        keel::particleSinCos(x, &s, &c);
        worst = std::max({worst, std::fabs(s - std::sin(x)), std::fabs(c - std::cos(x))});
    }
    EXPECT_LT(worst, 1e-6f);
    // Both outputs start at 5, so the exact checks prove the call wrote each one.
    float s = 5;
    float c = 5;
    keel::particleSinCos(0, &s, &c);
    EXPECT_EQ(s, 0.0f);
    EXPECT_EQ(c, 1.0f);
    // A NaN angle must turn both outputs into NaN.
    keel::particleSinCos(std::numeric_limits<float>::quiet_NaN(), &s, &c);
    EXPECT_TRUE(std::isnan(s) && std::isnan(c));
}

} // namespace
