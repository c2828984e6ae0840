// World transforms: the five transform modes against geometric facts,
// skeleton position, scale and y-down, and the applied transform.

#include "support/SpineFixtures.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

using namespace spine;
using namespace spine_test;

namespace {

// A root turned 90 degrees with scale (sx, 2) and a child at x 10 turned 30
// degrees in the given mode.
std::string twoBones(const char* mode, float parentScaleX) {
    // The mode is spliced into the JSON unescaped, and std::to_string renders the scale with six
    // decimals, such as 2.000000 or -2.000000, both valid JSON numbers.
    return std::string(R"({"bones": [
        {"name": "root", "rotation": 90, "scaleX": )") +
           std::to_string(parentScaleX) + R"(, "scaleY": 2},
        {"name": "child", "parent": "root", "x": 10, "rotation": 30, "transform": ")" + mode + R"("}]})";
}

// The columns of a bone's world matrix: (a, c) is the world X axis and (b, d) the Y axis, so their
// lengths are the world scales and the sign of the determinant tells whether the bone is mirrored.
struct Axes {
    float a, b, c, d;
    // Angle of the X axis in degrees, within (-180, 180] as atan2 gives it.
    float rotationX() const { return std::atan2(c, a) * 180 / 3.14159265f; }
    float scaleX() const { return std::sqrt(a * a + c * c); }
    float scaleY() const { return std::sqrt(b * b + d * d); }
    float det() const { return a * d - b * c; }
};

// Loads the two-bone skeleton and returns the child's world axes; on a failed load the zero matrix
// makes every caller's check fail instead of touching a null skeleton.
Axes childAxes(const char* mode, float parentScaleX = 2) {
    LoadedSkeleton loaded = loadJson(twoBones(mode, parentScaleX).c_str());
    EXPECT_TRUE(loaded.skeleton) << loaded.error;
    if (!loaded.skeleton) return Axes{0, 0, 0, 0};
    Bone* child = loaded.skeleton->findBone("child");
    // The root's 90 degree turn sends the child's x offset 10, scaled by sx, onto world Y: sx 2
    // gives (0, 20) and sx -2 gives (0, -20), in every mode.
    EXPECT_NEAR(0, child->getWorldX(), 1e-4);
    EXPECT_NEAR(10 * parentScaleX, child->getWorldY(), 1e-4) << mode;
    return Axes{child->getA(), child->getB(), child->getC(), child->getD()};
}

// The parent turns 90 with scale 2 on both axes, so an inherited rotation adds to the child's 30
// to give 120 and an inherited scale gives 2 on both axes; a positive determinant in every row
// shows that no mode mirrors an unmirrored chain.
TEST(TransformModes, WhatEachModeInherits) {
    const struct {
        const char* mode;
        float rotation, scaleX, scaleY;
    } cases[] = {
        {"normal", 120, 2, 2},                // parent rotation and scale
        {"onlyTranslation", 30, 1, 1},        // neither
        {"noRotationOrReflection", 30, 2, 2}, // scale only
        {"noScale", 120, 1, 1},               // rotation only
        {"noScaleOrReflection", 120, 1, 1},
        {"noSuchMode", 120, 2, 2},            // unknown words read as normal
    };
    for (const auto& c : cases) {
        Axes axes = childAxes(c.mode);
        EXPECT_NEAR(c.rotation, axes.rotationX(), 1e-3) << c.mode;
        EXPECT_NEAR(c.scaleX, axes.scaleX(), 1e-4) << c.mode;
        EXPECT_NEAR(c.scaleY, axes.scaleY(), 1e-4) << c.mode;
        EXPECT_GT(axes.det(), 0) << c.mode;
    }
}

// With scaleX -2 the root's X axis is flipped, so normal mode passes the mirror on; noScale keeps
// the mirror at unit scale, and noScaleOrReflection drops it.
TEST(TransformModes, ReflectionKeptOnlyByNoScale) {
    // A mirrored parent: its determinant is negative.
    EXPECT_LT(childAxes("normal", -2).det(), 0);
    Axes noScale = childAxes("noScale", -2);
    EXPECT_LT(noScale.det(), 0);
    EXPECT_NEAR(1, noScale.scaleX(), 1e-4);
    Axes noReflection = childAxes("noScaleOrReflection", -2);
    EXPECT_GT(noReflection.det(), 0);
    EXPECT_NEAR(1, noReflection.scaleY(), 1e-4);
}

