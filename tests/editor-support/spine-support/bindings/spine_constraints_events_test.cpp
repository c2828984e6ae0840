// IK and path constraints and their data, colours, and events with their
// definitions from the scripts: orders, modes and targets as the runtime
// may use them, and the family's conversions and messages.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>

#include "SpineRuntimeFixture.h"

namespace keeltest {
namespace {

using testing::HasSubstr;

// One call (or a few) and what it leaves: the JSON of the expression read
// back after it, and the message it prints (none when null).
struct Step {
    // JavaScript run in one evaluation; the value of its last expression is the result that gets
    // read back.
    const char* code;
    // Expected JSON text of the result. A value that is not plain JSON still gets text: undefined
    // reads as "undefined" and Infinity as null.
    const char* json;
    // Text the step must print to stderr. When this is null, stderr must stay completely empty.
    const char* error;
};

// Publishes the skeleton's IK constraint "limb", its path constraint "follow" and related bones,
// slots, data and an attachment as script globals. Each test can then drive these objects through
// the bindings and check the native side directly.
class SpineConstraintsAndEvents : public SpineRuntimeFixture {
protected:
    // A failed ASSERT here ends SetUp, and the test body then never runs with a null constraint.
    // The publishes must come before the eval below, because the script reads the "ik" and "pc"
    // globals.
    void SetUp() override {
        SpineRuntimeFixture::SetUp();
        ik = skeleton->findIkConstraint("limb");
        pathConstraint = skeleton->findPathConstraint("follow");
        ASSERT_NE(ik, nullptr);
        ASSERT_NE(pathConstraint, nullptr);
        publish("ik", ik);
        publish("pc", pathConstraint);
        publish("targetBone", skeleton->findBone("target"));
        publish("upperBone", skeleton->findBone("upper"));
        publish("targetData", data->findBone("target"));
        publish("railSlot", skeleton->findSlot("rail"));
        publish("blueSlot", skeleton->findSlot("blue"));
        publish("railData", data->findSlot("rail"));
        publish("hitData", data->findEvent("hit"));
        publish("region", attachment("blue", "blue"));
        // These are declared with var so they stay as globals for every later eval in the test.
        eval("var ikData = ik.getData(); var pcData = pc.getData();");
    }

    // Runs each step in order, even after a failure, because each check is an EXPECT. Steps in one
    // table share state, so a step's expected value may depend on what earlier steps set or
    // refused.
    void run(const Step* steps, size_t count) {
        for (size_t i = 0; i < count; ++i) {
            const Step& step = steps[i];
            se::Value result;
            // stderrOf runs the code, stores the completion value in result and returns what was
            // printed to stderr.
            const std::string err = stderrOf(step.code, &result);
            EXPECT_EQ(readBack(result), step.json) << step.code;
            if (step.error != nullptr) {
                EXPECT_THAT(err, HasSubstr(step.error)) << step.code;
                // A refused call must print both its own wrapper's message and the common
                // invoke-failure prefix. This separates a binding error from some unrelated script
                // error.
                EXPECT_THAT(err, HasSubstr("[ERROR] Failed to invoke js_keel_spine_")) << step.code;
            } else {
                EXPECT_EQ(err, "") << step.code;
            }
        }
    }

