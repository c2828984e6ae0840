/*
 * Builds, combines, inverts and takes apart 4x4 matrices kept as 16 floats in column-major order,
 * with the translation in m[12..14]. The create functions overwrite `dst`. The in-place methods
 * right-multiply, so this becomes this times the other matrix. Products, scaling and transforms
 * use four-lane Float4 columns. The determinant and the inverse share one set of 2x2 minors.
 * decompose reads scale, rotation and translation back out of a matrix.
 */
#include "math/Mat4.h"

#include <cassert>
#include <cmath>
#include <cstring>

#include "math/Float4.h"
#include "math/MathBase.h"

namespace keel {

using simd::Float4;
using simd::load;
using simd::splat;
using simd::store;

// createScale and createTranslation copy this before setting their own elements.
const Mat4 Mat4::IDENTITY;

namespace {

// The create functions that call this then set only their non-zero elements.
void setZero(Mat4* dst) { std::memset(dst->m, 0, sizeof dst->m); }

// Column j of the product is m1 times column j of m2: a sum of m1's columns
// weighted by that column's four elements.
inline Float4 productColumn(const Float4 (&c)[4], const float* column) {
    // For a column (1, 0, 0, 0) this returns c[0] unchanged, which is m1's first column.
    return c[0] * splat(column[0]) + c[1] * splat(column[1]) + c[2] * splat(column[2]) +
           c[3] * splat(column[3]);
}

} // namespace

void Mat4::createPerspective(float fieldOfViewDegrees, float aspectRatio, float zNear, float zFar, Mat4* dst) {
    assert(dst);
    const float theta = fieldOfViewDegrees * kMathDegToRad * 0.5f;
    // At multiples of a right angle tan(theta) is 0 or infinite.
    constexpr float kAngleEpsilon = 1e-6f;
    // Half-angles near a multiple of a right angle return early and leave `dst` as it was. For
    // example, a field of view of 180 degrees gives a theta of π/2.
    if (std::fabs(std::fmod(theta, kMathPiOver2)) < kAngleEpsilon) {
        return;
    }
    // factor is the cotangent of the half-angle. For a 90 degree view, theta is 45 degrees and
    // factor is 1; with an aspect ratio of 2, m[0] becomes 0.5.
    const float factor = 1.0f / std::tan(theta);
    const float fn = 1.0f / (zFar - zNear);
    setZero(dst);
    dst->m[0] = (1.0f / aspectRatio) * factor;
    dst->m[5] = factor;
    // For zNear 1 and zFar 3, fn is 0.5, m[10] is -2 and m[14] is -3.
    dst->m[10] = -(zFar + zNear) * fn;
    // This makes the result's w equal to -z, and the later divide by w gives the perspective.
    dst->m[11] = -1.0f;
    dst->m[14] = -2.0f * zFar * zNear * fn;
}

void Mat4::createOrthographicOffCenter(float left, float right, float bottom, float top, float zNear, float zFar,
                                       Mat4* dst) {
    assert(dst);
    setZero(dst);
    // For left 0 and right 100, m[0] is 0.02 and m[12] is -1, so x 0 maps to -1 and x 100 maps to
    // 1.
    dst->m[0] = 2.0f / (right - left);
    dst->m[5] = 2.0f / (top - bottom);
    dst->m[10] = 2.0f / (zNear - zFar);
    dst->m[12] = (left + right) / (left - right);
    dst->m[13] = (top + bottom) / (bottom - top);
    // For zNear 0 and zFar 10, z' = -0.2z - 1, so z 0 maps to -1 and z -10 maps to 1.
    dst->m[14] = (zNear + zFar) / (zNear - zFar);
    dst->m[15] = 1.0f;
}

void Mat4::createScale(float x, float y, float z, Mat4* dst) {
    assert(dst);
    *dst = IDENTITY;
    dst->m[0] = x;
    dst->m[5] = y;
    dst->m[10] = z;
}

void Mat4::createTranslation(const Vec3& translation, Mat4* dst) {
    assert(dst);
    *dst = IDENTITY;
    dst->m[12] = translation.x;
    dst->m[13] = translation.y;
    dst->m[14] = translation.z;
}

void Mat4::createRotation(const Quaternion& q, Mat4* dst) {
    assert(dst);
    // Doubled components save multiplies in the standard formula, which gives a pure rotation only
    // for a unit quaternion. For q = (0, 0, 0, 1), every product is 0 and the result is the
    // identity.
    const float x2 = q.x + q.x;
    const float y2 = q.y + q.y;
    const float z2 = q.z + q.z;
    const float xx2 = q.x * x2;
    const float yy2 = q.y * y2;
    const float zz2 = q.z * z2;
    const float xy2 = q.x * y2;
    const float xz2 = q.x * z2;
    const float yz2 = q.y * z2;
    const float wx2 = q.w * x2;
    const float wy2 = q.w * y2;
    const float wz2 = q.w * z2;

    float* m = dst->m;
    m[0] = 1.0f - yy2 - zz2;
    m[1] = xy2 + wz2;
    m[2] = xz2 - wy2;
    m[3] = 0.0f;
    m[4] = xy2 - wz2;
    m[5] = 1.0f - xx2 - zz2;
    m[6] = yz2 + wx2;
    m[7] = 0.0f;
    m[8] = xz2 + wy2;
    m[9] = yz2 - wx2;
    m[10] = 1.0f - xx2 - yy2;
    m[11] = 0.0f;
    m[12] = 0.0f;
    m[13] = 0.0f;
    m[14] = 0.0f;
    m[15] = 1.0f;
}

// Computes dst = m1 * m2; applied to a column vector, m2 acts first.
void Mat4::multiply(const Mat4& m1, const Mat4& m2, Mat4* dst) {
    assert(dst);
    const Float4 c[4] = {load(m1.m), load(m1.m + 4), load(m1.m + 8), load(m1.m + 12)};
    // All four result columns are computed before any store, so dst may alias m1 or m2.
    const Float4 r0 = productColumn(c, m2.m);
    const Float4 r1 = productColumn(c, m2.m + 4);
    const Float4 r2 = productColumn(c, m2.m + 8);
    const Float4 r3 = productColumn(c, m2.m + 12);
    store(dst->m, r0);
    store(dst->m + 4, r1);
    store(dst->m + 8, r2);
    store(dst->m + 12, r3);
}

void Mat4::multiply(const Mat4& mat, float scalar, Mat4* dst) {
    assert(dst);
    const Float4 s = splat(scalar);
    // Each group of four is loaded before it is stored, so `dst` may be `mat`.
    for (int i = 0; i < 16; i += 4) {
        store(dst->m + i, load(mat.m + i) * s);
    }
}

// Same as this = this * mat, so `mat` acts on a vector before the old matrix does.
void Mat4::multiply(const Mat4& mat) { multiply(*this, mat, this); }

void Mat4::multiply(float scalar) { multiply(*this, scalar, this); }

void Mat4::rotate(const Quaternion& q) {
    Mat4 rotation;
    createRotation(q, &rotation);
    // The rotation is applied on the right, like the product in multiply.
    multiply(*this, rotation, this);
}

void Mat4::scale(float x, float y, float z) {
    // Right-multiplying by a scale matrix scales the first three columns.
    store(m, load(m) * splat(x));
    store(m + 4, load(m + 4) * splat(y));
    // On the identity, scale(2, 3, 4) leaves the diagonal as 2, 3, 4, 1.
    store(m + 8, load(m + 8) * splat(z));
}

void Mat4::translate(float x, float y, float z) {
    // Right-multiplying by a translation only changes the last column.
    const Float4 column = load(m) * splat(x) + load(m + 4) * splat(y) + load(m + 8) * splat(z) + load(m + 12);
    // On the identity, translate(x, y, z) leaves the last column as (x, y, z, 1).
    store(m + 12, column);
}

void Mat4::translate(const Vec3& t) { translate(t.x, t.y, t.z); }

void Mat4::transpose() {
    const Float4 c0 = load(m);
    const Float4 c1 = load(m + 4);
    const Float4 c2 = load(m + 8);
    const Float4 c3 = load(m + 12);
    // Interleave pairs of columns, then pairs of pairs.
    const Float4 t0 = __builtin_shufflevector(c0, c1, 0, 4, 1, 5);
    const Float4 t1 = __builtin_shufflevector(c2, c3, 0, 4, 1, 5);
    const Float4 t2 = __builtin_shufflevector(c0, c1, 2, 6, 3, 7);
    const Float4 t3 = __builtin_shufflevector(c2, c3, 2, 6, 3, 7);
    store(m, __builtin_shufflevector(t0, t1, 0, 1, 4, 5));
    store(m + 4, __builtin_shufflevector(t0, t1, 2, 3, 6, 7));
    store(m + 8, __builtin_shufflevector(t2, t3, 0, 1, 4, 5));
    store(m + 12, __builtin_shufflevector(t2, t3, 2, 3, 6, 7));
}

// The determinant and the inverse expand along the first two columns: a0..a5
// are the 2x2 minors of columns 0-1, b0..b5 those of columns 2-3, taken over
// the row pairs (0,1) (0,2) (0,3) (1,2) (1,3) (2,3).
namespace {

struct Minors {
    float a0, a1, a2, a3, a4, a5;
    float b0, b1, b2, b3, b4, b5;

