/*
 * Checks MathUtil::lerp against hand-worked results, and checks hashCombine against hand-computed
 * seeds and for sensitivity to the order of its calls.
 */
#include <gtest/gtest.h>

#include "math/MathUtil.h"

namespace keel {
namespace {

TEST(MathUtil, Lerp) {
    // Each expected value is from + (to - from) * alpha, e.g. 2 + 8 * 0.25 = 4; alpha outside 0..1
    // is not clamped, so 0 + 4 * 1.5 = 6 and 0 + 4 * -0.5 = -2.
    const struct {
        float from, to, alpha, expected;
    } cases[] = {
        {2, 10, 0, 2}, {2, 10, 1, 10}, {2, 10, 0.25f, 4}, {10, 2, 0.5f, 6}, {0, 4, 1.5f, 6}, {0, 4, -0.5f, -2},
    };
    for (const auto& c : cases) {
        EXPECT_FLOAT_EQ(MathUtil::lerp(c.from, c.to, c.alpha), c.expected) << c.from << " " << c.to << " " << c.alpha;
    }
}

TEST(HashCombine, MatchesHandComputedValues) {
    const struct {
        // In the first case every shifted term of a zero seed is zero, so only the added constant
        // remains.
        std::uint64_t seed, value, expected;
    } cases[] = {
        {0, 0, 0x9e3779b9u},
        // 1 ^ (2 + 0x9e3779b9 + (1 << 6) + (1 >> 2)) = 1 ^ 0x9e3779fb
        {1, 2, 0x9e3779fau},
        // The sum wraps: ~0 + 0x9e3779b9 + (~0 << 6) + (~0 >> 2) = 0x400000009e377977, then xor ~0.
        {~0ull, ~0ull, 0xbfffffff61c88688ull},
    };
    for (const auto& c : cases) {
        // hashCombine rewrites its seed in place, so each case works on a copy.
        std::uint64_t seed = c.seed;
        hashCombine(seed, c.value);
        EXPECT_EQ(seed, c.expected) << std::hex << c.seed << " " << c.value;
    }
}

TEST(HashCombine, OrderMatters) {
    std::uint64_t ab = 0, ba = 0;
    hashCombine(ab, 1);
    hashCombine(ab, 2);
    hashCombine(ba, 2);
    hashCombine(ba, 1);
    EXPECT_NE(ab, ba);
}

} // namespace
} // namespace keel
