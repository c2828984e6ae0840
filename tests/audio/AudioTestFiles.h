#pragma once

// Sound files made by the tests with libsndfile, and a fixture that runs the
// audio engine on OpenAL's null device with a scheduler the test turns.

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>

#include "base/Scheduler.h"
#include "support/ThreadCount.h"

namespace keeltest {

struct Tone {
    int frames = 2205;
    int channels = 1;
    int sampleRate = 44100;
    // libsndfile's major format and subtype (WAV 16-bit PCM by default).
    int format = 0;
};

// Writes a sine tone; false when libsndfile cannot write that format.
bool writeTone(const std::string& path, const Tone& tone);
bool writeOggTone(const std::string& path, float seconds);
void writeBytes(const std::string& path, const std::string& bytes);
// The standard output written while `body` runs.
std::string captureStdout(const std::function<void()>& body);
// OpenAL buffer names alive among the first `range` names.
int liveBufferCount(int range = 4096);

class AudioTest : public testing::Test {
protected:
    static void SetUpTestSuite();
    static void TearDownTestSuite();
    void SetUp() override;
    void TearDown() override;

    // Turns frames (scheduler updates of the real time passed, 5 ms apart)
    // until `done` holds; false after `limitSeconds`, which only guards
    // against a hang and is generous for a loaded machine.
    bool pumpUntil(const std::function<bool()>& done, double limitSeconds = 60.0);
    // Turns frames for about that long.
    void pumpFor(double seconds);
    void pumpFrames(int frames);

    static std::string dir;
    // 0.05 s mono WAV, 0.3 s stereo WAV, 0.1 s Ogg Vorbis, 1.5 s stereo WAV at
    // 192 kHz (streamed: more than 1 MiB of PCM).
    static std::string shortWav;
    static std::string mediumWav;
    static std::string shortOgg;
    static std::string longWav;

    std::shared_ptr<keel::Scheduler> scheduler;
};

} // namespace keeltest
