// jsb.AudioEngine and jsb.AudioProfile in a live app: wrapper shapes and
// messages, callbacks, profiles, and what survives end() and restarts.

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>

#include "TestApp.h"
#include "audio/AudioEngine.h"
#include "audio/AudioEngineImpl.h"

namespace keeltest {
namespace {

using keel::AudioEngine;

void put16(std::string* out, uint16_t value) {
    out->push_back(static_cast<char>(value & 0xFF));
    out->push_back(static_cast<char>(value >> 8));
}

void put32(std::string* out, uint32_t value) {
    put16(out, static_cast<uint16_t>(value & 0xFFFF));
    put16(out, static_cast<uint16_t>(value >> 16));
}

// A mono 16-bit PCM WAV of a square tone.
void writeWav(const std::string& path, uint32_t frames) {
    // Header sizes count bytes at 2 bytes per frame. The RIFF size is the 36 header bytes after it
    // plus the data, so 2205 frames give 4410 data bytes and a RIFF size of 4446.
    std::string wav = "RIFF";
    put32(&wav, 36 + frames * 2);
    wav += "WAVEfmt ";
    // Format chunk: 16 bytes long, PCM format 1, one channel, 44100 frames per second, 88200 bytes
    // per second (44100 × 2), and 2-byte frames of 16 bits.
    put32(&wav, 16);
    put16(&wav, 1);
    put16(&wav, 1);
    put32(&wav, 44100);
    put32(&wav, 88200);
    put16(&wav, 2);
    put16(&wav, 16);
    wav += "data";
    put32(&wav, frames * 2);
    for (uint32_t frame = 0; frame < frames; ++frame) {
        // The sample flips between 0x1000 and 0xF000 (+4096 and -4096 as signed 16-bit) every 50
        // frames. That is a period of 100 frames, or 441 Hz at 44100.
        put16(&wav, (frame / 50) % 2 == 0 ? 0x1000 : 0xF000);
    }
    std::ofstream(path, std::ios::binary) << wav;
}

class AudioBindings : public AppTest {
protected:
    void SetUp() override {
        AppTest::SetUp();
        char pattern[] = "/tmp/keel-audio-bindings-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        folder = pattern;
        // At 44100 frames per second, blip.wav lasts 0.05 s and hum.wav lasts 2 s, the duration
        // the playback test expects.
        writeWav(folder + "/blip.wav", 2205);
        writeWav(folder + "/hum.wav", 88200);
        eval("var A = jsb.AudioEngine; var dir = '" + folder + "/';");
    }
    void TearDown() override {
        AudioEngine::end();
        std::filesystem::remove_all(folder);
    }
    std::string folder;
};

TEST_F(AudioBindings, ClassesAndTheirShapes) {
    EXPECT_EQ(eval("typeof A.play2d + typeof A.getProfile + typeof jsb.AudioProfile").toString(),
              "functionfunctionfunction");
    // A new profile starts with an empty name and zeros.
    EXPECT_EQ(eval("var p = new jsb.AudioProfile(); [JSON.stringify(p.name), p.maxInstances, p.minDelay].join()")
                  .toString(),
              "\"\",0,0");
    EXPECT_EQ(eval("p.name = 'ui'; p.maxInstances = 3; p.minDelay = 0.25; [p.name, p.maxInstances, p.minDelay].join()")
                  .toString(),
              "ui,3,0.25");
    // A string for minDelay is refused: the value stays 0.25 and the setter's error is printed.
    const Call badValue = call("p.minDelay = 'soon'; p.minDelay");
    EXPECT_EQ(badValue.result.toNumber(), 0.25);
    EXPECT_NE(badValue.err.find("js_audioengine_AudioProfile_set_minDelay : Error processing new value[ERROR] Failed "
                                "to invoke js_audioengine_AudioProfile_set_minDelay, location: "
                                "scripting/js-bindings/auto/jsb_keel_audioengine_auto:"),
              std::string::npos)
        << badValue.err;
    // Read through the prototype, the getter has no native object behind it, so it reports the
    // error and yields undefined.
    const Call noNative = call("jsb.AudioProfile.prototype.name");
    EXPECT_TRUE(noNative.result.isUndefined());
    EXPECT_NE(noNative.err.find("js_audioengine_AudioProfile_get_name : Invalid Native Object"), std::string::npos)
        << noNative.err;
}

TEST_F(AudioBindings, ArgumentCountsAndConversions) {
    // Each call must return undefined, print its own message and print the common 'Failed to
    // invoke' line. play2d accepts at most 4 arguments, and neither a plain object nor another
    // class's wrapper counts as a profile.
    const struct {
        const char* code;
        const char* message;
    } cases[] = {
        {"A.play2d(dir + 'blip.wav', false, 1, null, 5)", "wrong number of arguments: 5, was expecting 4\n"},
        {"A.play2d()", "wrong number of arguments: 0, was expecting 4\n"},
        {"A.setVolume(0, 'loud')", "js_audioengine_AudioEngine_setVolume : Error processing arguments"},
        {"A.preload(dir + 'blip.wav', null, 3)", "): wrong number of arguments: 3\n"},
        {"A.getProfile()", "): wrong number of arguments: 0\n"},
        {"A.stopAll(1)", "wrong number of arguments: 1, was expecting 0\n"},
        {"A.setLoop(1)", "wrong number of arguments: 1, was expecting 2\n"},
        {"A.play2d(dir + 'blip.wav', false, 1, {})", "js_audioengine_AudioEngine_play2d : Error processing arguments"},
        {"A.play2d(dir + 'blip.wav', false, 1, new test.Counter(1))",
         "js_audioengine_AudioEngine_play2d : Error processing arguments"},
    };
    for (const auto& c : cases) {
        const Call result = call(c.code);
        EXPECT_TRUE(result.result.isUndefined()) << c.code;
        EXPECT_NE(result.err.find(c.message), std::string::npos) << c.code << "\n" << result.err;
        EXPECT_NE(result.err.find("[ERROR] Failed to invoke js_audioengine_AudioEngine_"), std::string::npos)
            << c.code << "\n" << result.err;
    }
    const Call count = call("A.play2d()");
    // The exact two-line shape: the binding file with a position and the message, then the
    // function name with its location.
    const std::string located("\\[ERROR\\] \\(scripting/js-bindings/auto/jsb_keel_audioengine_auto, [0-9]+\\): .*\n"
                             "\\[ERROR\\] Failed to invoke js_audioengine_AudioEngine_play2d, location: "
                             "scripting/js-bindings/auto/jsb_keel_audioengine_auto:[0-9]+\n");
    EXPECT_THAT(count.err, testing::MatchesRegex(located));
}

TEST_F(AudioBindings, PlayWithOneArgumentStartsWithoutLoopAtFullVolume) {
    // With only a path, the sound starts in state 0, not looping and at volume 1. Running frames
    // moves it to state 1.
    const int id = eval("var id = A.play2d(dir + 'hum.wav'); id").toInt32();
    ASSERT_GE(id, 0);
    EXPECT_EQ(eval("A.getState(id)").toInt32(), 0);
    EXPECT_EQ(eval("[A.isLoop(id), A.getVolume(id)].join()").toString(), "false,1");
    ASSERT_TRUE(frameUntil("A.getState(id) === 1"));
    // 88200 frames at 44100 Hz give 2.0 s.
    EXPECT_NEAR(eval("A.getDuration(id)").toNumber(), 2.0, 1e-4);
    // pause gives state 2 and resume returns it to 1. stop gives -1 and leaves no sound counted as
    // playing.
    eval("A.setLoop(id, true); A.setVolume(id, 0.5); A.pause(id);");
    EXPECT_EQ(eval("[A.isLoop(id), A.getVolume(id), A.getState(id)].join()").toString(), "true,0.5,2");
    eval("A.resume(id);");
    EXPECT_EQ(eval("[A.getState(id), A.getPlayingAudioCount()].join()").toString(), "1,1");
    eval("A.stop(id);");
    EXPECT_EQ(eval("[A.getState(id), A.getPlayingAudioCount()].join()").toString(), "-1,0");
}

TEST_F(AudioBindings, FinishCallbackGetsTheIdAndThePathOnALaterFrame) {
    // Setting a string for id is expected to leave only second's function to fire, so finished
    // ends with a single entry.
    eval("var finished = []; var id = A.play2d(dir + 'blip.wav');"
         "A.setFinishCallback(id, function (audioID, path) { finished.push(audioID + ':' + path); });"
         "A.setFinishCallback(id, 'not a function');"
         "var second = A.play2d(dir + 'blip.wav');"
         "A.setFinishCallback(second, function (audioID, path) { finished.push(audioID + ':' + path); });");
    ASSERT_TRUE(frameUntil("A.getState(id) === -1 && A.getState(second) === -1 && finished.length === 1"));
    // One more turn of the loop lets any late call run before the exact result is compared.
    loop()->doCaller();
    EXPECT_EQ(eval("finished.join()").toString(), eval("second + ':' + dir + 'blip.wav'").toString());
}

TEST_F(AudioBindings, PreloadCallbacks) {
    // The missing file's callback runs before preload returns, hum's on a later frame, and the 42
    // given for blip.wav never adds an entry.
    eval("var loads = []; A.preload(dir + 'hum.wav', function (ok) { loads.push('hum:' + ok); });"
         "A.preload(dir + 'missing.wav', function (ok) { loads.push('missing:' + ok); });"
         "A.preload(dir + 'blip.wav', 42);");
    // A missing file is answered at once; a new one on a later frame.
    EXPECT_EQ(eval("loads.join()").toString(), "missing:false");
    ASSERT_TRUE(frameUntil("loads.length === 2"));
    EXPECT_EQ(eval("loads.join()").toString(), "missing:false,hum:true");
    // Already decoded: before preload returns.
    eval("A.preload(dir + 'hum.wav', function (ok) { loads.push('again:' + ok); });");
    EXPECT_EQ(eval("loads[2]").toString(), "again:true");
}

TEST_F(AudioBindings, ProfilesFromScriptsAndFromTheEngine) {
    // A profile lookup with a number gives null.
    EXPECT_TRUE(eval("A.getProfile(5)").isNull());
    eval("var ui = new jsb.AudioProfile(); ui.name = 'ui'; ui.maxInstances = 1;"
         "var first = A.play2d(dir + 'hum.wav', true, 1, ui);");
    // With maxInstances 1, a second play with the same profile is refused with -1 while the first
    // still loops.
    EXPECT_EQ(eval("[first >= 0, A.play2d(dir + 'hum.wav', true, 1, ui)].join()").toString(), "true,-1");
    // Looking a profile up by name gives a new wrapper carrying the same values.
    EXPECT_EQ(eval("var named = A.getProfile('ui'); [named.name, named.maxInstances, named !== ui].join()").toString(),
              "ui,1,true");

    // The default profile wrapper is the same object on each call, and writes to it reach the
    // engine's profile.
    eval("var d = A.getDefaultProfile(); d.maxInstances = 1;");
    EXPECT_TRUE(eval("A.getDefaultProfile() === d").toBoolean());
    EXPECT_EQ(AudioEngine::getDefaultProfile()->maxInstances, 1u);
    // Plays without a profile use the default. After one looping play, both a second plain play
    // and one naming d get -1.
    EXPECT_EQ(eval("[A.play2d(dir + 'hum.wav', true) >= 0, A.play2d(dir + 'hum.wav', true), "
                   "A.play2d(dir + 'hum.wav', true, 1, d)].join()")
                  .toString(),
              "true,-1,-1");
}

TEST_F(AudioBindings, ADefaultProfileKeptPastEndIsNoLongerBound) {
    // After end(), the old default profile wrapper is unbound, so reading it or passing it to
    // play2d fails.
    eval("var d = A.getDefaultProfile(); d.maxInstances = 2; A.end();");
    const Call read = call("d.maxInstances");
    EXPECT_TRUE(read.result.isUndefined());
    EXPECT_NE(read.err.find("js_audioengine_AudioProfile_get_maxInstances : Invalid Native Object"), std::string::npos)
        << read.err;
    const Call play = call("A.play2d(dir + 'blip.wav', false, 1, d)");
    EXPECT_NE(play.err.find("js_audioengine_AudioEngine_play2d : Error processing arguments"), std::string::npos)
        << play.err;
    // The new default profile has its own object.
    EXPECT_EQ(eval("var e = A.getDefaultProfile(); [e !== d, e.maxInstances].join()").toString(), "true,0");
}

TEST_F(AudioBindings, CollectingProfileObjectsDeletesOnlyThoseScriptsMade) {
    // 200 unreachable script-made profiles become garbage, along with wrappers for the engine's
    // default profile and a named lookup. Collection must delete only the script-made ones, so the
    // engine's default keeps maxInstances 4.
    eval("(function () { for (var i = 0; i < 200; ++i) { new jsb.AudioProfile(); }"
         "  A.getDefaultProfile().maxInstances = 4; A.getProfile('ui'); })();");
    se::ScriptEngine::getInstance()->garbageCollect();
    loop()->doCaller();
    se::ScriptEngine::getInstance()->garbageCollect();
    EXPECT_EQ(AudioEngine::getDefaultProfile()->maxInstances, 4u);
    EXPECT_EQ(eval("A.getDefaultProfile().maxInstances").toInt32(), 4);
}

TEST_F(AudioBindings, AcrossARestartOldCallbacksAreDroppedAndEndedSoundsReaped) {
    // These callbacks belong to the script context that restartAndWait replaces; lateCalls is
    // declared only in the new context.
    eval("var id = A.play2d(dir + 'blip.wav');"
         "A.setFinishCallback(id, function () { lateCalls.push('finish'); });"
         "A.preload(dir + 'hum.wav', function () { lateCalls.push('load'); });");
    restartAndWait();
    eval("var lateCalls = []; var A = jsb.AudioEngine;");
    // Waits for the blip to end, then turns the loop twenty more times, so a dropped callback
    // would have had its chance to run.
    ASSERT_TRUE(frameUntil([] { return AudioEngine::getPlayingAudioCount() <= 0; }));
    for (int frame = 0; frame < 20; ++frame) {
        loop()->doCaller();
    }
    EXPECT_EQ(AudioEngine::getPlayingAudioCount(), 0);
    EXPECT_EQ(eval("lateCalls.length").toInt32(), 0);
}

} // namespace
} // namespace keeltest
