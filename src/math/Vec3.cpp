/*
 * Implements the out-of-line Vec3 operations: subtraction, normalisation, transforming a point
 * through a Mat4 with a perspective divide, and rotating by a quaternion. The matrix path loads
 * Mat4's column-major columns as SIMD lanes and sums them scaled by the point's coordinates.
 */
#include "math/Vec3.h"

#include <cassert>
#include <cmath>

#include "math/Float4.h"
#include "math/Mat4.h"
#include "math/MathBase.h"
#include "math/Quaternion.h"

namespace keel {

void Vec3::subtract(const Vec3& a, const Vec3& b, Vec3* dst) {
    assert(dst);
    dst->x = a.x - b.x;
    dst->y = a.y - b.y;
    dst->z = a.z - b.z;
}

void Vec3::normalize() {
    float n = x * x + y * y + z * z;
    // Already unit length: skip the square root and keep the value bit-exact.
    if (n == 1.0f) {
        return;
    }
    n = std::sqrt(n);
    if (n < kMathZeroTolerance) {
        return;
    }
    // One division here, then three multiplications instead of three divisions.
    n = 1.0f / n;
    x *= n;
    y *= n;
    z *= n;
}

void Vec3::transformMat4(const Vec3& v, const Mat4& m, Vec3* dst) {
    assert(dst);
    using namespace simd;
    // Whole columns at once; lane 3 collects w.
    const Float4 r = load(m.m) * splat(v.x) + load(m.m + 4) * splat(v.y) +
                     load(m.m + 8) * splat(v.z) + load(m.m + 12);
    const float w = r[3];
    // A w of 0 skips the divide and leaves x, y and z as computed. Example: w = 2 gives a divisor
    // of 0.5, which halves each component.
    const float divisor = w == 0.0f ? 1.0f : 1.0f / w;
    dst->x = r[0] * divisor;
    dst->y = r[1] * divisor;
    dst->z = r[2] * divisor;
}

void Vec3::transformQuat(const Quaternion& q) {
    // q * v * conjugate(q), expanded.
    const float ix = q.w * x + q.y * z - q.z * y;
    const float iy = q.w * y + q.z * x - q.x * z;
    const float iz = q.w * z + q.x * y - q.y * x;
    // iw is the scalar part of q * v, with v taken as the pure quaternion (x, y, z, 0); the next
    // three lines multiply by the conjugate.
    const float iw = -q.x * x - q.y * y - q.z * z;
    x = ix * q.w - iw * q.x - iy * q.z + iz * q.y;
    y = iy * q.w - iw * q.y - iz * q.x + ix * q.z;
    z = iz * q.w - iw * q.z - ix * q.y + iy * q.x;
}

} // namespace keel
