// A skeleton animation: time, listeners for the whole skeleton and per track
// entry, and listeners that take the animation down or change its state.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "SkeletonFrameFixture.h"
#include "editor-support/spine-support/SkeletonAnimation.h"
#include "scripting/support/EngineFixture.h"

namespace keeltest {
namespace {

using spine::SkeletonAnimation;
using spine::TrackEntry;

// "a": 1 s, an event "hit" at 0.25; "b": 0.5 s. Both move the root.
std::string animatedSkeleton() {
    return skeletonJson(
        R"({"name": "a", "bone": "root", "attachment": "q"})", "\"a\": {" + regionJson("q", "white", 0, 0, 2, 2) + "}",
        R"("a": {"bones": {"root": {"translate": [{"x": 0}, {"time": 1, "x": 10}]}},
                 "events": [{"time": 0.25, "name": "hit"}]},
           "b": {"bones": {"root": {"translate": [{"y": 0}, {"time": 0.5, "y": 10}]}}})",
        R"("hit": {})");
}

// Returns "?" when the entry or its animation is null, so every log line stays printable even for
// an entry without an animation.
const char* nameOf(TrackEntry* entry) {
    return entry != nullptr && entry->getAnimation() != nullptr ? entry->getAnimation()->getName().buffer() : "?";
}

// Every listener lambda pushes onto the one shared log, so the order of the log's lines is the
// order in which the listeners ran, across whole-skeleton and per-track listeners alike.
class SkeletonAnimationTest : public SkeletonFrame {
protected:
    // Builds the animation through the SkeletonFrame helper from the skeleton with animations "a"
    // and "b".
    SkeletonAnimation* makeAnimation() { return make<SkeletonAnimation>(animatedSkeleton()); }

    // Records every whole-skeleton event as "type name".
    void listenToAll(SkeletonAnimation* animation, const std::string& prefix = "") {
        animation->setStartListener([this, prefix](TrackEntry* e) { log.push_back(prefix + "start " + nameOf(e)); });
        animation->setInterruptListener(
            [this, prefix](TrackEntry* e) { log.push_back(prefix + "interrupt " + nameOf(e)); });
        animation->setEndListener([this, prefix](TrackEntry* e) { log.push_back(prefix + "end " + nameOf(e)); });
        animation->setDisposeListener(
            [this, prefix](TrackEntry* e) { log.push_back(prefix + "dispose " + nameOf(e)); });
        animation->setCompleteListener(
            [this, prefix](TrackEntry* e) { log.push_back(prefix + "complete " + nameOf(e)); });
        // The event line adds the event data's name, so "hit" shows which event fired.
        animation->setEventListener([this, prefix](TrackEntry* e, spine::Event* event) {
            log.push_back(prefix + "event " + nameOf(e) + " " + event->getData().getName().buffer());
        });
    }

    std::vector<std::string> log;
};

// The two scales multiply: 0.5 × 2 × 0.1 s gives 0.1 s of track time, and the skeleton's own clock
// advances by the same scaled step.
TEST_F(SkeletonAnimationTest, TimeScalesMultiply) {
    SkeletonAnimation* animation = makeAnimation();
    TrackEntry* entry = animation->setAnimation(0, "a", true);
    ASSERT_NE(entry, nullptr);
    animation->setTimeScale(0.5f);
    // The global scale is static, so it is set back to 1 before any assertion can fail and leave
    // it changed for later tests.
    SkeletonAnimation::setGlobalTimeScale(2);
    animation->update(0.1f);
    SkeletonAnimation::setGlobalTimeScale(1);
    EXPECT_FLOAT_EQ(entry->getTrackTime(), 0.1f);
    EXPECT_FLOAT_EQ(animation->getSkeleton()->getTime(), 0.1f);
}

