#pragma once

#include "math/Quaternion.h"
#include "math/Vec3.h"

namespace keel {

// A 4x4 matrix of floats in column-major order: m[0..3] is the first column and
// m[12], m[13], m[14] hold the translation. Vectors are columns multiplied on the
// right (M x v). Default the identity.
class Mat4 {
public:
    float m[16];

    static const Mat4 IDENTITY;

    constexpr Mat4() : m{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1} {}

    // OpenGL-style projection (clip z from -1 to 1). A field of view that is a
    // multiple of 180 degrees has no finite projection and leaves dst untouched.
    static void createPerspective(float fieldOfViewDegrees, float aspectRatio, float zNear, float zFar,
                                  Mat4* dst);
    static void createOrthographicOffCenter(float left, float right, float bottom, float top, float zNear,
                                            float zFar, Mat4* dst);
    static void createScale(float x, float y, float z, Mat4* dst);
    static void createTranslation(const Vec3& translation, Mat4* dst);
    // q must be a unit quaternion.
    static void createRotation(const Quaternion& q, Mat4* dst);

    // dst = m1 x m2; dst may be m1 or m2.
    static void multiply(const Mat4& m1, const Mat4& m2, Mat4* dst);
    // dst = m x scalar (every element); dst may be m.
    static void multiply(const Mat4& m, float scalar, Mat4* dst);
    // this = this x mat.
    void multiply(const Mat4& mat);
    void multiply(float scalar);

    // this = this x (rotation, scale or translation matrix).
    void rotate(const Quaternion& q);
    void scale(float x, float y, float z);
    void translate(float x, float y, float z);
    void translate(const Vec3& t);

    void transpose();

    float determinant() const;
    // Inverts in place. A singular matrix (|determinant| <= 2e-37) is left
    // unchanged and the result is false.
    bool inverse();
    // An inverted copy; an unchanged copy when this matrix is singular.
    Mat4 getInversed() const;

    void getTranslation(Vec3* translation) const;

    // dst = x, y, z of M x (x, y, z, w).
    void transformVector(float x, float y, float z, float w, Vec3* dst) const;
    // Transforms a direction (w = 0): translation does not apply.
    void transformVector(const Vec3& v, Vec3* dst) const;

    // Splits an affine matrix into translation x rotation x scale. Any output
    // may be null. False when a rotation is asked for but a scale axis is
    // (near) zero; the translation and scale are still written then.
    bool decompose(Vec3* scale, Quaternion* rotation, Vec3* translation) const;

    Mat4 operator*(const Mat4& mat) const {
        Mat4 result;
        multiply(*this, mat, &result);
        return result;
    }
};

} // namespace keel
