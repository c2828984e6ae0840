/*
 * Tests Vec2, Vec3 and Vec4 defaults and operators, and Vec3 dot, component-wise multiply,
 * normalize and transforms by Mat4 and Quaternion. The transforms are checked against
 * Mat4::transformVector and createRotation, including division by w, a w of zero, and a result
 * written over its input.
 */
#include <cstring>
#include <gtest/gtest.h>

#include "math/Mat4.h"
#include "math/MathTestUtil.h"
#include "math/Vec2.h"
#include "math/Vec3.h"
#include "math/Vec4.h"

namespace keel {
namespace {

using test::axisAngle;
using test::generalMatrix;
using test::trsMatrix;
using test::vecNear;

TEST(Vec, DefaultsAreZero) {
    EXPECT_EQ(Vec2(), Vec2(0, 0));
    EXPECT_EQ(Vec3(), Vec3(0, 0, 0));
    EXPECT_EQ(Vec4(), Vec4(0, 0, 0, 0));
}

TEST(Vec, Operators) {
    EXPECT_EQ(Vec2(1, 2) + Vec2(3, -5), Vec2(4, -3));
    EXPECT_EQ(Vec2(1, 2) - Vec2(3, -5), Vec2(-2, 7));
    EXPECT_EQ(2.0f * Vec2(1, -2), Vec2(2, -4));
    EXPECT_EQ(Vec3(1, 2, 3) + Vec3(1, 1, 1), Vec3(2, 3, 4));
    EXPECT_EQ(Vec3(1, 2, 3) - Vec3(1, 1, 1), Vec3(0, 1, 2));
    EXPECT_EQ(Vec3(1, 2, 3) * -1.0f, Vec3(-1, -2, -3));
    EXPECT_NE(Vec3(1, 2, 3), Vec3(1, 2, 4));
    EXPECT_EQ(Vec4(1, 2, 3, 4) + Vec4(4, 3, 2, 1), Vec4(5, 5, 5, 5));
    EXPECT_EQ(Vec4(1, 2, 3, 4) * 0.5f, Vec4(0.5f, 1, 1.5f, 2));
}

TEST(Vec3, DotMultiplySubtract) {
    // 1*4 + 2*(-5) + 3*6 = 12, through both the member form and the static form.
    EXPECT_EQ(Vec3(1, 2, 3).dot(Vec3(4, -5, 6)), 12.0f);
    EXPECT_EQ(Vec3::dot(Vec3(1, 2, 3), Vec3(4, -5, 6)), 12.0f);

    Vec3 v(1, 2, 3);
    // multiply scales component by component, giving (1*2, 2*-1, 3*0.5).
    v.multiply(Vec3(2, -1, 0.5f));
    EXPECT_EQ(v, Vec3(2, -2, 1.5f));

    Vec3 dst;
    Vec3::subtract(Vec3(5, 5, 5), Vec3(1, 2, 3), &dst);
    EXPECT_EQ(dst, Vec3(4, 3, 2));
}

// Compares raw bytes, so any difference in the bit pattern, even a last-bit rounding, fails.
bool sameBits(const Vec3& a, const Vec3& b) { return std::memcmp(&a, &b, sizeof a) == 0; }

TEST(Vec3, Normalize) {
    const struct {
        const char* name;
        Vec3 input;
        Vec3 expected;
    } cases[] = {
        {"zero stays zero", Vec3(0, 0, 0), Vec3(0, 0, 0)},
        {"unit stays bit-exact", Vec3(1, 0, 0), Vec3(1, 0, 0)},
        {"3-4-5", Vec3(3, 4, 0), Vec3(0.6f, 0.8f, 0)},
        {"negative", Vec3(0, 0, -2), Vec3(0, 0, -1)},
        // Squares underflow to 0: too short to have a direction.
        {"tiny", Vec3(1e-38f, 0, 0), Vec3(1e-38f, 0, 0)},
    };
    for (const auto& c : cases) {
        Vec3 v = c.input;
        v.normalize();
        // Where normalize should leave the input as it is, the bits must match exactly; otherwise
        // a 1e-6 tolerance applies.
        if (c.input == c.expected) {
            EXPECT_TRUE(sameBits(v, c.expected)) << c.name;
        } else {
            EXPECT_TRUE(vecNear(v, c.expected, 1e-6f)) << c.name;
        }
    }
}

TEST(Vec3, TransformMat4DividesByW) {
    Mat4 m;
    Mat4::createTranslation(Vec3(1, 2, 3), &m);
    // The translation moves (3, 4, 5) to (4, 6, 8) with w = 2, and dividing by w gives (2, 3, 4).
    m.m[15] = 2.0f; // w = 2 for every point
    Vec3 dst;
    Vec3::transformMat4(Vec3(3, 4, 5), m, &dst);
    EXPECT_EQ(dst, Vec3(2, 3, 4));

    Vec3 affine;
    Vec3::transformMat4(Vec3(1, 2, 3), trsMatrix(), &affine);
    Vec3 expected;
    // An affine matrix gives w = 1, so the result must equal transformVector with w = 1.
    trsMatrix().transformVector(1, 2, 3, 1, &expected);
    EXPECT_TRUE(vecNear(affine, expected, 1e-5f));
}

TEST(Vec3, TransformMat4WithZeroWAppliesNoDivide) {
    Mat4 m = generalMatrix();
    m.m[3] = m.m[7] = m.m[11] = m.m[15] = 0.0f; // last row gives w = 0
    Vec3 dst;
    Vec3::transformMat4(Vec3(1, -1, 2), m, &dst);
    // First three rows dotted with (1, -1, 2, 1).
    EXPECT_TRUE(vecNear(dst, Vec3(2 - 0.25f - 4 + 5, 1 - 4 + 1.5f - 6, -3 - 1.5f + 6 + 7), 1e-6f));
}

TEST(Vec3, TransformMat4MayWriteIntoItsInput) {
    Vec3 v(1, 2, 3);
    Vec3 expected;
    Vec3::transformMat4(v, trsMatrix(), &expected);
    // The second call writes into its own input and must match the first, unaliased call exactly.
    Vec3::transformMat4(v, trsMatrix(), &v);
    EXPECT_EQ(v, expected);
}

TEST(Vec3, TransformQuatRotates) {
    Vec3 v(1, 0, 0);
    // A quarter turn about z moves the x axis onto the y axis.
    v.transformQuat(axisAngle(Vec3(0, 0, 1), 90));
    EXPECT_TRUE(vecNear(v, Vec3(0, 1, 0), 1e-6f));

    // Agrees with the rotation matrix of the same quaternion.
    const Quaternion q = axisAngle(Vec3(1, -2, 0.5f), 123);
    Mat4 rotation;
    Mat4::createRotation(q, &rotation);
    // Each input is rotated by the quaternion and by its matrix, and the two results must agree
    // within 1e-5.
    for (const Vec3& input : {Vec3(1, 2, 3), Vec3(-4, 0, 0.5f), Vec3(0, 0, 1)}) {
        Vec3 rotated = input;
        rotated.transformQuat(q);
        Vec3 expected;
        rotation.transformVector(input, &expected);
        EXPECT_TRUE(vecNear(rotated, expected, 1e-5f));
    }
}

} // namespace
} // namespace keel
