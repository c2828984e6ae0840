// Transform constraints and their data, the transform-constraint and
// two-colour timelines, and the vertex effects with their delegate as
// scripts see them: targets only of the constraint's own skeleton, frames
// only within the timeline, effects unbound when their delegate drops them.

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "SpineRigTest.h"
#include "editor-support/spine/Animation.h"
#include "editor-support/spine/Bone.h"
#include "editor-support/spine/Color.h"
#include "editor-support/spine/Skeleton.h"
#include "editor-support/spine/Slot.h"
#include "editor-support/spine/TransformConstraint.h"
#include "editor-support/spine/TransformConstraintTimeline.h"
#include "editor-support/spine/TwoColorTimeline.h"

namespace keeltest {
namespace {

class SpineConstraintBindings : public SpineRigTest {
protected:
    // Publishes the same constraint twice: as `follow` to scripts and as a native pointer, so both
    // sides can be checked.
    void SetUp() override {
        SpineRigTest::SetUp();
        eval("var follow = sk.findTransformConstraint('follow');");
        follow = skeleton->findTransformConstraint("follow");
        ASSERT_NE(follow, nullptr);
    }

    spine::TransformConstraint* follow = nullptr;
};

TEST_F(SpineConstraintBindings, MixesAndFlagsPassAsTheirWordsSay) {
    struct Case {
        const char* code;
        const char* expected;
    };
    // The mixes are stored as 32-bit floats, so 0.1 reads 0.10000000149011612. The data row shows
    // offset x 2, which the translation check in the next test relies on.
    const Case cases[] = {
        {"follow.setRotateMix(0.1); follow.getRotateMix()", "0.10000000149011612"},
        {"follow.setScaleMix(2); follow.getScaleMix()", "2"},
        {"follow.setShearMix(-1); follow.getShearMix()", "-1"},
        {"follow.setTranslateMix(0.25); follow.getTranslateMix()", "0.25"},
        {"follow.getOrder()", "0"},
        {"follow.getTarget() === sk.findBone('goal')", "true"},
        {"follow.getBones().length === 1 && follow.getBones()[0] === sk.findBone('tip')", "true"},
        {"follow.getBones()[0] instanceof spine.Bone", "true"},
        {"follow.getData() === data.findTransformConstraint('follow')", "true"},
        {"follow.getData() instanceof spine.ConstraintData", "true"},
        {"follow.getData().getBones()[0] === data.findBone('tip')", "true"},
        {"follow.getData().getTarget() === data.findBone('goal')", "true"},
        {"var d = follow.getData(); [d.getRotateMix(), d.getTranslateMix(), d.getScaleMix(), d.getShearMix(),"
         " d.getOffsetX(), d.getOffsetY(), d.getOffsetRotation(), d.getOffsetScaleX(), d.getOffsetScaleY(),"
         " d.getOffsetShearY(), d.isLocal(), d.isRelative()].join()",
         "0.5,1,0,0,2,0,0,0,0,0,false,false"},
    };
    for (const Case& c : cases) {
        se::Value result;
        EXPECT_EQ(stderrOf(c.code, &result), "") << c.code;
        EXPECT_EQ(result.toStringForce(), c.expected) << c.code;
    }
    struct Flag {
        const char* value;
        bool active;
    };
    // Active follows truthiness, except that 0.5 stores false; each value is checked both natively
    // and from script.
    for (const Flag& c : {Flag{"true", true}, Flag{"0.5", false}, Flag{"'x'", true}, Flag{"null", false},
                          Flag{"{}", true}, Flag{"''", false}, Flag{"undefined", false}}) {
        EXPECT_EQ(stderrOf(std::string("follow.setActive(") + c.value + ")"), "") << c.value;
        EXPECT_EQ(follow->isActive(), c.active) << c.value;
        EXPECT_EQ(eval("follow.isActive()").toBoolean(), c.active) << c.value;
    }
}

TEST_F(SpineConstraintBindings, TargetsAreBonesOfTheConstraintsOwnSkeleton) {
    // A second skeleton built from the same data supplies a bone of the right class from the wrong
    // skeleton.
    std::unique_ptr<spine::Skeleton> other(new spine::Skeleton(data));
    publish("otherSkeleton", other.get());
    spine::Bone* goal = skeleton->findBone("goal");
    EXPECT_EQ(stderrOf("follow.setTarget(sk.findBone('root'))"), "");
    EXPECT_EQ(follow->getTarget(), skeleton->findBone("root"));
    // Restores `goal` so that each refused call below can be checked against it.
    eval("follow.setTarget(sk.findBone('goal'));");
    // Refused and the target kept: nothing, an object of no or another
    // class, a bone of another skeleton.
    for (const char* code : {"follow.setTarget(null)", "follow.setTarget(undefined)", "follow.setTarget({})",
                             "follow.setTarget(data.findBone('root'))", "follow.setTarget(otherSkeleton.findBone('root'))"}) {
        expectReport(code, "js_keel_spine_TransformConstraint_setTarget",
                     "js_keel_spine_TransformConstraint_setTarget : Error processing arguments");
        EXPECT_EQ(follow->getTarget(), goal) << code;
    }
    // Frees the other skeleton once it is no longer needed.
    other.reset();
    // Applying moves the constrained bone onto the target plus the offset.
    eval("follow.setTranslateMix(1); follow.setRotateMix(0); sk.updateWorldTransform();");
    spine::Bone* tip = skeleton->findBone("tip");
    EXPECT_NEAR(tip->getWorldX(), goal->getWorldX() + 2, 1e-4);
    // Moving the tip and updating only the tip undoes the constraint's placement, so `apply()`
    // must put it back.
    tip->setX(0);
    tip->updateWorldTransform();
    EXPECT_EQ(stderrOf("follow.apply()"), "");
    EXPECT_NEAR(tip->getWorldX(), goal->getWorldX() + 2, 1e-4);
    expectReport("follow.update(1)", "js_keel_spine_TransformConstraint_update",
                 "): wrong number of arguments: 1, was expecting 0\n");
}

class SpineTimelineBindings : public SpineRigTest {
protected:
    // Matches exact classes through `isExactly`, so a subclass would not match, and if several
    // timelines match, the last one is kept. Publishing through the base Timeline pointer makes
    // the bindings find the concrete class themselves.
    void SetUp() override {
        SpineRigTest::SetUp();
        spine::Animation* animation = data->findAnimation("a");
        ASSERT_NE(animation, nullptr);
        for (spine::Timeline* timeline : animation->getTimelines()) {
            if (timeline->getRTTI().isExactly(spine::TransformConstraintTimeline::rtti)) {
                transform = static_cast<spine::TransformConstraintTimeline*>(timeline);
            } else if (timeline->getRTTI().isExactly(spine::TwoColorTimeline::rtti)) {
                twoColor = static_cast<spine::TwoColorTimeline*>(timeline);
            }
        }
        ASSERT_NE(transform, nullptr);
        ASSERT_NE(twoColor, nullptr);
        // Through the base type, as an animation's list hands them out.
        publish("transform", static_cast<spine::Timeline*>(transform));
        publish("twoColor", static_cast<spine::Timeline*>(twoColor));
    }

