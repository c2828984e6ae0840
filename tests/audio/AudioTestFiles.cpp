/*
 * Makes the audio test material and runs the shared fixture. It synthesizes 440 Hz sine tones with
 * libsndfile into a temporary directory made once per suite, and writes raw bytes for files that
 * must fail to decode. Each test gets a new Scheduler installed as the shared one. The pump
 * helpers advance that scheduler either by real elapsed time or by fixed 16 ms steps. TearDown
 * ends the audio engine and restores its enabled flag and instance limit, so no engine state
 * carries over from one test to the next.
 */
#include "AudioTestFiles.h"

#include <AL/al.h>
#include <sndfile.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <thread>
#include <vector>

#include "audio/AudioEngine.h"

namespace keeltest {

// Static paths filled by SetUpTestSuite and read by every test in the suite.
std::string AudioTest::dir;
std::string AudioTest::shortWav;
std::string AudioTest::mediumWav;
std::string AudioTest::shortOgg;
std::string AudioTest::longWav;

bool writeTone(const std::string& path, const Tone& tone) {
    SF_INFO info{};
    info.samplerate = tone.sampleRate;
    info.channels = tone.channels;
    // A format of 0 selects 16-bit PCM WAV, so Tone{..., 0} always gives a WAV file.
    info.format = tone.format != 0 ? tone.format : (SF_FORMAT_WAV | SF_FORMAT_PCM_16);
    SNDFILE* file = sf_open(path.c_str(), SFM_WRITE, &info);
    if (file == nullptr) {
        return false;
    }
    // All frames in one write: libsndfile's per-call cost made long tones slow to write.
    const size_t channels = static_cast<size_t>(tone.channels);
    // Negative frame counts become 0, which gives an empty buffer instead of an oversized one.
    std::vector<short> samples(static_cast<size_t>(std::max(tone.frames, 0)) * channels);
    for (size_t index = 0; index < samples.size(); ++index) {
        // index / channels is the frame number, so every channel of a frame gets the same sample;
        // for a stereo tone, indices 4 and 5 both belong to frame 2.
        const double phase = 2.0 * M_PI * 440.0 * static_cast<double>(index / channels) / tone.sampleRate;
        // An amplitude of 8000 stays well inside the 16-bit range of ±32767.
        samples[index] = static_cast<short>(8000.0 * std::sin(phase));
    }
    const sf_count_t written = sf_writef_short(file, samples.data(), tone.frames);
    sf_close(file);
    // A zero-frame tone writes 0 frames and returns true; the decode tests rely on this to make an
    // empty WAV.
    return written == tone.frames;
}

bool writeOggTone(const std::string& path, float seconds) {
    Tone tone;
    // 0.1 s at 44100 Hz gives 4410 frames.
    tone.frames = static_cast<int>(44100 * seconds);
    tone.format = SF_FORMAT_OGG | SF_FORMAT_VORBIS;
    return writeTone(path, tone);
}

void writeBytes(const std::string& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

std::string captureStdout(const std::function<void()>& body) {
    // Flushing before capture keeps earlier buffered output out of the result, and flushing after
    // the body makes sure its output is in it.
    fflush(stdout);
    testing::internal::CaptureStdout();
    body();
    fflush(stdout);
    return testing::internal::GetCapturedStdout();
}

int liveBufferCount(int range) {
    int count = 0;
    // Starts at 1 because OpenAL buffer name 0 stands for no buffer.
    for (int name = 1; name <= range; ++name) {
        count += alIsBuffer(static_cast<ALuint>(name)) ? 1 : 0;
    }
    return count;
}

void AudioTest::SetUpTestSuite() {
    char pattern[] = "/tmp/keel-audio-XXXXXX";
    // mkdtemp replaces the XXXXXX in `pattern` itself, so the directory name is read back from the
    // array.
    ASSERT_NE(mkdtemp(pattern), nullptr);
    dir = std::string(pattern) + "/";
    shortWav = dir + "short.wav";
    mediumWav = dir + "medium.wav";
    shortOgg = dir + "short.ogg";
    longWav = dir + "long.wav";
    // 2205 / 44100 = 0.05 s mono, and 13230 / 44100 = 0.3 s stereo.
    ASSERT_TRUE(writeTone(shortWav, Tone{2205, 1, 44100, 0}));
    ASSERT_TRUE(writeTone(mediumWav, Tone{13230, 2, 44100, 0}));
    ASSERT_TRUE(writeOggTone(shortOgg, 0.1f));
    // 288000 / 192000 = 1.5 s; 288000 frames × 2 channels × 2 bytes = 1,152,000 bytes, more than 1
    // MiB (1,048,576), so this file is streamed.
    ASSERT_TRUE(writeTone(longWav, Tone{288000, 2, 192000, 0}));
}

void AudioTest::TearDownTestSuite() {
    std::error_code ignored;
    std::filesystem::remove_all(dir, ignored);
}

void AudioTest::SetUp() {
    scheduler = std::make_shared<keel::Scheduler>();
    keel::Scheduler::setShared(scheduler);
}

void AudioTest::TearDown() {
    // Ending the engine first, while the test's scheduler is still the shared one, lets each test
    // begin with a new engine.
    keel::AudioEngine::end();
    keel::AudioEngine::setEnabled(true);
    keel::AudioEngine::setMaxAudioInstance(keel::AudioEngine::kMaxInstanceLimit);
    keel::Scheduler::setShared(nullptr);
    scheduler.reset();
}

bool AudioTest::pumpUntil(const std::function<bool()>& done, double limitSeconds) {
    using Clock = std::chrono::steady_clock;
    const Clock::time_point start = Clock::now();
    Clock::time_point last = start;
    // `done` is checked before anything else, so a condition that already holds returns true
    // without a single update.
    while (!done()) {
        const Clock::time_point now = Clock::now();
        if (std::chrono::duration<double>(now - start).count() > limitSeconds) {
            return false;
        }
        // Each update gets the real time since the previous one; the first update gets almost
        // zero.
        scheduler->update(std::chrono::duration<float>(now - last).count());
        last = now;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
}

void AudioTest::pumpFor(double seconds) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    // The guard is one second longer than the wait itself, so the deadline is reached before the
    // guard can report failure.
    pumpUntil([end] { return std::chrono::steady_clock::now() >= end; }, seconds + 1.0);
}

void AudioTest::pumpFrames(int frames) {
    for (int frame = 0; frame < frames; ++frame) {
        // A fixed 16 ms step with no sleep: this advances frames but gives decoding threads no
        // real time.
        scheduler->update(0.016f);
    }
}

} // namespace keeltest