    // Both pointers belong to the skeleton and are set in SetUp.
    spine::IkConstraint* ik = nullptr;
    spine::PathConstraint* pathConstraint = nullptr;
};

// Both constraint kinds share the ConstraintData base, and getData returns the same script object
// on every call.
TEST_F(SpineConstraintsAndEvents, ConstraintDataIsSharedByItsKinds) {
    EXPECT_TRUE(eval("ikData instanceof spine.IkConstraintData && ikData instanceof spine.ConstraintData && "
                     "pcData instanceof spine.PathConstraintData && pcData instanceof spine.ConstraintData")
                    .toBoolean());
    EXPECT_EQ(json("[ikData.getName(), pcData.getName(), ikData.isSkinRequired()]"), "[\"limb\",\"follow\",false]");
    EXPECT_TRUE(eval("ik.getData() === ikData && pc.getData() === pcData").toBoolean());
    // The order of -1 reads back from the data as 4294967295, while the constraint reports -1. The
    // value 2.9 is truncated to 2. The string and boolean calls are refused and leave the order at
    // 2. A string passed to the boolean setter is taken as true.
    const Step steps[] = {
        {"ikData.setOrder(-1); [ikData.getOrder(), ik.getOrder()]", "[4294967295,-1]", nullptr},
        {"ikData.setOrder(2.9); ikData.getOrder()", "2", nullptr},
        {"ikData.setOrder('2')", "undefined", "js_keel_spine_ConstraintData_setOrder : Error processing arguments"},
        {"ikData.setOrder(true)", "undefined", "js_keel_spine_ConstraintData_setOrder : Error processing arguments"},
        {"[ikData.getOrder(), pcData.getOrder(), pc.getOrder()]", "[2,1,1]", nullptr},
        {"pcData.setSkinRequired('no'); pcData.isSkinRequired()", "true", nullptr},
    };
    run(steps, std::size(steps));
}

// Booleans are accepted where an integer is expected (true becomes 1), but strings are refused.
// NaN is refused for float setters and the old value stays. Calls with the wrong argument count
// print the arity message. Each getBones call builds a new array that holds the same bone objects.
TEST_F(SpineConstraintsAndEvents, IkValuesConvertAndNaNIsRefused) {
    const Step steps[] = {
        {"ik.setBendDirection(true); ik.getBendDirection()", "1", nullptr},
        {"ik.setBendDirection(false); ik.getBendDirection()", "0", nullptr},
        {"ik.setBendDirection('1'); ik.getBendDirection()", "0",
         "js_keel_spine_IkConstraint_setBendDirection : Error processing arguments"},
        {"ik.setMix(0.5); ik.setMix(NaN); ik.getMix()", "0.5", "js_keel_spine_IkConstraint_setMix : Error processing arguments"},
        {"ik.setMix()", "undefined", "): wrong number of arguments: 0, was expecting 1"},
        {"ik.update(1)", "undefined", "): wrong number of arguments: 1, was expecting 0"},
        {"ikData.setSoftness(NaN); ikData.getSoftness()", "0",
         "js_keel_spine_IkConstraintData_setSoftness : Error processing arguments"},
        {"ikData.setUniform(1); ikData.setStretch(''); [ikData.getUniform(), ikData.getStretch()]", "[true,false]", nullptr},
        {"ik.setActive(false); ik.isActive()", "false", nullptr},
        {"ik.setActive(true); ik.isActive()", "true", nullptr},
        {"ik.getBones() !== ik.getBones() && ik.getBones()[1] === ik.getBones()[1]", "true", nullptr},
        {"ik.getBones().length + ikData.getBones().length", "4", nullptr},
    };
    run(steps, std::size(steps));
}

// A target must be an object of the target's own class: null and objects of
// other classes never reach the runtime, which reads the target on update.
TEST_F(SpineConstraintsAndEvents, TargetsAreObjectsOfTheirClass) {
    // Each setter is paired with the wrapper name its error must carry and with five arguments it
    // must refuse: null, undefined, primitives, and objects of other classes.
    const struct {
        const char* setter;
        const char* wrapper;
        const char* refused[5];
    } cases[] = {
        {"ik.setTarget", "js_keel_spine_IkConstraint_setTarget", {"null", "undefined", "railSlot", "targetData", "5"}},
        {"ikData.setTarget", "js_keel_spine_IkConstraintData_setTarget", {"null", "targetBone", "railData", "{}", "'x'"}},
        {"pc.setTarget", "js_keel_spine_PathConstraint_setTarget", {"null", "undefined", "targetBone", "railData", "pc"}},
        {"pcData.setTarget", "js_keel_spine_PathConstraintData_setTarget", {"null", "railSlot", "targetData", "ikData", "1"}},
    };
    auto* ikData = &ik->getData();
    auto* pathData = &pathConstraint->getData();
    // Native targets are snapshotted before the refused calls, so the test can show that none of
    // those calls changed anything.
    const void* targets[] = {ik->getTarget(), ikData->getTarget(), pathConstraint->getTarget(), pathData->getTarget()};
    for (const auto& c : cases) {
        for (const char* value : c.refused) {
            // Each refused value must print the argument error of that setter's wrapper.
            EXPECT_THAT(stderrOf(std::string(c.setter) + "(" + value + ")"),
                        HasSubstr(std::string(c.wrapper) + " : Error processing arguments"))
                << c.setter << " " << value;
        }
    }
    // Every target must match its snapshot, in order: IK, IK data, path, path data.
    const void* after[] = {ik->getTarget(), ikData->getTarget(), pathConstraint->getTarget(), pathData->getTarget()};
    for (size_t i = 0; i < std::size(targets); ++i) {
        EXPECT_EQ(after[i], targets[i]) << i;
    }
    // The skeleton still updates with every constraint.
    skeleton->updateWorldTransform();

    // The accepted targets must reach the native objects and come back as the same script objects
    // that were published.
    eval("ik.setTarget(upperBone); ikData.setTarget(targetData); pc.setTarget(blueSlot); pcData.setTarget(railData)");
    EXPECT_EQ(ik->getTarget(), skeleton->findBone("upper"));
    EXPECT_EQ(pathConstraint->getTarget(), skeleton->findSlot("blue"));
    EXPECT_TRUE(eval("ik.getTarget() === upperBone && pc.getTarget() === blueSlot && pcData.getTarget() === railData")
                    .toBoolean());
    // A slot without a path attachment is no path to follow.
    eval("ik.update(); pc.update(); pc.apply();");
}

TEST_F(SpineConstraintsAndEvents, PathModesCrossAsNumbers) {
    const Step steps[] = {
        {"[pcData.getPositionMode(), pcData.getSpacingMode(), pcData.getRotateMode()]", "[1,0,0]", nullptr},
        {"pcData.setSpacingMode(2); pcData.getSpacingMode()", "2", nullptr},
        {"pcData.setSpacingMode(1.7); pcData.getSpacingMode()", "1", nullptr},
        {"pcData.setPositionMode(true); pcData.getPositionMode()", "1", nullptr},
        {"pcData.setPositionMode(false); pcData.getPositionMode()", "0", nullptr},
        {"pcData.setPositionMode('fixed'); pcData.getPositionMode()", "0",
         "js_keel_spine_PathConstraintData_setPositionMode : Error processing arguments"},
        {"pcData.setRotateMode(5); pcData.getRotateMode()", "5", nullptr},
        {"pcData.setSpacingMode(-1); pcData.getSpacingMode()", "0", nullptr},
        {"pc.setRotateMix(0.5); pc.setRotateMix(NaN); pc.getRotateMix()", "0.5",
         "js_keel_spine_PathConstraint_setRotateMix : Error processing arguments"},
        {"pc.apply(0)", "undefined", "): wrong number of arguments: 1, was expecting 0"},
        {"pc.getBones() !== pc.getBones() && pc.getBones()[0] === pc.getBones()[0]", "true", nullptr},
    };
    run(steps, std::size(steps));
    // A mode out of range acts as the files' default (rotate mode 0, tangent),
    // and apply and update run the constraint alike.
    spine::Bone* lower = skeleton->findBone("lower");
    // Captures the lower bone's world position and its a and c matrix entries as text. Poses are
    // therefore compared at the precision that std::to_string gives.
    auto pose = [lower] {
        return std::to_string(lower->getWorldX()) + " " + std::to_string(lower->getWorldY()) + " " +
               std::to_string(lower->getA()) + " " + std::to_string(lower->getC());
    };
    // Known modes and position/spacing values are set first, so the tangent pose is a fixed
    // reference.
    eval("pcData.setPositionMode(1); pcData.setSpacingMode(0); pcData.setRotateMode(0); pc.setPosition(0.5); pc.setSpacing(5)");
    // World transforms are refreshed before each constraint run, so every pose starts from the
    // same state and differs only by the rotate mode.
    skeleton->updateWorldTransform();
    eval("pc.apply()");
    const std::string tangent = pose();
    eval("pcData.setRotateMode(2)");
    skeleton->updateWorldTransform();
    eval("pc.update()");
    // Rotate mode 2 must move the bone differently from mode 0. Otherwise the equality check after
    // mode 9 would prove nothing.
    EXPECT_NE(pose(), tangent);
    eval("pcData.setRotateMode(9)");
    skeleton->updateWorldTransform();
    eval("pc.update()");
    EXPECT_EQ(pose(), tangent);
}

// The colour object is a view of the attachment's own colour. Channels are floats stored without
// clamping until clamp() is called, and clamp() returns the same object. Any non-number, including
// NaN, is refused and the channel keeps its old value. Infinity is accepted, and 0.1 reads back as
// the float value 0.10000000149011612.
TEST_F(SpineConstraintsAndEvents, ColourChannelsAreFloatsInPlace) {
    eval("var color = region.getColor()");
    const Step steps[] = {
        {"color.g = 2; color.g", "2", nullptr},
        {"color.clamp() === color && color.g", "1", nullptr},
        {"color.b = 0.25; color.b = '0.5'; color.b", "0.25", "js_keel_spine_Color_set_b : Error processing new value"},
        {"color.b = true; color.b", "0.25", "js_keel_spine_Color_set_b : Error processing new value"},
        {"color.b = undefined; color.b", "0.25", "js_keel_spine_Color_set_b : Error processing new value"},
        {"color.b = null; color.b", "0.25", "js_keel_spine_Color_set_b : Error processing new value"},
        {"color.b = {}; color.b", "0.25", "js_keel_spine_Color_set_b : Error processing new value"},
        {"color.b = NaN; color.b", "0.25", "js_keel_spine_Color_set_b : Error processing new value"},
        {"color.r = NaN; color.r", "1", "js_keel_spine_Color_set_r : Error processing new value"},
        {"color.b = Infinity; color.b === Infinity", "true", nullptr},
        {"color.a = 0.1; color.a", "0.10000000149011612", nullptr},
        {"color.clamp(1)", "undefined", "): wrong number of arguments: 1, was expecting 0"},
        {"color.b", "null", nullptr},  // Infinity, which JSON writes as null
    };
    run(steps, std::size(steps));
    // Checks the native attachment directly, which shows the script writes went into the
    // attachment's own colour.
    EXPECT_EQ(static_cast<spine::RegionAttachment*>(attachment("blue", "blue"))->getColor().a, 0.1f);
}

TEST_F(SpineConstraintsAndEvents, EventsAndTheirDataTakeTheirValues) {
    // Events 0 and 2 of the event timeline are published. The expected values below come from that
    // fixture's animation data.
    auto* events = timeline<spine::EventTimeline>();
    ASSERT_NE(events, nullptr);
    publish("ev", events->getEvents()[0]);
    publish("stepEvent", events->getEvents()[2]);
    // Each getData call returns the same script object, and that object is the published "hit"
    // event data.
    EXPECT_TRUE(eval("ev.getData() === ev.getData() && ev.getData() === hitData").toBoolean());
    EXPECT_TRUE(eval("ev instanceof spine.Event && hitData instanceof spine.EventData").toBoolean());
    EXPECT_EQ(json("[ev.getTime(), ev.getIntValue(), ev.getFloatValue(), ev.getStringValue(), hitData.getName()]"),
              "[0.25,7,0.5,\"boom\",\"hit\"]");
    EXPECT_EQ(json("[stepEvent.getStringValue(), stepEvent.getVolume(), stepEvent.getData().getAudioPath()]"),
              "[\"second\",1,\"step.ogg\"]");
    // String setters accept any value through script string conversion, with numbers at 17
    // significant digits. Integer setters truncate toward zero, turn NaN into 0, saturate at the
    // int32 bounds and take true as 1. They refuse strings, null and objects, so the value stays
    // at 1 or 7. Float setters refuse booleans, unlike integer setters.
    const Step steps[] = {
        {"hitData.getAudioPath()", "null", nullptr},
        {"hitData.setAudioPath(''); hitData.getAudioPath()", "\"\"", nullptr},
        {"ev.setStringValue(42); ev.getStringValue()", "\"42\"", nullptr},
        {"ev.setStringValue(true); ev.getStringValue()", "\"true\"", nullptr},
        {"ev.setStringValue(undefined); ev.getStringValue()", "\"undefined\"", nullptr},
        {"ev.setStringValue(null); ev.getStringValue()", "\"null\"", nullptr},
        {"ev.setStringValue(0.1); ev.getStringValue()", "\"0.10000000000000001\"", nullptr},
        {"ev.setStringValue({}); ev.getStringValue()", "\"[object Object]\"", nullptr},
        {"ev.setStringValue(''); ev.getStringValue()", "\"\"", nullptr},
        {"hitData.setStringValue(1.5); hitData.getStringValue()", "\"1.5\"", nullptr},
        {"ev.setIntValue(3.9); ev.getIntValue()", "3", nullptr},
        {"ev.setIntValue(-3.9); ev.getIntValue()", "-3", nullptr},
        {"ev.setIntValue(NaN); ev.getIntValue()", "0", nullptr},
        {"ev.setIntValue(1e10); ev.getIntValue()", "2147483647", nullptr},
        {"ev.setIntValue(-1e10); ev.getIntValue()", "-2147483648", nullptr},
        {"ev.setIntValue(true); ev.getIntValue()", "1", nullptr},
        {"ev.setIntValue('3'); ev.getIntValue()", "1", "js_keel_spine_Event_setIntValue : Error processing arguments"},
        {"ev.setIntValue(null); ev.getIntValue()", "1", "js_keel_spine_Event_setIntValue : Error processing arguments"},
        {"hitData.setIntValue({}); hitData.getIntValue()", "7",
         "js_keel_spine_EventData_setIntValue : Error processing arguments"},
        {"ev.setFloatValue(0.1); ev.getFloatValue()", "0.10000000149011612", nullptr},
        {"ev.setFloatValue(true); ev.getFloatValue()", "0.10000000149011612",
         "js_keel_spine_Event_setFloatValue : Error processing arguments"},
        {"ev.setVolume(NaN); ev.getVolume()", "1", "js_keel_spine_Event_setVolume : Error processing arguments"},
        {"ev.setBalance('1'); ev.getBalance()", "0", "js_keel_spine_Event_setBalance : Error processing arguments"},
        {"hitData.setVolume(undefined); hitData.getVolume()", "1",
         "js_keel_spine_EventData_setVolume : Error processing arguments"},
        {"ev.setVolume()", "undefined", "): wrong number of arguments: 0, was expecting 1"},
        {"ev.setBalance(-0.5); hitData.setBalance(0.5); [ev.getBalance(), hitData.getBalance()]", "[-0.5,0.5]", nullptr},
    };
    run(steps, std::size(steps));
}

} // namespace
} // namespace keeltest
