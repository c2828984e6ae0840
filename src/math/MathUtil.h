#pragma once

#include <cstdint>

namespace keel {

namespace MathUtil {

// from at alpha 0, to at alpha 1; alpha outside [0, 1] extrapolates.
float lerp(float from, float to, float alpha);

} // namespace MathUtil

// Mixes value into seed (64-bit, wrap-around arithmetic) so that hashes of
// several fields can be combined into one.
void hashCombine(std::uint64_t& seed, std::uint64_t value);

} // namespace keel