    explicit Minors(const float* m)
        : a0(m[0] * m[5] - m[1] * m[4]),
          a1(m[0] * m[6] - m[2] * m[4]),
          a2(m[0] * m[7] - m[3] * m[4]),
          a3(m[1] * m[6] - m[2] * m[5]),
          a4(m[1] * m[7] - m[3] * m[5]),
          a5(m[2] * m[7] - m[3] * m[6]),
          b0(m[8] * m[13] - m[9] * m[12]),
          b1(m[8] * m[14] - m[10] * m[12]),
          b2(m[8] * m[15] - m[11] * m[12]),
          b3(m[9] * m[14] - m[10] * m[13]),
          b4(m[9] * m[15] - m[11] * m[13]),
          b5(m[10] * m[15] - m[11] * m[14]) {}

    // A Laplace expansion: each minor of columns 0-1 is multiplied by the complementary minor of
    // columns 2-3. For the identity, a0 and b5 are 1 and all other terms are 0, so the result is
    // 1.
    float determinant() const { return a0 * b5 - a1 * b4 + a2 * b3 + a3 * b2 - a4 * b1 + a5 * b0; }
};

} // namespace

float Mat4::determinant() const { return Minors(m).determinant(); }

bool Mat4::inverse() {
    const Minors k(m);
    const float det = k.determinant();
    // A singular matrix returns false and leaves m untouched.
    if (std::fabs(det) <= kMathZeroTolerance) {
        return false;
    }

    // Adjugate (transposed cofactors), built in a temporary before overwriting m.
    float adj[16];
    // Each adjugate element reuses the shared minors. For example, adj[0] is the cofactor of m[0],
    // expanded along rows 1 to 3 of columns 1 to 3.
    adj[0] = m[5] * k.b5 - m[6] * k.b4 + m[7] * k.b3;
    adj[1] = -m[1] * k.b5 + m[2] * k.b4 - m[3] * k.b3;
    adj[2] = m[13] * k.a5 - m[14] * k.a4 + m[15] * k.a3;
    adj[3] = -m[9] * k.a5 + m[10] * k.a4 - m[11] * k.a3;

    adj[4] = -m[4] * k.b5 + m[6] * k.b2 - m[7] * k.b1;
    adj[5] = m[0] * k.b5 - m[2] * k.b2 + m[3] * k.b1;
    adj[6] = -m[12] * k.a5 + m[14] * k.a2 - m[15] * k.a1;
    adj[7] = m[8] * k.a5 - m[10] * k.a2 + m[11] * k.a1;

    adj[8] = m[4] * k.b4 - m[5] * k.b2 + m[7] * k.b0;
    adj[9] = -m[0] * k.b4 + m[1] * k.b2 - m[3] * k.b0;
    adj[10] = m[12] * k.a4 - m[13] * k.a2 + m[15] * k.a0;
    adj[11] = -m[8] * k.a4 + m[9] * k.a2 - m[11] * k.a0;

    adj[12] = -m[4] * k.b3 + m[5] * k.b1 - m[6] * k.b0;
    adj[13] = m[0] * k.b3 - m[1] * k.b1 + m[2] * k.b0;
    adj[14] = -m[12] * k.a3 + m[13] * k.a1 - m[14] * k.a0;
    adj[15] = m[8] * k.a3 - m[9] * k.a1 + m[10] * k.a0;

    // Dividing the adjugate by the determinant gives the inverse.
    const Float4 scale = splat(1.0f / det);
    for (int i = 0; i < 16; i += 4) {
        store(m + i, load(adj + i) * scale);
    }
    return true;
}

Mat4 Mat4::getInversed() const {
    Mat4 copy = *this;
    // When inverse returns false, the copy comes back equal to this matrix.
    copy.inverse();
    return copy;
}

void Mat4::getTranslation(Vec3* translation) const {
    // A null pointer is ignored.
    if (translation) {
        *translation = Vec3(m[12], m[13], m[14]);
    }
}

void Mat4::transformVector(float x, float y, float z, float w, Vec3* dst) const {
    assert(dst);
    // The matrix's columns are weighted by x, y, z and w. A w of 0, as the Vec3 overload passes,
    // leaves out the translation column. The result's w is dropped.
    const Float4 r = load(m) * splat(x) + load(m + 4) * splat(y) + load(m + 8) * splat(z) + load(m + 12) * splat(w);
    *dst = Vec3(r[0], r[1], r[2]);
}

void Mat4::transformVector(const Vec3& v, Vec3* dst) const { transformVector(v.x, v.y, v.z, 0.0f, dst); }

bool Mat4::decompose(Vec3* scale, Quaternion* rotation, Vec3* translation) const {
    // The translation is written before any scale or rotation check can fail.
    if (translation) {
        *translation = Vec3(m[12], m[13], m[14]);
    }
    if (!scale && !rotation) {
        return true;
    }

    Vec3 xaxis(m[0], m[1], m[2]);
    Vec3 yaxis(m[4], m[5], m[6]);
    Vec3 zaxis(m[8], m[9], m[10]);
    // Each scale is the length of one axis column. A column of (2, 0, 0) gives a scaleX of 2.
    const float scaleX = std::sqrt(xaxis.dot(xaxis));
    const float scaleY = std::sqrt(yaxis.dot(yaxis));
    float scaleZ = std::sqrt(zaxis.dot(zaxis));
    // A mirroring matrix: put the reflection on the z axis so the rest is a rotation.
    if (determinant() < 0.0f) {
        scaleZ = -scaleZ;
    }
    if (scale) {
        *scale = Vec3(scaleX, scaleY, scaleZ);
    }
    if (!rotation) {
        return true;
    }
    // Returns false when an axis has collapsed, after `scale` has been written. Dividing by the
    // near-zero length would not give a rotation.
    if (scaleX < kMathZeroTolerance || scaleY < kMathZeroTolerance || std::fabs(scaleZ) < kMathZeroTolerance) {
        return false;
    }

    xaxis = Vec3(xaxis.x / scaleX, xaxis.y / scaleX, xaxis.z / scaleX);
    yaxis = Vec3(yaxis.x / scaleY, yaxis.y / scaleY, yaxis.z / scaleY);
    // A mirror such as scale(1, 1, -1) gives a scaleZ of -1, and this division turns zaxis back
    // into (0, 0, 1).
    zaxis = Vec3(zaxis.x / scaleZ, zaxis.y / scaleZ, zaxis.z / scaleZ);

    // Rotation matrix to quaternion: use the trace when it is safely positive,
    // otherwise the largest diagonal element, so the square root never sees a
    // value near zero.
    const float trace = xaxis.x + yaxis.y + zaxis.z + 1.0f;
    // For the identity, trace is 4, s is 0.25, w is 1 and x, y, z are 0.
    if (trace > kMathTraceEpsilon) {
        const float s = 0.5f / std::sqrt(trace);
        rotation->w = 0.25f / s;
        rotation->x = (yaxis.z - zaxis.y) * s;
        rotation->y = (zaxis.x - xaxis.z) * s;
        rotation->z = (xaxis.y - yaxis.x) * s;
    } else if (xaxis.x > yaxis.y && xaxis.x > zaxis.z) {
        const float s = 0.5f / std::sqrt(1.0f + xaxis.x - yaxis.y - zaxis.z);
        rotation->x = 0.25f / s;
        rotation->y = (yaxis.x + xaxis.y) * s;
        rotation->z = (zaxis.x + xaxis.z) * s;
        rotation->w = (yaxis.z - zaxis.y) * s;
    } else if (yaxis.y > zaxis.z) {
        const float s = 0.5f / std::sqrt(1.0f + yaxis.y - xaxis.x - zaxis.z);
        rotation->x = (yaxis.x + xaxis.y) * s;
        rotation->y = 0.25f / s;
        rotation->z = (zaxis.y + yaxis.z) * s;
        rotation->w = (zaxis.x - xaxis.z) * s;
    } else {
        const float s = 0.5f / std::sqrt(1.0f + zaxis.z - xaxis.x - yaxis.y);
        rotation->x = (zaxis.x + xaxis.z) * s;
        rotation->y = (zaxis.y + yaxis.z) * s;
        rotation->z = 0.25f / s;
        rotation->w = (xaxis.y - yaxis.x) * s;
    }
    return true;
}

} // namespace keel
