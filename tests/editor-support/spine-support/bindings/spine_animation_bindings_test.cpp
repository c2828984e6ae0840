// "Animation", "TrackEntry", "AnimationState" and "AnimationStateData" from
// the scripts: objects that keep their identity, each property reaching its
// own field, the two forms of the track calls, and what is refused before
// the runtime sees it (no animation, one of other data, a track out of
// range, a mode beyond the runtime's) and entries the runtime has freed.

#include <gtest/gtest.h>

#include <string>

#include "SpineRuntimeBindingTest.h"

namespace keeltest {
namespace {

// Runs script calls against the shared AnimationState that SpineRuntimeBindingTest provides, and
// checks each result in two ways: as script expressions that must be true, and through the
// fixture's native state and animation pointers. Calls that must fail go through expectRefused or
// expectCalls, which name the expected error text. Calls that must succeed go through quiet.
// animation->update is called between script calls wherever the runtime has to apply an entry
// before a mix can start from it, or has to free an entry before its wrapper is checked. Every
// test builds its own tracks from track 0 up.
class SpineAnimationBindings : public SpineRuntimeBindingTest {};

// Repeated getters must hand back the same script object, and the links between entries must
// resolve to the very wrappers that the track calls returned.
TEST_F(SpineAnimationBindings, EntriesAndAnimationsKeepTheirObjectsAndLinks) {
    eval("var entry = state.setAnimation(0, 'a', true);");
    // Each string must evaluate to true. In the hasTimeline line, true converts to 1, the same
    // conversion setMixBlend(true) shows further down.
    const char* const truths[] = {
        "entry instanceof spine.TrackEntry",
        "state.getCurrent(0) === entry",
        "entry.getAnimation() === entry.getAnimation() && entry.getAnimation() instanceof spine.Animation",
        "entry.getAnimation().getName() === 'a'",
        "entry.getNext() === null && entry.getMixingFrom() === null && entry.getMixingTo() === null",
        "entry.getTrackIndex() === 0",
        "state.getData() instanceof spine.AnimationStateData && state.getData() === state.getData()",
        "state.getData().getSkeletonData() === data",
        "entry.getAnimation().getTimelines()[0] instanceof spine.RotateTimeline",
        "entry.getAnimation().getTimelines().length === 1",
        // The rotation of bone 1 (hand).
        "entry.getAnimation().hasTimeline(true) && !entry.getAnimation().hasTimeline(2)",
        // A queued entry and a mix.
        "state.addAnimation(0, 'b', false, 0) === entry.getNext()",
        "state.setEmptyAnimation(1, 0).getAnimation().getTimelines().length === 0",
    };
    for (const char* truth : truths) {
        EXPECT_TRUE(quiet(truth).toBoolean()) << truth;
    }

    // Mixed from once it has been applied.
    state->getData()->setDefaultMix(0.5f);
    // One update applies entry, so the setAnimation below mixes from it instead of replacing it.
    // With the 0.5 default mix set just above, the new entry's mix duration reads back 0.5.
    animation->update(0.1f);
    eval("var next = state.setAnimation(0, 'b', true);");
    EXPECT_TRUE(quiet("next.getMixingFrom() === entry && entry.getMixingTo() === next").toBoolean());
    EXPECT_EQ(quiet("next.getMixDuration()").toNumber(), 0.5);
}

// Covers the paired setters and getters of TrackEntry, Animation, AnimationState and
// AnimationStateData.
TEST_F(SpineAnimationBindings, EachAccessorReachesItsOwnValue) {
    eval("var entry = state.setAnimation(0, 'a', true);");
    // Every pair set to its own value, then all read back: a wrapper bound
    // to the wrong field shows as a wrong value.
    const char* check = R"(
        (function (object, names) {
          names.forEach(function (name, i) { object['set' + name](0.25 + i); });
          return names.filter(function (name, i) { return object['get' + name]() !== 0.25 + i; }).join(',');
        }))";
    // The 13 names are set to 0.25, 1.25 … 12.25 in order. A getter that returns some other
    // field's value lands in the filtered list, so an empty string means every pair matched.
    EXPECT_EQ(quiet(std::string(check) +
                    "(entry, ['AttachmentThreshold', 'TimeScale', 'MixDuration', 'AnimationEnd', 'EventThreshold', "
                    "'TrackEnd', 'Delay', 'MixTime', 'Alpha', 'DrawOrderThreshold', 'TrackTime', 'AnimationStart', "
                    "'AnimationLast'])")
                  .toString(),
              "");
    EXPECT_EQ(quiet(std::string(check) + "(entry.getAnimation(), ['Duration'])").toString(), "");
    EXPECT_EQ(quiet(std::string(check) + "(state, ['TimeScale'])").toString(), "");
    EXPECT_EQ(quiet(std::string(check) + "(state.getData(), ['DefaultMix'])").toString(), "");

