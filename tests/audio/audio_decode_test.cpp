// Decoding: the formats libsndfile reads, the whole-buffer and streamed
// forms, files the decoder refuses, and what happens to their instances.

#include <gtest/gtest.h>
#include <sndfile.h>

#include <cstring>
#include <string>
#include <vector>

#include "AudioTestFiles.h"
#include "audio/AudioCache.h"
#include "audio/AudioDecoder.h"
#include "audio/AudioEngine.h"
#include "audio/AudioEngineImpl.h"

namespace keeltest {
namespace {

using keel::AudioCache;
using keel::AudioDecoder;
using keel::AudioEngine;

// Adds a helper that preloads a file and hands back the engine's cache for it, whether decoding
// succeeded or failed.
class AudioDecodeTest : public AudioTest {
protected:
    // Preloads the file and waits for its decoding to end.
    const AudioCache* decode(const std::string& path) {
        bool done = false;
        // The callback ignores its result, so `done` becomes true on failure as well.
        AudioEngine::preload(path, [&](bool) { done = true; });
        EXPECT_TRUE(pumpUntil([&] { return done; })) << path;
        // May return null if no cache exists for the path after decoding.
        return AudioEngine::getImpl()->findCache(path);
    }
};

// For each format, the file is first read with the decoder directly and then through a preload
// into a cache. Whatever the source's bit depth, the output is 16-bit PCM.
TEST_F(AudioDecodeTest, FormatsReadAsSixteenBitPcm) {
    const struct {
        const char* name;
        int format;
        int channels;
    } formats[] = {
        {"tone.wav", SF_FORMAT_WAV | SF_FORMAT_PCM_16, 1},
        {"tone24.wav", SF_FORMAT_WAV | SF_FORMAT_PCM_24, 2},
        {"tone.aiff", SF_FORMAT_AIFF | SF_FORMAT_PCM_16, 2},
        {"tone.flac", SF_FORMAT_FLAC | SF_FORMAT_PCM_16, 1},
        {"tone.ogg", SF_FORMAT_OGG | SF_FORMAT_VORBIS, 2},
        {"tone.opus", SF_FORMAT_OGG | SF_FORMAT_OPUS, 1},
        {"tone.mp3", SF_FORMAT_MPEG | SF_FORMAT_MPEG_LAYER_III, 1},
    };
    for (const auto& format : formats) {
        const std::string path = dir + format.name;
        // The Opus file is written at 48 kHz, and the other formats at 44.1 kHz.
        const int rate = (format.format & SF_FORMAT_SUBMASK) == SF_FORMAT_OPUS ? 48000 : 44100;
        // rate / 5 frames make 0.2 s; for example, 44100 / 5 = 8820 frames.
        ASSERT_TRUE(writeTone(path, Tone{rate / 5, format.channels, rate, format.format})) << format.name;
        AudioDecoder decoder;
        ASSERT_TRUE(decoder.open(path.c_str())) << format.name;
        EXPECT_EQ(decoder.getChannelCount(), static_cast<uint32_t>(format.channels)) << format.name;
        // 2 bytes per channel, even for the 24-bit WAV, because the decoder outputs 16-bit
        // samples.
        EXPECT_EQ(decoder.getBytesPerFrame(), 2u * format.channels) << format.name;
        EXPECT_EQ(decoder.getSampleRate(), static_cast<uint32_t>(rate)) << format.name;
        EXPECT_GT(decoder.getTotalFrames(), 0u) << format.name;

        const AudioCache* cache = decode(path);
        ASSERT_NE(cache, nullptr);
        EXPECT_EQ(cache->getState(), AudioCache::LoadState::Ready) << format.name;
        EXPECT_EQ(cache->getFormat(), format.channels == 2 ? AL_FORMAT_STEREO16 : AL_FORMAT_MONO16) << format.name;
        // The decoded length must be within 0.06 s of the 0.2 s that was written.
        EXPECT_NEAR(cache->getDuration(), 0.2f, 0.06f) << format.name;
    }
}

// shortWav has 2205 mono frames of 2 bytes each, and the 20-byte buffer holds 10 frames.
TEST_F(AudioDecodeTest, ReadExactlyZeroFillsPastTheEnd) {
    AudioDecoder decoder;
    ASSERT_TRUE(decoder.open(shortWav.c_str()));
    // Seeking to frame 2200 leaves 5 frames before the end.
    ASSERT_TRUE(decoder.seek(2200));
    std::vector<char> pcm(20, 'x');
    // readExactly reports 5 frames read, which is 10 bytes; it fills bytes 10 to 19 with zeros
    // instead of leaving the 'x' markers.
    EXPECT_EQ(decoder.readExactly(10, pcm.data()), 5u);
    EXPECT_EQ(std::string(pcm.begin() + 10, pcm.end()), std::string(10, '\0'));
    // At the end of the file, a plain read returns 0 and writes nothing.
    EXPECT_EQ(decoder.read(10, pcm.data()), 0u);
    EXPECT_FALSE(decoder.seek(AudioDecoder::INVALID_FRAME_INDEX));
    decoder.close();
    // After close, read returns 0.
    EXPECT_EQ(decoder.read(10, pcm.data()), 0u);
}

// 524288 mono 16-bit frames are exactly 1,048,576 bytes (1 MiB). One frame more is 2 bytes over
// the limit, and that file is streamed.
TEST_F(AudioDecodeTest, OneMebibyteOfPcmIsDecodedWholeOneFrameMoreIsStreamed) {
    const std::string whole = dir + "whole.wav";
    const std::string streamed = dir + "streamed.wav";
    ASSERT_TRUE(writeTone(whole, Tone{524288, 1, 44100, 0}));
    ASSERT_TRUE(writeTone(streamed, Tone{524289, 1, 44100, 0}));

    const AudioCache* wholeCache = decode(whole);
    ASSERT_EQ(wholeCache->getState(), AudioCache::LoadState::Ready);
    // A piece size of 0 and a real buffer id mark a cache decoded whole into one OpenAL buffer.
    EXPECT_EQ(wholeCache->getPieceFrames(), 0u);
    EXPECT_EQ(wholeCache->getTotalFrames(), 524288u);
    EXPECT_EQ(wholeCache->getFramesRead(), 524288u);
    EXPECT_NE(wholeCache->getBufferId(), AudioCache::kInvalidBuffer);

    const AudioCache* streamedCache = decode(streamed);
    ASSERT_EQ(streamedCache->getState(), AudioCache::LoadState::Ready);
    // Streamed pieces hold 4410 frames, 0.1 s at 44100 Hz; mono 16-bit makes each piece 8820
    // bytes.
    EXPECT_EQ(streamedCache->getPieceFrames(), 4410u);
    for (int piece = 0; piece < AudioCache::kPieceCount; ++piece) {
        EXPECT_EQ(streamedCache->getPieceSize(piece), 8820u);
    }
    // A streamed cache has no single buffer of its own.
    EXPECT_EQ(streamedCache->getBufferId(), AudioCache::kInvalidBuffer);
}

// Each refused file must print its decoder error line, matched as literal text, and leave a cache
// in the Failed state instead of none at all.
TEST_F(AudioDecodeTest, RefusedFilesPrintTheirReason) {
    const std::string threeChannels = dir + "three.wav";
    const std::string noFrames = dir + "empty.wav";
    const std::string garbage = dir + "garbage.wav";
    const std::string aac = dir + "song.m4a";
    // Three channels and zero frames both give files libsndfile can write, but the decoder refuses
    // them.
    ASSERT_TRUE(writeTone(threeChannels, Tone{100, 3, 44100, 0}));
    ASSERT_TRUE(writeTone(noFrames, Tone{0, 1, 44100, 0}));
    writeBytes(garbage, std::string(4096, '\x5a'));
    // An MPEG-4 container's first box: a format libsndfile does not read.
    writeBytes(aac, std::string("\0\0\0\x18" "ftypM4A \0\0\0\0M4A mp42isom", 24) + std::string(2048, '\0'));
    const struct {
        const std::string& path;
        const char* message;
    } cases[] = {
        {threeChannels, "E/AudioDecoder (73): (fileFormat.mChannelsPerFrame > 2) failed, message: Unsupported Format, "
                        "channel count is greater than stereo!\n"},
        {noFrames, "E/AudioDecoder (99): (totalFrames <= 0) failed, message: Total frames is 0, it's an invalid "
                   "audio file: "},
        {garbage, "E/AudioDecoder (65): (status != noErr) failed, message: ExtAudioFileOpenURL FAILED, Error = "},
        {aac, "E/AudioDecoder (65): "},
    };
    for (const auto& c : cases) {
        const AudioCache* cache = nullptr;
        // The cache pointer is set inside the captured body, so it is read only after capturing
        // ends.
        const std::string out = captureStdout([&] { cache = decode(c.path); });
        EXPECT_NE(out.find(c.message), std::string::npos) << c.path << "\n" << out;
        ASSERT_NE(cache, nullptr);
        EXPECT_EQ(cache->getState(), AudioCache::LoadState::Failed) << c.path;
    }
}

// An undecodable file still gets an instance id. The instance goes from starting (0) to invalid
// (-1) without ever playing, and its finish callback is not called.
TEST_F(AudioDecodeTest, UndecodableFileStartsAnInstanceThatIsDiscardedWithoutCallback) {
    const std::string garbage = dir + "noise.wav";
    writeBytes(garbage, std::string(4096, '\x33'));
    int id = -1;
    bool called = false;
    const std::string out = captureStdout([&] {
        id = AudioEngine::play2d(garbage);
        AudioEngine::setFinishCallback(id, [&](int, const std::string&) { called = true; });
        EXPECT_EQ(AudioEngine::getState(id), 0);
        EXPECT_TRUE(pumpUntil([id] { return AudioEngine::getState(id) == -1; }));
    });
    EXPECT_GE(id, 0);
    EXPECT_NE(out.find("D/AudioEngine-inl (450): AudioEngineImpl::_play2d, cache was destroyed or not ready!\n"),
              std::string::npos)
        << out;
    // Extra frames leave time for a finish callback that is expected never to come.
    pumpFrames(5);
    EXPECT_FALSE(called);
    // All 24 sources are free again, so the discarded instance holds none.
    EXPECT_EQ(AudioEngine::getImpl()->getFreeSourceCount(), 24u);

    // A failed cache stays failed: callbacks queued on it are answered at once.
    std::vector<bool> results;
    // The failed cache answers this preload before preload returns.
    AudioEngine::preload(garbage, [&](bool ok) { results.push_back(ok); });
    EXPECT_EQ(results, std::vector<bool>{false});
    // A second play of the failed file prints the same not-ready line again.
    const std::string again = captureStdout([&] { id = AudioEngine::play2d(garbage); });
    EXPECT_NE(again.find("(450)"), std::string::npos) << again;
    EXPECT_TRUE(pumpUntil([id] { return AudioEngine::getState(id) == -1; }));
}

// A file that fails to decode is decoded again once its contents change. While it is unchanged,
// the same failed cache is returned.
TEST_F(AudioDecodeTest, FailedFileIsDecodedAgainOnceItHasChanged) {
    const std::string path = dir + "fixed-later.wav";
    writeBytes(path, std::string(512, '\x11'));
    const AudioCache* failed = decode(path);
    ASSERT_EQ(failed->getState(), AudioCache::LoadState::Failed);
    // The cache id is what tells a new decode apart from the reused failed cache.
    const unsigned int failedId = failed->getId();
    // Unchanged: still the failed cache.
    EXPECT_EQ(decode(path)->getId(), failedId);

    // Overwrites the same path with a valid 0.1 s tone.
    ASSERT_TRUE(writeTone(path, Tone{4410, 1, 44100, 0}));
    const int id = AudioEngine::play2d(path);
    EXPECT_TRUE(pumpUntil([id] { return AudioEngine::getState(id) == 1; }));
    // A different id shows that a new cache replaced the failed one.
    EXPECT_NE(AudioEngine::getImpl()->findCache(path)->getId(), failedId);
}

TEST_F(AudioDecodeTest, HostileSampleRatesAreRefused) {
    // A WAV header is only bytes: one that claims 2^31-1 frames per second
    // must not size the decode buffers.
    const std::string path = dir + "rate.wav";
    ASSERT_TRUE(writeTone(path, Tone{100, 1, 44100, 0}));
    std::string bytes;
    {
        FILE* file = fopen(path.c_str(), "rb");
        ASSERT_NE(file, nullptr);
        char chunk[4096];
        size_t got = 0;
        while ((got = fread(chunk, 1, sizeof(chunk), file)) > 0) {
            bytes.append(chunk, got);
        }
        fclose(file);
    }
    // The header must reach past byte 27 so the 4-byte write at offset 24 stays inside it.
    ASSERT_GT(bytes.size(), 32u);
    const uint32_t hugeRate = 0x7FFFFFFF;
    // Offset 24 in the canonical WAV header: RIFF (4), size (4), WAVE (4), "fmt " (4), chunk size
    // (4), format tag (2) and channels (2) add up to 24 bytes before the sample rate.
    memcpy(&bytes[24], &hugeRate, 4); // "fmt " sample rate
    writeBytes(path, bytes);
    AudioDecoder decoder;
    // Both the decoder on its own and the engine's cache must refuse the rewritten header.
    EXPECT_FALSE(decoder.open(path.c_str()));
    EXPECT_EQ(decode(path)->getState(), AudioCache::LoadState::Failed);
}

} // namespace
} // namespace keeltest
