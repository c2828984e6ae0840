// Animation state: the events of a mix in order, listeners that change
// the state while it delivers, queueing, mixing and limits.

#include "support/SpineFixtures.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

using namespace spine;
using namespace spine_test;

namespace {

// The array is indexed by the enum value directly, so type must be one of the six event types, and
// the words must follow the enum's order from start to event.
const char* typeName(EventType type) {
    static const char* const names[] = {"start", "interrupt", "end", "complete", "dispose", "event"};
    return names[type];
}

// Records "who type animation [event]" lines and runs an optional action.
class Recorder : public AnimationStateListenerObject {
public:
    Recorder(std::vector<std::string>& log, const char* who) : _log(log), _who(who) {}

    // The line is logged before the action runs. If the action changes the state and that causes
    // more events, their lines still follow this one, so the log keeps delivery order. The event's
    // name is added only when an event object comes with the call.
    void callback(AnimationState* state, EventType type, TrackEntry* entry, Event* event) override {
        std::string line = std::string(_who) + " " + typeName(type) + " " + entry->getAnimation()->getName().buffer();
        if (event) line += std::string(" ") + event->getData().getName().buffer();
        _log.push_back(line);
        if (action) action(state, type, entry);
    }

    // Optional hook that runs after each line is logged. Tests set it to clear, replace or destroy
    // things in the middle of a delivery.
    std::function<void(AnimationState*, EventType, TrackEntry*)> action;

private:
    // Held by reference, so the vector must outlive the recorder. In the fixture, log is declared
    // before the two recorders, so it is built before they bind to it.
    std::vector<std::string>& _log;
    const char* _who;
};

class AnimationStateTest : public testing::Test {
protected:
    // If the fixture fails to load, the assertion ends the test here. The state is made with new
    // and is freed only by destroy().
    void SetUp() override {
        loaded = loadJson();
        ASSERT_TRUE(loaded.skeleton) << loaded.error;
        data.reset(new AnimationStateData(loaded.data.get()));
        state = new AnimationState(data.get());
        // The state-wide listener hears events for every entry. An entry's own listener, when one
        // is set, is told first, as the logs show.
        state->setListener(&stateListener);
    }
    void TearDown() override {
        // A test that destroys the state itself sets state to null, so the state is not destroyed
        // a second time here.
        if (state) state->destroy();
    }

    // Every test advances with update followed by apply, in that order, so all entry times and
    // events come from this one pattern.
    void step(float delta) {
        state->update(delta);
        state->apply(*loaded.skeleton);
    }