    // The animation's time from track time, start, end and loop.
    eval("entry.setAnimationStart(0); entry.setAnimationEnd(1); entry.setTrackTime(2.25);");
    // Worked case: with start 0, end 1 and looping, a track time of 2.25 gives 2.25 mod 1 = 0.25.
    // The track time has also passed the animation's end, so isComplete is true.
    EXPECT_EQ(quiet("entry.getAnimationTime()").toNumber(), 0.25);
    EXPECT_TRUE(quiet("entry.isComplete()").toBoolean());
    // Returns nothing to compare; only the call itself is exercised.
    quiet("entry.resetRotationDirections()");
}

TEST_F(SpineAnimationBindings, ArgumentsConvertOrAreRefusedAsTheirTypesSay) {
    eval("var entry = state.setAnimation(0, 'a', true); var animation = entry.getAnimation();");
    // Each case gives the code, the expected error text (nullptr for none) and a check that must
    // hold afterwards. For refused calls, that check shows the earlier value was left untouched.
    const CallCase cases[] = {
        {"animation.setDuration('5')", "js_keel_spine_Animation_setDuration : Error processing arguments",
         "animation.getDuration() === 1"},
        {"animation.setDuration(NaN)", "js_keel_spine_Animation_setDuration : Error processing arguments",
         "animation.getDuration() === 1"},
        {"animation.setDuration(1, 2)", "): wrong number of arguments: 2, was expecting 1\n",
         "animation.getDuration() === 1"},
        {"animation.setDuration(2)", nullptr, "animation.getDuration() === 2"},
        {"entry.setLoop(0.5)", nullptr, "entry.getLoop() === false"},
        {"entry.setLoop('x')", nullptr, "entry.getLoop() === true"},
        {"entry.setLoop()", "): wrong number of arguments: 0, was expecting 1\n", "entry.getLoop() === true"},
        {"entry.setHoldPrevious({})", nullptr, "entry.getHoldPrevious() === true"},
        {"entry.setMixBlend(-1)", nullptr, "entry.getMixBlend() === 0"},
        {"entry.setMixBlend(true)", nullptr, "entry.getMixBlend() === 1"},
        {"entry.setMixBlend(3)", nullptr, "entry.getMixBlend() === 3"},
        // Beyond the runtime's blends.
        {"entry.setMixBlend(4)", "js_keel_spine_TrackEntry_setMixBlend : Error processing arguments",
         "entry.getMixBlend() === 3"},
        {"entry.setMixBlend('1')", "js_keel_spine_TrackEntry_setMixBlend : Error processing arguments",
         "entry.getMixBlend() === 3"},
        {"animation.hasTimeline('1')", "js_keel_spine_Animation_hasTimeline : Error processing arguments", "true"},
        {"entry.getDelay(1)", "): wrong number of arguments: 1, was expecting 0\n", "true"},
        {"state.setEmptyAnimation(0, '0.5')",
         "js_keel_spine_AnimationState_setEmptyAnimation : Error processing arguments",
         "state.getCurrent(0) === entry"},
    };
    // The accepted cases record loose conversions: 0.5 reads back as loop false, 'x' and {} as
    // true, and -1 as blend 0.
    expectCalls(cases);
}

// Covers tracks 1 and 2, which must accept both an Animation object and a name, and track 3 and
// out-of-range indexes, which must refuse every call.
TEST_F(SpineAnimationBindings, TrackCallsTakeAnAnimationOrANameAndRefuseWhatTheRuntimeCannotTake) {
    // Another skeleton's animation, of data that may go while an entry plays.
    eval("var other = spine.initSkeletonData('other', skeletonJson, atlasText, pageTextures(), 1);"
         "var otherAnim = new spine.SkeletonAnimation(); spine.initSkeletonRenderer(otherAnim, 'other');"
         "var foreign = otherAnim.setAnimation(0, 'a', true).getAnimation();"
         "var a = state.setAnimation(0, 'a', true).getAnimation();");
    // Expected error prefixes for refused set and add calls.
    const std::string set = "js_keel_spine_AnimationState_setAnimation";
    const std::string add = "js_keel_spine_AnimationState_addAnimation";
    struct Case {
        const char* code;
        // An empty message marks a call that must succeed.
        std::string message; // empty: taken quietly
    };
    // Only tracks 1 and 2 ever take a call. Every refused call aims at track 3 or at an index
    // outside 0 .. 1023, so the track list must end with exactly three slots.
    const Case cases[] = {
        {"state.setAnimation(1, a, false)", ""},
        {"state.setAnimation(2, 'b', true)", ""},
        {"state.addAnimation(2, a, true, 0.5)", ""},
        {"state.addAnimation(2, 'a', true, 0)", ""},
        // No animation, a name the data lacks, a number as a name.
        {"state.setAnimation(3, null, true)", set + " : Error processing arguments"},
        {"state.setAnimation(3, undefined, true)", set + " : Error processing arguments"},
        {"state.setAnimation(3, 'missing', true)", set + " : Error processing arguments"},
        {"state.setAnimation(3, 3, true)", set + " : Error processing arguments"},
        {"state.setAnimation(3, foreign, true)", set + " : Error processing arguments"},
        {"state.addAnimation(3, null, true, 0)", add + " : Error processing arguments"},
        {"state.addAnimation(3, 'missing', true, 0)", add + " : Error processing arguments"},
        // Track indexes in 0 .. 1023 only.
        {"state.setAnimation(-1, 'a', true)", set + " : Error processing arguments"},
        {"state.setAnimation(1024, a, true)", set + " : Error processing arguments"},
        {"state.addAnimation(-1, 'a', true, 0)", add + " : Error processing arguments"},
        {"state.setEmptyAnimation(-1, 0)", "js_keel_spine_AnimationState_setEmptyAnimation : Error processing arguments"},
        {"state.addEmptyAnimation(5000, 0, 0)",
         "js_keel_spine_AnimationState_addEmptyAnimation : Error processing arguments"},
        // No form takes these: the count alone.
        {"state.setAnimation('0', 'a', true)", "): wrong number of arguments: 3\n"},
        {"state.setAnimation(0, 'a')", "): wrong number of arguments: 2\n"},
        {"state.addAnimation(0, 'a', true, 'x')", "): wrong number of arguments: 4\n"},
        {"state.addAnimation(0, a, true, NaN)", "): wrong number of arguments: 4\n"},
    };
    for (const Case& c : cases) {
        if (c.message.empty()) {
            // A call that is taken returns its new TrackEntry object.
            EXPECT_TRUE(quiet(c.code).isObject()) << c.code;
        } else {
            expectRefused(c.code, c.message);
        }
    }
    // The refused calls changed no track and grew no list.
    EXPECT_EQ(state->getTracks().size(), 3u);
    // Track 2 holds 'b' with the two queued 'a' entries after it, so the third link past the
    // current entry is null.
    ASSERT_NE(state->getCurrent(2), nullptr);
    EXPECT_EQ(std::string(state->getCurrent(2)->getAnimation()->getName().buffer()), "b");
    ASSERT_NE(state->getCurrent(2)->getNext(), nullptr);
    EXPECT_EQ(state->getCurrent(2)->getNext()->getNext()->getNext(), nullptr);
    // Track 1 still holds the Animation object set by the first case.
    EXPECT_EQ(std::string(state->getCurrent(1)->getAnimation()->getName().buffer()), "a");

    // Indexes past the list, negative ones too, name nothing.
    EXPECT_TRUE(quiet("state.getCurrent(-1) === null && state.getCurrent(99) === null").toBoolean());
    // Out-of-range clears must leave the list as it was, as the length check below shows.
    quiet("state.clearTrack(-1); state.clearTrack(99);");
    quiet("state.clearTrack(0); state.clearTrack(1);");
    // Clearing a track empties its slot but keeps the list at three entries.
    EXPECT_TRUE(quiet("var tracks = state.getTracks(); tracks.length === 3 && tracks[0] === null && "
                      "tracks[1] === null && tracks[2] === state.getCurrent(2)")
                    .toBoolean());
    quiet("state.clearTracks();");
    // clearTracks empties every slot that remains.
    EXPECT_TRUE(quiet("state.getTracks().every(function (t) { return t === null; })").toBoolean());
}

// Mixes are keyed by ordered pairs of the data's animations. setMix takes names or Animation
// objects, while getMix takes objects only.
TEST_F(SpineAnimationBindings, MixesArePairsInOrderOfTheDatasOwnAnimations) {
    eval("var mixes = state.getData(); var a = state.setAnimation(0, 'a', true).getAnimation();"
         "var b = state.setAnimation(1, 'b', true).getAnimation(); mixes.setDefaultMix(0.125);");
    // Mixes are set in both directions with different durations, to show that (a, b) and (b, a)
    // are separate keys.
    quiet("mixes.setMix('a', 'b', 0.25); mixes.setMix(b, a, 0.75)");
    EXPECT_EQ(quiet("mixes.getMix(a, b)").toNumber(), 0.25);
    EXPECT_EQ(quiet("mixes.getMix(b, a)").toNumber(), 0.75);
    quiet("mixes.setMix(a, a, 0.5)");
    EXPECT_EQ(quiet("mixes.getMix(a, a)").toNumber(), 0.5);
    // No mix was set for (b, b), so the 0.125 default is returned.
    EXPECT_EQ(quiet("mixes.getMix(b, b)").toNumber(), 0.125);

    // Expected error prefixes for refused getMix and setMix calls.
    const std::string get = "js_keel_spine_AnimationStateData_getMix : Error processing arguments";
    const std::string setMix = "js_keel_spine_AnimationStateData_setMix : Error processing arguments";
    // Refused for a name where getMix wants an object, a number, null, undefined, an object of
    // another class, a name the data lacks, and a non-number duration.
    const std::pair<const char*, std::string> refused[] = {
        {"mixes.getMix('a', b)", get},
        {"mixes.getMix(a, 2)", get},
        {"mixes.getMix(null, b)", get},
        {"mixes.getMix(a, undefined)", get},
        {"mixes.getMix(a, state)", get},
        {"mixes.setMix('a', 'missing', 1)", setMix},
        {"mixes.setMix(null, b, 1)", setMix},
        {"mixes.setMix(a, b, 'x')", "): wrong number of arguments: 3\n"},
        {"mixes.setMix(a, b)", "): wrong number of arguments: 2\n"},
    };
    for (const auto& c : refused) {
        expectRefused(c.first, c.second);
    }
    // None of the refused calls changed the (a, b) mix.
    EXPECT_EQ(quiet("mixes.getMix(a, b)").toNumber(), 0.25);
}

// A wrapper whose entry the runtime has freed must report an invalid native object rather than
// reach freed memory.
TEST_F(SpineAnimationBindings, AnEntryTheRuntimeFreedAnswersNothing) {
    eval("var first = state.setAnimation(0, 'a', true);");
    // Keeps the script object of first for checking after its entry is gone.
    const HeldWrapper first("first");
    // Replaced without a mix: the runtime frees the entry at once.
    eval("var second = state.setAnimation(0, 'b', true);");
    // After this update the runtime has freed the replaced entry, so its wrapper must point at
    // nothing.
    animation->update(0.1f);
    EXPECT_EQ(first.native(), nullptr);
    // Both setters and getters on the stale wrapper are refused.
    expectRefused("first.setAnimationEnd(10)", "js_keel_spine_TrackEntry_setAnimationEnd : Invalid Native Object");
    expectRefused("first.getAnimation()", "js_keel_spine_TrackEntry_getAnimation : Invalid Native Object");
    // Entries made later, at that address or not, have objects of their own.
    eval("var third = state.setAnimation(0, 'a', true);");
    // Applies third so that its values can be read back from the runtime.
    animation->update(0.1f);
    // A later entry gets a wrapper of its own, even if the runtime reuses the freed address. Its
    // animation end of 1 comes from 'a' itself, not from anything set on first.
    EXPECT_TRUE(quiet("third !== first && state.getCurrent(0) === third && third.getAnimationEnd() === 1")
                    .toBoolean());
}

} // namespace
} // namespace keeltest
