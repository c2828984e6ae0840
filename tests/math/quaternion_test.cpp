/*
 * Tests Quaternion construction, the Hamilton product (including results written over an operand),
 * agreement with Mat4 rotation matrices, and conversion to Euler angles in degrees. Constructors
 * take x, y, z and then w, so (0, 0, 0, 1) is the identity and i, j, k fill the first three slots.
 */
#include <gtest/gtest.h>

#include "math/Mat4.h"
#include "math/MathTestUtil.h"
#include "math/Quaternion.h"

namespace keel {
namespace {

using test::axisAngle;
using test::matNear;
using test::referenceProduct;
using test::vecNear;

TEST(Quaternion, DefaultIsIdentity) { EXPECT_EQ(Quaternion(), Quaternion(0, 0, 0, 1)); }

TEST(Quaternion, MultiplyFollowsHamiltonRules) {
    const Quaternion i(1, 0, 0, 0), j(0, 1, 0, 0), k(0, 0, 1, 0);
    // The general case worked out: w = 4*8 - (1*5 + 2*6 + 3*7) = -6; the vector part is 4*(5,6,7)
    // + 8*(1,2,3) + (1,2,3)x(5,6,7) = (28,40,52) + (-4,8,-4) = (24,48,48).
    const struct {
        const char* name;
        Quaternion a, b, expected;
    } cases[] = {
        {"i j = k", i, j, k},
        {"j k = i", j, k, i},
        {"k i = j", k, i, j},
        {"j i = -k", j, i, Quaternion(0, 0, -1, 0)},
        {"i i = -1", i, i, Quaternion(0, 0, 0, -1)},
        {"general", Quaternion(1, 2, 3, 4), Quaternion(5, 6, 7, 8), Quaternion(24, 48, 48, -6)},
    };
    for (const auto& c : cases) {
        Quaternion dst;
        Quaternion::multiply(c.a, c.b, &dst);
        EXPECT_EQ(dst, c.expected) << c.name;
    }
}

TEST(Quaternion, MultiplyMayWriteIntoAnOperand) {
    const Quaternion a(1, 2, 3, 4), b(5, 6, 7, 8);
    Quaternion first = a;
    // The output is the first operand here, and the result must still equal the unaliased product,
    // so multiply has to read both inputs before it writes.
    Quaternion::multiply(first, b, &first);
    EXPECT_EQ(first, Quaternion(24, 48, 48, -6));
    Quaternion second = b;
    Quaternion::multiply(a, second, &second);
    EXPECT_EQ(second, Quaternion(24, 48, 48, -6));
    Quaternion both = a;
    Quaternion::multiply(both, both, &both);
    EXPECT_EQ(both, Quaternion(8, 16, 24, 2)); // 2 w v, w^2 - |v|^2
}

TEST(Quaternion, ProductMatchesMatrixProduct) {
    const Quaternion q1 = axisAngle(Vec3(1, 2, 3), 50);
    const Quaternion q2 = axisAngle(Vec3(-2, 0.5f, 1), 110);
    Quaternion product;
    Quaternion::multiply(q1, q2, &product);
    Mat4 m1, m2, combined;
    Mat4::createRotation(q1, &m1);
    Mat4::createRotation(q2, &m2);
    Mat4::createRotation(product, &combined);
    // The rotation matrix of the quaternion product must equal the product of the two separate
    // rotation matrices, within 1e-5 per element.
    EXPECT_TRUE(matNear(combined, referenceProduct(m1, m2), 1e-5f));
}

TEST(Quaternion, ToEulerInDegrees) {
    const struct {
        const char* name;
        Quaternion q;
        Vec3 expected;
    } cases[] = {
        {"identity", Quaternion(), Vec3(0, 0, 0)},
        {"about x", axisAngle(Vec3(1, 0, 0), 30), Vec3(30, 0, 0)},
        {"about y", axisAngle(Vec3(0, 1, 0), -45), Vec3(0, -45, 0)},
        {"about z", axisAngle(Vec3(0, 0, 1), 60), Vec3(0, 0, 60)},
        // Poles: z at +-90 degrees, the other turn reported on y.
        {"north pole", axisAngle(Vec3(0, 0, 1), 90), Vec3(0, 0, 90)},
        {"south pole", axisAngle(Vec3(0, 0, 1), -90), Vec3(0, 0, -90)},
        {"north pole with x turn", Quaternion(0.5f, 0.5f, 0.5f, 0.5f), Vec3(0, 90, 90)},
        {"south pole with x turn", Quaternion(0.5f, -0.5f, -0.5f, 0.5f), Vec3(0, -90, -90)},
    };
    for (const auto& c : cases) {
        // Starting at 7 in every slot exposes any component that toEuler leaves unwritten.
        Vec3 euler(7, 7, 7);
        c.q.toEuler(&euler);
        EXPECT_TRUE(vecNear(euler, c.expected, 1e-4f)) << c.name;
    }
}

} // namespace
} // namespace keel