    // Renders keyframe `index`, which spans `entries` floats starting at index·entries, as
    // comma-joined values times ten, rounded to integers; for example 0.5 becomes "5" and 0.1
    // becomes "1", so 32-bit floats compare as exact text.
    static std::string frame(spine::Vector<float>& frames, size_t index, size_t entries) {
        std::string text;
        for (size_t i = index * entries; i < (index + 1) * entries; ++i) {
            text += (i > index * entries ? "," : "") + std::to_string(static_cast<int>(std::lround(frames[i] * 10)));
        }
        return text;
    }

    spine::TransformConstraintTimeline* transform = nullptr;
    spine::TwoColorTimeline* twoColor = nullptr;
};

TEST_F(SpineTimelineBindings, PropertyIdsNameTheTypeAndTheTarget) {
    EXPECT_TRUE(eval("transform instanceof spine.TransformConstraintTimeline && transform instanceof spine.CurveTimeline &&"
                     " twoColor instanceof spine.TwoColorTimeline && twoColor instanceof spine.CurveTimeline")
                    .toBoolean());
    // The id is a type code shifted left by 24 bits plus the target index: 10 for the transform
    // timeline and 14 for the two-colour timeline, each with target 0.
    EXPECT_EQ(eval("transform.getPropertyId()").toNumber(), 10 * (1 << 24) + 0);
    EXPECT_EQ(eval("twoColor.getPropertyId()").toNumber(), 14 * (1 << 24) + 0);
    struct Case {
        const char* value;
        int slot;
        bool refused;
    };
    // The cases run in order, so a refused case keeps the slot from the case before it. true
    // stores 1, NaN stores 0 and 2.9 stores 2, while 16777216 (1 << 24, which would reach the type
    // bits) and '2' are refused.
    for (const Case& c : {Case{"3", 3, false}, Case{"true", 1, false}, Case{"16777216", 1, true}, Case{"NaN", 0, false},
                          Case{"2.9", 2, false}, Case{"'2'", 2, true}}) {
        const std::string code = std::string("twoColor.setSlotIndex(") + c.value + ")";
        if (c.refused) {
            expectReport(code, "js_keel_spine_TwoColorTimeline_setSlotIndex",
                         "js_keel_spine_TwoColorTimeline_setSlotIndex : Error processing arguments");
        } else {
            EXPECT_EQ(stderrOf(code), "") << code;
        }
        EXPECT_EQ(eval("twoColor.getSlotIndex()").toNumber(), c.slot) << code;
        EXPECT_EQ(eval("twoColor.getPropertyId()").toNumber(), 14 * (1 << 24) + c.slot) << code;
    }
    // A slot index the skeleton lacks reaches no slot when the animation runs.
    eval("twoColor.setSlotIndex(40);");
    // Gathers the light and dark RGBA of every slot, so any write caused by the out-of-range slot
    // index would show up.
    const auto colorsOf = [this] {
        std::vector<float> colors;
        for (spine::Slot* slot : skeleton->getSlots()) {
            const spine::Color& light = slot->getColor();
            const spine::Color& dark = slot->getDarkColor();
            colors.insert(colors.end(), {light.r, light.g, light.b, light.a, dark.r, dark.g, dark.b, dark.a});
        }
        return colors;
    };
    const std::vector<float> before = colorsOf();
    data->findAnimation("a")->apply(*skeleton, 0, 0.5f, false, nullptr, 1, spine::MixBlend_Replace,
                                    spine::MixDirection_In);
    EXPECT_EQ(colorsOf(), before);
}

TEST_F(SpineTimelineBindings, SetFrameWritesOneKeyframeWithinTheTimeline) {
    struct Case {
        const char* code;
        const char* error;     // the report, or null when written
        size_t frame;          // the keyframe that changed (when written)
        const char* expected;  // its values times ten
    };
    // Each timeline holds two keyframes (index 0 and index 1), so 2, -1 and 1e300 are refused. A
    // fractional index is truncated (1.7 writes keyframe 1) and NaN writes keyframe 0. true is
    // refused as the transform index but is taken as 1 by the two-colour timeline.
    const Case cases[] = {
        {"transform.setFrame(1, 2, 3, 4, 5, 6)", nullptr, 1, "20,30,40,50,60"},
        {"transform.setFrame(1.7, 0.5, 1, 1, 1, 1)", nullptr, 1, "5,10,10,10,10"},
        {"transform.setFrame(NaN, 0.5, 0, 0, 0, 2)", nullptr, 0, "5,0,0,0,20"},
        {"transform.setFrame(true, 9, 9, 9, 9, 9)", "Error processing arguments", 0, nullptr},
        {"transform.setFrame(0, NaN, 9, 9, 9, 9)", "Error processing arguments", 0, nullptr},
        {"transform.setFrame(0, 9, 9, 9, 9)", "wrong number of arguments: 5, was expecting 6", 0, nullptr},
        {"transform.setFrame(2, 9, 9, 9, 9, 9)", "Error processing arguments", 0, nullptr},
        {"transform.setFrame(-1, 9, 9, 9, 9, 9)", "Error processing arguments", 0, nullptr},
        {"transform.setFrame(1e300, 9, 9, 9, 9, 9)", "Error processing arguments", 0, nullptr},
        {"twoColor.setFrame(1, 1, 0.5, 2, -1, 1, 0.1, 0.2, 0.3)", nullptr, 1, "10,5,20,-10,10,1,2,3"},
        {"twoColor.setFrame(true, 2, 0, 0, 0, 0, 0, 0, 0)", nullptr, 1, "20,0,0,0,0,0,0,0"},
        {"twoColor.setFrame(0, 9, 9, 9, 9, 9, 9, 9, 'x')", "Error processing arguments", 0, nullptr},
        {"twoColor.setFrame(2, 9, 9, 9, 9, 9, 9, 9, 9)", "Error processing arguments", 0, nullptr},
        {"twoColor.setFrame(-1, 9, 9, 9, 9, 9, 9, 9, 9)", "Error processing arguments", 0, nullptr},
        {"twoColor.setFrame(0, 9)", "wrong number of arguments: 2, was expecting 9", 0, nullptr},
    };
    for (const Case& c : cases) {
        // `rfind` starting at position 0 is a starts-with test that picks the timeline the code
        // targets; a transform keyframe holds 5 floats and a two-colour keyframe holds 8.
        const bool isTransform = std::string(c.code).rfind("transform", 0) == 0;
        spine::Vector<float>& frames = isTransform ? transform->getFrames() : twoColor->getFrames();
        const size_t entries = isTransform ? 5 : 8;
        // Copies the frames before the call, so a refused call can be shown to change nothing and
        // a written call to change only its own keyframe.
        const spine::Vector<float> before(frames);
        se::Value result;
        const std::string err = stderrOf(c.code, &result);
        EXPECT_TRUE(result.isUndefined()) << c.code;
        if (c.error != nullptr) {
            EXPECT_NE(err.find(c.error), std::string::npos) << c.code << "\n" << err;
            EXPECT_TRUE(frames == before) << c.code;
            continue;
        }
        EXPECT_EQ(err, "") << c.code;
        EXPECT_EQ(frame(frames, c.frame, entries), c.expected) << c.code;
        for (size_t i = 0; i < frames.size(); ++i) {
            if (i / entries != c.frame) {
                EXPECT_EQ(frames[i], before[i]) << c.code << " at " << i;
            }
        }
    }
}

using SpineVertexEffectBindings = SpineBindingTest;

TEST_F(SpineVertexEffectBindings, TheDelegateMakesAndDropsItsEffect) {
    struct Case {
        const char* code;
        const char* expected;
    };
    // The cases share one script context, so `d`, `j` and `s` carry over. Each init replaces the
    // current effect and nulls the getters of the other kinds; three nulls joined give ",,". The
    // swirl angle is set in degrees and read back in radians (180 reads as π).
    const Case cases[] = {
        {"var d = new spine.VertexEffectDelegate(1, 2, 3); d.getEffectType()", "none"},
        {"[d.getVertexEffect(), d.getJitterVertexEffect(), d.getSwirlVertexEffect()].join() === ',,'", "true"},
        {"var j = d.initJitter(5, 3); j instanceof spine.JitterVertexEffect && j instanceof spine.VertexEffect", "true"},
        {"[j.getJitterX(), j.getJitterY(), d.getEffectType()].join()", "5,3,jitter"},
        {"d.getVertexEffect() === j && d.getJitterVertexEffect() === j && d.getSwirlVertexEffect()", "null"},
        {"j.setJitterX(1.5); j.setJitterY(-2); [j.getJitterX(), j.getJitterY()].join()", "1.5,-2"},
        {"var s = d.initSwirlWithPow(100, 2.9); s instanceof spine.SwirlVertexEffect && d.getVertexEffect() === s", "true"},
        {"[s.getRadius(), s.getCenterX(), s.getCenterY(), s.getAngle(), s.getWorldX(), s.getWorldY(),"
         " d.getEffectType(), d.getJitterVertexEffect()].join()",
         "100,0,0,0,0,0,swirl,"},
        {"s.setAngle(180); Math.abs(s.getAngle() - Math.PI) < 1e-6", "true"},
        {"s.setCenterX(1); s.setCenterY(2); s.setWorldX(3); s.setWorldY(4); s.setRadius(5);"
         " [s.getCenterX(), s.getCenterY(), s.getWorldX(), s.getWorldY(), s.getRadius()].join()",
         "1,2,3,4,5"},
        {"d.initSwirlWithPowOut(10, 3).getRadius() + d.getEffectType()", "10swirl"},
        {"d.clear(); d.getEffectType() + d.getVertexEffect()", "nonenull"},
        {"d.clear(); d.getEffectType()", "none"},
    };
    for (const Case& c : cases) {
        se::Value result;
        EXPECT_EQ(stderrOf(c.code, &result), "") << c.code;
        // A null result is compared as the word "null".
        EXPECT_EQ(result.isNull() ? std::string("null") : result.toStringForce(), c.expected) << c.code;
    }
    // The effects the delegate dropped went with it: their objects are unbound.
    for (const char* code : {"j.getJitterX()", "s.getRadius()"}) {
        // The effects replaced or cleared by the delegate are freed, so their wrappers are
        // unbound.
        const std::string err = stderrOf(code);
        EXPECT_NE(err.find(" : Invalid Native Object"), std::string::npos) << code << "\n" << err;
    }
    // A call refused keeps the effect.
    eval("var kept = d.initJitter(1, 1);");
    // Each refused init call keeps the current jitter effect, and the error prefix names the
    // delegate's init methods.
    for (const char* code : {"d.initJitter(1)", "d.initSwirlWithPow(1, 'x')", "d.initSwirlWithPowOut('x', 1)"}) {
        EXPECT_NE(stderrOf(code).find("[ERROR] Failed to invoke js_keel_spine_VertexEffectDelegate_init"),
                  std::string::npos)
            << code;
        EXPECT_TRUE(eval("d.getVertexEffect() === kept && d.getEffectType() === 'jitter'").toBoolean()) << code;
    }
    EXPECT_NE(stderrOf("d.initJitter(1)").find("wrong number of arguments: 1, was expecting 2"), std::string::npos);
    EXPECT_NE(stderrOf("kept.setJitterX('x')").find("js_keel_spine_JitterVertexEffect_setJitterX : Error processing arguments"),
              std::string::npos);
    // The string refused by `setJitterX` left the stored jitter x at 1.
    EXPECT_EQ(eval("kept.getJitterX()").toNumber(), 1);
}

} // namespace
} // namespace keeltest
