#pragma once

#include <cmath>

namespace spine {

// v limited to [low, high]; NaN passes through unchanged.
template <typename T>
inline T clamp(T value, T low, T high) {
    if (value < low) return low;
    if (value > high) return high;
    return value;
}

class MathUtil {
public:
    static constexpr float Pi = 3.1415926535897932385f;
    static constexpr float Pi_2 = Pi * 2;
    static constexpr float Deg_Rad = Pi / 180.0f;
    static constexpr float Rad_Deg = 180.0f / Pi;

    template <typename T>
    static T min(T a, T b) { return a < b ? a : b; }
    template <typename T>
    static T max(T a, T b) { return a > b ? a : b; }

    static float sign(float v) { return v > 0 ? 1.0f : (v < 0 ? -1.0f : 0.0f); }
    static float abs(float v) { return std::fabs(v); }
    static float sin(float r) { return std::sin(r); }
    static float cos(float r) { return std::cos(r); }
    static float sinDeg(float d) { return std::sin(d * Deg_Rad); }
    static float cosDeg(float d) { return std::cos(d * Deg_Rad); }
    static float atan2(float y, float x) { return std::atan2(y, x); }
    static float acos(float v) { return std::acos(v); }
    static float sqrt(float v) { return std::sqrt(v); }
    static float fmod(float a, float b) { return std::fmod(a, b); }
    static float pow(float a, float b) { return std::pow(a, b); }
    static bool isNan(float v) { return std::isnan(v); }
    // numerator / denominator, 0 for a zero denominator (sizes of empty regions).
    static float ratio(float numerator, float denominator) { return denominator != 0 ? numerator / denominator : 0.0f; }

    // Folds degrees into (-180, 180].
    static float wrap360(float degrees) {
        if (degrees > -180.0f && degrees <= 180.0f) return degrees;  // most values: no rounding needed
        return degrees - 360.0f * std::ceil(degrees / 360.0f - 0.5f);
    }
    // Folds radians into (-pi, pi].
    static float wrapPi(float radians) {
        if (radians > Pi) return radians - Pi_2;
        if (radians < -Pi) return radians + Pi_2;
        return radians;
    }
    // Folds radians of any number of turns into (-pi, pi].
    static float foldPi(float radians) { return radians - Pi_2 * std::ceil(radians / Pi_2 - 0.5f); }

    // Uniform in [0, 1); a fixed-seed generator, reproducible per process.
    static float random();
    static int random(int min, int max);
    static float random(float min, float max);
    // Triangular distribution on [min, max] peaking at the middle.
    static float randomTriangular(float min, float max);
    static float randomTriangular(float min, float max, float mode);
};

} // namespace spine
