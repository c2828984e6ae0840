/*
 * Draws random numbers for visual jitter from one shared state in this file, seeded with a fixed
 * constant. The sequence therefore starts the same in each process, and every call from any caller
 * advances it.
 */
#include "editor-support/spine/MathUtil.h"

#include <cstdint>

namespace spine {

namespace {
uint64_t g_randomState = 0x9E3779B97F4A7C15ull;

uint32_t nextRandom() {
    // xorshift64*: cheap and good enough for visual jitter.
    g_randomState ^= g_randomState >> 12;
    g_randomState ^= g_randomState << 25;
    g_randomState ^= g_randomState >> 27;
    return static_cast<uint32_t>((g_randomState * 0x2545F4914F6CDD1Dull) >> 32);
}
} // namespace

// Takes the top 24 of the 32 bits over 2^24, giving a float in [0, 1) with every value exact.
float MathUtil::random() { return static_cast<float>(nextRandom() >> 8) / 16777216.0f; }

int MathUtil::random(int min, int max) {
    if (max <= min) return min;
    // The span is computed in 64 bits. The full int range wraps it to 0, and then the raw 32 bits
    // are used. Example: -1..1 gives span 3.
    uint32_t span = static_cast<uint32_t>(static_cast<int64_t>(max) - min + 1);
    return static_cast<int>(min + static_cast<int64_t>(span == 0 ? nextRandom() : nextRandom() % span));
}

float MathUtil::random(float min, float max) { return min + (max - min) * random(); }

float MathUtil::randomTriangular(float min, float max) { return randomTriangular(min, max, (min + max) * 0.5f); }

float MathUtil::randomTriangular(float min, float max, float mode) {
    float u = random();
    float d = max - min;
    if (d == 0) return min;
    // Inverts the triangular distribution: u below the mode's fraction of the range lands on the
    // rising side. Example: 0..10 with mode 5 and u = 0.5 gives 5.
    if (u <= (mode - min) / d) return min + std::sqrt(u * d * (mode - min));
    return max - std::sqrt((1 - u) * d * (max - mode));
}

} // namespace spine