// Skeleton position offsets world positions and skeleton scale multiplies the matrix: body sits 10
// above the skeleton origin, so at (5, 7) its world Y is 17, and scaleX 2 makes a equal 2.
TEST(SkeletonTransform, PositionScaleAndYDown) {
    LoadedSkeleton loaded = loadJson();
    ASSERT_TRUE(loaded.skeleton);
    Skeleton& skeleton = *loaded.skeleton;
    Bone* body = skeleton.findBone("body");
    skeleton.setPosition(5, 7);
    skeleton.setScaleX(2);
    skeleton.updateWorldTransform();
    EXPECT_FLOAT_EQ(5, body->getWorldX());
    EXPECT_FLOAT_EQ(17, body->getWorldY());
    EXPECT_FLOAT_EQ(2, body->getA());

    // Y-down is a static setting shared by every bone: it shows as a skeleton scale Y of -1 and
    // puts the body's offset below the origin.
    Bone::setYDown(true);
    skeleton.updateWorldTransform();
    EXPECT_FLOAT_EQ(-1, skeleton.getScaleY());
    EXPECT_FLOAT_EQ(-3, body->getWorldY());  // 7 - 10
    EXPECT_FLOAT_EQ(-1, body->getD());
    // Reset before the test ends, or every later test in the process would pose upside down.
    Bone::setYDown(false);
    skeleton.updateWorldTransform();
    EXPECT_FLOAT_EQ(17, body->getWorldY());
}

// Skeleton position, non-uniform scale and shear make the decomposition non-trivial; once the
// applied values are marked stale, recovering them from the world matrix must give back each
// bone's local values.
TEST(BoneTransform, AppliedTransformRecoveredFromWorld) {
    LoadedSkeleton loaded = loadJson(R"({"bones": [
        {"name": "root", "x": 3, "rotation": 20, "scaleX": 1.5},
        {"name": "child", "parent": "root", "x": 10, "y": -4, "rotation": 30, "scaleX": 1.5, "scaleY": 0.5,
         "shearY": 10}]})");
    ASSERT_TRUE(loaded.skeleton) << loaded.error;
    loaded.skeleton->setPosition(2, 1);
    loaded.skeleton->updateWorldTransform();
    for (Bone* bone : loaded.skeleton->getBones()) {
        // Marks the applied values stale; the next call has to set the flag again.
        bone->setAppliedValid(false);
        bone->updateAppliedTransform();
        EXPECT_TRUE(bone->isAppliedValid());
        // The root's applied x comes out as its local 3 although its world x is 5, so the skeleton
        // offset (2, 1) is taken out.
        EXPECT_NEAR(bone->getX(), bone->getAX(), 1e-4);
        EXPECT_NEAR(bone->getY(), bone->getAY(), 1e-4);
        EXPECT_NEAR(bone->getRotation(), bone->getAppliedRotation(), 1e-3);
        EXPECT_NEAR(bone->getScaleX(), bone->getAScaleX(), 1e-4);
        EXPECT_NEAR(bone->getScaleY(), bone->getAScaleY(), 1e-4);
        EXPECT_NEAR(bone->getShearY(), bone->getAShearY(), 1e-3);
    }
}

// From identity world axes, rotateWorld(90) gives a 0, b -1, c 1, d 0 and leaves the world
// position (4, 0) alone, and the applied values are then reported stale.
TEST(BoneTransform, RotateWorldAndConversions) {
    LoadedSkeleton loaded = loadJson(R"({"bones": [{"name": "root"}, {"name": "b", "parent": "root", "x": 4}]})");
    ASSERT_TRUE(loaded.skeleton);
    Bone* root = loaded.skeleton->getRootBone();
    Bone* b = loaded.skeleton->findBone("b");
    b->rotateWorld(90);
    EXPECT_NEAR(0, b->getA(), 1e-6);
    EXPECT_NEAR(-1, b->getB(), 1e-6);
    EXPECT_NEAR(1, b->getC(), 1e-6);
    EXPECT_NEAR(0, b->getD(), 1e-6);
    EXPECT_FLOAT_EQ(4, b->getWorldX());
    EXPECT_FALSE(b->isAppliedValid());
    EXPECT_NEAR(90, b->getWorldRotationX(), 1e-4);
    // With an unrotated root, the world angle and the angle in the parent's frame are both 90.
    EXPECT_NEAR(90, b->getWorldToLocalRotationX(), 1e-4);
    float x, y;
    // Local (2, 0) maps to x = a*2 + b*0 + 4 = 4 and y = c*2 + d*0 + 0 = 2; worldToLocal then
    // inverts it back to (2, 0), with x and y serving as both input and output.
    b->localToWorld(2, 0, x, y);
    EXPECT_NEAR(4, x, 1e-5);
    EXPECT_NEAR(2, y, 1e-5);
    b->worldToLocal(x, y, x, y);
    EXPECT_NEAR(2, x, 1e-5);
    EXPECT_NEAR(0, y, 1e-5);
    EXPECT_EQ(nullptr, root->getParent());
    EXPECT_EQ(1u, root->getChildren().size());
}

