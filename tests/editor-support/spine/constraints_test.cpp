// IK, transform and path constraints against hand-computed poses.

#include "support/SpineFixtures.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

using namespace spine;
using namespace spine_test;

namespace {

// Checks both coordinates within 1e-3 and tags any failure with the given label, so a looped case
// shows which input broke.
void expectPoint(float x, float y, float actualX, float actualY, const std::string& what) {
    EXPECT_NEAR(x, actualX, 1e-3) << what;
    EXPECT_NEAR(y, actualY, 1e-3) << what;
}

// Reads the angle of the bone's world x axis from the first column (a, c) of its world matrix, in
// degrees; atan2 keeps it within -180 to 180, so a bone pointing up the y axis gives 90.
float worldRotation(Bone& bone) { return std::atan2(bone.getC(), bone.getA()) * 180 / 3.14159265f; }

TEST(IkConstraint, OneBonePointsAtTheTargetByMix) {
    // The arm lies along x from the root with length 10 and the target sits 20 up the y axis. Full
    // mix turns the arm to 90 and mix 0.5 stops halfway at 45. With stretch the 10-long arm must
    // scale by 20 / 10 = 2 along its length, and uniform applies the same 2 across it.
    const struct {
        float mix;
        bool stretch, uniform;
        float rotation, scaleX, scaleY;
    } cases[] = {
        {1, false, false, 90, 1, 1},
        {0.5f, false, false, 45, 1, 1},
        {1, true, false, 90, 2, 1},  // length 10 stretched to the target 20 away
        {1, true, true, 90, 2, 2},
    };
    for (const auto& c : cases) {
        // std::to_string writes 0.5f as 0.500000, which is still a valid JSON number; the booleans
        // are spelled as JSON literals.
        std::string json = R"({"bones": [{"name": "root"}, {"name": "arm", "parent": "root", "length": 10},
            {"name": "target", "parent": "root", "y": 20}],
          "ik": [{"name": "aim", "bones": ["arm"], "target": "target", "mix": )" +
                           std::to_string(c.mix) + ", \"stretch\": " + (c.stretch ? "true" : "false") +
                           ", \"uniform\": " + (c.uniform ? "true" : "false") + "}]}";
        LoadedSkeleton loaded = loadJson(json.c_str());
        ASSERT_TRUE(loaded.skeleton) << loaded.error;
        Bone* arm = loaded.skeleton->findBone("arm");
        // The world values are read straight after loading, with no explicit updateWorldTransform
        // call in this test.
        EXPECT_NEAR(c.rotation, worldRotation(*arm), 1e-3) << c.mix;
        EXPECT_NEAR(c.scaleX, arm->getWorldScaleX(), 1e-4);
        EXPECT_NEAR(c.scaleY, arm->getWorldScaleY(), 1e-4);
        EXPECT_FLOAT_EQ(0, arm->getRotation());  // local values stay
    }
}

TEST(IkConstraint, TwoBonesReachTheTargetBendingEitherWay) {
    for (const char* bend : {"true", "false"}) {
        for (const char* scale : {"1", "1.5"}) {  // 1.5: the non-uniform parent solve
            // The target at (10, 10) is sqrt(200) = 14.14 from the root, inside the chain's reach
            // of 10 + 10 = 20, so both bend directions must put the lower bone's tip on it. With a
            // uniform upper bone, the 10, 10, 14.14 triangle has its right angle at the elbow.
            std::string json = std::string(R"({"bones": [{"name": "root"},
                {"name": "upper", "parent": "root", "length": 10, "scaleY": )") +
                               scale + R"(},
                {"name": "lower", "parent": "upper", "x": 10, "length": 10},
                {"name": "target", "parent": "root", "x": 10, "y": 10}],
              "ik": [{"name": "limb", "bones": ["upper", "lower"], "target": "target", "bendPositive": )" +
                               bend + "}]}";
            LoadedSkeleton loaded = loadJson(json.c_str());
            ASSERT_TRUE(loaded.skeleton) << loaded.error;
            Bone* upper = loaded.skeleton->findBone("upper");
            Bone* lower = loaded.skeleton->findBone("lower");
            float tipX, tipY;
            // The tip is the point 10 along the lower bone, its full length, taken into world
            // space.
            lower->localToWorld(10, 0, tipX, tipY);
            expectPoint(10, 10, tipX, tipY, std::string("bend ") + bend + " scale " + scale);
            // Positive bends turn the elbow counter-clockwise (by a right angle
            // here when the upper bone's scale is uniform).
            float turn = worldRotation(*lower) - worldRotation(*upper);
            // Matches exactly "1", because the second character is the terminator, and so tells it
            // apart from "1.5"; the non-uniform case checks only the sign of the turn.
            if (scale[0] == '1' && scale[1] == 0)
                EXPECT_NEAR(bend[0] == 't' ? 90 : -90, turn, 1e-2) << bend;
            else
                EXPECT_GT(bend[0] == 't' ? turn : -turn, 0) << bend << " " << scale;
        }
    }
}

TEST(IkConstraint, OutOfReachStretchesOrPointsStraight) {
    for (bool stretch : {false, true}) {
        // The target at (30, 0) lies 30 away while the two bones reach only 10 + 10 = 20. Without
        // stretch they line up along x and the tip stops at 20; with stretch it reaches 30.
        std::string json = std::string(R"({"bones": [{"name": "root"},
            {"name": "upper", "parent": "root", "length": 10},
            {"name": "lower", "parent": "upper", "x": 10, "length": 10},
            {"name": "target", "parent": "root", "x": 30}],
          "ik": [{"name": "limb", "bones": ["upper", "lower"], "target": "target", "stretch": )") +
                           (stretch ? "true" : "false") + "}]}";
        LoadedSkeleton loaded = loadJson(json.c_str());
        ASSERT_TRUE(loaded.skeleton) << loaded.error;
        Bone* lower = loaded.skeleton->findBone("lower");
        float tipX, tipY;
        lower->localToWorld(10, 0, tipX, tipY);
        expectPoint(stretch ? 30 : 20, 0, tipX, tipY, stretch ? "stretch" : "straight");
    }
}

// Constraints the runtime cannot solve are skipped, not crashed on.
TEST(IkConstraint, RootChainsAndMissingTargetsAreSkipped) {
    // The root starts turned 10 degrees with the target 50 up, so any solve that moved the root
    // would change its world rotation from 10.
    LoadedSkeleton loaded = loadJson(R"({"bones": [{"name": "root", "rotation": 10}, {"name": "child", "parent": "root", "length": 5},
          {"name": "target", "parent": "root", "y": 50}],
        "ik": [{"name": "onRoot", "bones": ["root"], "target": "target"},
               {"name": "fromRoot", "order": 1, "bones": ["root", "child"], "target": "target"}]})");
    ASSERT_TRUE(loaded.skeleton) << loaded.error;
    EXPECT_NEAR(10, worldRotation(*loaded.skeleton->getRootBone()), 1e-4);
    IkConstraint* ik = loaded.skeleton->findIkConstraint("onRoot");
    // Clearing the target and applying once must not crash; the updateCache that follows is
    // expected to leave the constraint inactive.
    ik->setTarget(nullptr);
    ik->apply();
    loaded.skeleton->updateCache();
    EXPECT_FALSE(ik->isActive());
    // No expectation follows: the test passes if a world update with the target-less constraint
    // returns.
    loaded.skeleton->updateWorldTransform();
}

// Bone "b" at (5, 0) turned 10 degrees; target "t" at (30, 40), turned 60
// degrees, scale 2. Mixes 1 except where the case says.
std::string transformSkeleton(const char* options) {
    // options are spliced in as the last members of the constraint object, so they must be JSON
    // members with no trailing comma.
    return std::string(R"({"bones": [{"name": "root"},
        {"name": "t", "parent": "root", "x": 30, "y": 40, "rotation": 60, "scaleX": 2, "scaleY": 2},
        {"name": "b", "parent": "root", "x": 5, "rotation": 10}],
      "transform": [{"name": "follow", "bones": ["b"], "target": "t", )") +
           options + "}]}";
}

TEST(TransformConstraint, FourModes) {
    // Both bones hang directly off an unrotated root, so their local values equal their world
    // values and the local cases expect the same numbers as the world ones. Full mixes move b onto
    // t at (30, 40), 60 degrees, scale 2. Half mixes go halfway from (5, 0) and 10 degrees, giving
    // (17.5, 20) and 35, while scaleMix 0 leaves scale 1.
    const struct {
        const char* options;
        float x, y, rotation, scale;
    } cases[] = {
        {R"("rotateMix": 1)", 30, 40, 60, 2},                                // absolute world
        {R"("translateMix": 0.5, "rotateMix": 0.5, "scaleMix": 0)", 17.5f, 20, 35, 1},
        {R"("x": 5, "rotation": 30, "scaleX": 1, "scaleY": 1)", 30 + 5 * 2 * 0.5f, 40 + 5 * 2 * 0.8660254f, 90, 3},
        {R"("relative": true)", 35, 40, 70, 2},                              // relative world: added
        {R"("local": true)", 30, 40, 60, 2},                                 // absolute local
        {R"("local": true, "relative": true)", 35, 40, 70, 2},               // relative local: added (scale x2)
    };
    // In the offset case, x 5 lies along t's axes, which are turned 60 and scaled 2, so it adds
    // (10 cos 60, 10 sin 60) = (5, 8.66). Rotation becomes 60 + 30 = 90, and the scale offset 1
    // added to t's 2 gives 3. The relative cases add b's own values instead: x 5 + 30 = 35 and
    // rotation 10 + 60 = 70.
    for (const auto& c : cases) {
        LoadedSkeleton loaded = loadJson(transformSkeleton(c.options).c_str());
        ASSERT_TRUE(loaded.skeleton) << loaded.error;
        Bone* b = loaded.skeleton->findBone("b");
        expectPoint(c.x, c.y, b->getWorldX(), b->getWorldY(), c.options);
        EXPECT_NEAR(c.rotation, worldRotation(*b), 1e-3) << c.options;
        // Only the x scale is compared; every case sets the same scale on both axes.
        EXPECT_NEAR(c.scale, b->getWorldScaleX(), 1e-4) << c.options;
    }
}

TEST(TransformConstraint, TargetsOnlyBonesOfItsOwnSkeleton) {
    LoadedSkeleton loaded = loadJson(transformSkeleton(R"("rotateMix": 1)").c_str());
    LoadedSkeleton other = loadJson(transformSkeleton(R"("rotateMix": 1)").c_str());
    ASSERT_TRUE(loaded.skeleton && other.skeleton) << loaded.error;
    TransformConstraint* constraint = loaded.skeleton->getTransformConstraints()[0];
    Bone* target = constraint->getTarget();
    ASSERT_NE(nullptr, target);
    // setTarget reports whether it took the target: a null target and a bone of another skeleton
    // are both refused, and the old target is kept.
    EXPECT_FALSE(constraint->setTarget(nullptr));
    EXPECT_FALSE(constraint->setTarget(other.skeleton->getRootBone()));
    EXPECT_EQ(target, constraint->getTarget());
    // The other skeleton may go; the constraint never reached it.
    other.skeleton.reset();
    // This world update, run after the other skeleton is destroyed, must touch only this
    // skeleton's bones.
    loaded.skeleton->updateWorldTransform();
    EXPECT_TRUE(constraint->setTarget(loaded.skeleton->getRootBone()));
    EXPECT_EQ(loaded.skeleton->getRootBone(), constraint->getTarget());
    // getSkeleton must still give the skeleton that created the constraint.
    EXPECT_EQ(loaded.skeleton.get(), &constraint->getSkeleton());
}

TEST(IkConstraint, TargetsOnlyBonesOfItsOwnSkeleton) {
    const char* json = R"({"bones": [{"name": "root"}, {"name": "child", "parent": "root", "length": 5},
          {"name": "target", "parent": "root", "y": 50}],
        "ik": [{"name": "reach", "bones": ["child"], "target": "target"}]})";
    LoadedSkeleton loaded = loadJson(json);
    LoadedSkeleton other = loadJson(json);
    ASSERT_TRUE(loaded.skeleton && other.skeleton) << loaded.error;
    IkConstraint* ik = loaded.skeleton->findIkConstraint("reach");
    Bone* target = ik->getTarget();
    ASSERT_NE(nullptr, target);
    // A bone of the same name in a second skeleton built from the same JSON is still refused.
    EXPECT_FALSE(ik->setTarget(other.skeleton->findBone("target")));
    EXPECT_EQ(target, ik->getTarget());
    // The other skeleton may go; the constraint never reached it.
    other.skeleton.reset();
    loaded.skeleton->updateWorldTransform();
    EXPECT_TRUE(ik->setTarget(loaded.skeleton->getRootBone()));
    EXPECT_EQ(loaded.skeleton->getRootBone(), ik->getTarget());
    // Unlike the transform constraint above, the IK constraint accepts a null target and reports
    // it as taken.
    EXPECT_TRUE(ik->setTarget(nullptr));
    EXPECT_EQ(nullptr, ik->getTarget());
}

