/*
 * Drives one instance on its lent source. play2d either attaches the cache's whole buffer, or
 * fills three buffers of its own from the cache's first pieces, queues them and starts a refill
 * thread. The thread opens the file with a decoder of its own, seeks past the queued pieces and
 * refills each processed buffer, sleeping up to 75 ms between polls unless woken. shutDown runs
 * once: it waits for decoding, a running play2d and the thread, then stops the source. Every
 * failed start marks the player for removal.
 */
#include "audio/AudioPlayer.h"

#include <chrono>
#include <cstdlib>
#include <exception>

#include "audio/AudioCache.h"
#include "audio/AudioDecoder.h"
#include "audio/AudioLog.h"

namespace keel {

namespace {

// The longest the refill thread sleeps without a wake; a processed buffer is still found at the
// next poll.
constexpr auto kRefillWait = std::chrono::milliseconds(75);
// The poll step while shutDown waits for the cache's decoding to end.
constexpr auto kWaitStep = std::chrono::milliseconds(5);

} // namespace

AudioPlayer::~AudioPlayer() {
    // Stopping first leaves the source with no buffer attached before the stream buffers are
    // deleted.
    shutDown();
    if (_streaming) {
        alDeleteBuffers(kStreamBufferCount, _streamBuffers);
    }
}

bool AudioPlayer::fail() {
    // Each failed start ends here, so the next update reaps the player and takes its source back.
    _removalPending = true;
    return false;
}

bool AudioPlayer::play2d() {
    // Held for the whole start: shutDown locks it once, so it cannot go on while a start runs on a
    // decode worker.
    std::lock_guard<std::mutex> play2dLock(_play2dMutex);
    if (_cache == nullptr || _cache->getState() != AudioCache::LoadState::Ready) {
        audioLog("E/AudioPlayer (157): alBuffer isn't ready for play!");
        return fail();
    }
    // Clears any earlier error, so the checks below see only errors raised in this start.
    alGetError();
    // Detaches whatever buffer or queue the source's previous player left.
    alSourcei(_source, AL_BUFFER, 0);
    alSourcef(_source, AL_PITCH, 1.0f);
    alSourcef(_source, AL_GAIN, _volume);
    alSourcei(_source, AL_LOOPING, AL_FALSE);

    const bool streamed = _cache->getPieceFrames() != 0;
    if (!streamed) {
        // Only whole-buffer players use AL_LOOPING; streamed players loop by wrapping the decoder
        // in fillPiece.
        if (_loop) {
            alSourcei(_source, AL_LOOPING, AL_TRUE);
        }
    } else {
        alGenBuffers(kStreamBufferCount, _streamBuffers);
        const ALenum error = alGetError();
        if (error != AL_NO_ERROR) {
            audioLog("E/AudioPlayer (188): %s:alGenBuffers error code:%x\n", "bool keel::AudioPlayer::play2d()", error);
            return fail();
        }
        // Set as soon as the buffers exist, so the destructor deletes them even if a later step
        // fails.
        _streaming = true;
        // The first three pieces come from the cache, so playback starts without waiting for the
        // thread.
        for (int index = 0; index < kStreamBufferCount; ++index) {
            alBufferData(_streamBuffers[index], _cache->getFormat(), _cache->getPiece(index),
                         static_cast<ALsizei>(_cache->getPieceSize(index)), static_cast<ALsizei>(_cache->getSampleRate()));
        }
    }

    {
        std::lock_guard<std::mutex> streamLock(_streamMutex);
        // shutDown sets this flag before it blocks on the start lock held here, so a player shut
        // down meanwhile never queues or plays.
        if (_destroyed) {
            return fail();
        }
        if (streamed) {
            alSourceQueueBuffers(_source, kStreamBufferCount, _streamBuffers);
            // The thread goes on right after the three pieces the cache holds.
            const uint32_t offsetFrame = kStreamBufferCount * _cache->getPieceFrames();
            try {
                _streamThread = new std::thread(&AudioPlayer::rotateBufferThread, this, offsetFrame);
            } catch (const std::exception&) {
                // No thread, or no memory for one.
                return fail();
            }
        } else {
            alSourcei(_source, AL_BUFFER, static_cast<ALint>(_cache->getBufferId()));
        }
        alSourcePlay(_source);
    }

    // One check covers queueing, attaching and playing, since errors were cleared at the top.
    const ALenum error = alGetError();
    if (error != AL_NO_ERROR) {
        audioLog("E/AudioPlayer (217): %s:alSourcePlay error code:%x\n", "bool keel::AudioPlayer::play2d()", error);
        return fail();
    }
    _started = true;
    return true;
}

uint32_t AudioPlayer::fillPiece(AudioDecoder& decoder, char* scratch) {
    const uint32_t pieceFrames = _cache->getPieceFrames();
    uint32_t frames = decoder.readExactly(pieceFrames, scratch);
    // A loop goes on from the start in the same piece: no silence between passes.
    if (frames < pieceFrames && _loop && decoder.seek(0)) {
        frames += decoder.readExactly(pieceFrames - frames,
                                      scratch + static_cast<size_t>(frames) * decoder.getBytesPerFrame());
    }
    return frames;
}

void AudioPlayer::rotateBufferThread(uint32_t offsetFrame) {
    AudioDecoder decoder;
    char* scratch = nullptr;
    const uint32_t pieceFrames = _cache->getPieceFrames();
    const ALenum format = _cache->getFormat();
    const bool opened = decoder.open(_cache->getFullPath().c_str());
    // A file that changed its layout since the cache read it cannot feed
    // buffers of the cache's format: the queued pieces play out and it ends.
    const uint32_t channels = format == AL_FORMAT_STEREO16 ? 2 : 1;
    if (opened && decoder.getChannelCount() == channels && decoder.getSampleRate() == _cache->getSampleRate()) {
        const uint32_t bytesPerFrame = decoder.getBytesPerFrame();
        // One zeroed piece of scratch, reused for every refill.
        scratch = static_cast<char*>(calloc(pieceFrames, bytesPerFrame));
        // A failed allocation or seek skips the loop, so only the queued pieces play.
        bool refilling = scratch != nullptr && (offsetFrame == 0 || decoder.seek(offsetFrame));
        while (refilling && !_destroyed) {
            ALint state = 0;
            alGetSourcei(_source, AL_SOURCE_STATE, &state);
            // While the source is not playing, nothing is refilled and the thread only waits,
            // until shutDown.
            if (state == AL_PLAYING) {
                ALint processed = 0;
                alGetSourcei(_source, AL_BUFFERS_PROCESSED, &processed);
                for (; processed > 0 && refilling; --processed) {
                    // A seek restarts decoding at _streamTime in frames (2.5 s at 44100 Hz is
                    // frame 110250). Otherwise _streamTime moves on one piece, wrapping to 0 when
                    // looping or holding at the duration.
                    if (_seekPending.exchange(false)) {
                        decoder.seek(static_cast<uint32_t>(static_cast<int32_t>(_streamTime * decoder.getSampleRate())));
                    } else {
                        float time = _streamTime + AudioCache::kPieceSeconds;
                        if (time > _cache->getDuration()) {
                            time = _loop ? 0.0f : _cache->getDuration();
                        }
                        _streamTime = time;
                    }
                    const uint32_t frames = fillPiece(decoder, scratch);
                    if (frames == 0) {
                        // The end of the file, or a read that failed: what is
                        // queued plays out and the source stops by itself.
                        refilling = false;
                        break;
                    }
                    ALuint buffer = 0;
                    // The oldest processed buffer; a zero id ends this pass.
                    alSourceUnqueueBuffers(_source, 1, &buffer);
                    if (buffer == 0) {
                        break;
                    }
                    alBufferData(buffer, format, scratch, static_cast<ALsizei>(frames * bytesPerFrame),
                                 static_cast<ALsizei>(decoder.getSampleRate()));
                    alSourceQueueBuffers(_source, 1, &buffer);
                }
            }
            if (!refilling) {
                break;
            }
            // shutDown notifies under this lock after setting _destroyed, so that wake cannot fall
            // between the check below and the wait.
            std::unique_lock<std::mutex> lock(_streamMutex);
            if (_destroyed) {
                break;
            }
            // A wake requested during refilling skips the wait, and the processed buffers are
            // checked at once.
            if (!_wakeRequested.load(std::memory_order_acquire)) {
                _streamWake.wait_for(lock, kRefillWait,
                                     [this] { return _destroyed || _wakeRequested.load(std::memory_order_acquire); });
            }
            // Cleared after the wait, so one request serves one pass.
            _wakeRequested.store(false, std::memory_order_release);
        }
    }
    decoder.close();
    free(scratch);
    _streamThreadExited = true;
}

void AudioPlayer::shutDown() {
    // Only the first call works; later calls, the destructor's included, return at once.
    if (_destroyed.exchange(true)) {
        return;
    }
    // play2d needs a Ready cache, so while the decode has not begun there is no start and no
    // thread to wait for.
    const bool decodeQueued = _cache != nullptr && _cache->getState() == AudioCache::LoadState::Initial;
    if (!decodeQueued) {
        if (_cache != nullptr) {
            // A decode in progress may still start this player, so it is waited out first.
            while (!_cache->isLoadingFinished()) {
                std::this_thread::sleep_for(kWaitStep);
            }
        }
        // A play2d running on a decode worker finishes first.
        { std::lock_guard<std::mutex> lock(_play2dMutex); }
        if (_streaming && _streamThread != nullptr) {
            {
                std::lock_guard<std::mutex> lock(_streamMutex);
                // Sent under the lock the thread waits with, so it is not lost.
                _streamWake.notify_all();
            }
            if (_streamThread->joinable()) {
                _streamThread->join();
            }
            delete _streamThread;
            _streamThread = nullptr;
        }
    }
    // Done in every case, so the source can be lent again.
    alSourceStop(_source);
    alSourcei(_source, AL_BUFFER, 0);
    _removalPending = true;
    _started = false;
}

void AudioPlayer::wakeStreamThread() {
    // The flag keeps a wake sent while the thread is refilling, which notify_all alone would lose.
    _wakeRequested.store(true, std::memory_order_release);
    _streamWake.notify_all();
}

bool AudioPlayer::setLooping(bool loop) {
    if (_destroyed) {
        return false;
    }
    _loop = loop;
    return true;
}

bool AudioPlayer::seekTo(float seconds) {
    // Only times in [0, duration) are taken; the thread acts on the request at its next processed
    // buffer.
    if (seconds >= 0.0f && !_destroyed && _cache != nullptr && seconds < _cache->getDuration()) {
        // Written before the flag, so the thread that sees the flag reads the new time.
        _streamTime = seconds;
        _seekPending = true;
        return true;
    }
    return false;
}

} // namespace keel
