// The audio front end over OpenAL Soft's null device: instance states,
// callbacks, limits and profiles, the lifecycle events.

#include <AL/al.h>
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "AudioTestFiles.h"
#include "audio/AudioEngine.h"
#include "audio/AudioEngineImpl.h"
#include "base/EventDispatcher.h"
#include "base/ThreadPool.h"
#include "base/Utils.h"
#include "platform/FileUtils.h"

namespace keeltest {
namespace {

using keel::AudioEngine;
using keel::AudioProfile;

// These mirror the values AudioEngine::getState returns that the tests compare against.
constexpr int kStarting = 0;
constexpr int kPlaying = 1;
constexpr int kPaused = 2;
constexpr int kInvalid = -1;

// Reads the OpenAL state of the source the engine bound to an instance, so the engine's own record
// can be checked against the device.
ALint sourceState(int audioID) {
    ALint state = 0;
    alGetSourcei(AudioEngine::getImpl()->getSourceOf(audioID), AL_SOURCE_STATE, &state);
    return state;
}

class AudioEngineTest : public AudioTest {
protected:
    // Starts a sound and turns frames until its player runs.
    int playUntilPlaying(const std::string& path, bool loop = false, const AudioProfile* profile = nullptr) {
        // The volume is 1.0; the loop flag and profile are passed through.
        const int id = AudioEngine::play2d(path, loop, 1.0f, profile);
        EXPECT_GE(id, 0) << path;
        EXPECT_TRUE(pumpUntil([id] { return AudioEngine::getState(id) == kPlaying; })) << path;
        return id;
    }
};

// Uses a relative name found through an added search path. The duration is -1 until the sound
// plays, and the finish callback runs after the instance record is gone.
TEST_F(AudioEngineTest, SoundStartsPlaysAndEndsWithItsFinishCallbackOnTheNextFrame) {
    keel::FileUtils* files = keel::FileUtils::getInstance();
    const std::vector<std::string> searchPaths = files->getSearchPaths();
    // The current search paths are saved above and restored at the end, so later tests see the
    // usual lookup.
    files->addSearchPath(dir);
    const int id = AudioEngine::play2d("short.wav");
    ASSERT_GE(id, 0);
    EXPECT_EQ(AudioEngine::getState(id), kStarting);
    // The duration is unknown (-1) while the file is still being decoded.
    EXPECT_FLOAT_EQ(AudioEngine::getDuration(id), -1.0f);
    ASSERT_TRUE(pumpUntil([id] { return AudioEngine::getState(id) == kPlaying; }));
    EXPECT_NEAR(AudioEngine::getDuration(id), 0.05f, 1e-4f);

    std::vector<std::pair<int, std::string>> finished;
    bool recordGoneWhenCalled = false;
    AudioEngine::setFinishCallback(id, [&](int audioID, const std::string& path) {
        finished.emplace_back(audioID, path);
        // Inside the callback the id already reads as invalid, so the instance cannot be used
        // there.
        recordGoneWhenCalled = AudioEngine::getState(audioID) == kInvalid;
    });
    ASSERT_TRUE(pumpUntil([&] { return !finished.empty(); }));
    ASSERT_EQ(finished.size(), 1u);
    EXPECT_EQ(finished[0].first, id);
    // The path the caller gave, not the resolved one.
    EXPECT_EQ(finished[0].second, "short.wav");
    EXPECT_TRUE(recordGoneWhenCalled);
    // After the sound ends, all 24 sources are free again.
    EXPECT_EQ(AudioEngine::getImpl()->getFreeSourceCount(), 24u);
    EXPECT_EQ(AudioEngine::getPlayingAudioCount(), 0);
    files->setSearchPaths(searchPaths);
}

TEST_F(AudioEngineTest, OggVorbisPlaysToItsEnd) {
    const int id = playUntilPlaying(shortOgg);
    EXPECT_NEAR(AudioEngine::getDuration(id), 0.1f, 1e-3f);
    EXPECT_TRUE(pumpUntil([id] { return AudioEngine::getState(id) == kInvalid; }));
}

// stop releases the source in the same call, going from 23 back to 24 free, and the finish
// callback is never called.
TEST_F(AudioEngineTest, StopReapsAtOnceAndCallsNoFinishCallback) {
    const int id = playUntilPlaying(mediumWav, true);
    bool called = false;
    AudioEngine::setFinishCallback(id, [&](int, const std::string&) { called = true; });
    EXPECT_EQ(AudioEngine::getImpl()->getFreeSourceCount(), 23u);
    AudioEngine::stop(id);
    EXPECT_EQ(AudioEngine::getImpl()->getFreeSourceCount(), 24u);
    EXPECT_EQ(AudioEngine::getState(id), kInvalid);
    pumpFrames(10);
    EXPECT_FALSE(called);
}

TEST_F(AudioEngineTest, LoopVolumeAndPosition) {
    const int id = playUntilPlaying(mediumWav, true);
    EXPECT_TRUE(AudioEngine::isLoop(id));
    EXPECT_NEAR(AudioEngine::getDuration(id), 0.3f, 1e-4f);

    const struct {
        float given;
        float kept;
    } volumes[] = {{0.25f, 0.25f}, {2.0f, 1.0f}, {-1.0f, 0.0f}, {NAN, 1.0f}};
    for (const auto& volume : volumes) {
        AudioEngine::setVolume(id, volume.given);
        EXPECT_FLOAT_EQ(AudioEngine::getVolume(id), volume.kept) << volume.given;
        ALfloat gain = -1.0f;
        alGetSourcef(AudioEngine::getImpl()->getSourceOf(id), AL_GAIN, &gain);
        EXPECT_FLOAT_EQ(gain, volume.kept) << volume.given;
    }

    // Looping: still there after three passes.
    pumpFor(0.9);
    EXPECT_EQ(AudioEngine::getState(id), kPlaying);
    const float position = AudioEngine::getCurrentTime(id);
    EXPECT_GE(position, 0.0f);
    EXPECT_LT(position, 0.3f);
    // setCurrentTime accepts a time inside the 0.3 s duration and refuses 5 s and negative times.
    EXPECT_TRUE(AudioEngine::setCurrentTime(id, 0.1f));
    EXPECT_FALSE(AudioEngine::setCurrentTime(id, 5.0f));
    EXPECT_FALSE(AudioEngine::setCurrentTime(id, -1.0f));

    // Without the loop the current pass is the last.
    AudioEngine::setLoop(id, false);
    EXPECT_FALSE(AudioEngine::isLoop(id));
    // With looping turned off, the instance ends after the current pass.
    EXPECT_TRUE(pumpUntil([id] { return AudioEngine::getState(id) == kInvalid; }));
}

// Id 7 was never handed out. isLoop and getVolume print a message naming it; the other queries
// answer quietly with neutral values.
TEST_F(AudioEngineTest, QueriesOfUnknownInstancesAnswerNeutrally) {
    const std::string out = captureStdout([] {
        EXPECT_FALSE(AudioEngine::isLoop(7));
        EXPECT_FLOAT_EQ(AudioEngine::getVolume(7), 0.0f);
    });
    EXPECT_NE(out.find("AudioEngine::isLoop-->The audio instance 7 is non-existent\n"), std::string::npos) << out;
    EXPECT_NE(out.find("AudioEngine::getVolume-->The audio instance 7 is non-existent\n"), std::string::npos) << out;
    EXPECT_EQ(AudioEngine::getState(7), kInvalid);
    EXPECT_FLOAT_EQ(AudioEngine::getDuration(7), -1.0f);
    EXPECT_FLOAT_EQ(AudioEngine::getCurrentTime(7), 0.0f);
    EXPECT_FALSE(AudioEngine::setCurrentTime(7, 0.0f));
    EXPECT_EQ(AudioEngine::getProfile(7), nullptr);
    // play2d on a file that does not exist returns -1 and makes no instance.
    EXPECT_EQ(AudioEngine::play2d(dir + "missing.wav"), -1);
}

TEST_F(AudioEngineTest, PauseAndResume) {
    const int a = playUntilPlaying(mediumWav, true);
    const int b = playUntilPlaying(mediumWav, true);
    AudioEngine::pause(a);
    EXPECT_EQ(AudioEngine::getState(a), kPaused);
    EXPECT_EQ(sourceState(a), AL_PAUSED);
    AudioEngine::resume(a);
    EXPECT_EQ(AudioEngine::getState(a), kPlaying);
    EXPECT_EQ(sourceState(a), AL_PLAYING);
    // pauseAll and resumeAll change every instance's source, as the checks on both a and b show.
    AudioEngine::pauseAll();
    EXPECT_EQ(sourceState(a), AL_PAUSED);
    EXPECT_EQ(sourceState(b), AL_PAUSED);
    AudioEngine::resumeAll();
    EXPECT_EQ(sourceState(a), AL_PLAYING);
    EXPECT_EQ(sourceState(b), AL_PLAYING);
    AudioEngine::stopAll();
    EXPECT_EQ(AudioEngine::getPlayingAudioCount(), 0);
    // stopAll frees every source at once.
    EXPECT_EQ(AudioEngine::getImpl()->getFreeSourceCount(), 24u);
}

// On the pause event only instances that are playing are paused and remembered. On the resume
// event only those are resumed, so one the game paused itself stays paused. One stopped in between
// stays invalid rather than coming back.
TEST_F(AudioEngineTest, LifecycleEventsPauseOnlyPlayingInstancesAndResumeExactlyThose) {
    const int playing = playUntilPlaying(mediumWav, true);
    const int pausedByGame = playUntilPlaying(mediumWav, true);
    const int stoppedMeanwhile = playUntilPlaying(mediumWav, true);
    AudioEngine::pause(pausedByGame);

    keel::EventDispatcher::dispatchCustomEvent(keel::CustomEvent("event_on_pause"));
    EXPECT_EQ(AudioEngine::getState(playing), kPaused);
    EXPECT_EQ(sourceState(playing), AL_PAUSED);
    // This instance is paused by the event; it is then stopped before the resume event arrives.
    EXPECT_EQ(AudioEngine::getState(stoppedMeanwhile), kPaused);
    AudioEngine::stop(stoppedMeanwhile);

    keel::EventDispatcher::dispatchCustomEvent(keel::CustomEvent("event_on_resume"));
    EXPECT_EQ(AudioEngine::getState(playing), kPlaying);
    EXPECT_EQ(sourceState(playing), AL_PLAYING);
    EXPECT_EQ(AudioEngine::getState(pausedByGame), kPaused);
    EXPECT_EQ(sourceState(pausedByGame), AL_PAUSED);
    EXPECT_EQ(AudioEngine::getState(stoppedMeanwhile), kInvalid);
}

TEST_F(AudioEngineTest, EngineLimit) {
    // The limit must be between 1 and 24; 0 and 25 are refused and the limit stays at 24.
    EXPECT_FALSE(AudioEngine::setMaxAudioInstance(0));
    EXPECT_FALSE(AudioEngine::setMaxAudioInstance(25));
    EXPECT_EQ(AudioEngine::getMaxAudioInstance(), 24);
    for (int index = 0; index < 24; ++index) {
        ASSERT_GE(AudioEngine::play2d(mediumWav, true), 0) << index;
    }
    int refused = 0;
    // The 25th start finds the engine full; it gets -1 and a message naming the path.
    const std::string out = captureStdout([&] { refused = AudioEngine::play2d(mediumWav, true); });
    EXPECT_EQ(refused, -1);
    EXPECT_NE(out.find("Fail to play " + mediumWav + " cause by limited max instance of AudioEngine\n"),
              std::string::npos)
        << out;

    AudioEngine::stopAll();
    // With the limit lowered to 2, the third start is refused.
    EXPECT_TRUE(AudioEngine::setMaxAudioInstance(2));
    EXPECT_GE(AudioEngine::play2d(mediumWav, true), 0);
    EXPECT_GE(AudioEngine::play2d(mediumWav, true), 0);
    EXPECT_EQ(AudioEngine::play2d(mediumWav, true), -1);
}

// The engine keeps its own copy of a profile under the profile's name. Starts with that profile
// count against its maxInstances, and stopping one frees a place.
TEST_F(AudioEngineTest, ProfileLimitsInstancesUntilOneEnds) {
    AudioProfile profile;
    profile.name = "ui";
    profile.maxInstances = 2;
    const int first = AudioEngine::play2d(mediumWav, true, 1.0f, &profile);
    ASSERT_GE(AudioEngine::play2d(mediumWav, true, 1.0f, &profile), 0);
    int refused = 0;
    const std::string out =
        captureStdout([&] { refused = AudioEngine::play2d(mediumWav, true, 1.0f, &profile); });
    EXPECT_EQ(refused, -1);
    EXPECT_NE(out.find("cause by limited max instance of AudioProfile"), std::string::npos) << out;
    // Other starts are not limited by it.
    EXPECT_GE(AudioEngine::play2d(mediumWav, true), 0);

    AudioProfile* named = AudioEngine::getProfile("ui");
    ASSERT_NE(named, nullptr);
    // getProfile returns the engine's copy, not the caller's object.
    EXPECT_NE(named, &profile);
    EXPECT_EQ(named->maxInstances, 2u);
    EXPECT_EQ(AudioEngine::getProfile(first), named);
    EXPECT_EQ(AudioEngine::getProfile("none"), nullptr);

    // Stopping one of the two instances lets the next start with this profile through.
    AudioEngine::stop(first);
    EXPECT_GE(AudioEngine::play2d(mediumWav, true, 1.0f, &profile), 0);
}

// With minDelay 2 s, a start at about 1 s is refused and a start at about 2.5 s is accepted. This
// shows the delay is counted from the last accepted start only.
TEST_F(AudioEngineTest, ProfileMinimumDelayCountsOnlyAcceptedStarts) {
    // Wide margins: each step only has to land within a second of its aim.
    AudioProfile profile;
    profile.name = "steps";
    profile.minDelay = 2.0;
    const double start = keel::utils::gettime();
    ASSERT_GE(AudioEngine::play2d(shortWav, false, 1.0f, &profile), 0);
    pumpFor(1.0);
    int refused = 0;
    const std::string out = captureStdout([&] { refused = AudioEngine::play2d(shortWav, false, 1.0f, &profile); });
    const double refusedAt = keel::utils::gettime() - start;
    pumpFor(1.5);
    const double acceptedAt = keel::utils::gettime() - start;
    // If real time drifts a second off the plan, the timing checks below mean nothing, so the test
    // is skipped.
    if (refusedAt >= 2.0 || acceptedAt - refusedAt >= 2.0) {
        GTEST_SKIP() << "the machine stalled for a second";
    }
    EXPECT_EQ(refused, -1);
    EXPECT_NE(out.find("Fail to play " + shortWav + " cause by limited minimum delay\n"), std::string::npos) << out;
    // 2.5 s after the accepted start, 1.5 s after the refused one.
    EXPECT_GE(AudioEngine::play2d(shortWav, false, 1.0f, &profile), 0);
}

// The instance started before getDefaultProfile was called reports no profile. Starts after it
// report the default profile, which limits them to one instance. The earlier instance does not
// count against that limit.
TEST_F(AudioEngineTest, DefaultProfileAppliesToStartsWithoutAProfile) {
    const int before = AudioEngine::play2d(mediumWav, true);
    EXPECT_EQ(AudioEngine::getProfile(before), nullptr);

    AudioProfile* defaults = AudioEngine::getDefaultProfile();
    ASSERT_NE(defaults, nullptr);
    EXPECT_EQ(AudioEngine::getDefaultProfile(), defaults);
    defaults->maxInstances = 1;
    const int first = AudioEngine::play2d(mediumWav, true);
    EXPECT_EQ(AudioEngine::getProfile(first), defaults);
    EXPECT_EQ(AudioEngine::play2d(mediumWav, true), -1);
    // Passing the default profile explicitly hits the same limit.
    EXPECT_EQ(AudioEngine::play2d(mediumWav, true, 1.0f, defaults), -1);
    // Another profile with an empty name is a state of its own.
    AudioProfile unnamed;
    EXPECT_GE(AudioEngine::play2d(mediumWav, true, 1.0f, &unnamed), 0);
}

// Two plays of the same path share one cache and one decode, and both reach playing.
TEST_F(AudioEngineTest, SamePathTwiceDecodesOnceAndStartsBoth) {
    const int a = AudioEngine::play2d(mediumWav);
    const int b = AudioEngine::play2d(mediumWav);
    const keel::AudioCache* cache = AudioEngine::getImpl()->findCache(mediumWav);
    ASSERT_NE(cache, nullptr);
    const unsigned int cacheId = cache->getId();
    EXPECT_TRUE(pumpUntil([&] { return AudioEngine::getState(a) == kPlaying && AudioEngine::getState(b) == kPlaying; }));
    EXPECT_EQ(AudioEngine::getImpl()->findCache(mediumWav)->getId(), cacheId);
}

TEST_F(AudioEngineTest, CachedSoundStartsInsidePlay2d) {
    bool loaded = false;
    AudioEngine::preload(shortWav, [&](bool ok) { loaded = ok; });
    ASSERT_TRUE(pumpUntil([&] { return loaded; }));
    const int id = AudioEngine::play2d(shortWav);
    // With the file already decoded, the player starts inside play2d, but getState only changes at
    // the next frame.
    EXPECT_TRUE(AudioEngine::getImpl()->isPlayerStarted(id));
    // The record learns it at the next frame.
    EXPECT_EQ(AudioEngine::getState(id), kStarting);
    pumpFrames(1);
    EXPECT_EQ(AudioEngine::getState(id), kPlaying);
}

// The first preload of a new file answers on a later frame, and a decoded file answers before
// preload returns. A missing file answers false at once, and so does any preload while the engine
// is disabled.
TEST_F(AudioEngineTest, PreloadCallbacks) {
    std::vector<bool> results;
    auto record = [&](bool ok) { results.push_back(ok); };
    AudioEngine::preload(mediumWav, record);
    EXPECT_TRUE(results.empty());
    ASSERT_TRUE(pumpUntil([&] { return !results.empty(); }));
    EXPECT_EQ(results, std::vector<bool>{true});
    // Already decoded: answered before preload returns.
    AudioEngine::preload(mediumWav, record);
    EXPECT_EQ(results, (std::vector<bool>{true, true}));
    // Missing files and a disabled engine answer false at once.
    AudioEngine::preload(dir + "missing.wav", record);
    AudioEngine::setEnabled(false);
    AudioEngine::preload(mediumWav, record);
    EXPECT_EQ(results, (std::vector<bool>{true, true, false, false}));
    // A preload without a callback is accepted; play2d while disabled returns -1.
    AudioEngine::preload(mediumWav);
    EXPECT_EQ(AudioEngine::play2d(mediumWav), -1);
}

// A thread starter that always fails, so no decoding thread can be started.
bool startNoThread(std::thread*, std::function<void()>) {
    return false;
}

// With no thread to decode on (the process has none left), a new file fails
// as an undecodable one does: a preload is answered false once, at a later
// frame, and a play ends without starting or calling back. Once a thread
// can be had, the file decodes.
TEST_F(AudioEngineTest, ALoadWithNoThreadToDecodeOnFailsOnce) {
    // Puts the usual thread starter back even when an ASSERT leaves the test early.
    struct UsualThreadsAtExit {
        ~UsualThreadsAtExit() { AudioEngine::setThreadStarter(keel::ThreadPool::startSystemThread); }
    } usualThreadsAtExit;
    AudioEngine::setThreadStarter(startNoThread);
    for (const bool play : {false, true}) {
        SCOPED_TRACE(play ? "play" : "preload");
        const std::string path = dir + (play ? "unplayed.wav" : "unloaded.wav");
        ASSERT_TRUE(writeTone(path, Tone{}));
        std::vector<bool> results;
        bool finished = false;
        const std::string out = captureStdout([&] {
            if (play) {
                const int id = AudioEngine::play2d(path);
                ASSERT_GE(id, 0);
                AudioEngine::setFinishCallback(id, [&](int, const std::string&) { finished = true; });
                EXPECT_TRUE(pumpUntil([id] { return AudioEngine::getState(id) == kInvalid; }));
            } else {
                AudioEngine::preload(path, [&](bool ok) { results.push_back(ok); });
                EXPECT_TRUE(results.empty());
            }
            pumpFrames(3);
        });
        // A play answers no preload callbacks, while a preload gets exactly one false.
        EXPECT_EQ(results, play ? std::vector<bool>{} : std::vector<bool>{false});
        EXPECT_FALSE(finished);
        const std::string line = "E/AudioCache: no thread could be started to decode " + path + "\n";
        EXPECT_NE(out.find(line), std::string::npos) << out;
        // The first and last match are at the same place, so the error line was printed exactly
        // once.
        EXPECT_EQ(out.find(line), out.rfind(line)) << out;
        EXPECT_EQ(AudioEngine::getImpl()->getFreeSourceCount(), 24u);
    }

    // With threads available again, both files decode and play, so this kind of failure does not
    // stick to the path the way an undecodable file's does.
    AudioEngine::setThreadStarter(keel::ThreadPool::startSystemThread);
    std::vector<bool> results;
    AudioEngine::preload(dir + "unloaded.wav", [&](bool ok) { results.push_back(ok); });
    ASSERT_TRUE(pumpUntil([&] { return !results.empty(); }));
    EXPECT_EQ(results, std::vector<bool>{true});
    playUntilPlaying(dir + "unplayed.wav");
}

TEST_F(AudioEngineTest, DisablingStopsEverything) {
    playUntilPlaying(mediumWav, true);
    // Disabling the engine stops every instance at once; after enabling, play works again.
    AudioEngine::setEnabled(false);
    EXPECT_FALSE(AudioEngine::isEnabled());
    EXPECT_EQ(AudioEngine::getPlayingAudioCount(), 0);
    AudioEngine::setEnabled(true);
    EXPECT_GE(AudioEngine::play2d(mediumWav), 0);
}

// uncache stops the path's instances, frees their sources and drops the cache. The next play
// decodes again under a new cache id.
TEST_F(AudioEngineTest, UncacheStopsItsInstancesAndDropsTheDecodedData) {
    const int id = playUntilPlaying(mediumWav, true);
    const unsigned int cacheId = AudioEngine::getImpl()->findCache(mediumWav)->getId();
    AudioEngine::uncache(mediumWav);
    EXPECT_EQ(AudioEngine::getState(id), kInvalid);
    EXPECT_EQ(AudioEngine::getImpl()->findCache(mediumWav), nullptr);
    EXPECT_EQ(AudioEngine::getImpl()->getFreeSourceCount(), 24u);
    playUntilPlaying(mediumWav);
    EXPECT_NE(AudioEngine::getImpl()->findCache(mediumWav)->getId(), cacheId);
    AudioEngine::uncacheAll();
    EXPECT_EQ(AudioEngine::getImpl()->findCache(mediumWav), nullptr);
    EXPECT_EQ(AudioEngine::getPlayingAudioCount(), 0);
}

// A query for a path with no cache starts its decoding and answers -1 until decoding is done.
TEST_F(AudioEngineTest, DurationFromFileIsUnknownUntilDecoded) {
    // A new path starts its decoding.
    EXPECT_FLOAT_EQ(AudioEngine::getDurationFromFile(mediumWav), -1.0f);
    EXPECT_NE(AudioEngine::getImpl()->findCache(mediumWav), nullptr);
    ASSERT_TRUE(pumpUntil([] { return AudioEngine::getDurationFromFile(mediumWav) > 0.0f; }));
    EXPECT_NEAR(AudioEngine::getDurationFromFile(mediumWav), 0.3f, 1e-4f);
}

TEST_F(AudioEngineTest, UpdateTimerRunsOnlyWhilePlayersExist) {
    auto* impl = [] {
        // lazyInit makes sure an engine exists before the timer is checked.
        AudioEngine::lazyInit();
        return AudioEngine::getImpl();
    }();
    // The engine's update timer is scheduled only while a player exists. It is removed once the
    // last sound ends and added again by the next play2d.
    EXPECT_FALSE(scheduler->isScheduled("AudioEngine", impl));
    const int id = playUntilPlaying(shortWav);
    ASSERT_TRUE(pumpUntil([id] { return AudioEngine::getState(id) == kInvalid; }));
    EXPECT_FALSE(scheduler->isScheduled("AudioEngine", impl));
    AudioEngine::play2d(shortWav);
    EXPECT_TRUE(scheduler->isScheduled("AudioEngine", impl));
}

TEST_F(AudioEngineTest, EndThenPlayStartsOverAndASecondEndDoesNothing) {
    playUntilPlaying(mediumWav, true);
    AudioEngine::end();
    EXPECT_EQ(AudioEngine::getImpl(), nullptr);
    EXPECT_EQ(AudioEngine::getPlayingAudioCount(), 0);
    AudioEngine::end();
    const int id = playUntilPlaying(mediumWav);
    // After end, a new engine starts its ids over from 0; a second end with no engine does
    // nothing.
    EXPECT_EQ(id, 0);
}

TEST_F(AudioEngineTest, EndWithDecodesStillQueuedReturnsAndAnswersEachPreloadFalseOnce) {
    // More files than workers: some decodes are still queued when the pool goes.
    std::vector<std::string> paths;
    // Twelve stereo files of 1 s each, each one preloaded and played.
    for (int index = 0; index < 12; ++index) {
        paths.push_back(dir + "queued" + std::to_string(index) + ".wav");
        ASSERT_TRUE(writeTone(paths.back(), Tone{44100, 2, 44100, 0}));
    }
    // New files answer on a later frame: none before end(), each once after
    // it, false, decoded or not, as nothing stays cached.
    std::vector<bool> results;
    for (const std::string& path : paths) {
        AudioEngine::preload(path, [&](bool ok) { results.push_back(ok); });
        AudioEngine::play2d(path);
    }
    AudioEngine::end();
    EXPECT_TRUE(results.empty());
    pumpFrames(3);
    // Each preload gets exactly one false answer, and every answer comes after end().
    EXPECT_EQ(results, std::vector<bool>(paths.size(), false));
    EXPECT_EQ(AudioEngine::getImpl(), nullptr);
}

// A preload whose cache is dropped before its answer came is answered false,
// once, at a later frame; the file decodes again at the next preload.
TEST_F(AudioEngineTest, APreloadDroppedByUncacheAnswersFalseOnce) {
    // Runs once with uncache of the path and once with uncacheAll.
    const std::function<void(const std::string&)> drops[] = {AudioEngine::uncache,
                                                              [](const std::string&) { AudioEngine::uncacheAll(); }};
    for (const auto& drop : drops) {
        std::vector<bool> results;
        AudioEngine::preload(mediumWav, [&](bool ok) { results.push_back(ok); });
        // Drops the cache before the preload has been answered.
        drop(mediumWav);
        EXPECT_TRUE(results.empty());
        pumpFrames(5);
        // The dropped preload answers false once, on a later frame.
        EXPECT_EQ(results, std::vector<bool>{false});
        AudioEngine::preload(mediumWav, [&](bool ok) { results.push_back(ok); });
        ASSERT_TRUE(pumpUntil([&] { return results.size() == 2; }));
        EXPECT_EQ(results, (std::vector<bool>{false, true}));
        // Leaves no cache behind for the next drop function.
        AudioEngine::uncacheAll();
    }
}

} // namespace
} // namespace keeltest