// A straight path along x from (0, 0) to (30, 0) on the root.
std::string pathSkeleton(const char* pathOptions, const char* constraintOptions) {
    // Bone a starts turned 45 with length 10 and b sits at its tip, so b's world x shows where a
    // points afterwards. When a is turned to 0 along the path, b lands 10 further along x. The 12
    // vertex values are 6 points, all on y = 0.
    return std::string(R"({"bones": [{"name": "root"},
        {"name": "a", "parent": "root", "rotation": 45, "length": 10},
        {"name": "b", "parent": "a", "x": 10, "length": 10}],
      "slots": [{"name": "rail", "bone": "root", "attachment": "rail"}],
      "skins": [{"name": "default", "attachments": {"rail": {"rail": {"type": "path", )") +
           pathOptions + R"(, "vertexCount": 6, "vertices": [-10, 0, 0, 0, 10, 0, 20, 0, 30, 0, 40, 0],
          "lengths": [30, 60]}}}}],
      "path": [{"name": "follow", "target": "rail", )" +
           constraintOptions + "}]}";
}

TEST(PathConstraint, PlacesAndTurnsBonesAlongThePath) {
    // Position 0.5 of the 30-long path is x 15 and 0.1 is x 3; fixed position 6 is 6 units in. In
    // chain mode b is placed on the path too, 10 on at 13. With fixed spacing 5 and chainScale, b
    // sits 5 on at 8.
    const struct {
        const char* path;
        const char* constraint;
        float ax, bx;
    } cases[] = {
        {R"("constantSpeed": false)", R"("bones": ["a"], "position": 0.5)", 15, 25},
        {R"("constantSpeed": true)", R"("bones": ["a"], "position": 0.5)", 15, 25},
        {R"("constantSpeed": true)", R"("bones": ["a"], "positionMode": "fixed", "position": 6)", 6, 16},
        {R"("constantSpeed": false)", R"("bones": ["a", "b"], "position": 0.1, "rotateMode": "chain")", 3, 13},
        {R"("constantSpeed": true)",
         R"("bones": ["a", "b"], "position": 0.1, "spacingMode": "fixed", "spacing": 5, "rotateMode": "chainScale")",
         3, 8},
        // Past the end: along the last handle's direction.
        {R"("constantSpeed": true)", R"("bones": ["a"], "positionMode": "fixed", "position": 40)", 40, 50},
    };
    for (const auto& c : cases) {
        LoadedSkeleton loaded = loadJson(pathSkeleton(c.path, c.constraint).c_str());
        ASSERT_TRUE(loaded.skeleton) << loaded.error;
        Bone* a = loaded.skeleton->findBone("a");
        Bone* b = loaded.skeleton->findBone("b");
        std::string what = std::string(c.path) + " " + c.constraint;
        expectPoint(c.ax, 0, a->getWorldX(), a->getWorldY(), what);
        // Every case expects a at rotation 0, the heading of the straight path, whatever its setup
        // rotation of 45.
        EXPECT_NEAR(0, worldRotation(*a), 1e-3) << what;
        EXPECT_NEAR(c.bx, b->getWorldX(), 1e-3) << what;
    }
}

