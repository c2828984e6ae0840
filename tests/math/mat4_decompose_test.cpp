#include <gtest/gtest.h>

#include "math/Mat4.h"
#include "math/MathTestUtil.h"

namespace keel {
namespace {

using test::axisAngle;
using test::matNear;
using test::sameRotation;
using test::vecNear;

Mat4 compose(const Vec3& scale, const Quaternion& rotation, const Vec3& translation) {
    Mat4 m;
    Mat4::createTranslation(translation, &m);
    m.rotate(rotation);
    m.scale(scale.x, scale.y, scale.z);
    return m;
}

struct DecomposeCase {
    const char* name;
    Vec3 scale;
    Vec3 axis;
    float degrees;
    Vec3 translation;
};

// The half turns have a trace of 0 and take the x-, y- and z-major branches;
// the near half turns (trace about 5e-7) take them too, with a w large
// enough that a wrong sign shows.
const DecomposeCase kCases[] = {
    {"no rotation", Vec3(1, 1, 1), Vec3(0, 0, 1), 0, Vec3(0, 0, 0)},
    {"general", Vec3(2, 0.5f, 3), Vec3(1, 2, 3), 40, Vec3(10, -20, 30)},
    {"half turn about x", Vec3(1, 2, 3), Vec3(1, 0, 0), 180, Vec3(1, 1, 1)},
    {"half turn about y", Vec3(3, 1, 2), Vec3(0, 1, 0), 180, Vec3(-1, 0, 4)},
    {"half turn about z", Vec3(2, 3, 1), Vec3(0, 0, 1), 180, Vec3(0, 5, 0)},
    {"near half turn about x", Vec3(1, 1, 1), Vec3(1, 0, 0), 179.96f, Vec3(0, 0, 0)},
    {"near half turn about y", Vec3(1, 1, 1), Vec3(0, 1, 0), -179.96f, Vec3(0, 0, 0)},
    {"near half turn about z", Vec3(1, 1, 1), Vec3(0, 0, 1), 179.96f, Vec3(0, 0, 0)},
    {"near half turn, oblique axis", Vec3(1.5f, 1.5f, 0.25f), Vec3(1, 1, 0.2f), 170, Vec3(2, 2, 2)},
    {"mirrored along z", Vec3(2, 3, -4), Vec3(0, 1, 1), 120, Vec3(5, 6, 7)},
};

TEST(Mat4Decompose, RecoversComposedParts) {
    for (const DecomposeCase& c : kCases) {
        const Quaternion rotation = axisAngle(c.axis, c.degrees);
        const Mat4 m = compose(c.scale, rotation, c.translation);

        Vec3 scale;
        Quaternion q(9, 9, 9, 9);
        Vec3 translation;
        ASSERT_TRUE(m.decompose(&scale, &q, &translation)) << c.name;
        EXPECT_TRUE(vecNear(scale, c.scale, 1e-5f)) << c.name;
        EXPECT_TRUE(sameRotation(q, rotation, 1e-5f)) << c.name;
        EXPECT_EQ(translation, c.translation) << c.name;
        EXPECT_TRUE(matNear(compose(scale, q, translation), m, 1e-4f)) << c.name;
    }
}

TEST(Mat4Decompose, MirrorOnAnotherAxisIsMovedToZ) {
    // A negative x scale: the lengths are positive, the determinant negative,
    // so z takes the sign and the rotation absorbs the rest. Rebuilding must
    // still give the same matrix.
    const Mat4 m = compose(Vec3(-2, 3, 4), axisAngle(Vec3(1, -1, 2), 65), Vec3(1, 2, 3));
    Vec3 scale;
    Quaternion q;
    ASSERT_TRUE(m.decompose(&scale, &q, nullptr));
    EXPECT_TRUE(vecNear(scale, Vec3(2, 3, -4), 1e-5f));
    EXPECT_TRUE(matNear(compose(scale, q, Vec3(1, 2, 3)), m, 1e-4f));
}

TEST(Mat4Decompose, ZeroScaleFailsOnlyWhenRotationIsAsked) {
    for (const Vec3& zeroScale : {Vec3(0, 1, 1), Vec3(1, 0, 1), Vec3(1, 1, 0)}) {
        const Mat4 m = compose(zeroScale, axisAngle(Vec3(0, 1, 0), 30), Vec3(4, 5, 6));

        Vec3 translation;
        EXPECT_TRUE(m.decompose(nullptr, nullptr, &translation));
        EXPECT_EQ(translation, Vec3(4, 5, 6));

        Vec3 scale;
        EXPECT_TRUE(m.decompose(&scale, nullptr, nullptr));
        EXPECT_TRUE(vecNear(scale, zeroScale, 1e-6f));

        const Quaternion untouched(9, 9, 9, 9);
        Quaternion q = untouched;
        translation = Vec3();
        EXPECT_FALSE(m.decompose(&scale, &q, &translation));
        EXPECT_EQ(q, untouched);
        EXPECT_EQ(translation, Vec3(4, 5, 6)); // written before the failure
    }
}

TEST(Mat4Decompose, NothingAskedIsTrue) { EXPECT_TRUE(Mat4().decompose(nullptr, nullptr, nullptr)); }

} // namespace
} // namespace keel
