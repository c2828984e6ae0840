/*
 * Power easing curves that map progress a in [0, 1] to eased progress.
 */
#include "editor-support/spine/Interpolation.h"

#include "editor-support/spine/MathUtil.h"

namespace spine {

Interpolation::Interpolation() = default;
Interpolation::~Interpolation() = default;

PowInterpolation::PowInterpolation(int power) : _power(power) {}

float PowInterpolation::apply(float a) {
    float p = static_cast<float>(_power);
    // Example with power 2: a = 0.25 gives 0.125 and a = 0.75 gives 0.875. The divisor's sign
    // follows the power's parity, so the second half rises toward 1.
    if (a <= 0.5f) return MathUtil::pow(a * 2, p) / 2;
    return MathUtil::pow((a - 1) * 2, p) / (_power % 2 == 0 ? -2.0f : 2.0f) + 1;
}

PowOutInterpolation::PowOutInterpolation(int power) : _power(power) {}

float PowOutInterpolation::apply(float a) {
    // Power 2 at a = 0.5 gives 0.75.
    return MathUtil::pow(a - 1, static_cast<float>(_power)) * (_power % 2 == 0 ? -1.0f : 1.0f) + 1;
}

} // namespace spine
