#include "math/Quaternion.h"

#include <cassert>
#include <cmath>

#include "math/MathBase.h"
#include "math/Vec3.h"

namespace keel {

void Quaternion::multiply(const Quaternion& q1, const Quaternion& q2, Quaternion* dst) {
    assert(dst);
    const float x = q1.w * q2.x + q1.x * q2.w + q1.y * q2.z - q1.z * q2.y;
    const float y = q1.w * q2.y - q1.x * q2.z + q1.y * q2.w + q1.z * q2.x;
    const float z = q1.w * q2.z + q1.x * q2.y - q1.y * q2.x + q1.z * q2.w;
    const float w = q1.w * q2.w - q1.x * q2.x - q1.y * q2.y - q1.z * q2.z;
    *dst = Quaternion(x, y, z, w);
}

void Quaternion::toEuler(Vec3* out) const {
    assert(out);
    // The pole threshold keeps asin and the two atan2 calls away from the
    // singular configuration where x and y rotations become the same axis.
    const float test = x * y + z * w;
    if (test > 0.499999f) {
        *out = Vec3(0.0f, 2.0f * std::atan2(x, w) * kMathRadToDeg, 90.0f);
        return;
    }
    if (test < -0.499999f) {
        *out = Vec3(0.0f, -2.0f * std::atan2(x, w) * kMathRadToDeg, -90.0f);
        return;
    }
    out->x = std::atan2(2.0f * x * w - 2.0f * y * z, 1.0f - 2.0f * x * x - 2.0f * z * z) * kMathRadToDeg;
    out->y = std::atan2(2.0f * y * w - 2.0f * x * z, 1.0f - 2.0f * y * y - 2.0f * z * z) * kMathRadToDeg;
    out->z = std::asin(2.0f * test) * kMathRadToDeg;
}

} // namespace keel