// Slots count as owners of the attachments they show: each change of the shown attachment moves
// the reference count, and showing the same attachment again adds nothing.
TEST(SkeletonSetup, SlotsHoldTheAttachmentsTheyShow) {
    LoadedSkeleton loaded = loadJson();
    ASSERT_TRUE(loaded.skeleton);
    Slot* arm = loaded.skeleton->findSlot("arm");
    Attachment* shown = arm->getAttachment();
    ASSERT_TRUE(shown);
    // The count may include other holders such as the skin, so only differences from it are
    // checked.
    const int held = shown->getRefCount();
    arm->setAttachment(nullptr);
    EXPECT_EQ(held - 1, shown->getRefCount());
    loaded.skeleton->setSlotsToSetupPose();
    ASSERT_EQ(shown, arm->getAttachment());
    EXPECT_EQ(held, shown->getRefCount());
    loaded.skeleton->setSlotsToSetupPose();  // shown again: no second reference
    EXPECT_EQ(held, shown->getRefCount());

    // A point attachment only a skin and the slot hold: removed from the skin
    // while shown, it stays until the slot lets go (AddressSanitizer sees
    // any use after its free, and a leak if it never goes).
    Skin* skin = loaded.data->getDefaultSkin();
    // Skin entries are keyed by slot index and name, and the slot's index in the skeleton data is
    // that key.
    const size_t index = static_cast<size_t>(arm->getData().getIndex());
    skin->setAttachment(index, "point", new PointAttachment("point"));
    loaded.skeleton->setAttachment("arm", "point");
    Attachment* point = arm->getAttachment();
    ASSERT_TRUE(point && point->getRTTI().isExactly(PointAttachment::rtti));
    // One reference from the skin and one from the slot.
    EXPECT_EQ(2, point->getRefCount());
    skin->removeAttachment(index, "point");
    EXPECT_EQ(point, arm->getAttachment());
    EXPECT_EQ(1, point->getRefCount());
    EXPECT_STREQ("point", point->getName().buffer());
    // Showing the original attachment again releases the slot's last hold on the point attachment,
    // so it is freed here.
    arm->setAttachment(shown);
}