// A name that isn't found prints one line, returns null and leaves track 0 on its entry;
// addAnimation with that name and setAnimation on track -1 return null as well.
TEST_F(SkeletonAnimationTest, AnUnknownAnimationIsLoggedOnceAndChangesNothing) {
    SkeletonAnimation* animation = makeAnimation();
    TrackEntry* entry = animation->setAnimation(0, "a", true);
    TrackEntry* result = entry;
    // The result starts as the live entry, so the null check below proves that the call really
    // assigned null.
    const CapturedOutput output = captureOutput([&] { result = animation->setAnimation(0, "nope", false); });
    EXPECT_EQ(result, nullptr);
    EXPECT_EQ(output.out, "Spine: Animation not found: nope\n");
    EXPECT_EQ(animation->getCurrent(0), entry);
    EXPECT_EQ(animation->addAnimation(0, "nope", false), nullptr);
    EXPECT_EQ(animation->setAnimation(-1, "a", false), nullptr);
}

// The mix of 0.2 s keeps "a" on the track after "b" is set, until the next update passes 0.2 s.
// For each kind of event the per-track listener is heard before the whole-skeleton one.
TEST_F(SkeletonAnimationTest, ListenersHearAMixInOrder) {
    SkeletonAnimation* animation = makeAnimation();
    listenToAll(animation, "state ");
    animation->setMix("a", "b", 0.2f);
    TrackEntry* a = animation->setAnimation(0, "a", false);
    // Per-track listeners are added before the first update, so the entry's event at 0.25 reaches
    // them.
    animation->setTrackEndListener(a, [this](TrackEntry* e) { log.push_back(std::string("track end ") + nameOf(e)); });
    animation->setTrackEventListener(a, [this](TrackEntry* e, spine::Event*) {
        log.push_back(std::string("track event ") + nameOf(e));
    });
    // Half a second passes the event at 0.25 but not the end of "a" at 1 s.
    animation->update(0.5f);
    TrackEntry* b = animation->setAnimation(0, "b", true);
    animation->setTrackCompleteListener(
        b, [this](TrackEntry* e) { log.push_back(std::string("track complete ") + nameOf(e)); });
    // 0.25 s passes the 0.2 s mix, so "a" ends and is disposed during this update.
    animation->update(0.25f);
    // b loops: complete when its time wraps (0.25 -> 0.05).
    animation->update(0.3f);
    // Clearing ends and disposes the looping "b", which gives the last two lines.
    animation->clearTracks();
    EXPECT_EQ(log, (std::vector<std::string>{
                       "state start a",
                       "track event a", "state event a hit",
                       "state interrupt a", "state start b",
                       "track end a", "state end a", "state dispose a",
                       "track complete b", "state complete b",
                       "state end b", "state dispose b",
                   }));
}

// Only an entry given a per-track listener gets a renderer object, and that record goes when its
// entry goes.
TEST_F(SkeletonAnimationTest, APerTrackListenerHearsOnlyItsEntryAndGoesWithIt) {
    SkeletonAnimation* animation = makeAnimation();
    std::vector<std::string> ends;
    TrackEntry* a = animation->setAnimation(0, "a", false);
    animation->setTrackEndListener(a, [&ends](TrackEntry* e) { ends.push_back(nameOf(e)); });
    EXPECT_NE(a->getRendererObject(), nullptr);
    TrackEntry* b = animation->setAnimation(1, "b", false);
    EXPECT_EQ(b->getRendererObject(), nullptr);
    // Clearing track 1 must not reach the listener of the entry on track 0.
    animation->clearTrack(1);
    EXPECT_TRUE(ends.empty());
    animation->clearTrack(0);
    EXPECT_EQ(ends, std::vector<std::string>{"a"});
    // A new entry gets a record of its own.
    TrackEntry* again = animation->setAnimation(0, "a", false);
    animation->setTrackEndListener(again, [&ends](TrackEntry* e) { ends.push_back(std::string("again ") + nameOf(e)); });
    animation->clearTracks();
    EXPECT_EQ(ends, (std::vector<std::string>{"a", "again a"}));
}

