/*
 * Interpolates between two floats and folds a value into a running 64-bit hash seed.
 */
#include "math/MathUtil.h"

namespace keel {

float MathUtil::lerp(float from, float to, float alpha) { return from * (1.0f - alpha) + to * alpha; }

void hashCombine(std::uint64_t& seed, std::uint64_t value) {
    seed ^= value + 0x9e3779b9u + (seed << 6) + (seed >> 2);
}

} // namespace keel