// Constant speed over a straight curve and a bent one. Curve 0 runs from
// (0, 0) to (300, 0) with handles at thirds, so x = 300 t and every chord
// is exact. Curve 1 is (300, 0) (460, 0) (460, 320) (300, 320): relative to
// its start x = 480 t (1 - t), y = 320 t^2 (3 - 2 t), symmetric about t = 1/2
// (the point (420, 160), heading straight up: the handles' de Casteljau
// point there is (420, 80)). Its points at t = 1/4, 2/4, 3/4, 1 are (90, 50),
// (120, 160), (90, 270), (0, 320): chords sqrt(90^2 + 50^2) = 10 sqrt(106)
// and sqrt(30^2 + 110^2) = 10 sqrt(130), twice each, so it measures
// 20 (sqrt(106) + sqrt(130)) = 433.948 by 4 chords (444.348 by 10).
TEST(PathConstraint, ConstantSpeedFindsTheCurveByFourChordLengths) {
    // The 9 points are a leading handle, curve 0's four points, curve 1's remaining three and a
    // trailing handle, as laid out in the comment above.
    LoadedSkeleton loaded = loadJson(R"({"bones": [{"name": "root"}, {"name": "a", "parent": "root", "length": 10}],
      "slots": [{"name": "vine", "bone": "root", "attachment": "vine"}],
      "skins": [{"name": "default", "attachments": {"vine": {"vine": {"type": "path", "constantSpeed": true,
        "vertexCount": 9, "vertices": [-100, 0, 0, 0, 100, 0, 200, 0, 300, 0, 460, 0, 460, 320, 300, 320, 140, 320],
        "lengths": [300, 744]}}}}],
      "path": [{"name": "follow", "target": "vine", "bones": ["a"]}]})");
    ASSERT_TRUE(loaded.skeleton) << loaded.error;
    const float bentLength = 20 * (std::sqrt(106.f) + std::sqrt(130.f));
    // With bentLength 433.948 the path measures 733.948. The first case's 0.4 of that is 293.58,
    // short of 300, so a is still on the straight curve and heading 0.
    const float pathLength = 300 + bentLength;
    const struct {
        float position, x, y, rotation;
    } cases[] = {
        // 0.4 of the measured path lies on the straight curve.
        {0.4f, 0.4f * pathLength, 0, 0},
        // Half of the bent curve's 4-chord length past its start: half its
        // 10-chord length by symmetry, so t = 1/2.
        {(300 + bentLength / 2) / pathLength, 420, 160, 90},
    };
    PathConstraint* path = loaded.skeleton->findPathConstraint("follow");
    Bone* a = loaded.skeleton->findBone("a");
    for (const auto& c : cases) {
        // Each case sets the position and then recomputes the world pose before reading a.
        path->setPosition(c.position);
        loaded.skeleton->updateWorldTransform();
        EXPECT_NEAR(c.x, a->getWorldX(), 1e-2) << c.position;
        EXPECT_NEAR(c.y, a->getWorldY(), 1e-2) << c.position;
        EXPECT_NEAR(c.rotation, worldRotation(*a), 1e-2) << c.position;
    }
}