// Destroying fires per-track listeners only. The current entry gets end and then dispose; the
// queued entry was never current, so it gets dispose alone.
TEST_F(SkeletonAnimationTest, DestroyReachesOnlyTheEntriesOwnEndAndDisposeListeners) {
    SkeletonAnimation* animation = makeAnimation();
    listenToAll(animation);
    TrackEntry* a = animation->setAnimation(0, "a", true);
    animation->setTrackEndListener(a, [this](TrackEntry* e) { log.push_back(std::string("track end ") + nameOf(e)); });
    animation->setTrackDisposeListener(a, [this](TrackEntry* e) {
        log.push_back(std::string("track dispose ") + nameOf(e));
    });
    TrackEntry* queued = animation->addAnimation(0, "b", true, 0.5f);
    animation->setTrackDisposeListener(queued, [this](TrackEntry* e) {
        log.push_back(std::string("track dispose ") + nameOf(e));
    });
    // Drops whatever the setup logged, so only what destroy fires is compared.
    log.clear();
    animation->destroy();
    // The live entry ends and both go; the whole-skeleton listeners were emptied first.
    EXPECT_EQ(log, (std::vector<std::string>{"track end a", "track dispose a", "track dispose b"}));
    // After destroy there is no state: setAnimation and getCurrent give null, and a further update
    // or destroy does nothing.
    EXPECT_EQ(animation->getState(), nullptr);
    EXPECT_EQ(animation->setAnimation(0, "a", true), nullptr);
    EXPECT_EQ(animation->getCurrent(0), nullptr);
    animation->update(1);
    animation->destroy();
}

// Dropping the fixture's hold makes the release below the last one. Taking the state down that way
// fires no whole-skeleton or per-track listener.
TEST_F(SkeletonAnimationTest, TheLastReleaseTakesTheStateDownWithoutAnyListener) {
    auto* animation = make<SkeletonAnimation>(animatedSkeleton());
    kept.pop_back();
    listenToAll(animation);
    TrackEntry* a = animation->setAnimation(0, "a", true);
    animation->setTrackDisposeListener(a, [this](TrackEntry*) { log.push_back("track dispose"); });
    log.clear();
    animation->release();
    EXPECT_TRUE(log.empty());
}

// A listener's call that ends the animation: the entry the call made is
// freed as the call returns, so the call gives null.
TEST_F(SkeletonAnimationTest, ACallWhoseListenerDestroysTheAnimationReturnsNoEntry) {
    using Call = TrackEntry* (*)(SkeletonAnimation*);
    // Each case names the call, the call itself, and whether destroy comes from the interrupt
    // listener or the start listener.
    const struct {
        const char* name;
        bool fromInterrupt;
        Call call;
    } cases[] = {
        {"setAnimation", false, [](SkeletonAnimation* a) { return a->setAnimation(0, "a", true); }},
        {"addAnimation", false, [](SkeletonAnimation* a) { return a->addAnimation(0, "a", true, 0); }},
        {"addEmptyAnimation", false, [](SkeletonAnimation* a) { return a->addEmptyAnimation(0, 0, 0); }},
        {"setEmptyAnimation", true, [](SkeletonAnimation* a) { return a->setEmptyAnimation(0, 0); }},
    };
    // Each case gets a fresh animation, and SCOPED_TRACE names the case that fails.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        SkeletonAnimation* animation = makeAnimation();
        // setEmptyAnimation is tested through an interrupt, which needs "b" on the track first to
        // be interrupted.
        if (c.fromInterrupt) {
            animation->setAnimation(0, "b", true);
            animation->setInterruptListener([animation](TrackEntry*) { animation->destroy(); });
        } else {
            animation->setStartListener([animation](TrackEntry*) { animation->destroy(); });
        }
        // The listener destroyed the animation while this call ran, so the entry it made is gone
        // and null comes back; the state and the skeleton are gone too.
        EXPECT_EQ(c.call(animation), nullptr);
        EXPECT_EQ(animation->getState(), nullptr);
        EXPECT_EQ(animation->getSkeleton(), nullptr);
    }
}

