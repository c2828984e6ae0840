#pragma once

#include "editor-support/spine/SpineObject.h"

namespace spine {

class Interpolation : public SpineObject {
public:
    Interpolation();
    ~Interpolation() override;

    virtual float apply(float a) = 0;
    float interpolate(float start, float end, float a) { return start + (end - start) * apply(a); }
};

// Ease in and out with a power curve.
class PowInterpolation : public Interpolation {
public:
    explicit PowInterpolation(int power);
    float apply(float a) override;

private:
    int _power;
};

// Ease out with a power curve.
class PowOutInterpolation : public Interpolation {
public:
    explicit PowOutInterpolation(int power);
    float apply(float a) override;

private:
    int _power;
};

} // namespace spine
