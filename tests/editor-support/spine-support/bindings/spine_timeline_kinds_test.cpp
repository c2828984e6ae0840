// Curve, draw-order and event timelines from the scripts: classes and
// property ids, curve types and values, frames set and read back, and the
// indexes, attachments and events that must not reach the runtime.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "SpineRuntimeFixture.h"
#include "editor-support/spine/Animation.h"
#include "editor-support/spine/Bone.h"
#include "editor-support/spine/Color.h"
#include "editor-support/spine/Skeleton.h"
#include "editor-support/spine/Slot.h"

namespace keeltest {
namespace {

using testing::HasSubstr;

// Fixture whose SetUp looks up one timeline of each kind through the base fixture and publishes
// each to the scripts under the name the tests use. The four pointers it keeps are the timelines
// whose runtime state the tests also read from C++.
class SpineTimelineKinds : public SpineRuntimeFixture {
protected:
    void SetUp() override {
        // The base SetUp runs first because every lookup and publish below goes through the base
        // fixture.
        SpineRuntimeFixture::SetUp();
        rotate = timeline<spine::RotateTimeline>();
        ikTimeline = timeline<spine::IkConstraintTimeline>();
        deform = timeline<spine::DeformTimeline>();
        events = timeline<spine::EventTimeline>();
        // A failed ASSERT returns from SetUp before anything is published, and gtest then skips
        // the test body instead of running scripts against missing names.
        ASSERT_NE(rotate, nullptr);
        ASSERT_NE(ikTimeline, nullptr);
        ASSERT_NE(deform, nullptr);
        ASSERT_NE(events, nullptr);
        publish("rotate", rotate);
        // Timelines not kept in a field are looked up again with timeline<T>() wherever a test
        // reads them from C++, as FramesAreSetAndReadBackPerKind does for translate.
        publish("translate", timeline<spine::TranslateTimeline>());
        publish("scale", timeline<spine::ScaleTimeline>());
        publish("shear", timeline<spine::ShearTimeline>());
        publish("color", timeline<spine::ColorTimeline>());
        publish("deform", deform);
        publish("ikTimeline", ikTimeline);
        publish("position", timeline<spine::PathConstraintPositionTimeline>());
        publish("spacing", timeline<spine::PathConstraintSpacingTimeline>());
        publish("mix", timeline<spine::PathConstraintMixTimeline>());
        publish("drawOrder", timeline<spine::DrawOrderTimeline>());
        publish("events", events);
        // "mesh" and "linked" are the vertex attachments DeformTimeline.setAttachment accepts.
        // "region" is the attachment that deform.setAttachment and EventTimeline.setFrame must
        // refuse.
        publish("mesh", attachment("mesh", "mesh"));
        publish("linked", attachment("mesh", "linked"));
        publish("region", attachment("blue", "blue"));
    }

    // The message a call prints, and that it printed " : Error processing arguments".
    static void expectRefused(const std::string& code, const char* wrapper) {
        // The expected text is the wrapper's name followed by the family's message. Streaming the
        // code into the failure names the refused call.
        EXPECT_THAT(stderrOf(code), HasSubstr(std::string(wrapper) + " : Error processing arguments")) << code;
    }