// No skin is set at load, so slots show default-skin attachments; setting alt replaces the arm
// slot's mesh with alt's entry of the same name.
TEST(SkeletonSetup, SkinsAttachmentsAndLookups) {
    LoadedSkeleton loaded = loadJson();
    ASSERT_TRUE(loaded.skeleton);
    Skeleton& skeleton = *loaded.skeleton;
    Slot* arm = skeleton.findSlot("arm");
    MeshAttachment* parent = static_cast<MeshAttachment*>(arm->getAttachment());
    ASSERT_TRUE(parent);
    EXPECT_EQ(nullptr, skeleton.getSkin());

    skeleton.setSkin("alt");
    ASSERT_TRUE(skeleton.getSkin());
    Attachment* linked = arm->getAttachment();
    EXPECT_NE(parent, linked);  // the slot follows the new skin's attachment of that name
    EXPECT_EQ(linked, skeleton.getAttachment("arm", "arm"));
    // While alt is set, the skeleton's lookup for slot 1 and trail gives the default skin's entry.
    EXPECT_EQ(skeleton.getData()->getDefaultSkin()->getAttachment(1, "trail"), skeleton.getAttachment(1, "trail"));

    skeleton.setAttachment("arm", "trail");
    EXPECT_TRUE(arm->getAttachment()->getRTTI().isExactly(PathAttachment::rtti));
    skeleton.setAttachment("arm", "nothing by that name");  // unknown names change nothing
    EXPECT_TRUE(arm->getAttachment()->getRTTI().isExactly(PathAttachment::rtti));
    // An unknown slot name is tolerated as well; the empty name then clears the arm slot.
    skeleton.setAttachment("no slot", "arm");
    skeleton.setAttachment("arm", "");
    EXPECT_EQ(nullptr, arm->getAttachment());
    // Setup attachments are resolved through the current skin, so alt's linked mesh comes back.
    skeleton.setSlotsToSetupPose();
    EXPECT_EQ(linked, arm->getAttachment());

    // An unknown skin name leaves no skin set, and lookups of missing names report -1 or null.
    skeleton.setSkin("no such skin");
    EXPECT_EQ(nullptr, skeleton.getSkin());
    EXPECT_EQ(-1, skeleton.findBoneIndex("ghost"));
    EXPECT_EQ(1, skeleton.findSlotIndex("arm"));
    EXPECT_TRUE(skeleton.findIkConstraint("aim"));
    EXPECT_FALSE(skeleton.findPathConstraint("aim"));

    float x, y, width, height;
    Vector<float> scratch;
    // With no skin, the arm shows its setup mesh from the default skin again before bounds are
    // taken.
    skeleton.setSlotsToSetupPose();
    skeleton.updateWorldTransform();
    skeleton.getBounds(x, y, width, height, scratch);
    // Region body spans x 0..20 at y 5..15; mesh arm x 20..30, y 5..15.
    EXPECT_NEAR(0, x, 1e-4);
    EXPECT_NEAR(5, y, 1e-4);
    EXPECT_NEAR(30, width, 1e-4);
    EXPECT_NEAR(10, height, 1e-4);
}

// Bones and constraints enter the update cache in constraint order, each constraint after the
// bones it reads; items marked as skin-required stay inactive and out of the cache until a skin
// naming them is set.
TEST(SkeletonSetup, UpdateOrderFollowsConstraintOrderAndSkins) {
    LoadedSkeleton loaded = loadJson(R"({"bones": [
        {"name": "root"}, {"name": "a", "parent": "root"}, {"name": "b", "parent": "a"},
        {"name": "gear", "parent": "root", "skin": true}],
      "ik": [{"name": "late", "order": 1, "bones": ["b"], "target": "root"}],
      "transform": [{"name": "early", "order": 0, "bones": ["a"], "target": "root"},
                    {"name": "needsGear", "order": 2, "skin": true, "bones": ["b"], "target": "gear"}],
      "skins": [{"name": "gear", "bones": ["gear"], "transform": ["needsGear"]}]})");
    ASSERT_TRUE(loaded.skeleton) << loaded.error;
    Skeleton& skeleton = *loaded.skeleton;
    // Only bones, IK and transform constraints occur in this skeleton, so every other item is read
    // as a transform constraint.
    auto order = [&]() {
        std::string names;
        for (Updatable* item : skeleton.getUpdateCacheList()) {
            if (item->getRTTI().isExactly(Bone::rtti))
                names += static_cast<Bone*>(item)->getData().getName().buffer();
            else if (item->getRTTI().isExactly(IkConstraint::rtti))
                names += static_cast<IkConstraint*>(item)->getData().getName().buffer();
            else
                names += static_cast<TransformConstraint*>(item)->getData().getName().buffer();
            // Each name is followed by one space, so the expected strings end with one.
            names += " ";
        }
        return names;
    };
    EXPECT_EQ("root a early b late ", order());
    EXPECT_FALSE(skeleton.findBone("gear")->isActive());
    EXPECT_FALSE(skeleton.findTransformConstraint("needsGear")->isActive());

    // The gear skin lists both the bone and the constraint, so setting it activates both and
    // appends them to the cache.
    skeleton.setSkin("gear");
    EXPECT_TRUE(skeleton.findBone("gear")->isActive());
    EXPECT_EQ("root a early b late gear needsGear ", order());
    // printUpdateCache writes to stdout, so gtest's capture collects its text.
    testing::internal::CaptureStdout();
    skeleton.printUpdateCache();
    EXPECT_EQ("bone root\nbone a\ntransform constraint early\nbone b\nik constraint late\nbone gear\n"
              "transform constraint needsGear\n",
              testing::internal::GetCapturedStdout());
}

} // namespace
