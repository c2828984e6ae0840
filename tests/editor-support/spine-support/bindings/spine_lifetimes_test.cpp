// Lifetimes the scripts can reach: state data shared between animations,
// listeners that destroy their animation (or the skeleton it shows) inside
// any call into its state, targets and attachments of another data set,
// copies that outlive their data, and what an engine restart must let go.
// Each case is a script that once read freed memory (AddressSanitizer
// reports it) or leaked; fixed, it leaves `result` as given.

#include <gtest/gtest.h>

#include <string>

#include "SpineBindingTest.h"
#include "editor-support/spine-support/SkeletonCacheMgr.h"

namespace keeltest {
namespace {

// Bones root, arm, aim and spare; slots "box" (a region) and "spare"; an
// IK constraint and a path constraint.
std::string constrainedSkeleton() {
    // Cases reach these by position: getBones()[3] and getSlots()[1] are both "spare", while the
    // IK constraint starts out aimed at "aim" and the path constraint at slot "box".
    return R"({"skeleton": {"spine": "3.8.99"},
        "bones": [{"name": "root"}, {"name": "arm", "parent": "root"}, {"name": "aim", "parent": "root"},
                  {"name": "spare", "parent": "root"}],
        "slots": [{"name": "box", "bone": "arm", "attachment": "box"}, {"name": "spare", "bone": "spare"}],
        "ik": [{"name": "reach", "bones": ["arm"], "target": "aim"}],
        "path": [{"name": "follow", "bones": ["arm"], "target": "box"}],
        "skins": [{"name": "default", "attachments": {"box": {"box": {"path": "white", "width": 4, "height": 4}}}}]})";
}

// Slot "s" shows mesh "m", which animation "a" deforms; slot "clip" a
// clipping attachment ending at "s".
std::string deformedSkeleton() {
    // Slot "s" is getSlots()[0], which is what the clipping case moves an end slot to, and the
    // deform timeline is the only timeline of animation "a", so getTimelines()[0] finds it.
    return R"({"skeleton": {"spine": "3.8.99"},
        "bones": [{"name": "root"}],
        "slots": [{"name": "s", "bone": "root", "attachment": "m"}, {"name": "clip", "bone": "root", "attachment": "c"}],
        "skins": [{"name": "default", "attachments": {
            "s": {"m": {"type": "mesh", "path": "white", "uvs": [0, 0, 1, 0, 1, 1], "triangles": [0, 1, 2],
                        "vertices": [0, 0, 10, 0, 10, 10], "hull": 3}},
            "clip": {"c": {"type": "clipping", "end": "s", "vertexCount": 3, "vertices": [0, 0, 10, 0, 0, 10]}}}}],
        "animations": {"a": {"deform": {"default": {"s": {"m": [{"time": 0}, {"time": 1, "vertices": [1, 1]}]}}}}}})";
}

// The name becomes the test's suffix through the generator given to INSTANTIATE_TEST_SUITE_P, so
// each must be unique and made only of letters, digits or underscores; result is compared with
// String(result) after the script has run.
struct LifetimeCase {
    const char* name;
    const char* script;
    const char* result;
};

class SpineLifetimes : public SpineBindingTest, public testing::WithParamInterface<LifetimeCase> {
protected:
    // The base SetUp runs first, so eval, setGlobal and loadData have a script engine to work in.
    void SetUp() override {
        // Each child is pushed onto its owner's __held array, so it stays reachable for exactly as
        // long as the owner is; animationOf points a fresh renderer at data by uuid; load falls
        // back to skeletonJson and uses scale 1; declaring result makes a script that never sets
        // it end as "undefined".
        SpineBindingTest::SetUp();
        // The owner holds what is linked to it, as the adapter does.
        eval("jsb.registerNativeRef = function (owner, child) {"
             "  (owner.__held || (owner.__held = [])).push(child); };"
             "jsb.unregisterNativeRef = function (owner, child) {"
             "  owner.__held.splice(owner.__held.indexOf(child), 1); };"
             "function animationOf(uuid) {"
             "  var a = new spine.SkeletonAnimation(); spine.initSkeletonRenderer(a, uuid); return a; }"
             "function load(uuid, json) { return spine.initSkeletonData(uuid, json || skeletonJson, atlasText,"
             "                                                          pageTextures(), 1); }"
             "var result;");
        // Scripts load these under their own uuids with load(uuid, constrainedJson) or load(uuid,
        // deformedJson), away from "life".
        setGlobal("constrainedJson", se::Value(constrainedSkeleton()));
        setGlobal("deformedJson", se::Value(deformedSkeleton()));
        // Every case can use "life"; the restart test reads it from the script global data.
        loadData("life");
    }
    void TearDown() override {
        // One case sets a script destroy callback that loads more data; left in place, it would
        // run again while later data is let go.
        eval("spine.SkeletonDataMgr.getInstance().setDestroyCallback(null);");
        collectAndDrain();
    }
};

