#pragma once

// Reads an audio file as interleaved 16-bit signed PCM at the file's own
// sample rate, one or two channels (libsndfile: WAV, AIFF, FLAC, Ogg Vorbis,
// Opus, MP3). Used by one thread at a time: a cache's read task, or one
// streaming player's thread.

#include <sndfile.h>

#include <cstdint>

namespace keel {

class AudioDecoder {
public:
    static constexpr uint32_t INVALID_FRAME_INDEX = 0xFFFFFFFFu;

    AudioDecoder() = default;
    ~AudioDecoder();
    AudioDecoder(const AudioDecoder&) = delete;
    AudioDecoder& operator=(const AudioDecoder&) = delete;

    bool open(const char* path);
    void close();
    bool isOpened() const { return _opened; }

    // One read of at most `framesToRead` frames; the frames delivered (0 at
    // the end, on an error or for a refused request).
    uint32_t read(uint32_t framesToRead, char* pcmBuf);
    // Reads until `framesToRead` frames or the end and zero-fills the rest
    // of the requested length; the frames actually read.
    uint32_t readExactly(uint32_t framesToRead, char* pcmBuf);
    bool seek(uint32_t frameOffset);

    uint32_t getTotalFrames() const { return _totalFrames; }
    uint32_t getBytesPerFrame() const { return _bytesPerFrame; }
    uint32_t getSampleRate() const { return _sampleRate; }
    uint32_t getChannelCount() const { return _channelCount; }

    // Rates outside this range are refused: piece and chunk sizes follow
    // from the rate, so a hostile header must not size the buffers.
    static constexpr int kMinSampleRate = 1;
    static constexpr int kMaxSampleRate = 384000;

private:
    bool fail();

    bool _opened = false;
    SNDFILE* _file = nullptr;
    uint32_t _totalFrames = 0;
    uint32_t _bytesPerFrame = 0;
    uint32_t _sampleRate = 0;
    uint32_t _channelCount = 0;
};

} // namespace keel