    // Borrowed from the base fixture's data: the fixture never deletes them.
    spine::RotateTimeline* rotate = nullptr;
    spine::IkConstraintTimeline* ikTimeline = nullptr;
    spine::DeformTimeline* deform = nullptr;
    spine::EventTimeline* events = nullptr;
};

// A property id is kind * (1 << 24) plus an index. Translate on bone 1 gives 16777216 + 1 =
// 16777217, and colour on slot 0 gives 5 * 16777216 = 83886080. Deform also adds the attachment's
// own id on top of its slot index 1, so the id depends on the attachment.
TEST_F(SpineTimelineKinds, EachKindHasItsClassAndPropertyId) {
    const int type = 1 << 24;
    const struct {
        const char* name;
        const char* cls;
        int id;
    } cases[] = {
        {"rotate", "RotateTimeline", 1},  // bone "upper"
        {"translate", "TranslateTimeline", type + 1},
        {"scale", "ScaleTimeline", 2 * type + 1},
        {"shear", "ShearTimeline", 3 * type + 1},
        {"color", "ColorTimeline", 5 * type},  // slot "blue"
        {"deform", "DeformTimeline", 6 * type + 1 + static_cast<spine::VertexAttachment*>(attachment("mesh", "mesh"))->getId()},
        {"events", "EventTimeline", 7 * type},
        {"drawOrder", "DrawOrderTimeline", 8 * type},
        {"ikTimeline", "IkConstraintTimeline", 9 * type},
        {"position", "PathConstraintPositionTimeline", 11 * type},
        {"spacing", "PathConstraintSpacingTimeline", 12 * type},
        {"mix", "PathConstraintMixTimeline", 13 * type},
    };
    for (const auto& c : cases) {
        const std::string object = c.name;
        // Each wrapper must answer instanceof for both its own class and the shared spine.Timeline
        // base.
        EXPECT_TRUE(eval(object + " instanceof spine." + c.cls + " && " + object + " instanceof spine.Timeline").toBoolean())
            << c.name;
        EXPECT_EQ(eval(object + ".getPropertyId()").toInt32(), c.id) << c.name;
        // The parent class's function asks the same runtime object.
        EXPECT_EQ(eval("(function (o) { var p = Object.getPrototypeOf(Object.getPrototypeOf(o));"
                       "  return (p.getPropertyId || o.getPropertyId).call(o); })(" + object + ")")
                      .toInt32(),
                  c.id)
            << c.name;
        // getPropertyId takes no argument, so one extra argument is refused with the
        // argument-count message rather than being ignored.
        EXPECT_THAT(stderrOf(object + ".getPropertyId(1)"), HasSubstr("): wrong number of arguments: 1, was expecting 0"))
            << c.name;
    }
    // The chain the bindings expose: scale derives from translate, spacing from position, and
    // curve calls exist on rotate but not on events.
    EXPECT_TRUE(eval("scale instanceof spine.TranslateTimeline && spacing instanceof spine.PathConstraintPositionTimeline "
                     "&& rotate instanceof spine.CurveTimeline && !(events instanceof spine.CurveTimeline)")
                    .toBoolean());
}

TEST_F(SpineTimelineKinds, CurvesAreSetAndReadPerFrame) {
    // The fixture's rotate timeline has three frames, and only frame 1 starts stepped. The cases
    // below show 0 is what setLinear gives, 1 what setStepped gives and 2 what setCurve gives.
    EXPECT_EQ(json("[rotate.getFrameCount(), rotate.getCurveType(0), rotate.getCurveType(1), rotate.getCurveType(2)]"),
              "[3,0,1,0]");
    // The colour timeline's first frame carries a curve set with setCurve, hence type 2.
    EXPECT_EQ(json("color.getCurveType(0)"), "2");
    // Cases run in order on the same timeline, so each one sees the curve the previous case left.
    // A linear percent of 0.7 reads back as 0.699999988079071 because it is stored as a float and
    // returned as a double. The symmetric curve (0.25, 0, 0.75, 1) maps 0.5 to 0.5.
    const struct {
        const char* code;
        const char* json;
    } cases[] = {
        {"rotate.setStepped(0); [rotate.getCurveType(0), rotate.getCurvePercent(0, 0.7)]", "[1,0]"},
        {"rotate.setLinear(0); [rotate.getCurveType(0), rotate.getCurvePercent(0, 0.7)]", "[0,0.699999988079071]"},
        {"rotate.setCurve(0, 0.25, 0, 0.75, 1); [rotate.getCurveType(0), rotate.getCurvePercent(0, 0.5)]", "[2,0.5]"},
        // Frame indexes truncate toward zero; NaN is frame 0.
        {"rotate.setStepped(1.7); rotate.getCurveType(1)", "1"},
        {"rotate.setLinear(1.7); rotate.getCurveType(1)", "0"},
        {"rotate.setStepped(-0.5); rotate.getCurveType(0)", "1"},
        {"rotate.setLinear(NaN); rotate.getCurveType(0)", "0"},
    };
    for (const auto& c : cases) {
        se::Value result;
        // An accepted call must print nothing. Its result is compared as JSON through readBack.
        EXPECT_EQ(stderrOf(c.code, &result), "") << c.code;
        EXPECT_EQ(readBack(result), c.json) << c.code;
    }
}

TEST_F(SpineTimelineKinds, FramesAreSetAndReadBackPerKind) {
    // Frames are flat arrays: rotate stores (time, angle) pairs for its three frames, and colour
    // stores five values per frame (time, r, g, b, a) for its two frames. Deform, draw-order and
    // event timelines store one time per frame.
    EXPECT_EQ(json("rotate.getFrames()"), "[0,0,0.5,45,1,90]");
    EXPECT_EQ(json("color.getFrames()"), "[0,1,1,1,1,1,1,0,0,1]");
    EXPECT_EQ(json("deform.getFrames()"), "[0,1]");
    EXPECT_EQ(json("drawOrder.getFrames()"), "[0.5,1]");
    EXPECT_EQ(json("events.getFrames()"), "[0.25,0.5,0.75]");
    // Each getFrames call builds a fresh array, so writing into one, as the next line does, never
    // reaches the runtime.
    EXPECT_TRUE(eval("rotate.getFrames() !== rotate.getFrames() && events.getFrames() !== events.getFrames()").toBoolean());
    EXPECT_EQ(json("(function () { var f = rotate.getFrames(); f[1] = 7; return rotate.getFrames()[1]; })()"), "0");

    // The frame index true converts to 1, so rotate's second pair becomes 0.75, 50. Colour's frame
    // 0 overwrites the first five values.
    eval("rotate.setFrame(true, 0.75, 50); color.setFrame(0, 0.25, 0.5, 0.5, 0.5, 0.5)");
    EXPECT_EQ(json("rotate.getFrames()"), "[0,0,0.75,50,1,90]");
    EXPECT_EQ(json("color.getFrames().slice(0, 5)"), "[0.25,0.5,0.5,0.5,0.5]");
    // Values land at frame * stride + 1 onward. Translate has stride 3, so frame 0 puts 3 and 4 at
    // indexes 1 and 2. Scale frame 1 puts 6 at index 4. Position has stride 2, so frame 1 puts
    // 0.25 at index 3. Spacing frame 0 puts 2 at index 1.
    eval("translate.setFrame(0, 0, 3, 4); scale.setFrame(1, 1, 6, 7); position.setFrame(1, 1, 0.25);"
         "spacing.setFrame(0, 0, 2)");
    // Read from the C++ timeline so the check covers the runtime's own storage, not just the
    // script view.
    auto* translate = timeline<spine::TranslateTimeline>();
    EXPECT_EQ(translate->getFrames()[1], 3);
    EXPECT_EQ(translate->getFrames()[2], 4);
    EXPECT_EQ(timeline<spine::ScaleTimeline>()->getFrames()[4], 6);
    EXPECT_EQ(timeline<spine::PathConstraintPositionTimeline>()->getFrames()[3], 0.25f);
    EXPECT_EQ(timeline<spine::PathConstraintSpacingTimeline>()->getFrames()[1], 2);

    // The flags of an IK key take any value.
    const struct {
        // The literal passed as both flag arguments, and the value each must store. 0.5 stores 0,
        // while the non-empty string 'false' and an object store 1.
        const char* flag;
        float value;
    } flags[] = {{"1", 1}, {"0.5", 0}, {"'false'", 1}, {"''", 0}, {"({})", 1}, {"undefined", 0}, {"null", 0}};
    for (const auto& f : flags) {
        // Frame 1 of an IK timeline starts at index 6 with six values per frame. The arguments
        // after the frame index land at 6 + 0 through 6 + 5, so the two flags go to 10 and 11 and
        // the -1 goes to 9.
        eval(std::string("ikTimeline.setFrame(1, 1, 0.5, 2, -1, ") + f.flag + ", " + f.flag + ")");
        const spine::Vector<float>& frames = ikTimeline->getFrames();
        EXPECT_EQ(frames[6 + 4], f.value) << f.flag;
        EXPECT_EQ(frames[6 + 5], f.value) << f.flag;
        EXPECT_EQ(frames[6 + 3], -1) << f.flag;
    }
}

// Refused calls print the family's message and change nothing: one
// argument too few, a value that does not convert (every conversion runs,
// one report), a frame outside the timeline, a negative slot or bone.
TEST_F(SpineTimelineKinds, RefusedCallsChangeNothing) {
    // Snapshots taken before any refused call, to prove afterwards that none of the calls below
    // changed frames or curves.
    const std::string rotateFrames = json("rotate.getFrames()");
    const std::string colorFrames = json("color.getFrames()");
    const std::string curves = json("[rotate.getCurveType(0), rotate.getCurveType(1), rotate.getCurveType(2)]");
    // Out-of-range bounds follow from the fixture: rotate has three frames, colour and the IK
    // timeline two. A slot index of 16777216 (1 << 24) is refused while 16777215 is accepted in
    // the next test, since 5 * (1 << 24) + (1 << 24) would equal the id of the next kind. A NaN
    // control value and the indexes true, undefined and 1e10 are refused by the curve setters.
    const struct {
        const char* code;
        const char* message;
    } cases[] = {
        {"rotate.setFrame(1, 1)", "): wrong number of arguments: 2, was expecting 3"},
        {"color.setFrame(0, 0, 1, 1, 1)", "): wrong number of arguments: 5, was expecting 6"},
        {"rotate.setFrame(1, '1', 2)", "js_keel_spine_RotateTimeline_setFrame : Error processing arguments"},
        {"color.setFrame(0, 0.5, 'a', 0, 0, 0)", "js_keel_spine_ColorTimeline_setFrame : Error processing arguments"},
        {"rotate.setFrame('1', 1, 2)", "js_keel_spine_RotateTimeline_setFrame : Error processing arguments"},
        {"rotate.setFrame(3, 1, 2)", "js_keel_spine_RotateTimeline_setFrame : Error processing arguments"},
        {"rotate.setFrame(-1, 1, 2)", "js_keel_spine_RotateTimeline_setFrame : Error processing arguments"},
        {"color.setFrame(2, 1, 1, 1, 1, 1)", "js_keel_spine_ColorTimeline_setFrame : Error processing arguments"},
        {"ikTimeline.setFrame(2, 1, 1, 0, 1, true, true)",
         "js_keel_spine_IkConstraintTimeline_setFrame : Error processing arguments"},
        {"translate.setFrame(-1, 0, 0, 0)", "js_keel_spine_TranslateTimeline_setFrame : Error processing arguments"},
        {"position.setFrame(9, 0, 0)", "js_keel_spine_PathConstraintPositionTimeline_setFrame : Error processing arguments"},
        {"rotate.setStepped(true)", "js_keel_spine_CurveTimeline_setStepped : Error processing arguments"},
        {"rotate.setStepped(undefined)", "js_keel_spine_CurveTimeline_setStepped : Error processing arguments"},
        {"rotate.setStepped(3)", "js_keel_spine_CurveTimeline_setStepped : Error processing arguments"},
        {"rotate.setLinear(-1)", "js_keel_spine_CurveTimeline_setLinear : Error processing arguments"},
        {"rotate.setCurve(1e10, 0, 0, 1, 1)", "js_keel_spine_CurveTimeline_setCurve : Error processing arguments"},
        {"rotate.setCurve(0, 0, 0, 1, NaN)", "js_keel_spine_CurveTimeline_setCurve : Error processing arguments"},
        {"rotate.getCurveType(-1)", "js_keel_spine_CurveTimeline_getCurveType : Error processing arguments"},
        {"rotate.getCurveType(3)", "js_keel_spine_CurveTimeline_getCurveType : Error processing arguments"},
        {"rotate.getCurvePercent(-2, 0.5)", "js_keel_spine_CurveTimeline_getCurvePercent : Error processing arguments"},
        {"rotate.setBoneIndex(-1)", "js_keel_spine_RotateTimeline_setBoneIndex : Error processing arguments"},
        {"color.setSlotIndex(-5)", "js_keel_spine_ColorTimeline_setSlotIndex : Error processing arguments"},
        {"color.setSlotIndex('2')", "js_keel_spine_ColorTimeline_setSlotIndex : Error processing arguments"},
        {"deform.setSlotIndex(-1)", "js_keel_spine_DeformTimeline_setSlotIndex : Error processing arguments"},
        {"color.setSlotIndex(16777216)", "js_keel_spine_ColorTimeline_setSlotIndex : Error processing arguments"},
        {"rotate.setBoneIndex(1e9)", "js_keel_spine_RotateTimeline_setBoneIndex : Error processing arguments"},
    };
    for (const auto& c : cases) {
        se::Value result;
        const std::string err = stderrOf(c.code, &result);
        EXPECT_THAT(err, HasSubstr(c.message)) << c.code;
        // The second search starts one past the first match, so npos means the message appeared at
        // most once, even when several arguments fail to convert.
        EXPECT_EQ(err.find("Error processing arguments", err.find("Error processing arguments") + 1), std::string::npos)
            << "one report: " << c.code;
        // A refused call returns undefined to the script.
        EXPECT_TRUE(result.isUndefined()) << c.code;
    }
    EXPECT_EQ(json("rotate.getFrames()"), rotateFrames);
    EXPECT_EQ(json("color.getFrames()"), colorFrames);
    EXPECT_EQ(json("[rotate.getCurveType(0), rotate.getCurveType(1), rotate.getCurveType(2)]"), curves);
    // The indexes the fixture set up (bone 1, slot 0, slot 1) survive every refused setter.
    EXPECT_EQ(json("[rotate.getBoneIndex(), color.getSlotIndex(), deform.getSlotIndex()]"), "[1,0,1]");
}

TEST_F(SpineTimelineKinds, SlotAndBoneIndexesMoveThePropertyId) {
    // true converts to slot 1 for deform, the same slot it already had.
    eval("color.setSlotIndex(2); rotate.setBoneIndex(3); deform.setSlotIndex(true)");
    // Colour on slot 2 gives (5 << 24) + 2 = 83886082. Rotate is kind 0, so its id is just the
    // bone index, 3.
    EXPECT_EQ(json("[color.getSlotIndex(), color.getPropertyId(), rotate.getPropertyId(), deform.getSlotIndex()]"),
              "[2," + std::to_string((5 << 24) + 2) + ",3,1]");
    // Indexes no skeleton has are skipped when the animation is applied.
    eval("color.setSlotIndex(16777215); rotate.setBoneIndex(77)");
    // Only the rotate timeline turns bones and only the colour timeline tints
    // slots: neither reaches any.
    const auto poseOf = [this] {
        // Collects every bone rotation and every slot's four colour channels, so any change the
        // animation makes to either shows up in the comparison.
        std::vector<float> pose;
        for (spine::Bone* bone : skeleton->getBones()) {
            pose.push_back(bone->getRotation());
        }
        for (spine::Slot* slot : skeleton->getSlots()) {
            const spine::Color& color = slot->getColor();
            pose.insert(pose.end(), {color.r, color.g, color.b, color.a});
        }
        return pose;
    };
    const std::vector<float> before = poseOf();
    spine::Vector<spine::Event*> fired;
    // Applies animation "a" from time 0 to 0.6 without looping, at full alpha from the setup pose,
    // collecting fired events. Equal poses afterwards mean the out-of-range indexes touched
    // nothing.
    data->findAnimation("a")->apply(*skeleton, 0, 0.6f, false, &fired, 1, spine::MixBlend_Setup,
                                    spine::MixDirection_In);
    EXPECT_EQ(poseOf(), before);
}

TEST_F(SpineTimelineKinds, DeformAttachmentsAreVertexAttachmentsOnly) {
    EXPECT_TRUE(eval("deform.getAttachment() === mesh").toBoolean());
    // The refused values cover null and undefined, a non-vertex attachment, a number, a plain
    // object, a string naming the mesh and a timeline object.
    for (const char* bad : {"null", "undefined", "region", "5", "({})", "'mesh'", "events"}) {
        expectRefused(std::string("deform.setAttachment(") + bad + ")", "js_keel_spine_DeformTimeline_setAttachment");
    }
    EXPECT_TRUE(eval("deform.getAttachment() === mesh").toBoolean());
    const int before = eval("deform.getPropertyId()").toInt32();
    eval("deform.setAttachment(linked)");
    EXPECT_TRUE(eval("deform.getAttachment() === linked").toBoolean());
    auto* linkedMesh = static_cast<spine::VertexAttachment*>(attachment("mesh", "linked"));
    auto* mesh = static_cast<spine::VertexAttachment*>(attachment("mesh", "mesh"));
    // Only the attachment part of the id changes: the old mesh id is taken out and the linked
    // mesh's id is added in its place.
    EXPECT_EQ(eval("deform.getPropertyId()").toInt32(), before - mesh->getId() + linkedMesh->getId());
}

TEST_F(SpineTimelineKinds, DrawOrderAndEventFramesCountAlike) {
    // Draw-order and event timelines keep one time per frame, so frame count and array length
    // agree.
    EXPECT_EQ(json("[drawOrder.getFrameCount(), drawOrder.getFrames().length]"), "[2,2]");
    EXPECT_EQ(json("[events.getFrameCount(), events.getFrames().length, events.getEvents().length]"), "[3,3,3]");
    // Unlike getFrames, getEvents hands back the same wrapper for the same runtime event on each
    // call.
    EXPECT_TRUE(eval("events.getEvents()[1] === events.getEvents()[1] && events.getEvents()[0] instanceof spine.Event")
                    .toBoolean());
    EXPECT_EQ(json("events.getEvents().map(function (e) { return e.getIntValue(); })"), "[7,8,0]");
}

// An event belongs to one frame: only the frame's own event passes (and
// keeps it); every other event, null, other objects and frames outside the
// timeline are refused, so no event is ever held (and deleted) twice.
TEST_F(SpineTimelineKinds, EventFramesHoldEachEventOnce) {
    // A separate one-frame timeline, owned and deleted by the test, whose empty frame must refuse
    // an event held by another timeline.
    auto* other = new spine::EventTimeline(1);
    publish("otherEvents", other);
    eval("var held = events.getEvents();");
    const std::string frames = json("events.getFrames()");
    // Frame index 2.9 truncates to 2. Giving a frame back its own event is accepted and leaves
    // times and events as they were.
    eval("events.setFrame(2.9, held[2]); events.setFrame(0, held[0])");
    EXPECT_EQ(json("events.getFrames()"), frames);
    EXPECT_TRUE(eval("events.getEvents()[2] === held[2] && events.getEvents()[0] === held[0]").toBoolean());
    // A boolean frame index is refused here, whereas rotate.setFrame accepted true.
    for (const char* call : {"events.setFrame(0, held[1])", "events.setFrame(1, held[2])", "otherEvents.setFrame(0, held[0])",
                             "events.setFrame(0, null)", "events.setFrame(0, undefined)", "events.setFrame(0, 5)",
                             "events.setFrame(0, 'hit')", "events.setFrame(0, true)", "events.setFrame(0, {})",
                             "events.setFrame(0, region)", "events.setFrame(3, held[0])", "events.setFrame(-1, held[0])",
                             "events.setFrame(true, held[1])"}) {
        expectRefused(call, "js_keel_spine_EventTimeline_setFrame");
    }
    EXPECT_THAT(stderrOf("events.setFrame(0)"), HasSubstr("): wrong number of arguments: 1, was expecting 2"));
    EXPECT_EQ(json("events.getFrames()"), frames);
    EXPECT_TRUE(eval("events.getEvents().every(function (e, i) { return e === held[i]; })").toBoolean());
    // The refused call left the other timeline's only frame without an event.
    EXPECT_EQ(other->getEvents()[0], nullptr);
    delete other;
}

} // namespace
} // namespace keeltest