// When the state is called directly inside a StateCall, a destroy asked for from a listener waits
// until the StateCall's scope closes.
TEST_F(SkeletonAnimationTest, AListenerDestroyingTheAnimationWhileTheStateIsCalledDirectlyIsDeferred) {
    SkeletonAnimation* animation = makeAnimation();
    animation->setAnimation(0, "a", true);
    spine::AnimationState* state = animation->getState();
    std::string heard;
    animation->setEndListener([animation, &heard](TrackEntry* e) {
        animation->destroy();
        // Still whole: the entry's animation lives until the call returns.
        heard = nameOf(e);
        EXPECT_NE(animation->getSkeleton(), nullptr);
    });
    {
        // The StateCall covers only this block; the deferred destroy runs when it ends.
        SkeletonAnimation::StateCall call(state);
        state->clearTracks();
        // endsState reports that a listener asked for the destroy during the call.
        EXPECT_TRUE(call.endsState());
    }
    // The listener saw "a", which shows the entry's animation was still readable while the destroy
    // was pending.
    EXPECT_EQ(heard, "a");
    EXPECT_EQ(animation->getState(), nullptr);
    EXPECT_EQ(animation->getSkeleton(), nullptr);
}

// Reference counts let two animations share one state data. Handing an animation its own data
// again keeps that data alive instead of freeing it with the old state.
TEST_F(SkeletonAnimationTest, StateDataIsSharedByReference) {
    SkeletonAnimation* first = makeAnimation();
    spine::AnimationStateData* data = first->getState()->getData();
    // Given back to its own animation: kept, not freed with the old state.
    first->setAnimationStateData(data);
    ASSERT_EQ(first->getState()->getData(), data);
    data->setMix(spine::String("a"), spine::String("b"), 0.25f);
    // A second animation over the same skeleton data shares it and keeps it
    // when the first goes.
    auto* second = new SkeletonAnimation();
    kept.push_back(second);
    // Loading from "frame" gives the second animation the first one's skeleton data, which the
    // data check in setAnimationStateData requires.
    second->initWithUUID("frame");
    second->setAnimationStateData(data);
    // One count for each animation; destroying the first leaves only the second's.
    EXPECT_EQ(data->getRefCount(), 2);
    first->destroy();
    EXPECT_EQ(data->getRefCount(), 1);
    second->setAnimation(0, "a", false);
    EXPECT_NE(second->setAnimation(0, "b", false), nullptr);
    // The mix set on the shared data reaches the second animation's change from "a" to "b".
    EXPECT_FLOAT_EQ(second->getCurrent(0)->getMixDuration(), 0.25f);
    // Data of other skeleton data is refused.
    auto* other = make<SkeletonAnimation>(animatedSkeleton(), "other");
    CapturedOutput output = captureOutput([&] { second->setAnimationStateData(other->getState()->getData()); });
    EXPECT_EQ(output.out, "Spine: the animation state data is not of this skeleton's data; it is not taken\n");
    EXPECT_EQ(second->getState()->getData(), data);
}

// While paused, an update neither moves the track time nor changes the pose, yet a frame still
// draws one batch.
TEST_F(SkeletonAnimationTest, PausedKeepsThePoseAndStillDraws) {
    SkeletonAnimation* animation = makeAnimation();
    TrackEntry* a = animation->setAnimation(0, "a", true);
    animation->update(0.5f);
    const float x = animation->findBone("root")->getX();
    animation->paused(true);
    animation->update(0.25f);
    EXPECT_FLOAT_EQ(a->getTrackTime(), 0.5f);
    EXPECT_FLOAT_EQ(animation->findBone("root")->getX(), x);
    frame();
    EXPECT_EQ(iaCount(), 1u);
}

// The complete listener both destroys and releases its own animation in the middle of the
// manager's update. Afterwards the manager holds no objects, and drawing a frame must not reach
// the freed animation.
TEST_F(SkeletonAnimationTest, AListenerMayDestroyAndDropItsOwnAnimation) {
    auto* animation = make<SkeletonAnimation>(animatedSkeleton());
    kept.pop_back();  // the listener drops the last reference
    animation->setAnimation(0, "b", false);
    bool heard = false;
    animation->setCompleteListener([animation, &heard](TrackEntry*) {
        heard = true;
        animation->destroy();
        animation->release();
    });
    // The manager's update pass advances it to the end of "b".
    manager()->update(0.6f);
    EXPECT_TRUE(heard);
    EXPECT_TRUE(manager()->getObjects().empty());
    frame();
}

