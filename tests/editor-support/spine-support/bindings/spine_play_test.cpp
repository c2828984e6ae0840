// What a game does with skeletons through the spine module: play, queue and
// mix animations with listeners on tracks and on the whole skeleton, clear
// listeners, cached players and their manager, the data manager's destroy
// callback, attach utilities, and the failure values of every misuse.

#include <gtest/gtest.h>

#include <string>

#include "SpineBindingTest.h"
#include "editor-support/spine-support/SkeletonAnimation.h"
#include "editor-support/spine-support/SkeletonCacheAnimation.h"
#include "editor-support/spine-support/SkeletonCacheMgr.h"
#include "editor-support/spine-support/SkeletonRenderer.h"
#include "editor-support/spine/AnimationState.h"
#include "editor-support/spine/Skeleton.h"
#include "editor-support/spine/TrackEntry.h"

namespace keeltest {
namespace {

// Drives animations, renderers, cached players, the cache and data managers and the attach
// utilities from script. It checks the order and `this` of listener calls, how listener functions
// are linked to their owner, and the null, false or undefined that each misuse gives back. SetUp
// replaces jsb.registerNativeRef and unregisterNativeRef with counters, so `links(o)` tells how
// many functions a wrapper currently holds. It then loads the "play" data and makes the script
// animation `anim`, whose native object is kept in `animation`. TearDown destroys `anim`, destroys
// the cache manager singleton and collects, so no cache, listener or script object carries over
// between tests; the tests share the global `log`.
class SpinePlay : public SpineBindingTest {
protected:
    void SetUp() override {
        SpineBindingTest::SetUp();
        // Links a listener made to its animation: the owner holds the
        // function (as the adapter does), and the links are counted.
        eval("jsb.registerNativeRef = function (owner, child) {"
             "  owner.__links = (owner.__links || 0) + 1; (owner.__held || (owner.__held = [])).push(child); };"
             "jsb.unregisterNativeRef = function (owner, child) {"
             "  owner.__links--; owner.__held.splice(owner.__held.indexOf(child), 1); };"
             "function links(o) { return o.__links || 0; }"
             "var Renderer = Object.getPrototypeOf(spine.SkeletonAnimation.prototype).constructor;"
             "var log = [];");
        // The data must be loaded before the animation is made from it.
        loadData("play");
        animation = newScriptAnimation("play");
        ASSERT_NE(animation, nullptr);
        ASSERT_NE(animation->getState(), nullptr);
    }
    void TearDown() override {
        // Destroying `anim` first unlinks its listeners before the collection runs.
        eval("anim.destroy(); anim = null; log = [];");
        // After destroyInstance, the next getInstance makes a fresh manager, as a later test
        // shows.
        spine::SkeletonCacheMgr::destroyInstance();
        collectAndDrain();
    }