TEST(PathConstraint, SkippedWithoutAPathOrMix) {
    LoadedSkeleton loaded =
        loadJson(pathSkeleton(R"("constantSpeed": true)", R"("bones": ["a"], "position": 0.5, "rotateMix": 0, "translateMix": 0)")
                     .c_str());
    ASSERT_TRUE(loaded.skeleton) << loaded.error;
    Bone* a = loaded.skeleton->findBone("a");
    EXPECT_NEAR(45, worldRotation(*a), 1e-3);
    PathConstraint* path = loaded.skeleton->findPathConstraint("follow");
    path->setRotateMix(1);
    path->setTranslateMix(1);
    loaded.skeleton->findSlot("rail")->setAttachment(nullptr);
    loaded.skeleton->updateWorldTransform();
    EXPECT_NEAR(45, worldRotation(*a), 1e-3);
    path->setTarget(nullptr);
    loaded.skeleton->updateWorldTransform();
    EXPECT_NEAR(45, worldRotation(*a), 1e-3);
}

TEST(PathConstraint, TargetsOnlySlotsOfItsOwnSkeleton) {
    // Both skeletons come from the same JSON, so other has its own slot named rail, a different
    // object from loaded's.
    const std::string json = pathSkeleton(R"("constantSpeed": true)", R"("bones": ["a"], "position": 0.5)");
    LoadedSkeleton loaded = loadJson(json.c_str());
    LoadedSkeleton other = loadJson(json.c_str());
    ASSERT_TRUE(loaded.skeleton && other.skeleton) << loaded.error;
    PathConstraint* path = loaded.skeleton->findPathConstraint("follow");
    Slot* target = path->getTarget();
    ASSERT_NE(nullptr, target);
    EXPECT_FALSE(path->setTarget(other.skeleton->findSlot("rail")));
    EXPECT_EQ(target, path->getTarget());
    // The other skeleton may go; the constraint never reached it.
    other.skeleton.reset();
    loaded.skeleton->updateWorldTransform();
    // Setting the original target again succeeds, and a null target is accepted here as it is for
    // IK.
    EXPECT_TRUE(path->setTarget(target));
    EXPECT_EQ(target, path->getTarget());
    EXPECT_TRUE(path->setTarget(nullptr));
    EXPECT_EQ(nullptr, path->getTarget());
}

} // namespace