    LoadedSkeleton loaded;
    std::unique_ptr<AnimationStateData> data;
    AnimationState* state = nullptr;
    std::vector<std::string> log;
    Recorder stateListener{log, "state"};
    Recorder entryListener{log, "entry"};
};

TEST_F(AnimationStateTest, EventsOfAMixInOrder) {
    data->setDefaultMix(0.25f);
    // The start of walk reaches only the state listener, because it is delivered inside
    // setAnimation, before walk gets its own listener on the next line.
    TrackEntry* walk = state->setAnimation(0, "walk", false);
    ASSERT_TRUE(walk);
    walk->setListener(&entryListener);
    step(0);
    step(0.6f);
    state->setAnimation(0, "jump", false);
    for (int i = 0; i < 10; ++i) step(0.1f);
    state->clearTracks();
    // Walk is interrupted by setAnimation but ends and is disposed only after the 0.25 s mix into
    // jump has run. Jump ends and is disposed only when clearTracks runs.
    const std::vector<std::string> expected = {
        "state start walk",
        "entry event walk hit", "state event walk hit",
        "entry interrupt walk", "state interrupt walk",
        "state start jump",
        "entry end walk", "state end walk",
        "entry dispose walk", "state dispose walk",
        "state complete jump",
        "state end jump", "state dispose jump",
    };
    EXPECT_EQ(expected, log);
    EXPECT_EQ(nullptr, state->getCurrent(0));
}

TEST_F(AnimationStateTest, LoopsCompleteEachPassAfterThePassEvents) {
    state->setAnimation(0, "walk", true);
    step(0);
    step(0.6f);
    step(0.5f);
    step(0.5f);
    // Walk lasts 1 s, which is why jump gets a 0.8 delay below. The step from 0.6 to 1.1 crosses
    // sound and the end of the pass, and the pass's events come before its complete. Hit falls
    // between 0.1 and 0.6 of each pass.
    const std::vector<std::string> expected = {
        "state start walk", "state event walk hit",
        "state event walk sound", "state complete walk",  // 0.6 -> 1.1
        "state event walk hit",                           // 1.1 -> 1.6
    };
    EXPECT_EQ(expected, log);
}

TEST_F(AnimationStateTest, ListenerMayClearTracksWhileEventsAreDelivered) {
    // clearTracks runs while the complete of jump is still being delivered.
    stateListener.action = [](AnimationState* s, EventType type, TrackEntry*) {
        if (type == EventType_Complete) s->clearTracks();
    };
    state->setAnimation(0, "jump", false);
    state->addAnimation(0, "walk", false, 5);  // queued, disposed by the clear
    step(0);
    step(1.2f);
    // Walk never started, so it gets only a dispose and no start or end.
    const std::vector<std::string> expected = {"state start jump", "state complete jump", "state end jump",
                                               "state dispose jump", "state dispose walk"};
    EXPECT_EQ(expected, log);
    // clearTracks leaves an empty list of tracks. Compare clearTrack, which keeps the slot as null
    // (see RefusesWhatItCannotPlay).
    EXPECT_EQ(0u, state->getTracks().size());
    step(1);  // nothing left to deliver or free
    EXPECT_EQ(expected, log);
}

TEST_F(AnimationStateTest, ListenerMayReplaceListenersDuringADrain) {
    std::vector<std::string> other;
    Recorder replacement(other, "new");
    stateListener.action = [&](AnimationState* s, EventType, TrackEntry*) { s->setListener(&replacement); };
    // With the queue disabled, both starts are held until enableQueue delivers them in order.
    state->disableQueue();
    state->setAnimation(0, "walk", false);
    state->setAnimation(1, "jump", false);
    state->enableQueue();
    // The swap made while handling the first start sends the second start to the new listener. The
    // replacement has no action, so it swaps nothing further.
    EXPECT_EQ(std::vector<std::string>{"state start walk"}, log);
    EXPECT_EQ(std::vector<std::string>{"new start jump"}, other);
}

TEST_F(AnimationStateTest, DestroyFromAListenerWaitsForTheDrain) {
    int disposals = 0;
    std::vector<std::string> entryLog;
    Recorder counting(entryLog, "entry");
    counting.action = [&](AnimationState*, EventType type, TrackEntry*) {
        if (type == EventType_Dispose) ++disposals;
    };
    // The state is destroyed while the end of jump is being delivered.
    stateListener.action = [&](AnimationState* s, EventType type, TrackEntry*) {
        if (type == EventType_End) s->destroy();
    };
    state->setAnimation(0, "jump", false)->setListener(&counting);
    state->addAnimation(0, "walk", false, 10)->setListener(&counting);
    step(0);
    state->clearTrack(0);  // end jump: the listener destroys the state
    // The listener has already destroyed the state, so TearDown must not destroy it again.
    state = nullptr;
    // Each entry was told of its disposal once, through its own listener.
    EXPECT_EQ(2, disposals);
    // The state listener hears nothing after the end that destroyed it, yet the two dispose calls
    // still arrive through the entries' own listener.
    EXPECT_EQ("state end jump", log.back());
}

TEST_F(AnimationStateTest, QueuedEntriesStartAtThePreviousEndLessTheMix) {
    data->setMix("walk", "jump", 0.2f);
    EXPECT_FLOAT_EQ(0.2f, data->getMix(loaded.data->findAnimation("walk"), loaded.data->findAnimation("jump")));
    // A mix is set for one direction only. With no default set, the reverse pair gets 0.
    EXPECT_FLOAT_EQ(0, data->getMix(loaded.data->findAnimation("jump"), loaded.data->findAnimation("walk")));
    state->setAnimation(0, "walk", false);
    TrackEntry* jump = state->addAnimation(0, "jump", false, 0);
    // A delay of 0 is taken from the end of walk minus the mix: 1 - 0.2 = 0.8.
    EXPECT_FLOAT_EQ(0.8f, jump->getDelay());
    EXPECT_FLOAT_EQ(0.2f, jump->getMixDuration());
    step(0);
    step(0.79f);
    step(0.02f);  // the start is decided on the track time of the last application
    EXPECT_STREQ("walk", state->getCurrent(0)->getAnimation()->getName().buffer());
    step(0.01f);
    EXPECT_EQ(jump, state->getCurrent(0));
    ASSERT_TRUE(jump->getMixingFrom());
    EXPECT_STREQ("walk", jump->getMixingFrom()->getAnimation()->getName().buffer());
    EXPECT_NEAR(0.02f, jump->getTrackTime(), 1e-5);  // the 0.01 past the delay carries over

    // A looping entry's delay counts whole passes.
    state->setAnimation(1, "walk", true)->setTrackTime(2.5f);
    // From a track time of 2.5, the current pass ends at 3.0. Less the 0.2 mix, that gives 2.8.
    EXPECT_FLOAT_EQ(2.8f, state->addAnimation(1, "jump", false, 0)->getDelay());
}

TEST_F(AnimationStateTest, MixingOutFadesToTheNextAnimation) {
    data->setDefaultMix(0.5f);
    Bone* body = loaded.skeleton->findBone("body");
    state->setAnimation(0, "walk", false);
    step(0);
    step(1);
    // At t = 1, walk holds body at its last key of 90.
    EXPECT_NEAR(90, body->getRotation(), 1e-3);
    state->setAnimation(0, "jump", false);
    step(0.25f);  // half way: jump does not key the rotation, so it mixes to setup
    // A quarter second into the 0.5 s mix, body is half way from 90 to 0.
    EXPECT_NEAR(45, body->getRotation(), 1e-3);
    step(0.25f);
    step(0.25f);
    // By 0.75 s the mix has run out, body is back at setup and jump no longer mixes from walk.
    EXPECT_NEAR(0, body->getRotation(), 1e-3);
    EXPECT_EQ(nullptr, state->getCurrent(0)->getMixingFrom());
}

TEST_F(AnimationStateTest, EmptyAnimationMixesOutAndClearsTheTrack) {
    Bone* body = loaded.skeleton->findBone("body");
    state->setAnimation(0, "walk", false);
    step(0);
    step(1);
    TrackEntry* empty = state->setEmptyAnimation(0, 0.5f);
    ASSERT_TRUE(empty);
    EXPECT_EQ(AnimationState::getEmptyAnimation(), empty->getAnimation());
    // Halfway through the 0.5 s mix to the empty animation, body is at 45.
    step(0.25f);
    EXPECT_NEAR(45, body->getRotation(), 1e-3);
    // After 1.25 s the empty entry has finished mixing and the track is cleared, so getCurrent
    // returns null.
    for (int i = 0; i < 4; ++i) step(0.25f);
    EXPECT_NEAR(0, body->getRotation(), 1e-3);
    EXPECT_EQ(nullptr, state->getCurrent(0));
}

// An entry mixing out still writes its attachment keys, but only below its
// threshold do they hold; otherwise the slot returns to its setup attachment.
TEST_F(AnimationStateTest, AttachmentThresholdDecidesWhetherMixingOutKeysHold) {
    data->setDefaultMix(0.5f);
    Slot* arm = loaded.skeleton->findSlot("arm");
    // Each pass plays jump, which empties arm, and then mixes into walk.
    for (float threshold : {0.0f, 1.0f}) {
        TrackEntry* jump = state->setAnimation(0, "jump", false);
        jump->setAttachmentThreshold(threshold);
        step(0);
        EXPECT_EQ(nullptr, arm->getAttachment());
        state->setAnimation(0, "walk", false);
        // 0.1 s into a 0.5 s mix, the mix is 0.2. That is above threshold 0, so arm returns to its
        // setup attachment. It is below 1, so jump's empty key still holds.
        step(0.1f);
        if (threshold == 0)
            EXPECT_NE(nullptr, arm->getAttachment());
        else
            EXPECT_EQ(nullptr, arm->getAttachment());
        // Clearing and resetting the pose lets the second pass start from the same pose as the
        // first.
        state->clearTracks();
        loaded.skeleton->setToSetupPose();
    }
}

TEST_F(AnimationStateTest, RefusesWhatItCannotPlay) {
    EXPECT_EQ(nullptr, state->setAnimation(0, "no such animation", true));
    EXPECT_EQ(nullptr, state->setAnimation(0, static_cast<Animation*>(nullptr), true));
    // Valid track indices lie below MaxTracks.
    EXPECT_EQ(nullptr, state->addAnimation(AnimationState::MaxTracks, "walk", true, 0));
    EXPECT_EQ(nullptr, state->setEmptyAnimation(AnimationState::MaxTracks + 5, 0));
    EXPECT_EQ(nullptr, state->getCurrent(5000));
    // Clearing a track that does not exist does nothing.
    state->clearTrack(5000);
    TrackEntry* entry = state->setAnimation(2, "walk", true);
    state->setAnimation(0, "jump", true);
    state->clearTrack(0);
    // Setting track 2 grows the list to three with null gaps. Clearing track 0 nulls its slot but
    // keeps the size.
    ASSERT_EQ(3u, state->getTracks().size());
    EXPECT_EQ(nullptr, state->getTracks()[0]);
    EXPECT_EQ(nullptr, state->getTracks()[1]);
    EXPECT_EQ(entry, state->getTracks()[2]);
    EXPECT_EQ(2, entry->getTrackIndex());
}

TEST_F(AnimationStateTest, TimeScalesAndEntryTimes) {
    state->setTimeScale(2);
    TrackEntry* walk = state->setAnimation(0, "walk", true);
    walk->setTimeScale(0.5f);
    step(0.3f);
    // The state scale 2 times the entry scale 0.5 gives 1, so 0.3 s of update gives a track time
    // of 0.3.
    EXPECT_FLOAT_EQ(0.3f, walk->getTrackTime());
    walk->setTrackTime(2.25f);
    // Walk loops with a 1 s duration, so 2.25 wraps to 0.25.
    EXPECT_FLOAT_EQ(0.25f, walk->getAnimationTime());
    walk->setLoop(false);
    // Once the loop is off, the animation time stops at the duration of 1, and since the track
    // time is past it, the entry is complete.
    EXPECT_FLOAT_EQ(1, walk->getAnimationTime());
    EXPECT_TRUE(walk->isComplete());
    walk->setAnimationLast(0.5f);
    EXPECT_FLOAT_EQ(0.5f, walk->getAnimationLast());
}

} // namespace
