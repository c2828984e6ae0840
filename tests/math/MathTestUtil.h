/*
 * Provides gtest assertion helpers and builders shared by the math tests. matNear, vecNear and
 * sameRotation compare within a tolerance and report the first mismatch or both values on failure.
 * axisAngle, fromColumns, generalMatrix and trsMatrix build inputs. referenceProduct gives a
 * double-precision product to check Mat4's multiply against. Element (row, col) is taken at m[col
 * * 4 + row].
 */
#pragma once

#include <cmath>
#include <initializer_list>
#include <gtest/gtest.h>

#include "math/Mat4.h"
#include "math/Quaternion.h"
#include "math/Vec3.h"

namespace keel::test {

inline ::testing::AssertionResult matNear(const Mat4& actual, const Mat4& expected, float tolerance) {
    for (int i = 0; i < 16; ++i) {
        // The comparison is written negated so that a NaN element fails instead of passing.
        if (!(std::fabs(actual.m[i] - expected.m[i]) <= tolerance)) {
            return ::testing::AssertionFailure()
                   << "m[" << i << "] is " << actual.m[i] << ", expected " << expected.m[i];
        }
    }
    return ::testing::AssertionSuccess();
}

inline ::testing::AssertionResult vecNear(const Vec3& actual, const Vec3& expected, float tolerance) {
    if (std::fabs(actual.x - expected.x) <= tolerance && std::fabs(actual.y - expected.y) <= tolerance &&
        std::fabs(actual.z - expected.z) <= tolerance) {
        return ::testing::AssertionSuccess();
    }
    return ::testing::AssertionFailure() << "(" << actual.x << ", " << actual.y << ", " << actual.z
                                         << "), expected (" << expected.x << ", " << expected.y << ", "
                                         << expected.z << ")";
}

// q and -q are the same rotation.
inline ::testing::AssertionResult sameRotation(const Quaternion& actual, const Quaternion& expected,
                                               float tolerance) {
    const float dot = actual.x * expected.x + actual.y * expected.y + actual.z * expected.z + actual.w * expected.w;
    // A negative dot product means the two lie in opposite hemispheres, so expected is flipped:
    // actual (0,0,0,-1) against expected (0,0,0,1) gives dot -1 and compares against (0,0,0,-1).
    const float sign = dot < 0.0f ? -1.0f : 1.0f;
    if (std::fabs(actual.x - sign * expected.x) <= tolerance && std::fabs(actual.y - sign * expected.y) <= tolerance &&
        std::fabs(actual.z - sign * expected.z) <= tolerance && std::fabs(actual.w - sign * expected.w) <= tolerance) {
        return ::testing::AssertionSuccess();
    }
    return ::testing::AssertionFailure() << "(" << actual.x << ", " << actual.y << ", " << actual.z << ", "
                                         << actual.w << "), expected +-(" << expected.x << ", " << expected.y
                                         << ", " << expected.z << ", " << expected.w << ")";
}

inline Quaternion axisAngle(Vec3 axis, float degrees) {
    // The axis is taken by value, so normalising it leaves the caller's vector alone.
    axis.normalize();
    // Half the angle in radians is degrees * pi / 360; for 180 that is pi/2, giving w = cos(pi/2)
    // = 0.
    const float half = degrees * 3.14159265358979f / 360.0f;
    const float s = std::sin(half);
    return Quaternion(axis.x * s, axis.y * s, axis.z * s, std::cos(half));
}

// Textbook triple loop, independent of the vectorised product.
inline Mat4 referenceProduct(const Mat4& a, const Mat4& b) {
    Mat4 r;
    for (int col = 0; col < 4; ++col) {
        for (int row = 0; row < 4; ++row) {
            double sum = 0.0;
            for (int k = 0; k < 4; ++k) {
                // Each sum is row of a times column of b, accumulated in double and rounded to
                // float once.
                sum += double(a.m[k * 4 + row]) * double(b.m[col * 4 + k]);
            }
            r.m[col * 4 + row] = float(sum);
        }
    }
    return r;
}

inline Mat4 fromColumns(std::initializer_list<float> values) {
    Mat4 r;
    int i = 0;
    for (float v : values) {
        // Values fill m in order, so each group of four is one column; entries not given keep the
        // default-constructed values.
        r.m[i++] = v;
    }
    return r;
}

// A general matrix with no zeros or symmetry, so index mix-ups show.
inline Mat4 generalMatrix() {
    return fromColumns({2, 1, -3, 0.5f, 0.25f, 4, 1.5f, -1, -2, 0.75f, 3, 2, 5, -6, 7, 1.25f});
}

inline Mat4 trsMatrix() {
    Mat4 r;
    Mat4::createTranslation(Vec3(10, -20, 30), &r);
    // Rotate and scale right-multiply, so points are scaled (2, 0.5, 3), then rotated, then moved,
    // giving determinant 3.
    r.rotate(axisAngle(Vec3(1, 2, 3), 40));
    r.scale(2, 0.5f, 3);
    return r;
}

} // namespace keel::test