TEST_P(SpineLifetimes, TheScriptRunsCleanAndEndsAsExpected) {
    const LifetimeCase& c = GetParam();
    // The script runs in a single eval, so a listener that destroys its animation does so inside
    // the very call that fired it.
    eval(c.script);
    // Collecting and draining before result is read makes deferred frees happen now, so a read of
    // freed memory is reported inside this test.
    collectAndDrain();
    EXPECT_EQ(eval("String(result)").toString(), c.result) << c.script;
}

// After destroy(), a destroyed animation's getState() and getSkeleton() give null, and a call that
// destroyed it returns null. For example, in the clearTracks case the end listener records "a"
// before destroying, so heard.join() + ' ' + a.getState() is "a null".
const LifetimeCase kCases[] = {
    {"StateDataGivenBackToItsOwnAnimation",
     "var a = animationOf('life'); var d = a.getState().getData();"
     "a.setAnimationStateData(d); d.setMix('a', 'b', 0.5); a.setAnimation(0, 'a', true);"
     "result = a.setAnimation(0, 'b', true).getMixDuration();",
     "0.5"},
    {"StateDataOutlivesTheAnimationThatMadeIt",
     "var a = animationOf('life'), b = animationOf('life');"
     "b.setAnimationStateData(a.getState().getData()); a.getState().getData().setMix('a', 'b', 0.25);"
     "a.destroy(); b.setAnimation(0, 'a', true); result = b.setAnimation(0, 'b', true).getMixDuration();",
     "0.25"},
    {"StateDataSetFromAListenerOutlivesTheAnimationThatMadeIt",
     "var a = animationOf('life'), b = animationOf('life'); b.setAnimation(0, 'a', false);"
     "b.setEndListener(function () { b.setAnimationStateData(a.getState().getData()); });"
     "b.clearTracks(); a.getState().getData().setMix('a', 'b', 0.25); a.destroy();"
     "b.setAnimation(0, 'a', true); result = b.setAnimation(0, 'b', true).getMixDuration();",
     "0.25"},
    {"ListenerDestroysItsAnimationInsideStateClearTracks",
     "var a = animationOf('life'); var state = a.getState(); a.setAnimation(0, 'a', false); var heard = [];"
     "a.setEndListener(function (entry) {"
     "  a.destroy(); heard.push(entry.getAnimation().getName()); state.setAnimation(0, 'b', false); });"
     "state.clearTracks(); result = heard.join() + ' ' + a.getState();",
     "a null"},
    {"ListenerDestroysItsAnimationInsideStateUpdate",
     "var a = animationOf('life'); var state = a.getState(); a.setAnimation(0, 'a', false); a.update(1);"
     "a.addAnimation(0, 'b', false, 0.1); var heard = [];"
     "a.setStartListener(function (entry) { a.destroy(); heard.push(entry.getAnimation().getName()); });"
     "state.update(0.1); result = heard.join() + ' ' + a.getSkeleton();",
     "b null"},
    {"ListenerDestroysItsAnimationInsideStateSetAnimation",
     "var a = animationOf('life'); a.setAnimation(0, 'a', true);"
     "a.setInterruptListener(function () { a.destroy(); });"
     "result = a.getState().setAnimation(0, 'b', true);",
     "null"},
    {"ListenerDestroysItsAnimationInsideSetAnimation",
     "var a = animationOf('life'); a.setStartListener(function () { a.destroy(); });"
     "result = a.setAnimation(0, 'a', true);",
     "null"},
    {"ListenerDestroysItsAnimationInsideAddAnimation",
     "var a = animationOf('life'); a.setStartListener(function () { a.destroy(); });"
     "result = a.addAnimation(0, 'a', true, 0);",
     "null"},
    {"ListenerDestroysItsAnimationInsideAddEmptyAnimation",
     "var a = animationOf('life'); a.setStartListener(function () { a.destroy(); });"
     "result = a.addEmptyAnimation(0, 0, 0);",
     "null"},
    {"ListenerDestroysItsAnimationInsideSetEmptyAnimation",
     "var a = animationOf('life'); a.setAnimation(0, 'a', true);"
     "a.setInterruptListener(function () { a.destroy(); }); result = a.setEmptyAnimation(0, 0);",
     "null"},
    {"ABorrowersListenerDestroysTheOwner",
     "var owner = animationOf('life'); var borrower = new spine.SkeletonAnimation();"
     "borrower.initWithSkeleton(owner.getSkeleton()); borrower.setAnimation(0, 'a', false);"
     "borrower.setCompleteListenerNative(function () { owner.destroy(); }); borrower.update(1.5);"
     "result = borrower.getSkeleton() + ' ' + borrower.getState();",
     "null null"},
    {"DestroyRunsTheEntriesOwnEndAndDisposeListeners",
     "var a = animationOf('life'); var e = a.setAnimation(0, 'a', true); var q = a.addAnimation(0, 'b', true, 1);"
     "var log = []; a.setEndListener(function () { log.push('whole'); });"
     "function name(x) { return x.getAnimation().getName(); }"
     "a.setTrackEndListener(e, function (x) { log.push('end ' + name(x)); });"
     "a.setTrackDisposeListener(e, function (x) { log.push('dispose ' + name(x)); });"
     "a.setTrackDisposeListener(q, function (x) { log.push('dispose ' + name(x)); });"
     "a.destroy(); result = log.join();",
     "end a,dispose a,dispose b"},
    {"DisposeListenerAddsAnEntryWhileADeferredDestroyTakesTheStateDown",
     "var a = animationOf('life'); var st = a.getState(); var e = a.setAnimation(0, 'a', true); var heard = 0;"
     "a.setTrackDisposeListener(e, function () { heard++; st.setEmptyAnimation(1, 0); });"
     "a.setEndListener(function () { a.destroy(); }); st.clearTracks(); result = heard;",
     "1"},
    {"ARendererGivenItsOwnSkeletonWithoutOwnershipStillFreesIt",
     "var a = animationOf('life'); var skeleton = a.getSkeleton();"
     "a.initWithSkeleton(skeleton, false, false, false); a.destroy();"
     "result = skeleton.getBones === undefined || skeleton.getBones() === undefined ? 'freed' : 'kept';",
     "freed"},
    {"ALoadFromTheDestroyCallbackIntoTheRendererBeingDestroyed",
     "load('nine'); var r = animationOf('nine');"
     "spine.SkeletonDataMgr.getInstance().setDestroyCallback(function () {"
     "  load('other'); spine.initSkeletonRenderer(r, 'other'); });"
     "spine.disposeSkeletonData('nine'); r.destroy(); r.destroy(); result = r.getSkeleton();",
     "null"},
    {"IkAndPathDataTargetsOfAnotherSetAreRefused",
     "var own = load('own', constrainedJson), other = load('foreign', constrainedJson);"
     "var ik = own.getIkConstraints()[0], path = own.getPathConstraints()[0];"
     "ik.setTarget(other.getBones()[3]); path.setTarget(other.getSlots()[1]);"
     "var refused = ik.getTarget().getName() + ' ' + path.getTarget().getName();"
     "ik.setTarget(own.getBones()[3]); path.setTarget(own.getSlots()[1]);"
     "spine.disposeSkeletonData('foreign'); var s = animationOf('own');"
     "result = refused + ' ' + ik.getTarget().getName() + ' ' + path.getTarget().getName() + ' ' + "
     "         (s.getSkeleton() !== null);",
     "aim box spare spare true"},
    {"ADeformTimelineKeepsTheMeshItsSkinLetGo",
     "var data = load('deform', deformedJson); var timeline = data.findAnimation('a').getTimelines()[0];"
     "data.getDefaultSkin().removeAttachment(data.findSlotIndex('s'), 'm');"
     "var a = animationOf('deform'); a.setAnimation(0, 'a', true); a.update(0.5);"
     "result = timeline.getAttachment().getName() + ' ' + (timeline.getPropertyId() > 0);",
     "m true"},
    {"ADeformTimelineKeepsAMeshOfADisposedSet",
     "var data = load('deform', deformedJson), other = load('deformOther', deformedJson);"
     "var timeline = data.findAnimation('a').getTimelines()[0];"
     "timeline.setAttachment(other.getDefaultSkin().getAttachment(other.findSlotIndex('s'), 'm'));"
     "other = null; spine.disposeSkeletonData('deformOther');"
     "var a = animationOf('deform'); a.setAnimation(0, 'a', true); a.update(0.5);"
     "result = timeline.getPropertyId() > 0;",
     "true"},
    {"AClippingCopyLosesItsEndSlotWithItsData",
     "var data = load('clip', deformedJson); var clip = data.getDefaultSkin().getAttachment(data.findSlotIndex('clip'), 'c');"
     "var copy = clip.copy(); var before = copy.getEndSlot().getName();"
     "var other = load('clipOther', deformedJson); var moved = clip.copy(); moved.setEndSlot(other.getSlots()[0]);"
     "data = clip = other = null; spine.disposeSkeletonData('clip'); spine.disposeSkeletonData('clipOther');"
     "result = before + ' ' + copy.getEndSlot() + ' ' + moved.getEndSlot();",
     "s null null"},
};

