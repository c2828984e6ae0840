/*
 * Wraps a libsndfile handle. open checks the channel count, sample rate and frame count and keeps
 * the format fields; read and readExactly pull interleaved 16-bit frames, and seek moves the read
 * position in frames. Every refused file goes through fail, which closes the handle and zeroes the
 * format fields.
 */
#include "audio/AudioDecoder.h"

#include <cstring>

#include "audio/AudioLog.h"

namespace keel {

AudioDecoder::~AudioDecoder() {
    close();
}

bool AudioDecoder::open(const char* path) {
    if (path == nullptr || path[0] == '\0') {
        audioLog("E/AudioDecoder (57): (path == nullptr || strlen(path) == 0) failed, message: Invalid path!");
        return fail();
    }
    // libsndfile expects a zeroed SF_INFO when a file is opened for reading.
    SF_INFO info;
    memset(&info, 0, sizeof(info));
    _file = sf_open(path, SFM_READ, &info);
    if (_file == nullptr) {
        audioLog("E/AudioDecoder (65): (status != noErr) failed, message: ExtAudioFileOpenURL FAILED, Error = %ld\n",
                 static_cast<long>(sf_error(nullptr)));
        return fail();
    }
    if (info.channels > 2) {
        audioLog("E/AudioDecoder (73): (fileFormat.mChannelsPerFrame > 2) failed, message: Unsupported Format, channel "
                 "count is greater than stereo!");
        return fail();
    }
    if (info.channels < 1 || info.samplerate < kMinSampleRate || info.samplerate > kMaxSampleRate) {
        audioLog("E/AudioDecoder: unsupported format: %d channels at %d Hz: %s", info.channels, info.samplerate, path);
        return fail();
    }
    _sampleRate = static_cast<uint32_t>(info.samplerate);
    _channelCount = static_cast<uint32_t>(info.channels);
    // Two bytes per 16-bit sample: 2 for mono, 4 for stereo.
    _bytesPerFrame = 2 * _channelCount;
    if (info.frames <= 0) {
        audioLog("E/AudioDecoder (99): (totalFrames <= 0) failed, message: Total frames is 0, it's an invalid audio "
                 "file: %s\n",
                 path);
        return fail();
    }
    // Frame indices are 32-bit, and INVALID_FRAME_INDEX is never a frame.
    if (info.frames >= static_cast<sf_count_t>(INVALID_FRAME_INDEX)) {
        audioLog("E/AudioDecoder: too many frames (%lld): %s", static_cast<long long>(info.frames), path);
        return fail();
    }
    _totalFrames = static_cast<uint32_t>(info.frames);
    _opened = true;
    return true;
}

bool AudioDecoder::fail() {
    close();
    return false;
}

// Resets the fields only while a file is open and leaves _opened as it is, which is why read and
// seek also test _file.
void AudioDecoder::close() {
    if (_file != nullptr) {
        sf_close(_file);
        _file = nullptr;
        _totalFrames = 0;
        _bytesPerFrame = 0;
        _sampleRate = 0;
        _channelCount = 0;
    }
}

uint32_t AudioDecoder::read(uint32_t framesToRead, char* pcmBuf) {
    if (!isOpened()) {
        audioLog("E/AudioDecoder (136): (!isOpened()) failed, message: decoder isn't openned");
        return 0;
    }
    if (framesToRead == 0) {
        audioLog("E/AudioDecoder (138): (framesToRead == 0) failed, message: frameToRead is 0");
        return 0;
    }
    if (framesToRead == INVALID_FRAME_INDEX) {
        audioLog("E/AudioDecoder (137): (framesToRead == INVALID_FRAME_INDEX) failed, message: frameToRead is "
                 "INVALID_FRAME_INDEX");
        return 0;
    }
    if (pcmBuf == nullptr) {
        audioLog("E/AudioDecoder (139): (pcmBuf == nullptr) failed, message: pcmBuf is nullptr");
        return 0;
    }
    if (_file == nullptr) {
        return 0; // closed after a successful open
    }
    // Counts frames, not samples, with libsndfile converting the file's samples to 16-bit; a zero
    // or negative result becomes 0.
    const sf_count_t got = sf_readf_short(_file, reinterpret_cast<short*>(pcmBuf), framesToRead);
    return got > 0 ? static_cast<uint32_t>(got) : 0;
}

uint32_t AudioDecoder::readExactly(uint32_t framesToRead, char* pcmBuf) {
    uint32_t done = 0;
    while (done < framesToRead) {
        // The write offset advances in bytes: frames done times bytes per frame.
        const uint32_t got = read(framesToRead - done, pcmBuf + static_cast<size_t>(done) * _bytesPerFrame);
        if (got == 0) {
            break;
        }
        done += got;
    }
    // Example: asking for 100 frames with 60 left writes those 60, zeroes the remaining 40 frames'
    // bytes, and returns 60.
    if (done < framesToRead && pcmBuf != nullptr) {
        memset(pcmBuf + static_cast<size_t>(done) * _bytesPerFrame, 0,
               static_cast<size_t>(framesToRead - done) * _bytesPerFrame);
    }
    return done;
}

bool AudioDecoder::seek(uint32_t frameOffset) {
    if (!isOpened()) {
        audioLog("E/AudioDecoder (179): (!isOpened()) failed, message: decoder isn't openned");
        return false;
    }
    if (frameOffset == INVALID_FRAME_INDEX) {
        audioLog("E/AudioDecoder (180): (frameOffset == INVALID_FRAME_INDEX) failed, message: frameIndex is "
                 "INVALID_FRAME_INDEX");
        return false;
    }
    // Seeks to an absolute frame from the start; sf_seek signals failure with a negative result.
    return _file != nullptr && sf_seek(_file, frameOffset, SEEK_SET) >= 0;
}

} // namespace keel
