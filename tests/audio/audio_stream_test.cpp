// Files longer than 1 MiB of PCM stream through a thread per player.

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "AudioTestFiles.h"
#include "audio/AudioCache.h"
#include "audio/AudioEngine.h"
#include "audio/AudioEngineImpl.h"

namespace keeltest {
namespace {

using keel::AudioEngine;

constexpr int kPlaying = 1;
constexpr int kInvalid = -1;

class AudioStreamTest : public AudioTest {
protected:
    int playUntilPlaying(const std::string& path, bool loop) {
        const int id = AudioEngine::play2d(path, loop);
        EXPECT_GE(id, 0);
        EXPECT_TRUE(pumpUntil([id] { return AudioEngine::getState(id) == kPlaying; }));
        return id;
    }
};

TEST_F(AudioStreamTest, LongFileStreamsToItsEndAndFinishes) {
    const int threadsBefore = [] {
        AudioEngine::lazyInit();
        return threadCount();
    }();
    const int id = playUntilPlaying(longWav, false);
    EXPECT_NE(AudioEngine::getImpl()->findCache(longWav)->getPieceFrames(), 0u);
    EXPECT_NEAR(AudioEngine::getDuration(id), 1.5f, 1e-4f);
    EXPECT_EQ(threadCount(), threadsBefore + 1);

    float last = AudioEngine::getCurrentTime(id);
    bool advanced = false;
    std::string finishedPath;
    AudioEngine::setFinishCallback(id, [&](int, const std::string& path) { finishedPath = path; });
    ASSERT_TRUE(pumpUntil([&] {
        if (AudioEngine::getState(id) == kPlaying) {
            const float now = AudioEngine::getCurrentTime(id);
            EXPECT_GE(now, last);
            advanced = advanced || now > last;
            last = now;
        }
        return !finishedPath.empty();
    }));
    EXPECT_TRUE(advanced);
    EXPECT_EQ(finishedPath, longWav);
    EXPECT_EQ(AudioEngine::getState(id), kInvalid);
    EXPECT_EQ(threadCount(), threadsBefore);
}

TEST_F(AudioStreamTest, LoopingStreamWrapsAndKeepsPlaying) {
    const int id = playUntilPlaying(longWav, true);
    float highest = 0.0f;
    bool wrapped = false;
    ASSERT_TRUE(pumpUntil([&] {
        const float now = AudioEngine::getCurrentTime(id);
        // Within a pass the time only grows: a clear step back is the wrap,
        // wherever in the next pass the (possibly slow) pump samples it.
        wrapped = wrapped || (highest > 1.0f && now + 0.25f < highest);
        highest = std::max(highest, now);
        return wrapped;
    }));
    EXPECT_EQ(AudioEngine::getState(id), kPlaying);
    // Turned off, the stream ends after the current pass.
    AudioEngine::setLoop(id, false);
    EXPECT_TRUE(pumpUntil([id] { return AudioEngine::getState(id) == kInvalid; }));
}

TEST_F(AudioStreamTest, SeekMovesThePositionAtOnceWithinTheFile) {
    const int id = playUntilPlaying(longWav, false);
    EXPECT_FALSE(AudioEngine::setCurrentTime(id, -0.5f));
    EXPECT_FALSE(AudioEngine::setCurrentTime(id, 1.5f));
    EXPECT_FALSE(AudioEngine::setCurrentTime(id, 3.0f));
    EXPECT_TRUE(AudioEngine::setCurrentTime(id, 1.2f));
    EXPECT_FLOAT_EQ(AudioEngine::getCurrentTime(id), 1.2f);
    // From near the end it ends soon.
    EXPECT_TRUE(pumpUntil([id] { return AudioEngine::getState(id) == kInvalid; }));
}

TEST_F(AudioStreamTest, PausedStreamHoldsItsPosition) {
    const int id = playUntilPlaying(longWav, false);
    AudioEngine::pause(id);
    // A refill that was under way when the source paused moves the position
    // on as it ends: the position counts from when it stands still.
    float held = AudioEngine::getCurrentTime(id);
    ASSERT_TRUE(pumpUntil([&] {
        pumpFor(0.2);
        const float now = AudioEngine::getCurrentTime(id);
        const bool standing = now == held;
        held = now;
        return standing;
    }));
    pumpFor(0.4);
    EXPECT_FLOAT_EQ(AudioEngine::getCurrentTime(id), held);
    AudioEngine::resume(id);
    EXPECT_TRUE(pumpUntil([id] { return AudioEngine::getState(id) == kInvalid; }));
}

TEST_F(AudioStreamTest, StoppingAStreamJoinsItsThread) {
    AudioEngine::lazyInit();
    const int threadsBefore = threadCount();
    const int id = playUntilPlaying(longWav, true);
    EXPECT_EQ(threadCount(), threadsBefore + 1);
    AudioEngine::stop(id);
    EXPECT_EQ(threadCount(), threadsBefore);
    EXPECT_EQ(AudioEngine::getImpl()->getFreeSourceCount(), 24u);
}

TEST_F(AudioStreamTest, DecodeFailureInTheMiddleOfAStreamEndsThatSound) {
    const std::string path = dir + "vanishing.wav";
    std::filesystem::copy_file(longWav, path, std::filesystem::copy_options::overwrite_existing);
    AudioEngine::lazyInit();
    const int threadsBefore = threadCount();
    const int id = playUntilPlaying(path, true);
    // Looping, but the data is gone: the stream cannot wrap or go on.
    ASSERT_EQ(truncate(path.c_str(), 44), 0);
    EXPECT_TRUE(pumpUntil([id] { return AudioEngine::getState(id) == kInvalid; }));
    EXPECT_EQ(threadCount(), threadsBefore);
    EXPECT_EQ(AudioEngine::getImpl()->getFreeSourceCount(), 24u);
    // Other sounds go on playing.
    EXPECT_GE(playUntilPlaying(mediumWav, false), 0);
}

} // namespace
} // namespace keeltest