// The lambda names each instance after its case, giving names such as
// Reported/SpineLifetimes.ListenerDestroysItsAnimationInsideSetAnimation/0 with that case's name
// in place of the index.
INSTANTIATE_TEST_SUITE_P(Reported, SpineLifetimes, testing::ValuesIn(kCases),
                         [](const testing::TestParamInfo<LifetimeCase>& info) { return info.param.name; });

// Dropped without destroy(), animations and cached players whose listeners
// use them (the usual closure) are collected: the listener holds its
// function through its owner, not through a root.
TEST_F(SpineLifetimes, DroppedAnimationsWithClosureListenersAreCollected) {
    // The function wrapper gives each of the 50 rounds its own a, t and p, because var is scoped
    // to a function, so every listener closes over its own object and forms a cycle with it; only
    // WeakRefs to them are kept.
    eval("var refs = [];"
         "for (var i = 0; i < 50; ++i) (function () {"
         "  var a = animationOf('life'); a.setCompleteListenerNative(function () { a.clearTracks(); });"
         "  var t = animationOf('life'); var e = t.setAnimation(0, 'a', true);"
         "  t.setTrackEndListener(e, function () { t.clearTracks(); });"
         "  var p = new spine.SkeletonCacheAnimation('life', false);"
         "  p.setEndListener(function () { p.setAnimation('a', false); });"
         "  refs.push(new WeakRef(a), new WeakRef(t), new WeakRef(p));"
         "})();");
    // That is 50 rounds of three objects each.
    ASSERT_EQ(eval("refs.length").toNumber(), 150);
    collectAndDrain();
    // A second round lets anything freed only by the first round's drained work be collected too.
    collectAndDrain();
    // deref() gives undefined once its target has been collected, so 0 means all 150 are gone.
    EXPECT_EQ(eval("refs.filter(function (r) { return r.deref() !== undefined; }).length").toNumber(), 0);
}

