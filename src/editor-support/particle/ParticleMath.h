#pragma once

// Single-precision sine and cosine together for the per-particle work (quad
// rotation, radius-mode motion): the library's sincosf is half of a frame's
// time there. Reduction by pi/2 in three parts (exact products for the
// quadrants below the fallback), then the classic minimax polynomials on
// [-pi/4, pi/4]; within 2 ulp of the library. Large or non-finite angles go
// to the library.

#include <cmath>
#include <cstdint>
#include <cstring>

namespace keel {

// Angles below this in magnitude take the fast reduction.
constexpr float kParticleNearAngle = 8192.0f;

// For |x| < kParticleNearAngle only. No branches, so a loop of these can run
// several at once (or vectorised).
inline void particleSinCosNear(float x, float* sinOut, float* cosOut) {
    // Rounded to the nearest quadrant count by the 1.5 x 2^23 shift (exact
    // far below 2^22; nearbyint is a library call without SSE4.1).
    const float q = (x * 0.636619772f + 12582912.0f) - 12582912.0f;
    const float r = ((x - q * 1.5703125f) - q * 4.83751297e-4f) - q * 7.54978995e-8f;
    const float z = r * r;
    const float s = ((-1.9515295891e-4f * z + 8.3321608736e-3f) * z - 1.6666654611e-1f) * z * r + r;
    const float c = ((2.443315711809948e-5f * z - 1.388731625493765e-3f) * z + 4.166664568298827e-2f) * z * z -
                    0.5f * z + 1.0f;
    // Odd quadrants swap the two; quadrants 2 and 3 negate the sine, 1 and 2
    // the cosine. Done on the bits, as masks.
    const auto quadrant = static_cast<uint32_t>(static_cast<int32_t>(q));
    const uint32_t swap = 0u - (quadrant & 1u);
    uint32_t sBits = 0;
    uint32_t cBits = 0;
    std::memcpy(&sBits, &s, 4);
    std::memcpy(&cBits, &c, 4);
    const uint32_t sinBits = ((sBits & ~swap) | (cBits & swap)) ^ ((quadrant & 2u) << 30);
    const uint32_t cosBits = ((cBits & ~swap) | (sBits & swap)) ^ (((quadrant + 1u) & 2u) << 30);
    std::memcpy(sinOut, &sinBits, 4);
    std::memcpy(cosOut, &cosBits, 4);
}

inline void particleSinCos(float x, float* sinOut, float* cosOut) {
    if (!(std::fabs(x) < kParticleNearAngle)) {
        *sinOut = std::sin(x);
        *cosOut = std::cos(x);
        return;
    }
    particleSinCosNear(x, sinOut, cosOut);
}

} // namespace keel
