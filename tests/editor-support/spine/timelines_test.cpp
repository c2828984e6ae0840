// The fixture's timelines at chosen times, and the blends of 5.2.

#include "support/SpineFixtures.h"

#include <gtest/gtest.h>

#include <string>

using namespace spine;
using namespace spine_test;

namespace {

// Each test gets a freshly loaded JSON fixture, so poses and constraint values set in one test
// never reach another.
class Timelines : public testing::Test {
protected:
    void SetUp() override {
        loaded = loadJson();
        // A failed load stops the test here and prints the reader's error; the lookups below would
        // otherwise dereference a missing skeleton.
        ASSERT_TRUE(loaded.skeleton) << loaded.error;
        skeleton = loaded.skeleton.get();
        walk = loaded.data->findAnimation("walk");
        jump = loaded.data->findAnimation("jump");
    }

    // Resets the whole skeleton, applies one animation at full alpha from setup without looping,
    // then refreshes world values. lastTime defaults to -1, so the event window opens before the
    // first key; times past the end hold the last key.
    void pose(Animation* animation, float time, float lastTime = -1) {
        skeleton->setToSetupPose();
        events.clear();
        animation->apply(*skeleton, lastTime, time, false, &events, 1, MixBlend_Setup, MixDirection_In);
        skeleton->updateWorldTransform();
    }