// An event listener swaps the state data mid-update. The state is replaced, so track 0 is empty
// afterwards.
TEST_F(SkeletonAnimationTest, AListenerMayReplaceTheStateData) {
    SkeletonAnimation* animation = makeAnimation();
    auto* replacement = new spine::AnimationStateData(animation->getSkeleton()->getData());
    TrackEntry* a = animation->setAnimation(0, "a", false);
    // Gives the entry a per-track record that must be dealt with when the state goes from under
    // it.
    animation->setTrackEndListener(a, [](TrackEntry*) {});
    animation->setEventListener([animation, replacement](TrackEntry*, spine::Event*) {
        animation->setAnimationStateData(replacement);
    });
    // The caller keeps a reference of its own.
    replacement->reference();
    animation->update(0.5f);
    EXPECT_EQ(animation->getState()->getData(), replacement);
    EXPECT_EQ(animation->getCurrent(0), nullptr);
    animation->destroy();
    EXPECT_EQ(replacement->getRefCount(), 1);
    spine::AnimationStateData::release(replacement);
}

// The complete listener clears all tracks while the state is updating.
TEST_F(SkeletonAnimationTest, AListenerMayClearTheTracks) {
    SkeletonAnimation* animation = makeAnimation();
    listenToAll(animation);
    animation->setAnimation(0, "b", true);
    bool heard = false;
    animation->setCompleteListener([animation, &heard](TrackEntry*) {
        heard = true;
        animation->clearTracks();
    });
    animation->update(0.3f);
    // The total reaches 0.6 s, which passes the 0.5 s end of "b" and fires the listener.
    animation->update(0.3f);
    EXPECT_TRUE(heard);
    EXPECT_EQ(animation->getCurrent(0), nullptr);
    // An update with no tracks left must still work.
    animation->update(0.3f);
}

// Loading again from inside a listener prints a line and keeps the skeleton object as it was.
TEST_F(SkeletonAnimationTest, LoadingAgainFromAListenerIsRefused) {
    SkeletonAnimation* animation = makeAnimation();
    animation->setAnimation(0, "b", false);
    spine::Skeleton* skeleton = animation->getSkeleton();
    CapturedOutput output;
    animation->setCompleteListener([animation, &output](TrackEntry*) {
        output = captureOutput([animation] { animation->initWithUUID("frame"); });
    });
    animation->update(0.6f);
    EXPECT_EQ(animation->getSkeleton(), skeleton);
    EXPECT_EQ(output.out, "Spine: a skeleton cannot be loaded again from inside one of its listeners\n");
}

// Calling initialize twice in a row leaves no entry behind. The per-track listeners on "a" and "b"
// give entries with records that re-initialising has to dispose.
TEST_F(SkeletonAnimationTest, InitialisingAgainLeavesNothingBehind) {
    SkeletonAnimation* animation = makeAnimation();
    TrackEntry* a = animation->setAnimation(0, "a", true);
    animation->setTrackEndListener(a, [](TrackEntry*) {});
    animation->initialize();
    animation->initialize();
    EXPECT_EQ(animation->getCurrent(0), nullptr);
    TrackEntry* b = animation->setAnimation(0, "b", true);
    animation->setTrackEndListener(b, [](TrackEntry*) {});
    // Nothing else holds it: it goes with the state that uses it.
    animation->setAnimationStateData(new spine::AnimationStateData(animation->getSkeleton()->getData()));
    EXPECT_EQ(animation->getCurrent(0), nullptr);
    animation->initWithUUID("frame");
    // Loading again makes a fresh state data that only the new state holds.
    EXPECT_EQ(animation->getState()->getData()->getRefCount(), 1);
}

} // namespace
} // namespace keeltest
