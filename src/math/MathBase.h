#pragma once

namespace keel {

// Smallest length or determinant still treated as non-zero.
constexpr float kMathZeroTolerance = 2e-37f;

// Below this the rotation-matrix trace is too small for the direct
// quaternion formula, which would then divide by nearly zero.
constexpr float kMathTraceEpsilon = 1e-6f;

constexpr float kMathPi = 3.14159265358979323846f;
constexpr float kMathPiOver2 = 1.57079632679489661923f;
constexpr float kMathDegToRad = kMathPi / 180.0f;
constexpr float kMathRadToDeg = 57.29578f;

} // namespace keel