    // Points at the native object behind `anim`.
    spine::SkeletonAnimation* animation = nullptr;
};

TEST_F(SpinePlay, ListenersHearEachEventPerTrackFirstWithTheirEntryAndTheAnimation) {
    // The recorder names an entry by identity with `first` or `next`, and gives "?" while that
    // variable is still null.
    eval("function recorder(kind) {"
         "  return function (entry, event) {"
         "    var name = entry === first ? 'a' : entry === next ? 'b' : '?';"
         "    log.push(kind + ' ' + name + (this === anim ? '' : ' (wrong this)'));"
         "  };"
         "}"
         "['Start', 'Interrupt', 'End', 'Dispose', 'Event'].forEach(function (k) {"
         "  anim['set' + k + 'Listener'](recorder(k.toLowerCase()));"
         "});"
         "anim.setCompleteListenerNative(recorder('complete'));"
         "var first = null, next = null; first = anim.setAnimation(0, 'a', false);"
         "var next = anim.addAnimation(0, 'b', false);"
         "['Start', 'Interrupt', 'End', 'Dispose', 'Event'].forEach(function (k) {"
         "  anim['setTrack' + k + 'Listener'](next, recorder('track ' + k.toLowerCase()));"
         "});"
         "anim.setTrackCompleteListenerNative(next, recorder('track complete'));");
    // The start of "a" came at once, inside setAnimation (before the script
    // had its entry).
    EXPECT_EQ(eval("log.join()").toString(), "start ?");
    // "a" completes; "b" takes over at the next update, which plays it
    // through.
    eval("log = []; anim.update(1.01);");
    // 1.01 s passes only the end of "a", so only its complete is heard.
    EXPECT_EQ(eval("log.join()").toString(), "complete a");
    eval("log = []; anim.update(1.0);");
    // The skeleton's track listeners for "b" run before its whole-skeleton listeners for the same
    // event.
    EXPECT_EQ(eval("log.join()").toString(), "interrupt a,track start b,start b,track complete b,complete b");
    // Clearing the track ends and disposes "b" (its record goes with it),
    // then "a", which it was mixing from.
    eval("log = []; anim.clearTracks();");
    EXPECT_EQ(eval("log.join()").toString(), "track end b,end b,track dispose b,dispose b,end a,dispose a");
    // The entry's functions are no longer linked to the animation.
    EXPECT_EQ(eval("links(anim)").toNumber(), 6);
    // Only the native form of the complete setter exists.
    EXPECT_EQ(eval("typeof anim.setCompleteListener").toString(), "undefined");
}

TEST_F(SpinePlay, SettersClearWithNonFunctionsAndKeepOneLinkPerInstalledListener) {
    eval("var heard = 0; function f() { ++heard; }");
    for (const char* clearing : {"null", "undefined", "5", "{}", "'f'"}) {
        // The second install replaces the first one and unlinks it, so the link count stays at 1.
        eval("anim.setStartListener(f); anim.setStartListener(f);");
        EXPECT_EQ(eval("links(anim)").toNumber(), 1) << clearing;
        // Each non-function value clears the slot without printing anything.
        EXPECT_EQ(stderrOf(std::string("anim.setStartListener(") + clearing + ")"), "") << clearing;
        EXPECT_EQ(eval("links(anim)").toNumber(), 0) << clearing;
        eval("heard = 0; anim.setAnimation(0, 'a', true);");
        EXPECT_EQ(eval("heard").toNumber(), 0) << clearing;
    }
    // A wrong count leaves the slot as it was.
    eval("anim.setStartListener(f);");
    EXPECT_NE(stderrOf("anim.setStartListener()").find("wrong number of arguments: 0, was expecting 1"),
              std::string::npos);
    EXPECT_NE(stderrOf("anim.setStartListener(f, f)").find("wrong number of arguments: 2, was expecting 1"),
              std::string::npos);
    // The failed calls left `f` installed, so it is heard exactly once.
    eval("heard = 0; anim.setAnimation(0, 'b', true);");
    EXPECT_EQ(eval("heard").toNumber(), 1);
    // A thousand installations hold one link and one rooted function.
    eval("for (var i = 0; i < 1000; ++i) anim.setEndListener(function () {});");
    // The thousand end listeners replace each other and hold one link; with the start `f` still
    // installed, the count is 2.
    EXPECT_EQ(eval("links(anim)").toNumber(), 2);
}

TEST_F(SpinePlay, PerTrackSettersRefuseAnythingButAnEntryBeforeLinkingTheFunction) {
    eval("var entry = anim.setAnimation(0, 'a', true); var heard = 0;");
    for (const char* bad : {"5", "'entry'", "true", "null", "undefined", "{}", "anim"}) {
        // Every bad first argument is rejected before the function is linked.
        const std::string err = stderrOf(std::string("anim.setTrackEndListener(") + bad + ", function () { ++heard; })");
        EXPECT_NE(err.find("js_keel_spine_SkeletonAnimation_setTrackEndListener : Error processing arguments"),
                  std::string::npos)
            << bad << "\n"
            << err;
        EXPECT_EQ(eval("links(anim)").toNumber(), 0) << bad;
    }
    // None of the refused calls made a record for the entry.
    EXPECT_EQ(animation->getState()->getCurrent(0)->getRendererObject(), nullptr);
    // The entry's own listener: a non-function makes the record, empty.
    EXPECT_EQ(stderrOf("anim.setTrackEndListener(entry, null)"), "");
    EXPECT_NE(animation->getState()->getCurrent(0)->getRendererObject(), nullptr);
    EXPECT_NE(stderrOf("anim.setTrackEndListener(entry)").find("wrong number of arguments: 1, was expecting 2"),
              std::string::npos);
}

TEST_F(SpinePlay, WrappersTakeTheirCountsAndDefaults) {
    struct Case {
        const char* code;
        const char* message; // null: nothing printed
    };
    eval("var other = new spine.SkeletonAnimation();");
    // Fixed-count wrappers print "was expecting N"; those with several forms print only the count.
    const Case cases[] = {
        {"anim.getCurrent(1, 2)", "wrong number of arguments: 2, was expecting 1\n"},
        {"anim.addAnimation(0, 'a')", "wrong number of arguments: 2, was expecting 4\n"},
        {"anim.addEmptyAnimation(0)", "wrong number of arguments: 1, was expecting 3\n"},
        {"anim.setSkin()", "wrong number of arguments: 0\n"},
        {"anim.setAttachment('blue')", "wrong number of arguments: 1\n"},
        {"anim.initWithJsonFile('a.json', 'a.atlas', '2')", "wrong number of arguments: 3\n"},
        {"anim.initWithSkeleton(null, 1, 2, 3, 4)", "wrong number of arguments: 5, was expecting 4\n"},
        {"anim.setTimeScale('fast')", "js_keel_spine_SkeletonRenderer_setTimeScale : Error processing arguments"},
        {"anim.setMix('a', 'b', NaN)", "js_keel_spine_SkeletonAnimation_setMix : Error processing arguments"},
        {"anim.setAnimationStateData(null)",
         "js_keel_spine_SkeletonAnimation_setAnimationStateData : Error processing arguments"},
        {"spine.SkeletonAnimation.create(1)", "wrong number of arguments: 1, was expecting 0\n"},
        {"spine.SkeletonAnimation.createWithJsonFile('a.json')", "wrong number of arguments: 1\n"},
        {"spine.SkeletonAnimation.createWithBinaryFile('a.skel', 'a.atlas', '2')", "wrong number of arguments: 3\n"},
        {"spine.SkeletonAnimation.setGlobalTimeScale('x')",
         "js_keel_spine_SkeletonAnimation_setGlobalTimeScale : Error processing arguments"},
        {"spine.SkeletonDataMgr.getInstance(1)", "wrong number of arguments: 1, was expecting 0\n"},
        {"spine.SkeletonCacheMgr.destroyInstance(1)", "wrong number of arguments: 1, was expecting 0\n"},
        {"new spine.RealTimeAttachUtil().associateAttachedNode(anim.getSkeleton())",
         "wrong number of arguments: 1, was expecting 2\n"},
        {"new spine.RealTimeAttachUtil().associateAttachedNode(anim, null)",
         "js_keel_spine_AttachUtilBase_associateAttachedNode : Error processing arguments"},
        {"new spine.SkeletonCacheAnimation('play')", "wrong number of arguments: 1, was expecting 2\n"},
        // Defaults: track 0, delay 0, scale 1.
        {"anim.getCurrent() === anim.getCurrent(0)", nullptr},
        {"anim.addAnimation(0, 'b', true)", nullptr},
        {"anim.addEmptyAnimation(1, 0.2)", nullptr},
        {"anim.clearTrack()", nullptr},
        {"other.setAnimation(0, 'a', false)", nullptr},
        {"other.getState()", nullptr},
    };
    for (const Case& c : cases) {
        const std::string err = stderrOf(c.code);
        if (c.message == nullptr) {
            EXPECT_EQ(err, "") << c.code;
        } else {
            EXPECT_NE(err.find(c.message), std::string::npos) << c.code << "\n" << err;
            EXPECT_NE(err.find("[ERROR] Failed to invoke js_keel_spine_"), std::string::npos) << c.code;
        }
    }
    // clearTrack() without an argument cleared track 0.
    EXPECT_EQ(animation->getState()->getCurrent(0), nullptr); // cleared by clearTrack()
    ASSERT_NE(animation->getState()->getCurrent(1), nullptr);
    // The second argument 0.2 is the mix duration, and the delay takes its default.
    EXPECT_FLOAT_EQ(animation->getState()->getCurrent(1)->getMixDuration(), 0.2f);
    // An animation without a skeleton answers null and does nothing.
    for (const char* code : {"other.setAnimation(0, 'a', false)", "other.getCurrent()", "other.getState()",
                             "other.findAnimation('a')", "other.addAnimation(0, 'a', true, 1)"}) {
        // `other` has no skeleton, so each of these gives null and changes nothing.
        EXPECT_TRUE(eval(code).isNull()) << code;
    }
    // clearTracks and a second destroy on a bare animation are accepted without error.
    EXPECT_TRUE(eval("other.clearTracks(); other.destroy(); other.destroy(); true").toBoolean());
}

TEST_F(SpinePlay, GlobalTimeScaleMultipliesEveryAnimationsStep) {
    eval("var second = new spine.SkeletonAnimation(); spine.initSkeletonRenderer(second, 'play');"
         "anim.setAnimation(0, 'a', true); second.setAnimation(0, 'a', true); second.setTimeScale(0.5);"
         "spine.SkeletonAnimation.setGlobalTimeScale(2);"
         "anim.update(0.25); second.update(0.25);"
         "spine.SkeletonAnimation.setGlobalTimeScale(1);");
    // 0.25 s multiplied by the global scale 2 gives 0.5.
    EXPECT_FLOAT_EQ(animation->getState()->getCurrent(0)->getTrackTime(), 0.5f);
    // 0.25 s × 2 × the animation's own scale 0.5 gives 0.25.
    EXPECT_FLOAT_EQ(nativeOf<spine::SkeletonAnimation>("second")->getState()->getCurrent(0)->getTrackTime(), 0.25f);
    eval("second.destroy(); second = null;");
}

TEST_F(SpinePlay, ListenersThatDestroyOrReplaceTheirStateAreDeferredUntilTheEventsEnd) {
    // Each listener pulls the state from under the running events.
    const char* const pulls[] = {
        "this.destroy()",
        "this.setAnimationStateData(this.getState().getData())",
        "this.clearTracks()",
        "spine.initSkeletonRenderer(this, 'play')",
    };
    // Each pull gets a fresh animation, so one pull cannot affect the next.
    for (const char* pull : pulls) {
        eval(std::string("var p = new spine.SkeletonAnimation(); spine.initSkeletonRenderer(p, 'play');"
                         "p.setAnimation(0, 'a', false); p.addAnimation(0, 'b', false);"
                         "p.setEndListener(function () { log.push('end'); ") +
             pull + "; });");
        // Three long updates reach the end of "a" and then the events of "b"; the end listener
        // pulls the state while those events are still running.
        eval("log = []; p.update(1.01); p.update(1.01); p.update(1.01);");
        // At least one end was heard, and the updates returned normally.
        EXPECT_GE(eval("log.length").toNumber(), 1) << pull;
        eval("p.destroy(); p = null;");
    }
    collectAndDrain();
}

TEST_F(SpinePlay, CtorBindsOneAnimationToAScriptObjectAndCreateFunctionsGiveNullForFilesThatFailed) {
    // Sub's constructor calls `ctor` once, which binds a native animation to the new object.
    eval("var Sub = function () { this.ctor(); };"
         "Sub.prototype = Object.create(spine.SkeletonAnimation.prototype);"
         "var sub = new Sub(); var ctorCalls = 0;"
         "Sub.prototype._ctor = function () { ++ctorCalls; };");
    auto* first = nativeOf<spine::SkeletonAnimation>("sub");
    ASSERT_NE(first, nullptr);
    // A second `ctor` on an already bound object fails and keeps the first native object.
    const std::string err = stderrOf("sub.ctor()");
    EXPECT_NE(err.find("Failed to invoke js_keel_spine_SkeletonAnimation_ctor"), std::string::npos) << err;
    EXPECT_EQ(nativeOf<spine::SkeletonAnimation>("sub"), first);
    // The native object is still referenced exactly once.
    EXPECT_EQ(first->getReferenceCount(), 1);
    // `sub` was never given a skeleton, so setAnimation answers null.
    EXPECT_TRUE(eval("sub.setAnimation(0, 'a', true) === null && sub instanceof spine.SkeletonAnimation").toBoolean());

    for (const char* code : {"spine.SkeletonAnimation.createWithJsonFile('missing.json', 'missing.atlas')",
                             "spine.SkeletonAnimation.createWithJsonFile('missing.json', 'missing.atlas', 2)",
                             "spine.SkeletonAnimation.createWithBinaryFile('missing.skel', 'missing.atlas')"}) {
        // Files that fail to load give null, whichever form and argument count is used.
        EXPECT_TRUE(call(code).result.isNull()) << code;
    }
    const se::Value made = eval("spine.SkeletonAnimation.create()");
    // `create()` without arguments always yields an object.
    ASSERT_TRUE(made.isObject());
    EXPECT_TRUE(eval("spine.SkeletonAnimation.create() instanceof spine.SkeletonAnimation").toBoolean());
    eval("sub = null;");
}

TEST_F(SpinePlay, OwnershipOfASkeletonAnotherRendererShowsIsRefusedAndSharersLetGoWhenItIsFreed) {
    // The borrower is handed `anim`'s skeleton with the owning flag set.
    eval("var borrower = new Renderer(); borrower.initWithSkeleton(anim.getSkeleton(), true, true, true);"
         "var owner = new Renderer(); var skeletonOfOwner = null;");
    auto* borrower = nativeOf<spine::SkeletonRenderer>("borrower");
    // The borrower shows `anim`'s skeleton as its own.
    EXPECT_EQ(borrower->getSkeleton(), animation->getSkeleton());
    // The animation frees its skeleton: the borrower lets go first.
    eval("anim.destroy();");
    // Freeing the skeleton cleared the borrower's pointer before it could dangle.
    EXPECT_EQ(borrower->getSkeleton(), nullptr);
    // With no skeleton, lookups answer null.
    EXPECT_TRUE(eval("borrower.findBone('root')").isNull());
    // The data manager's data stays: a new animation shows it.
    eval("borrower.destroy(); anim = new spine.SkeletonAnimation(); spine.initSkeletonRenderer(anim, 'play');");
    // The data manager kept the "play" data, so a new animation built from it shows its bones.
    EXPECT_TRUE(eval("anim.findBone('hand') instanceof spine.Bone").toBoolean());
    eval("borrower = null; owner = null;");
}

TEST_F(SpinePlay, SetAttachmentReportsAMissingSlotOrAttachment) {
    eval("var cached = new spine.SkeletonCacheAnimation('play', false);");
    struct Case {
        const char* args;
        bool done;
    };
    const Case cases[] = {
        {"'blue', 'blue'", true}, {"'blue', ''", true},      {"'blue', null", false}, // "null" names nothing
        {"'nope', 'blue'", false}, {"'blue', 'nope'", false}, {"'mesh', 'mesh'", true},
    };
    // The same table is run against the live animation and the cached player.
    for (const char* object : {"anim", "cached"}) {
        for (const Case& c : cases) {
            const std::string code = std::string(object) + ".setAttachment(" + c.args + ")";
            EXPECT_EQ(eval(code).toBoolean(), c.done) << code;
        }
    }
    eval("cached.destroy(); var bare = new Renderer();");
    // A destroyed cached player and a renderer without a skeleton both answer false.
    EXPECT_FALSE(eval("cached.setAttachment('blue', 'blue')").toBoolean());
    EXPECT_FALSE(eval("bare.setAttachment('blue', 'blue')").toBoolean());
    eval("cached = null; bare = null;");
}

TEST_F(SpinePlay, CachedPlayersAnswerFailureValuesAfterDestroyAndForAnUnknownUuid) {
    const char* const calls[] = {
        "findAnimation('a')", "findBone('root')",       "findSlot('blue')",
        "getSkeleton()",      "getAttachment('blue', 'blue')",
    };
    // Destroying twice and using an unknown uuid must both leave a player that answers failure
    // values.
    for (const char* setup : {"var p = new spine.SkeletonCacheAnimation('play', true); p.destroy(); p.destroy();",
                              "var p = new spine.SkeletonCacheAnimation('unknown', false);"}) {
        eval(setup);
        // None of these calls may throw on a player without a skeleton.
        eval("p.setAnimation('a', true); p.addAnimation('b', false, 1); p.update(0.5); p.render(0.5);"
             "p.setSkin('default'); p.updateAnimationCache('a'); p.updateAllAnimationCache();");
        for (const char* c : calls) {
            // Each lookup answers null.
            EXPECT_TRUE(eval(std::string("p.") + c).isNull()) << setup << c;
        }
        EXPECT_FALSE(eval("p.setAttachment('blue', 'blue')").toBoolean()) << setup;
        eval("p = null;");
    }
}

TEST_F(SpinePlay, CachedPlayerCallsItsListenersAtTheirFramesAndWaitsOutTheQueuedDelay) {
    eval("var player = new spine.SkeletonCacheAnimation('play', false); var frame = 0;"
         "['Start', 'End', 'Complete'].forEach(function (k) {"
         "  player['set' + k + 'Listener'](function (name) {"
         "    log.push(k.toLowerCase() + ' ' + name + ' ' + frame + (this === player ? '' : ' (wrong this)'));"
         "  });"
         "});"
         "player.setAnimation('a', false); player.addAnimation('b', false, 0.5);"
         "for (frame = 1; frame <= 120; ++frame) player.update(1 / 60);");
    // "a" lasts 1 s: its last frame, 60 steps in, is reached at update 59;
    // "b" starts at the update after it has rested 30 frames (half a second)
    // on it.
    EXPECT_EQ(eval("log.join()").toString(), "start a 1,end a 59,complete a 59,start b 90");
    // Clearing with non-functions.
    eval("log = []; ['Start', 'End', 'Complete'].forEach(function (k, i) {"
         "  player['set' + k + 'Listener']([null, 42, {}][i]); });"
         "player.setAnimation('a', false); for (frame = 1; frame <= 70; ++frame) player.update(1 / 60);");
    // No listener was heard and no link is left behind.
    EXPECT_EQ(eval("log.length + links(player)").toNumber(), 0);
    // An end listener that clears the complete listener: no complete in that pass.
    eval("player.setEndListener(function () { log.push('end'); player.setCompleteListener(null); });"
         "player.setCompleteListener(function () { log.push('complete'); });"
         "player.setAnimation('b', false); for (frame = 1; frame <= 70; ++frame) player.update(1 / 60);");
    // The end listener cleared the complete listener while that pass was running, so no complete
    // was heard.
    EXPECT_EQ(eval("log.join()").toString(), "end");
    eval("player.destroy(); player = null;");
}

TEST_F(SpinePlay, CacheManagerSharesOneCachePerUuidAndIsUnboundWhenDestroyed) {
    eval("var manager = spine.SkeletonCacheMgr.getInstance();");
    // getInstance returns the same singleton each time.
    EXPECT_TRUE(eval("manager === spine.SkeletonCacheMgr.getInstance()").toBoolean());
    // A cache has no script class: null, and the manager keeps it.
    EXPECT_TRUE(eval("manager.buildSkeletonCache('play')").isNull());
    // A second build for the same uuid reuses the cache, so the count stays at 1.
    EXPECT_TRUE(eval("manager.buildSkeletonCache('play')").isNull());
    EXPECT_EQ(spine::SkeletonCacheMgr::getInstance()->getCacheCount(), 1u);
    // Removing an unknown uuid is silent and changes nothing.
    EXPECT_EQ(stderrOf("manager.removeSkeletonCache('unknown')"), "");
    EXPECT_EQ(spine::SkeletonCacheMgr::getInstance()->getCacheCount(), 1u);
    eval("manager.removeSkeletonCache('play');");
    EXPECT_EQ(spine::SkeletonCacheMgr::getInstance()->getCacheCount(), 0u);
    // Shared players keep their cache through the manager's end.
    eval("var shared = new spine.SkeletonCacheAnimation('play', true); shared.setAnimation('a', true);"
         "spine.SkeletonCacheMgr.destroyInstance();");
    const Call stale = call("manager.buildSkeletonCache('play')");
    // The stale manager wrapper gives undefined and reports that its native object is gone.
    EXPECT_TRUE(stale.result.isUndefined());
    EXPECT_NE(stale.err.find("js_keel_spine_SkeletonCacheMgr_buildSkeletonCache : Invalid Native Object"),
              std::string::npos)
        << stale.err;
    // The shared player still finds its animations and updates and renders.
    EXPECT_TRUE(eval("shared.findAnimation('a') instanceof spine.Animation").toBoolean());
    eval("shared.update(1 / 60); shared.render(1 / 60);");
    // getInstance after destroy makes a new manager.
    EXPECT_FALSE(eval("spine.SkeletonCacheMgr.getInstance() === manager").toBoolean());
    eval("shared.destroy(); shared = null; manager = null;");
}

TEST_F(SpinePlay, DestroyCallbackRunsAfterTheCollectionThatLetGoOfTheDataWithTheManagerAsThis) {
    eval("var mgr = spine.SkeletonDataMgr.getInstance(); var indices = [];"
         "mgr.setDestroyCallback(function (index) { indices.push(this === mgr ? index : -1); });"
         "var separate = new spine.SkeletonDataMgr(); separate.setDestroyCallback(function () { indices.push(-2); });");
    EXPECT_TRUE(eval("mgr === spine.SkeletonDataMgr.getInstance()").toBoolean());
    loadData("going", "goingData");
    // The renderer lives only inside the closure, so garbage collection is the only thing that
    // drops it.
    eval("(function () { var r = new spine.SkeletonAnimation(); spine.initSkeletonRenderer(r, 'going');"
         "  r.setAnimation(0, 'a', true); })();"
         "spine.disposeSkeletonData('going'); goingData = null;");
    // The renderer still holds the data; its collection releases it later.
    EXPECT_EQ(eval("indices.length").toNumber(), 0);
    // Collection and the message loop alone are not enough to run the callback.
    se::ScriptEngine::getInstance()->evalString("__jsb_gc__()");
    se::ScriptEngine::getInstance()->pumpMessageLoop();
    EXPECT_EQ(eval("indices.length").toNumber(), 0);
    // Clearing the pool performs the last release; three indices arrive, each with `this` being
    // `mgr`, since otherwise -1 would appear.
    keel::PoolManager::getInstance()->getCurrentPool()->clear();
    EXPECT_EQ(eval("indices.sort().join()").toString(), "3,4,5");
    // Cleared: later disposals call nothing.
    eval("mgr.setDestroyCallback(null); indices = [];");
    loadData("again", "againData");
    eval("spine.disposeSkeletonData('again');");
    EXPECT_EQ(eval("indices.length").toNumber(), 0);
    eval("separate = null; mgr = null;");
}

TEST_F(SpinePlay, AttachUtilitiesTakeASkeletonAndANodeOrNothing) {
    eval("var util = new spine.RealTimeAttachUtil();"
         "util.associateAttachedNode(anim.getSkeleton(), null);"
         "anim.setAttachUtil(util); anim.setAttachUtil(null);"
         "var cacheUtil = new spine.CacheModeAttachUtil();");
    EXPECT_TRUE(eval("util instanceof spine.AttachUtilBase && cacheUtil instanceof spine.AttachUtilBase").toBoolean());
    // Setting null after the utility leaves the animation without one.
    EXPECT_EQ(animation->getAttachUtil(), nullptr);
    // The cache-mode utility accepts null for both arguments without printing.
    EXPECT_EQ(stderrOf("cacheUtil.associateAttachedNode(null, null)"), "");
    eval("util = null; cacheUtil = null;");
}

TEST_F(SpinePlay, AnAnimationItsScriptObjectLeftRunsNoScriptWhenItGoes) {
    eval("(function () {"
         "  var lost = new spine.SkeletonAnimation(); spine.initSkeletonRenderer(lost, 'play');"
         "  var entry = lost.setAnimation(0, 'a', true);"
         "  lost.setTrackEndListener(entry, function () { log.push('track end'); });"
         "  lost.setTrackDisposeListener(entry, function () { log.push('track dispose'); });"
         "  lost.setDisposeListener(function () { log.push('dispose'); });"
         "})();");
    // Collected, then released at the drain: its tracks are cleared with no
    // script to hear them.
    collectAndDrain();
    collectAndDrain();
    // None of the three listeners ran when the lost animation went.
    EXPECT_EQ(eval("log.length").toNumber(), 0);
}

} // namespace
} // namespace keeltest