    LoadedSkeleton loaded;
    Skeleton* skeleton = nullptr;
    Animation* walk = nullptr;
    Animation* jump = nullptr;
    Vector<Event*> events;
};

TEST_F(Timelines, RotateTranslateColourAtChosenTimes) {
    Bone* body = skeleton->findBone("body");
    Bone* arm = skeleton->findBone("arm");
    Slot* bodySlot = skeleton->findSlot("body");
    // Walk rotates body from 0 to 90 over one second, so 0.25 gives 22.5. Arm x is setup 20 plus a
    // stepped offset of 0 that becomes 10 at 0.5. Body colour fades from white to clear, so alpha
    // and red both read 1 - t.
    const struct {
        float time, rotation, armX, alpha;
    } cases[] = {
        {0, 0, 20, 1}, {0.25f, 22.5f, 20, 0.75f},  // translate is stepped until its next key
        {0.5f, 45, 30, 0.5f}, {1, 90, 30, 0}, {2, 90, 30, 0},
    };
    for (const auto& c : cases) {
        pose(walk, c.time);
        EXPECT_NEAR(c.rotation, body->getRotation(), 1e-4) << c.time;
        EXPECT_NEAR(c.armX, arm->getX(), 1e-4) << c.time;
        EXPECT_NEAR(c.alpha, bodySlot->getColor().a, 1e-6) << c.time;
        EXPECT_NEAR(c.alpha, bodySlot->getColor().r, 1e-6) << c.time;
    }
    // The arm follows the turned body.
    pose(walk, 1);
    EXPECT_NEAR(0, arm->getWorldX(), 1e-4);
    EXPECT_NEAR(10 + 30, arm->getWorldY(), 1e-4);
}

TEST_F(Timelines, CurvedTranslateAndIkMix) {
    Bone* body = skeleton->findBone("body");
    IkConstraint* aim = skeleton->findIkConstraint("aim");
    // Body translate rises linearly from offset 0 to 20 over 0..0.5, and the IK mix rises linearly
    // from 0 to 1 over the whole second.
    pose(jump, 0.25f);
    EXPECT_NEAR(10 + 10, body->getY(), 1e-4);  // linear first segment
    EXPECT_NEAR(0.25f, aim->getMix(), 1e-6);
    EXPECT_EQ(1, aim->getBendDirection());  // the segment's earlier key
    pose(jump, 0.625f);  // a quarter into the eased segment: percent 0.18447
    EXPECT_NEAR(10 + 20 - 20 * 0.18447f, body->getY(), 2e-3);
    // The control points (0.25, 0) and (0.75, 1) are symmetric, so halfway through the eased
    // segment the percent is 0.5 and y is 10 + 20 - 10.
    pose(jump, 0.75f);
    EXPECT_NEAR(10 + 10, body->getY(), 1e-3);
    // bendPositive false takes effect only from the last key.
    pose(jump, 1);
    EXPECT_EQ(-1, aim->getBendDirection());
    EXPECT_FLOAT_EQ(1, aim->getMix());
}

TEST_F(Timelines, AttachmentKeysAndDeform) {
    Slot* arm = skeleton->findSlot("arm");
    // Jump keys the arm slot to no attachment at 0 and to "arm" from 0.25.
    pose(jump, 0.1f);
    EXPECT_EQ(nullptr, arm->getAttachment());
    pose(jump, 0.3f);
    ASSERT_TRUE(arm->getAttachment());
    EXPECT_STREQ("arm", arm->getAttachment()->getName().buffer());

    // The cast relies on the pose at 0.3 having put the arm mesh back on the slot.
    MeshAttachment* mesh = static_cast<MeshAttachment*>(arm->getAttachment());
    pose(walk, 0.5f);
    // Eight floats are four vertices times x and y. At 0.5 the deform is halfway between setup and
    // the key's offsets of 5, 5 on vertex 1; vertex 0 has no offset.
    ASSERT_EQ(8u, arm->getDeform().size());
    EXPECT_FLOAT_EQ(12.5f, arm->getDeform()[2]);  // vertex 1 (10, -5) halfway to (15, 0)
    EXPECT_FLOAT_EQ(-2.5f, arm->getDeform()[3]);
    EXPECT_FLOAT_EQ(0, arm->getDeform()[0]);
    pose(walk, 1);
    // Bones return to setup while the slot keeps its full deform, so the arm bone is unrotated at
    // (20, 10) and the deformed mesh is placed by translation alone.
    skeleton->setBonesToSetupPose();
    skeleton->updateWorldTransform();
    float world[8];
    // Arguments: slot, start 0, eight floats, output array, offset 0, stride 2; vertex 0 at (0,
    // -5) lands at (20, 5).
    mesh->computeWorldVertices(*arm, 0, 8, world, 0, 2);
    // The arm bone sits at (20, 10): deformed vertex 1 (15, 0) lands at (35, 10).
    EXPECT_FLOAT_EQ(35, world[2]);
    EXPECT_FLOAT_EQ(10, world[3]);
    EXPECT_FLOAT_EQ(20, world[0]);
    EXPECT_FLOAT_EQ(5, world[1]);

    // Another attachment with its own deform keys clears the deform.
    arm->setAttachment(skeleton->getAttachment(1, "trail"));
    EXPECT_EQ(0u, arm->getDeform().size());
}

TEST_F(Timelines, DrawOrderKeys) {
    // The draw-order key sits at 0.5, so the setup order holds at 0.4.
    pose(walk, 0.4f);
    EXPECT_STREQ("body", skeleton->getDrawOrder()[0]->getData().getName().buffer());
    pose(walk, 0.5f);
    // Offset 1 moves body one place later, which puts arm first.
    EXPECT_STREQ("arm", skeleton->getDrawOrder()[0]->getData().getName().buffer());
    EXPECT_STREQ("body", skeleton->getDrawOrder()[1]->getData().getName().buffer());
    // Draw order comes back with the slots' setup pose, with no animation applied.
    skeleton->setSlotsToSetupPose();
    EXPECT_STREQ("body", skeleton->getDrawOrder()[0]->getData().getName().buffer());
}

TEST_F(Timelines, EventsFireInTheirWindow) {
    const struct {
        float lastTime, time;
        bool loop;
        const char* names;
    } cases[] = {
        {-1, 0.4f, false, ""},       {0.4f, 0.5f, false, "hit "}, {0.5f, 0.9f, false, ""},
        {0.4f, 1, false, "hit sound "}, {1, 2, false, ""},        {0.9f, 1.3f, true, "sound "},
        {0.6f, 1.55f, true, "sound hit "},
    };
    // Without looping, an event fires when lastTime < its time <= time: 0.5 fires for 0.4..0.5 but
    // not for 0.5..0.9, and nothing fires past the end. Looping wraps: 0.6..1.55 fires sound at 1,
    // then hit at 0.5 of the next cycle.
    for (const auto& c : cases) {
        events.clear();
        walk->apply(*skeleton, c.lastTime, c.time, c.loop, &events, 1, MixBlend_Setup, MixDirection_In);
        std::string names;
        // Each name gets a trailing space, so an empty string means nothing fired.
        for (Event* e : events) names += std::string(e->getData().getName().buffer()) + " ";
        EXPECT_EQ(c.names, names) << c.lastTime << ".." << c.time;
    }
    events.clear();
    // Hit's values come from its event data. Sound's int 7 is the key's own, and its volume reads
    // 1, not the data's 0.8, because the key gives none.
    walk->apply(*skeleton, 0.4f, 1, false, &events, 1, MixBlend_Setup, MixDirection_In);
    ASSERT_EQ(2u, events.size());
    EXPECT_EQ(3, events[0]->getIntValue());
    EXPECT_FLOAT_EQ(0.5f, events[0]->getFloatValue());
    EXPECT_STREQ("pow", events[0]->getStringValue().buffer());
    EXPECT_EQ(7, events[1]->getIntValue());
    EXPECT_FLOAT_EQ(1, events[1]->getVolume());
}

// How each blend combines key k, setup s and current c at alpha 0.5.
TEST_F(Timelines, BlendsAtHalfAlpha) {
    Bone* body = skeleton->findBone("body");  // rotate key 45 at 0.5, setup 0
    Bone* arm = skeleton->findBone("arm");    // translate key x 10 at 0.5, setup 20
    const struct {
        MixBlend blend;
        float time, rotation, x;
    } cases[] = {
        {MixBlend_Setup, 0.5f, 22.5f, 25},     // s + k a
        {MixBlend_First, 0.5f, 27.5f, 28},     // c + (s + k - c) a
        {MixBlend_Replace, 0.5f, 27.5f, 28},
        {MixBlend_Add, 0.5f, 32.5f, 31},       // c + k a
        {MixBlend_Setup, -1, 0, 20},           // before the first key: setup
        {MixBlend_First, -1, 5, 23},           // towards setup
        {MixBlend_Replace, -1, 10, 26},        // untouched
    };
    // Rotate keys are offsets from setup. Setup gives 0 + 45 * 0.5 = 22.5, and arm 20 + 10 * 0.5 =
    // 25. First and Replace move halfway from the current 10 toward 45 (27.5) and from 26 toward
    // 30 (28). Add gives 10 + 22.5 and 26 + 5. At time -1, First goes halfway back to setup: 5 and
    // 23.
    for (const auto& c : cases) {
        skeleton->setToSetupPose();
        // These set the current values that the non-Setup blends start from.
        body->setRotation(10);
        arm->setX(26);
        // A null event list, so event keys are not collected.
        walk->apply(*skeleton, -1, c.time, false, nullptr, 0.5f, c.blend, MixDirection_In);
        EXPECT_NEAR(c.rotation, body->getRotation(), 1e-4) << c.blend << " at " << c.time;
        EXPECT_NEAR(c.x, arm->getX(), 1e-4) << c.blend << " at " << c.time;
    }
}

TEST_F(Timelines, ScaleMixesMagnitudesAndKeepsOneSign) {
    // One frame at time 0 on bone 1 (body); applying at time 1 holds it.
    ScaleTimeline timeline(1);
    timeline.setBoneIndex(1);
    // Keys scale the setup scale of 1, so the targets are 2 and -1.
    timeline.setFrame(0, 0, 2, -1);
    Bone* body = skeleton->findBone("body");
    const struct {
        float alpha;
        MixBlend blend;
        MixDirection direction;
        float x, y;
    } cases[] = {
        {1, MixBlend_Setup, MixDirection_In, 2, -1},
        {1, MixBlend_Add, MixDirection_In, 2.5f, -1},      // c + k - s from (1.5, 1)
        {0.5f, MixBlend_Setup, MixDirection_In, 1.5f, -1}, // the key's sign
        {0.5f, MixBlend_Setup, MixDirection_Out, 1.5f, 1}, // the setup's sign
    };
    // At Setup with alpha 0.5, magnitudes mix from setup: x is 1 + (2 - 1) * 0.5 = 1.5, ignoring
    // the current 1.5. Y has magnitude 1 either way, and the direction picks the sign: the key's
    // -1 when mixing in, the setup's +1 when mixing out.
    for (const auto& c : cases) {
        // The current scale (1.5, 1) is restored before each case; Add builds on it: 1.5 + 2 - 1 =
        // 2.5.
        body->setScaleX(1.5f);
        body->setScaleY(1);
        timeline.apply(*skeleton, 0, 1, nullptr, c.alpha, c.blend, c.direction);
        EXPECT_NEAR(c.x, body->getScaleX(), 1e-5);
        EXPECT_NEAR(c.y, body->getScaleY(), 1e-5);
    }
}

// Translate and shear keys are offsets from setup; each timeline moves its
// own pair of the bone only.
TEST_F(Timelines, TranslateAndShearOffsetTheirOwnPair) {
    Bone* body = skeleton->findBone("body");  // setup position (0, 10), shear (0, 0)
    TranslateTimeline translate(1);
    ShearTimeline shear(1);
    // The cast goes through the base class so one loop drives both; frame 0 at time 1 keys the
    // pair (4, -8).
    for (TranslateTimeline* timeline : {&translate, static_cast<TranslateTimeline*>(&shear)}) {
        timeline->setBoneIndex(1);
        timeline->setFrame(0, 1, 4, -8);
    }
    // Both pairs start 2 past setup; alpha 0.5. Results as offsets from setup.
    const struct {
        float time;
        MixBlend blend;
        float dx, dy;
    } cases[] = {
        {1, MixBlend_Setup, 2, -4},   // k a
        {1, MixBlend_Replace, 3, -3}, // c + (k - c) a
        {1, MixBlend_Add, 4, -2},     // c + k a
        {0, MixBlend_First, 1, 1},    // before the key: towards setup
        {0, MixBlend_Add, 2, 2},      // before the key: untouched
    };
    // Worked at alpha 0.5 from current offsets (2, 2). Replace gives 2 + (4 - 2) * 0.5 = 3 and 2 +
    // (-8 - 2) * 0.5 = -3. Add gives 2 + 2 and 2 - 4. First before the key goes halfway to setup,
    // giving 1.
    for (const auto& c : cases) {
        for (TranslateTimeline* timeline : {&translate, static_cast<TranslateTimeline*>(&shear)}) {
            bool isShear = timeline == &shear;
            // Both pairs are set 2 past setup before each apply, so the pair a timeline does not
            // key must read back unchanged.
            skeleton->setToSetupPose();
            body->setX(2);
            body->setY(12);
            body->setShearX(2);
            body->setShearY(2);
            timeline->apply(*skeleton, -1, c.time, nullptr, 0.5f, c.blend, MixDirection_In);
            const char* name = isShear ? "shear" : "translate";
            EXPECT_NEAR(isShear ? 2 : c.dx, body->getX(), 1e-5) << name << " " << c.blend << " at " << c.time;
            EXPECT_NEAR(isShear ? 12 : 10 + c.dy, body->getY(), 1e-5) << name << " " << c.blend << " at " << c.time;
            EXPECT_NEAR(isShear ? c.dx : 2, body->getShearX(), 1e-5) << name << " " << c.blend << " at " << c.time;
            EXPECT_NEAR(isShear ? c.dy : 2, body->getShearY(), 1e-5) << name << " " << c.blend << " at " << c.time;
        }
    }
}

// Colour keys ease the light r, g, b, a; two-colour keys also ease the dark
// r, g, b, whose alpha stays the slot's own. A colour timeline leaves the
// dark colour alone.
TEST_F(Timelines, ColourTimelinesEaseLightAndDark) {
    Slot* arm = skeleton->findSlot("arm");
    // The arm slot's setup light is ff8000ff, so r 1, b 0, a 1, and g is 0x80 / 255; its dark is
    // 102030.
    const float g = 0x80 / 255.0f, dr = 0x10 / 255.0f, dg = 0x20 / 255.0f, db = 0x30 / 255.0f;  // setup
    ColorTimeline color(2);
    color.setSlotIndex(1);
    // Light keys run from (1, 0, 0, 1) at 0 to (0, 0, 1, 0.5) at 1; the two-colour timeline adds
    // dark keys from (0, 1, 0) to (0, 0, 1).
    color.setFrame(0, 0, 1, 0, 0, 1);
    color.setFrame(1, 1, 0, 0, 1, 0.5f);
    TwoColorTimeline twoColor(2);
    twoColor.setSlotIndex(1);
    twoColor.setFrame(0, 0, 1, 0, 0, 1, 0, 1, 0);
    twoColor.setFrame(1, 1, 0, 0, 1, 0.5f, 0, 0, 1);
    // From light (0.5, 0.5, 0.5, 0.5) and dark (0.5, 0.5, 0.5, 0.25).
    const struct {
        float time;
        MixBlend blend;
        float alpha;
        Color light, dark;
    } cases[] = {
        {0.5f, MixBlend_Setup, 1, {0.5f, 0, 0.5f, 0.75f}, {0, 0.5f, 0.5f, 0.25f}},
        {0.5f, MixBlend_Replace, 0.5f, {0.5f, 0.25f, 0.5f, 0.625f}, {0.25f, 0.5f, 0.5f, 0.25f}},
        {0.5f, MixBlend_Setup, 0.5f, {0.75f, g / 2, 0.25f, 0.875f}, {dr / 2, (dg + 0.5f) / 2, (db + 0.5f) / 2, 0.25f}},
        {2, MixBlend_Add, 1, {0, 0, 1, 0.5f}, {0, 0, 1, 0.25f}},
        {-1, MixBlend_First, 0.5f, {0.75f, (g + 0.5f) / 2, 0.25f, 0.75f},
         {(dr + 0.5f) / 2, (dg + 0.5f) / 2, (db + 0.5f) / 2, 0.25f}},
        {-1, MixBlend_Setup, 1, {1, g, 0, 1}, {dr, dg, db, 0.25f}},
        {-1, MixBlend_Replace, 1, {0.5f, 0.5f, 0.5f, 0.5f}, {0.5f, 0.5f, 0.5f, 0.25f}},
    };
    // At 0.5 the keys halve to light (0.5, 0, 0.5, 0.75) and dark (0, 0.5, 0.5). Replace moves
    // halfway from the current 0.5s, so g is 0.5 - 0.25. Setup at alpha 0.5 starts from setup
    // instead: r is 1 - 0.25 and a is 1 - 0.125. At 2 with alpha 1 the result is the last key.
    // Before the first key, First goes halfway to setup, Setup lands on it and Replace keeps the
    // current values.
    for (const auto& c : cases) {
        for (CurveTimeline* timeline : std::initializer_list<CurveTimeline*>{&color, &twoColor}) {
            bool keysDark = timeline == &twoColor;
            // Current light and dark are reset for every case and timeline; dark alpha 0.25 must
            // survive each apply.
            arm->getColor().set(0.5f, 0.5f, 0.5f, 0.5f);
            arm->getDarkColor().set(0.5f, 0.5f, 0.5f, 0.25f);
            timeline->apply(*skeleton, -1, c.time, nullptr, c.alpha, c.blend, MixDirection_In);
            const Color& light = arm->getColor();
            const Color& dark = arm->getDarkColor();
            // The plain colour timeline must leave every dark channel at its reset value.
            const Color expectedDark = keysDark ? c.dark : Color(0.5f, 0.5f, 0.5f, 0.25f);
            std::string where = std::string(keysDark ? "two-colour " : "colour ") + std::to_string(c.blend) + " at " +
                                std::to_string(c.time);
            EXPECT_NEAR(c.light.r, light.r, 1e-6) << where;
            EXPECT_NEAR(c.light.g, light.g, 1e-6) << where;
            EXPECT_NEAR(c.light.b, light.b, 1e-6) << where;
            EXPECT_NEAR(c.light.a, light.a, 1e-6) << where;
            EXPECT_NEAR(expectedDark.r, dark.r, 1e-6) << where;
            EXPECT_NEAR(expectedDark.g, dark.g, 1e-6) << where;
            EXPECT_NEAR(expectedDark.b, dark.b, 1e-6) << where;
            EXPECT_NEAR(expectedDark.a, dark.a, 1e-6) << where;
        }
    }
}

// The constraint timelines key each of their mixes (and a path's position
// and spacing) the same way: back to setup before the first key (every
// setup value of the fixture is 0), eased between keys, held from the last;
// MixBlend_Setup mixes from setup, the other blends from the current value.
TEST_F(Timelines, ConstraintTimelinesMixEachValue) {
    TransformConstraint* follow = skeleton->findTransformConstraint("follow");
    PathConstraint* rail = skeleton->findPathConstraint("rail");
    TransformConstraintTimeline transform(2);
    // Transform keys sit at times 1 and 2. The path mix, position and spacing keys repeat the
    // first one or two of these series, which is why rail's position and spacing are checked
    // against values[0].
    transform.setFrame(0, 1, 0.2f, 0.4f, 0.6f, 0.8f);
    transform.setFrame(1, 2, 0.4f, 0.6f, 0.8f, 1);
    PathConstraintMixTimeline mix(2);
    mix.setFrame(0, 1, 0.2f, 0.4f);
    mix.setFrame(1, 2, 0.4f, 0.6f);
    PathConstraintPositionTimeline position(2);
    PathConstraintSpacingTimeline spacing(2);
    for (PathConstraintPositionTimeline* timeline : {&position, static_cast<PathConstraintPositionTimeline*>(&spacing)}) {
        timeline->setFrame(0, 1, 0.2f);
        timeline->setFrame(1, 2, 0.4f);
    }
    // Every value starts at 1.
    const struct {
        float time;
        MixBlend blend;
        float alpha;
        float values[4];
    } cases[] = {
        {0, MixBlend_Setup, 0.5f, {0, 0, 0, 0}},
        {0, MixBlend_First, 0.5f, {0.5f, 0.5f, 0.5f, 0.5f}},
        {0, MixBlend_Replace, 0.5f, {1, 1, 1, 1}},
        {1.5f, MixBlend_Setup, 0.5f, {0.15f, 0.25f, 0.35f, 0.45f}},
        {1.5f, MixBlend_Add, 0.5f, {0.65f, 0.75f, 0.85f, 0.95f}},
        {3, MixBlend_Setup, 1, {0.4f, 0.6f, 0.8f, 1}},
    };
    // At 1.5 the keys are halfway, so rotate is 0.3: Setup gives 0 + 0.3 * 0.5 = 0.15 and Add
    // gives 1 + (0.3 - 1) * 0.5 = 0.65. Before the key, First goes halfway to setup and Replace
    // leaves 1; at 3 the last key holds.
    for (const auto& c : cases) {
        // Every mix, position and spacing starts at 1 before the four timelines apply.
        follow->setRotateMix(1), follow->setTranslateMix(1), follow->setScaleMix(1), follow->setShearMix(1);
        rail->setRotateMix(1), rail->setTranslateMix(1), rail->setPosition(1), rail->setSpacing(1);
        for (CurveTimeline* timeline : std::initializer_list<CurveTimeline*>{&transform, &mix, &position, &spacing})
            timeline->apply(*skeleton, -1, c.time, nullptr, c.alpha, c.blend, MixDirection_In);
        std::string where = std::to_string(c.blend) + " at " + std::to_string(c.time);
        EXPECT_NEAR(c.values[0], follow->getRotateMix(), 1e-6) << where;
        EXPECT_NEAR(c.values[1], follow->getTranslateMix(), 1e-6) << where;
        EXPECT_NEAR(c.values[2], follow->getScaleMix(), 1e-6) << where;
        EXPECT_NEAR(c.values[3], follow->getShearMix(), 1e-6) << where;
        EXPECT_NEAR(c.values[0], rail->getRotateMix(), 1e-6) << where;
        EXPECT_NEAR(c.values[1], rail->getTranslateMix(), 1e-6) << where;
        EXPECT_NEAR(c.values[0], rail->getPosition(), 1e-6) << where;
        EXPECT_NEAR(c.values[0], rail->getSpacing(), 1e-6) << where;
    }
}

// Indexes that name nothing of the skeleton are skipped; frame indexes
// out of range are ignored.
TEST_F(Timelines, ForeignIndexesAreSkipped) {
    // Two frames, with a bone index beyond the fixture's three bones; this apply, like the others
    // here, is checked only for not faulting.
    RotateTimeline rotate(2);
    rotate.setBoneIndex(99);
    rotate.setFrame(0, 0, 10);
    // Frame indexes 5 and -1 lie outside the two frames.
    rotate.setFrame(5, 1, 10);
    rotate.setFrame(-1, 1, 10);
    rotate.apply(*skeleton, 0, 0.5f, nullptr, 1, MixBlend_Setup, MixDirection_In);
    ColorTimeline color(1);
    // Slot -3 here, and slot 7 below, name no slot of the two-slot fixture.
    color.setSlotIndex(-3);
    color.apply(*skeleton, 0, 0.5f, nullptr, 1, MixBlend_Setup, MixDirection_In);
    DeformTimeline deform(1);
    deform.setAttachment(nullptr);
    // With no attachment, the id is the type shifted into the top byte with nothing added.
    EXPECT_EQ(TimelineType_Deform << 24, deform.getPropertyId());
    deform.apply(*skeleton, 0, 0.5f, nullptr, 1, MixBlend_Setup, MixDirection_In);
    AttachmentTimeline attachments(1);
    attachments.setSlotIndex(7);
    attachments.apply(*skeleton, 0, 0.5f, nullptr, 1, MixBlend_Setup, MixDirection_In);
    // The id keeps slot 7 even though no such slot exists.
    EXPECT_EQ((TimelineType_Attachment << 24) + 7, attachments.getPropertyId());
    // Walk rotates only bone 1 (body), so bone 2 has no rotate timeline.
    EXPECT_TRUE(walk->hasTimeline((TimelineType_Rotate << 24) + 1));
    EXPECT_FALSE(walk->hasTimeline((TimelineType_Rotate << 24) + 2));
}

TEST_F(Timelines, EventFramesOwnTheirEventsOnce) {
    EventTimeline timeline(2);
    EventTimeline other(1);
    EventData data("e");
    Event* first = new Event(0.5f, data);
    // The timeline takes the event; the frame time comes from the event, as the 0.75 below shows.
    EXPECT_TRUE(timeline.setFrame(0, first));
    EXPECT_FALSE(timeline.setFrame(1, first));  // already held by frame 0
    EXPECT_FALSE(other.setFrame(0, first));     // held by another timeline
    // Rejected sets leave the frames they targeted empty.
    EXPECT_EQ(nullptr, timeline.getEvents()[1]);
    EXPECT_EQ(nullptr, other.getEvents()[0]);
    // Setting a frame to the event it already holds succeeds and keeps it.
    EXPECT_TRUE(timeline.setFrame(0, first));  // its own frame: kept
    EXPECT_EQ(first, timeline.getEvents()[0]);
    Event* second = new Event(0.75f, data);
    EXPECT_TRUE(timeline.setFrame(1, second));
    EXPECT_FLOAT_EQ(0.75f, timeline.getFrames()[1]);
    // A frame that takes a new event frees the one it held (AddressSanitizer
    // reports the leak otherwise).
    Event* third = new Event(0.25f, data);
    // After this call, first is no longer valid.
    EXPECT_TRUE(timeline.setFrame(0, third));
    EXPECT_EQ(third, timeline.getEvents()[0]);
    EXPECT_FLOAT_EQ(0.25f, timeline.getFrames()[0]);
    Event stray(1, data);
    // Index 2 is past the two frames, so the stack-allocated event is never taken by the timeline.
    EXPECT_FALSE(timeline.setFrame(2, &stray));  // past the count
    // A null event is refused, and frame 1 keeps second.
    EXPECT_FALSE(timeline.setFrame(1, nullptr));
    EXPECT_EQ(second, timeline.getEvents()[1]);
}

} // namespace