// A restart lets go of the shared caches (their data and textures) and of
// the attachment references the scripts never gave back.
TEST_F(SpineLifetimes, ARestartLetsGoOfSharedCachesAndScriptReferences) {
    // Passing true asks for the shared cache and a single update plays one frame into it;
    // blue.reference() takes a reference the script never gives back, and removing "blue" from the
    // skin leaves that reference as the attachment's only holder.
    eval("var player = new spine.SkeletonCacheAnimation('life', true); player.setAnimation('a', true);"
         "player.update(1 / 60);"
         "var blue = data.getDefaultSkin().getAttachment(data.findSlotIndex('blue'), 'blue');"
         "blue.reference(); data.getDefaultSkin().removeAttachment(data.findSlotIndex('blue'), 'blue');");
    // One cache exists before the restart, so the zero afterwards shows the restart let it go.
    EXPECT_EQ(spine::SkeletonCacheMgr::getInstance()->getCacheCount(), 1u);
    restartAndWait();
    // After the restart the fixture's script definitions are set up again before anything more
    // runs.
    defineFixtures();
    EXPECT_EQ(spine::SkeletonCacheMgr::getInstance()->getCacheCount(), 0u);
    // "life" was loaded by SetUp and never disposed, so only the restart can have removed it.
    EXPECT_FALSE(dataManager()->hasSkeletonData("life"));
    // What leaked here would be reported by the leak checker at exit.
}

} // namespace
} // namespace keeltest
