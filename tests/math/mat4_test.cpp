/*
 * Unit tests for Mat4. They cover the identity, the column-major product convention, and multiply
 * against the reference product, including when dst aliases an operand. They also cover scalar
 * multiply, transpose, rotate/scale/translate as right multiplication, inversion with singular and
 * near-singular input, and the determinant. Perspective and orthographic projections are checked
 * against hand-computed values, along with transformVector's use of w and getTranslation. sameBits
 * is used where a result must be identical, matNear where rounding is allowed.
 */
#include <cstring>
#include <gtest/gtest.h>

#include "math/Mat4.h"
#include "math/MathTestUtil.h"

namespace keel {
namespace {

using test::axisAngle;
using test::fromColumns;
using test::generalMatrix;
using test::matNear;
using test::referenceProduct;
using test::trsMatrix;
using test::vecNear;

Mat4 filledWith(float value) {
    Mat4 r;
    for (float& v : r.m) {
        v = value;
    }
    return r;
}

// memcmp compares bit patterns, so +0 and -0 differ and a NaN equals itself, unlike float ==.
bool sameBits(const Mat4& a, const Mat4& b) { return std::memcmp(a.m, b.m, sizeof a.m) == 0; }

TEST(Mat4, DefaultAndIdentityConstantAreIdentity) {
    const Mat4 expected = fromColumns({1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1});
    EXPECT_TRUE(sameBits(Mat4(), expected));
    EXPECT_TRUE(sameBits(Mat4::IDENTITY, expected));
    // Mat4 must be exactly 16 floats with no padding or other members.
    static_assert(sizeof(Mat4) == 16 * sizeof(float), "Mat4 is copied as 64 bytes");
}

TEST(Mat4, ProductIsColumnMajorWithTranslationInLastColumn) {
    // translate x scale: scale first, then move.
    Mat4 t;
    Mat4::createTranslation(Vec3(1, 2, 3), &t);
    Mat4 s;
    Mat4::createScale(2, 3, 4, &s);
    Vec3 p;
    (t * s).transformVector(1, 1, 1, 1, &p);
    EXPECT_EQ(p, Vec3(3, 5, 7));
    (s * t).transformVector(1, 1, 1, 1, &p);
    EXPECT_EQ(p, Vec3(4, 9, 16));
}

TEST(Mat4, MultiplyMatchesReferenceProduct) {
    const Mat4 a = generalMatrix();
    const Mat4 b = trsMatrix();
    Mat4 dst;
    Mat4::multiply(a, b, &dst);
    EXPECT_TRUE(matNear(dst, referenceProduct(a, b), 1e-4f));
    Mat4::multiply(b, a, &dst);
    EXPECT_TRUE(matNear(dst, referenceProduct(b, a), 1e-4f));
}

TEST(Mat4, MultiplyMayWriteIntoAnOperand) {
    const Mat4 a = generalMatrix();
    const Mat4 b = trsMatrix();
    struct Case {
        const char* name;
        // Runs the product on copies x = a, y = b and returns the one written.
        Mat4& (*run)(Mat4& x, Mat4& y);
        Mat4 expected;
    };
    const Case cases[] = {
        {"dst is m1", [](Mat4& x, Mat4& y) -> Mat4& { Mat4::multiply(x, y, &x); return x; }, referenceProduct(a, b)},
        {"dst is m2", [](Mat4& x, Mat4& y) -> Mat4& { Mat4::multiply(x, y, &y); return y; }, referenceProduct(a, b)},
        {"all three the same", [](Mat4& x, Mat4&) -> Mat4& { Mat4::multiply(x, x, &x); return x; },
         referenceProduct(a, a)},
        {"member with itself", [](Mat4& x, Mat4&) -> Mat4& { x.multiply(x); return x; }, referenceProduct(a, a)},
        {"member", [](Mat4& x, Mat4& y) -> Mat4& { x.multiply(y); return x; }, referenceProduct(a, b)},
    };
    for (const Case& c : cases) {
        Mat4 x = a;
        Mat4 y = b;
        EXPECT_TRUE(matNear(c.run(x, y), c.expected, 1e-4f)) << c.name;
    }
}

TEST(Mat4, ScalarMultiplyScalesEveryElement) {
    const Mat4 a = generalMatrix();
    Mat4 dst;
    Mat4::multiply(a, -2.5f, &dst);
    Mat4 inPlace = a;
    inPlace.multiply(-2.5f);
    for (int i = 0; i < 16; ++i) {
        // Exact equality holds because each element is one float multiply.
        EXPECT_EQ(dst.m[i], a.m[i] * -2.5f) << i;
        EXPECT_EQ(inPlace.m[i], a.m[i] * -2.5f) << i;
    }
}

TEST(Mat4, TransposeSwapsRowsAndColumns) {
    const Mat4 a = generalMatrix();
    Mat4 t = a;
    t.transpose();
    for (int row = 0; row < 4; ++row) {
        for (int col = 0; col < 4; ++col) {
            EXPECT_EQ(t.m[col * 4 + row], a.m[row * 4 + col]) << row << "," << col;
        }
    }
}

TEST(Mat4, CreateRotationOfQuarterTurnAboutZ) {
    Mat4 r;
    Mat4::createRotation(axisAngle(Vec3(0, 0, 1), 90), &r);
    // A quarter turn about z sends the x axis to y, so column 0 is (0,1,0) and column 1 is
    // (-1,0,0).
    EXPECT_TRUE(matNear(r, fromColumns({0, 1, 0, 0, -1, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1}), 1e-6f));
}

TEST(Mat4, RotateScaleTranslateRightMultiply) {
    const Mat4 base = generalMatrix();
    const Quaternion q = axisAngle(Vec3(-1, 2, 0.5f), 75);

    Mat4 rotation;
    Mat4::createRotation(q, &rotation);
    Mat4 rotated = base;
    rotated.rotate(q);
    EXPECT_TRUE(matNear(rotated, referenceProduct(base, rotation), 1e-5f));

    Mat4 scaleMatrix;
    Mat4::createScale(2, -3, 0.5f, &scaleMatrix);
    Mat4 scaled = base;
    scaled.scale(2, -3, 0.5f);
    EXPECT_TRUE(matNear(scaled, referenceProduct(base, scaleMatrix), 1e-6f));

    Mat4 translation;
    Mat4::createTranslation(Vec3(4, -5, 6), &translation);
    Mat4 moved = base;
    moved.translate(4, -5, 6);
    EXPECT_TRUE(matNear(moved, referenceProduct(base, translation), 1e-5f));
    Mat4 movedByVector = base;
    movedByVector.translate(Vec3(4, -5, 6));
    // Both translate overloads must produce bit-identical results.
    EXPECT_TRUE(sameBits(movedByVector, moved));
}

TEST(Mat4, InverseTimesMatrixIsIdentity) {
    Mat4 perspective;
    Mat4::createPerspective(60, 1.5f, 0.1f, 1000, &perspective);
    Mat4 ortho;
    Mat4::createOrthographicOffCenter(-3, 5, -2, 8, -1, 10, &ortho);
    const struct {
        const char* name;
        Mat4 matrix;
    } cases[] = {
        {"general", generalMatrix()},
        {"translate rotate scale", trsMatrix()},
        {"perspective", perspective},
        {"orthographic", ortho},
    };
    for (const auto& c : cases) {
        Mat4 inverse = c.matrix;
        ASSERT_TRUE(inverse.inverse()) << c.name;
        EXPECT_TRUE(matNear(referenceProduct(c.matrix, inverse), Mat4::IDENTITY, 1e-4f)) << c.name;
        EXPECT_TRUE(matNear(referenceProduct(inverse, c.matrix), Mat4::IDENTITY, 1e-4f)) << c.name;
        // getInversed must match inverse() on a copy bit for bit.
        EXPECT_TRUE(sameBits(c.matrix.getInversed(), inverse)) << c.name;
    }
}

TEST(Mat4, InverseOfTranslationAndScaleIsExact) {
    Mat4 m;
    Mat4::createTranslation(Vec3(1, -2, 3), &m);
    m.scale(2, 4, 0.5f);
    ASSERT_TRUE(m.inverse());
    EXPECT_TRUE(matNear(m, fromColumns({0.5f, 0, 0, 0, 0, 0.25f, 0, 0, 0, 0, 2, 0, -0.5f, 0.5f, -6, 1}), 0.0f));
}

TEST(Mat4, SingularMatrixIsLeftUnchanged) {
    Mat4 repeatedColumn = generalMatrix();
    // Column 2 becomes a copy of column 0, so the determinant is zero.
    std::memcpy(repeatedColumn.m + 8, repeatedColumn.m, 4 * sizeof(float));
    Mat4 belowTolerance;
    // The scale's cube is 1e-39, under the threshold the case name gives; the next test's 1e-36 is
    // over it.
    Mat4::createScale(1e-13f, 1e-13f, 1e-13f, &belowTolerance); // determinant 1e-39
    const struct {
        const char* name;
        Mat4 matrix;
    } cases[] = {
        {"all zero", filledWith(0.0f)},
        {"two equal columns", repeatedColumn},
        {"determinant below 2e-37", belowTolerance},
    };
    for (const auto& c : cases) {
        Mat4 m = c.matrix;
        EXPECT_FALSE(m.inverse()) << c.name;
        // A failed inverse leaves the matrix as it was, and getInversed then returns an unchanged
        // copy.
        EXPECT_TRUE(sameBits(m, c.matrix)) << c.name;
        EXPECT_TRUE(sameBits(c.matrix.getInversed(), c.matrix)) << c.name;
    }
}

TEST(Mat4, TinyButNonSingularDeterminantInverts) {
    Mat4 m;
    Mat4::createScale(1e-12f, 1e-12f, 1e-12f, &m); // determinant 1e-36
    ASSERT_TRUE(m.inverse());
    // The inverse scale is 1 / 1e-12 = 1e12; the 1e6 margin absorbs float rounding.
    EXPECT_NEAR(m.m[0], 1e12f, 1e6f);
}

TEST(Mat4, Determinant) {
    Mat4 s;
    Mat4::createScale(2, 3, 4, &s);
    EXPECT_FLOAT_EQ(s.determinant(), 24.0f);
    // Rotation and translation have determinant 1, so only the scales count: 2 * 0.5 * 3 = 3.
    EXPECT_NEAR(trsMatrix().determinant(), 3.0f, 1e-5f);
    Mat4 mirror;
    Mat4::createScale(1, 1, -1, &mirror);
    EXPECT_FLOAT_EQ(mirror.determinant(), -1.0f);
}

TEST(Mat4, PerspectiveMatchesHandComputedValues) {
    // 90 degrees: tan(45) = 1; fn = 1 / (101 - 1).
    Mat4 p = filledWith(7.0f);
    Mat4::createPerspective(90, 2, 1, 101, &p);
    Mat4 expected = filledWith(0.0f);
    expected.m[0] = 0.5f;
    expected.m[5] = 1.0f;
    // -(101 + 1) / 100 = -1.02, and m[14] is -2 * 101 * 1 / 100 = -2.02.
    expected.m[10] = -1.02f;
    expected.m[11] = -1.0f;
    expected.m[14] = -2.02f;
    EXPECT_TRUE(matNear(p, expected, 1e-6f));

    // The near plane maps to clip z -1, the far plane to +1.
    Vec3 ndc;
    Vec3::transformMat4(Vec3(0, 0, -1), p, &ndc);
    EXPECT_NEAR(ndc.z, -1.0f, 1e-5f);
    // The expected values hold only after division by w: clip z = -1.02 * -101 - 2.02 = 101 with w
    // = 101.
    Vec3::transformMat4(Vec3(0, 0, -101), p, &ndc);
    EXPECT_NEAR(ndc.z, 1.0f, 1e-5f);
}

TEST(Mat4, PerspectiveWithDegenerateFieldOfViewLeavesDstUntouched) {
    // Each field of view puts the half-angle at a multiple of 90 degrees, where the tangent is
    // zero or unbounded, so dst must keep its 7s.
    for (float fov : {0.0f, 180.0f, -180.0f, 360.0f}) {
        Mat4 p = filledWith(7.0f);
        Mat4::createPerspective(fov, 1.5f, 1, 100, &p);
        EXPECT_TRUE(sameBits(p, filledWith(7.0f))) << fov;
    }
}

TEST(Mat4, OrthographicOffCenterMatchesHandComputedValues) {
    Mat4 o = filledWith(7.0f);
    Mat4::createOrthographicOffCenter(0, 800, 0, 600, -1, 1, &o);
    Mat4 expected = filledWith(0.0f);
    expected.m[0] = 2.0f / 800.0f;
    expected.m[5] = 2.0f / 600.0f;
    expected.m[10] = -1.0f;
    // -(800 + 0) / 800 = -1, and likewise for y; m[14] is -(1 + -1) / 2 = 0.
    expected.m[12] = -1.0f;
    expected.m[13] = -1.0f;
    expected.m[14] = 0.0f;
    expected.m[15] = 1.0f;
    EXPECT_TRUE(matNear(o, expected, 0.0f));

    Vec3 corner;
    // x = 800 * 2/800 - 1 = 1, y = 1, z = -1 * -1 + 0 = 1.
    Vec3::transformMat4(Vec3(800, 600, -1), o, &corner);
    EXPECT_TRUE(vecNear(corner, Vec3(1, 1, 1), 1e-6f));
}

TEST(Mat4, TransformVectorUsesW) {
    const Mat4 m = trsMatrix();
    Vec3 point;
    m.transformVector(1, 2, 3, 1, &point);
    Vec3 direction;
    m.transformVector(Vec3(1, 2, 3), &direction);
    // The Vec3 overload treats its argument as a direction, so it differs from the w = 1 point
    // only by the translation.
    EXPECT_TRUE(vecNear(point, direction + Vec3(10, -20, 30), 1e-5f));

    Vec3 general;
    generalMatrix().transformVector(1, -1, 2, 0.5f, &general);
    // Rows of the general matrix dotted with (1, -1, 2, 0.5).
    EXPECT_TRUE(vecNear(general, Vec3(2 - 0.25f - 4 + 2.5f, 1 - 4 + 1.5f - 3, -3 - 1.5f + 6 + 3.5f), 1e-6f));
}

TEST(Mat4, GetTranslation) {
    Vec3 t;
    trsMatrix().getTranslation(&t);
    EXPECT_EQ(t, Vec3(10, -20, 30));
    // A null output is accepted and nothing is written.
    trsMatrix().getTranslation(nullptr); // allowed, does nothing
}

} // namespace
} // namespace keel
