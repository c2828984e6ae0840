// "Bone" and "BoneData" from the scripts: each accessor on its own field,
// the world values against numbers worked out by hand, the two forms of
// updateWorldTransform, links that keep their objects, transform modes the
// runtime knows, and the process-wide y-down flag across a restart.

#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "SpineRuntimeBindingTest.h"

namespace keeltest {
namespace {

class SpineBoneBindings : public SpineRuntimeBindingTest {};

// Sets each named pair to its own value, then reads them all back; the
// names whose getter disagrees.
const char* const kRoundTrip = R"(
    (function (object, names) {
      names.forEach(function (name, i) { object['set' + name](0.25 + i); });
      return names.filter(function (name, i) { return object['get' + name]() !== 0.25 + i; }).join(',');
    }))";

TEST_F(SpineBoneBindings, EachAccessorReachesItsOwnValue) {
    // The values 0.25 + i are exact in 32-bit floats up to the twentieth name (19.25), so the
    // strict `!==` check can only trip when a setter and a getter reach different fields, and
    // distinct values expose fields that are swapped.
    EXPECT_EQ(quiet(std::string(kRoundTrip) +
                    "(hand, ['X', 'Y', 'Rotation', 'ScaleX', 'ScaleY', 'ShearX', 'ShearY', 'AX', 'AY', "
                    "'AppliedRotation', 'AScaleX', 'AScaleY', 'AShearX', 'AShearY', 'A', 'B', 'C', 'D', "
                    "'WorldX', 'WorldY'])")
                  .toString(),
              "");
    EXPECT_EQ(quiet(std::string(kRoundTrip) +
                    "(hand.getData(), ['Length', 'X', 'Y', 'Rotation', 'ScaleX', 'ScaleY', 'ShearX', 'ShearY'])")
                  .toString(),
              "");
    // A setter given 'yes' stores true and one given 0 stores false; `hand` is bone index 1, since
    // root is index 0.
    EXPECT_FALSE(quiet("hand.setActive(false); hand.isActive()").toBoolean());
    EXPECT_TRUE(quiet("hand.setActive('yes'); hand.isActive()").toBoolean());
    EXPECT_FALSE(quiet("hand.setAppliedValid(0); hand.isAppliedValid()").toBoolean());
    EXPECT_TRUE(quiet("hand.getData().setSkinRequired(1); hand.getData().isSkinRequired()").toBoolean());
    EXPECT_EQ(quiet("hand.getData().getName()").toString(), "hand");
    EXPECT_EQ(quiet("hand.getData().getIndex()").toNumber(), 1);

    // The setup pose comes back from the data; the world waits for the next update.
    eval("hand.updateWorldTransform(); var worldX = hand.getWorldX(); hand.getData().setX(9);");
    // `setToSetupPose` copies the data's x (9) into the bone but leaves the world x from the last
    // update untouched.
    EXPECT_TRUE(quiet("hand.setX(5); hand.setToSetupPose(); hand.getX() === 9 && hand.getWorldX() === worldX")
                    .toBoolean());
}

TEST_F(SpineBoneBindings, WorldValuesFollowTheMatrix) {
    // A parent turned 90 degrees: its x axis is up, its y axis to the left.
    eval("root.setA(0); root.setB(-1); root.setC(1); root.setD(0);"
         "hand.setA(2); hand.setB(0); hand.setC(0); hand.setD(0.5); hand.setAppliedRotation(33);");
    // The expected values come from the matrix alone. Here rotation X is atan2(c, a) = atan2(0, 2)
    // = 0, rotation Y is atan2(d, b) = atan2(0.5, 0) = 90, scale X is √(a²+c²) = 2 and scale Y is
    // √(b²+d²) = 0.5. The 1e-4 tolerance allows for 32-bit storage.
    struct Case {
        const char* code;
        double expected;
    };
    const Case cases[] = {
        {"hand.getWorldRotationX()", 0},
        {"hand.getWorldRotationY()", 90},
        {"hand.getWorldScaleX()", 2},
        {"hand.getWorldScaleY()", 0.5},
        // x axis (2, 0) in the parent's frame: atan2(pa*c - pc*a, pd*a - pb*c) = atan2(-2, 0).
        {"hand.getWorldToLocalRotationX()", -90},
        // y axis (0, 0.5): atan2(pa*d - pc*b, pd*b - pb*d) = atan2(0, 0.5).
        {"hand.getWorldToLocalRotationY()", 0},
        // Without a parent: the applied rotation.
        {"root.setAppliedRotation(12); root.getWorldToLocalRotationX()", 12},
        {"root.getWorldToLocalRotationY()", 12},
    };
    for (const Case& c : cases) {
        EXPECT_NEAR(quiet(c.code).toNumber(), c.expected, 1e-4) << c.code;
    }
    // With a 3-4-5 matrix, scale X is √(3²+4²) = 5, rotation X is atan2(4, 3) ≈ 53.13° and
    // rotation Y is atan2(3, -4) ≈ 143.13°.
    eval("hand.setA(3); hand.setC(4); hand.setB(-4); hand.setD(3);");
    EXPECT_NEAR(quiet("hand.getWorldScaleX()").toNumber(), 5, 1e-5);
    EXPECT_NEAR(quiet("hand.getWorldRotationX()").toNumber(), std::atan2(4.0, 3.0) * 180 / M_PI, 1e-3);
    EXPECT_NEAR(quiet("hand.getWorldRotationY()").toNumber(), std::atan2(3.0, -4.0) * 180 / M_PI, 1e-3);

    // A quarter turn of the identity; the position stays.
    eval("hand.setA(1); hand.setB(0); hand.setC(0); hand.setD(1); hand.setWorldX(3); hand.setWorldY(4);"
         "hand.setAppliedValid(true); hand.rotateWorld(90);");
    // Turning the identity by 90° (cos 0, sin 1) gives a = 0, b = -1, c = 1, d = 0. The position
    // is kept and the applied-valid flag is cleared, which reads as 0 in the numeric comparison.
    // The tolerance absorbs the cosine of 90° not being exactly zero.
    const Case turned[] = {{"hand.getA()", 0},      {"hand.getB()", -1},     {"hand.getC()", 1},
                           {"hand.getD()", 0},      {"hand.getWorldX()", 3}, {"hand.getWorldY()", 4},
                           {"hand.isAppliedValid()", 0}};
    for (const Case& c : turned) {
        EXPECT_NEAR(quiet(c.code).toNumber(), c.expected, 1e-6) << c.code;
    }
}

TEST_F(SpineBoneBindings, UpdateWorldTransformTakesNoValuesOrAllSeven) {
    // The no-argument form works from the local transform, which puts hand at world x 8.
    eval("root.updateWorldTransform(); hand.updateWorldTransform(); var x = hand.getX();");
    // From the local transform: hand sits at (8, 0) on an unturned root.
    EXPECT_NEAR(quiet("hand.getWorldX()").toNumber(), 8, 1e-5);
    EXPECT_TRUE(quiet("hand.update(); hand.isAppliedValid()").toBoolean());
    // The seven-value form writes the applied values (ax 1, ay 2, rotation 0, scale 1 and 1, shear
    // 0 and 0), marks them valid and leaves the local x as it was.
    quiet("hand.updateWorldTransform(1, 2, 0, 1, 1, 0, 0)");
    EXPECT_TRUE(quiet("hand.getAX() === 1 && hand.getAY() === 2 && hand.isAppliedValid() && hand.getX() === x")
                    .toBoolean());
    EXPECT_NEAR(quiet("hand.getWorldX()").toNumber(), 1, 1e-5);
    EXPECT_NEAR(quiet("hand.getWorldY()").toNumber(), 2, 1e-5);
    const std::pair<const char*, const char*> refused[] = {
        {"hand.updateWorldTransform(5, 6, 7)", "): wrong number of arguments: 3\n"},
        {"hand.updateWorldTransform(5, 6, 0, 1, 1, 0, '0')", "): wrong number of arguments: 7\n"},
        {"hand.updateWorldTransform(5, 6, 0, 1, 1, 0, NaN)", "): wrong number of arguments: 7\n"},
        {"hand.rotateWorld('90')", "js_keel_spine_Bone_rotateWorld : Error processing arguments"},
        {"hand.setX(NaN)", "js_keel_spine_Bone_setX : Error processing arguments"},
        {"hand.setActive()", "): wrong number of arguments: 0, was expecting 1\n"},
    };
    // A bad value inside a seven-value call is reported as a wrong argument count of 7, and no
    // report says "was expecting 7". The check after the loop confirms that no refused call
    // changed the bone.
    for (const auto& c : refused) {
        expectRefused(c.first, c.second);
        EXPECT_EQ(stderrOf(c.first).find("was expecting 7"), std::string::npos) << c.first;
    }
    EXPECT_TRUE(quiet("hand.getAX() === 1 && hand.getX() === x && hand.getWorldY() === 2 && hand.getA() === 1")
                    .toBoolean());
}

TEST_F(SpineBoneBindings, LinksKeepTheirObjects) {
    const char* const truths[] = {
        "root.getParent() === null && hand.getParent() === root",
        "hand.getChildren().length === 0",
        "root.getChildren() !== root.getChildren() && root.getChildren()[0] === hand",
        "hand.getData() === hand.getData() && hand.getData() instanceof spine.BoneData",
        "hand.getData().getParent() === root.getData() && root.getData().getParent() === null",
        "root.getData().getIndex() === 0",
        "hand.getSkeleton() === skeleton && hand.getSkeleton() instanceof spine.Skeleton",
    };
    for (const char* truth : truths) {
        EXPECT_TRUE(quiet(truth).toBoolean()) << truth;
    }
}

TEST_F(SpineBoneBindings, TransformModesAreTheRuntimesFive) {
    // The cases run in order on the same data, so a refused case expects the 4 left by the case
    // before it. The numbers show -1 stored as 0, true as 1 and 4.9 as 4, while the string '3', 5
    // and 1e10 are refused.
    eval("var handData = hand.getData();");
    struct Case {
        const char* code;
        bool taken;
        double mode; // afterwards
    };
    const Case cases[] = {
        {"handData.setTransformMode(3)", true, 3},   {"handData.setTransformMode(-1)", true, 0},
        {"handData.setTransformMode(true)", true, 1}, {"handData.setTransformMode(4.9)", true, 4},
        {"handData.setTransformMode('3')", false, 4}, {"handData.setTransformMode(5)", false, 4},
        {"handData.setTransformMode(1e10)", false, 4},
    };
    for (const Case& c : cases) {
        if (c.taken) {
            quiet(c.code);
        } else {
            expectRefused(c.code, "js_keel_spine_BoneData_setTransformMode : Error processing arguments");
        }
        EXPECT_EQ(quiet("handData.getTransformMode()").toNumber(), c.mode) << c.code;
    }
    expectRefused("handData.setX(NaN)", "js_keel_spine_BoneData_setX : Error processing arguments");
    expectRefused("handData.setLength()", "): wrong number of arguments: 0, was expecting 1\n");
}

TEST_F(SpineBoneBindings, YDownHoldsForTheProcessAcrossARestart) {
    // The guard resets the process-wide flag when the test ends, even on an early fatal return, so
    // later tests start with y-down off.
    struct ResetYDown {
        ~ResetYDown() { spine::Bone::setYDown(false); }
    } reset;
    EXPECT_FALSE(quiet("spine.Bone.isYDown()").toBoolean());
    eval("root.updateWorldTransform();");
    EXPECT_NEAR(quiet("root.getD()").toNumber(), 1, 1e-6);
    // The flag is set with 1, must survive the runtime restart and the reload of the skeleton, and
    // then flips root's d from 1 to -1.
    quiet("spine.Bone.setYDown(1)");
    expectRefused("spine.Bone.setYDown()", "): wrong number of arguments: 0, was expecting 1\n");

    restartAndWait();
    loadRuntimeSkeleton();
    EXPECT_TRUE(quiet("spine.Bone.isYDown()").toBoolean());
    // The skeleton's vertical scale reads negated: every world y flips.
    eval("root.updateWorldTransform(); hand.updateWorldTransform();");
    EXPECT_NEAR(quiet("root.getD()").toNumber(), -1, 1e-6);
    quiet("spine.Bone.setYDown(false)");
    EXPECT_FALSE(spine::Bone::isYDown());
}

TEST_F(SpineBoneBindings, BonesOfAFreedSkeletonAnswerNothing) {
    // The skeleton is deleted behind the script's back; its bones' wrappers then report "Invalid
    // Native Object", while a static method called with a stale `this` still answers.
    auto* other = new spine::Skeleton(skeletonData);
    publish("otherRoot", other->findBone("root"));
    EXPECT_EQ(quiet("otherRoot.getX()").toNumber(), 0);
    delete other;
    expectRefused("otherRoot.getX()", "js_keel_spine_Bone_getX : Invalid Native Object");
    expectRefused("otherRoot.setX()", "js_keel_spine_Bone_setX : Invalid Native Object");
    // Statics need no bone.
    EXPECT_FALSE(quiet("spine.Bone.isYDown.call(otherRoot)").toBoolean());
}

} // namespace
} // namespace keeltest
