// Playing many sounds leaves no OpenAL object, thread or record behind.

#include <gtest/gtest.h>

#include "AudioTestFiles.h"
#include "audio/AudioEngine.h"
#include "audio/AudioEngineImpl.h"

namespace keeltest {
namespace {

using keel::AudioEngine;

// Adds nothing to AudioTest; the separate name only groups these leak checks.
class AudioLeakTest : public AudioTest {};

// Each index picks its own path. Every 100th streams longWav. Indices with index % 50 == 1 play
// unlooped and are left to finish. Every 7th of the rest loops. Every 3rd of the rest is paused
// after one frame before the stop. For example, index 0 streams, loops, pauses and stops, while
// index 1 plays shortWav and ends by itself.
TEST_F(AudioLeakTest, TenThousandShortSoundsReturnEverything) {
    // Warm up: the decoded files and OpenAL's own threads exist before counting.
    bool ready = false;
    AudioEngine::preload(shortWav, [&](bool) { ready = true; });
    AudioEngine::preload(longWav);
    ASSERT_TRUE(pumpUntil([&] { return ready; }));
    ASSERT_TRUE(pumpUntil([] { return AudioEngine::getDurationFromFile(longWav) > 0.0f; }));
    const int threadsBefore = threadCount();
    const int buffersBefore = liveBufferCount();

    constexpr int kSounds = 10000;
    int finished = 0;
    for (int index = 0; index < kSounds; ++index) {
        const bool streamed = index % 100 == 0;
        const bool endsByItself = index % 50 == 1;
        const int id = AudioEngine::play2d(streamed ? longWav : shortWav, index % 7 == 0 && !endsByItself);
        ASSERT_GE(id, 0) << index;
        if (endsByItself) {
            // Some end by themselves, with their finish callback.
            AudioEngine::setFinishCallback(id, [&](int, const std::string&) { ++finished; });
            continue;
        }
        if (index % 3 == 0) {
            pumpFrames(1);
            AudioEngine::pause(id);
        }
        AudioEngine::stop(id);
        // Sounds left to end by themselves keep counting as playing. Pumping until fewer than 10
        // remain, once 20 are reached, keeps them from piling up.
        if (AudioEngine::getPlayingAudioCount() >= 20) {
            ASSERT_TRUE(pumpUntil([] { return AudioEngine::getPlayingAudioCount() < 10; }));
        }
    }
    // kSounds / 50 = 200 indices satisfy index % 50 == 1, so 200 finish callbacks are expected.
    ASSERT_TRUE(pumpUntil([&] { return AudioEngine::getPlayingAudioCount() == 0 && finished == kSounds / 50; }));
    EXPECT_EQ(AudioEngine::getImpl()->getPlayerCount(), 0u);
    EXPECT_EQ(AudioEngine::getImpl()->getFreeSourceCount(), 24u);
    EXPECT_EQ(liveBufferCount(), buffersBefore);
    EXPECT_EQ(threadCount(), threadsBefore);
}

} // namespace
} // namespace keeltest
