/*
 * Decodes one audio file on a worker, either into a single OpenAL buffer or into three leading PCM
 * pieces for streaming, and tells the waiting callers how it ended. readDataTask holds the read
 * mutex for the whole decode and picks readWholeBuffer or readPieces by the PCM size. It then sets
 * Ready or Failed before finishLoading runs the play callbacks on its own thread and posts the
 * load callbacks to the main thread. The shared Lifeline holds the destroyed flag and the task
 * state, so the destructor and posted functions can tell whether the cache still exists.
 */
#include "audio/AudioCache.h"

#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <new>
#include <thread>
#include <utility>
#include <vector>

#include "audio/AudioDecoder.h"
#include "audio/AudioLog.h"
#include "base/Scheduler.h"

namespace keel {

namespace {

// Ids start at 1 and are taken atomically, one per cache, whatever thread builds it.
std::atomic<unsigned int> s_nextCacheId{1};

constexpr auto kWaitStep = std::chrono::milliseconds(5);

// Returns the modification time as seconds times 1e9 plus nanoseconds, so two writes within one
// second still differ; on false both outputs keep their previous values.
bool statFile(const std::string& path, int64_t* size, int64_t* modified) {
    struct stat info {};
    if (stat(path.c_str(), &info) != 0) {
        return false;
    }
    *size = static_cast<int64_t>(info.st_size);
    *modified = static_cast<int64_t>(info.st_mtim.tv_sec) * 1000000000 + info.st_mtim.tv_nsec;
    return true;
}

// Buffers of the read task, freed whichever way it ends.
struct ScratchBuffers {
    // Allocated with calloc in readWholeBuffer and freed here, so every early return releases it.
    char* pcm = nullptr;
    std::vector<char> extra;
    ~ScratchBuffers() { free(pcm); }
};

} // namespace

// Succeeds only from kQueued, so a task cannot start once the destructor has switched the state to
// kSkipped.
bool AudioCache::Lifeline::claimTask() {
    int expected = kQueued;
    return _task.compare_exchange_strong(expected, kRunning);
}

void AudioCache::Lifeline::finishTask() {
    _task.store(kDone);
}

AudioCache::AudioCache() : _lifeline(std::make_shared<Lifeline>()), _id(s_nextCacheId++) {}

AudioCache::~AudioCache() {
    // Set first, so the running decode and posted load functions see it.
    _lifeline->_destroyed.store(true);
    // Preloads still waiting never learn how the decoding ended: the sound
    // is no longer cached, so they are told it was not loaded.
    if (!_loadCallbacks.empty()) {
        std::vector<std::function<void(bool)>> waiting;
        waiting.swap(_loadCallbacks);
        answerLater(std::move(waiting), false);
    }
    // A task that has not started will find the cache gone and touch nothing;
    // a running one notices the flag at its next check.
    int expected = Lifeline::kQueued;
    // Both sides compare-exchange from kQueued, so only one of the destructor and claimTask wins;
    // otherwise the task is running or done, and the loop waits until it leaves kRunning.
    if (!_lifeline->_task.compare_exchange_strong(expected, Lifeline::kSkipped)) {
        while (_lifeline->_task.load() == Lifeline::kRunning) {
            std::this_thread::sleep_for(kWaitStep);
        }
    }
    // Taken after the wait, so teardown cannot overlap a readDataTask that still holds the lock.
    std::lock_guard<std::mutex> lock(_readMutex);
    if (_state.load() == LoadState::Ready) {
        if (_alBufferId != kInvalidBuffer && alIsBuffer(_alBufferId)) {
            alDeleteBuffers(1, &_alBufferId);
            _alBufferId = kInvalidBuffer;
        }
    } else {
        audioLog("W/AudioCache (143): AudioCache (%p), id=%u, buffer isn't ready, state=%d\n", static_cast<void*>(this),
                 _id, static_cast<int>(_state.load()));
    }
    // Pieces exist only for streamed files; free on a null piece does nothing.
    for (char*& piece : _queueBuffers) {
        free(piece);
        piece = nullptr;
    }
}

void AudioCache::readDataTask(unsigned int /*selfId*/) {
    // Held for the whole decode, so the destructor and failUnread wait until the fields are final.
    std::lock_guard<std::mutex> lock(_readMutex);
    _state.store(LoadState::Loading);
    {
        AudioDecoder decoder;
        // Recorded even when opening fails, so fileChangedSinceRead can later notice a replaced
        // file.
        statFile(_fullPath, &_fileSize, &_fileModified);
        if (decoder.open(_fullPath.c_str())) {
            const uint32_t totalFrames = decoder.getTotalFrames();
            const uint32_t bytesPerFrame = decoder.getBytesPerFrame();
            _format = decoder.getChannelCount() > 1 ? AL_FORMAT_STEREO16 : AL_FORMAT_MONO16;
            _sampleRate = decoder.getSampleRate();
            _duration = static_cast<float>(totalFrames) / static_cast<float>(_sampleRate);
            _totalFrames = totalFrames;
            // Computed in 64 bits. Example: 10 s of 44100 Hz stereo is 441000 frames times 4
            // bytes, which is 1764000 bytes; that is above 1048576, so the file is streamed.
            const uint64_t size = static_cast<uint64_t>(totalFrames) * bytesPerFrame;
            if (size > kWholeBufferLimit) {
                readPieces(decoder, bytesPerFrame);
            } else {
                readWholeBuffer(decoder, bytesPerFrame);
            }
        }
    }
    // The final state comes before the callbacks: one queued after them
    // then sees a finished cache and runs at once instead of waiting for ever.
    if (_state.load() != LoadState::Ready) {
        // Covers a buffer that was generated but whose upload failed, so a Failed cache keeps no
        // OpenAL name.
        if (_alBufferId != kInvalidBuffer && alIsBuffer(_alBufferId)) {
            alDeleteBuffers(1, &_alBufferId);
        }
        _alBufferId = kInvalidBuffer;
        _state.store(LoadState::Failed);
    }
    finishLoading();
}

void AudioCache::failUnread() {
    std::lock_guard<std::mutex> lock(_readMutex);
    audioLog("E/AudioCache: no thread could be started to decode %s\n", _fullPath.c_str());
    _state.store(LoadState::Failed);
    finishLoading();
}

// The finished flag is set only after both kinds of callback have been handed on.
void AudioCache::finishLoading() {
    runPlayCallbacks();
    invokingLoadCallbacks();
    _loadingFinished.store(true);
}

void AudioCache::readPieces(AudioDecoder& decoder, uint32_t bytesPerFrame) {
    // At 44100 Hz this gives 4410 frames, which is 17640 bytes per stereo piece. A rate below 10
    // Hz truncates to 0, and readDataTask then marks the cache Failed.
    _queBufferFrames = static_cast<uint32_t>(static_cast<float>(_sampleRate) * kPieceSeconds);
    if (_queBufferFrames == 0) {
        audioLog("E/AudioCache (283): (_queBufferFrames == 0) failed, message: _queBufferFrames == 0");
        return;
    }
    const uint32_t pieceBytes = _queBufferFrames * bytesPerFrame;
    for (int index = 0; index < kPieceCount; ++index) {
        // A failed allocation returns with the state still Loading, which becomes Failed; pieces
        // already allocated are freed by the destructor.
        _queueBuffers[index] = static_cast<char*>(malloc(pieceBytes));
        if (_queueBuffers[index] == nullptr) {
            return;
        }
        _queueBufferSizes[index] = pieceBytes;
        decoder.readExactly(_queBufferFrames, _queueBuffers[index]);
    }
    _state.store(LoadState::Ready);
}

void AudioCache::readWholeBuffer(AudioDecoder& decoder, uint32_t bytesPerFrame) {
    const uint32_t totalFrames = _totalFrames;
    // Three pieces' worth of frames, 13230 at 44100 Hz, clamped to between 1 and totalFrames.
    const uint32_t chunkOf03s = static_cast<uint32_t>(static_cast<float>(_sampleRate) * kPieceSeconds * kPieceCount);
    const uint32_t chunk = std::max<uint32_t>(1, std::min(totalFrames, chunkOf03s));
    ScratchBuffers buffers;

    // Frames beyond the declared length are kept too, as far as the whole
    // buffer's limit allows: a header that lies must not size the memory.
    if (!decoder.seek(totalFrames)) {
        audioLog("E/AudioCache (191): (!decoder.seek(totalFrames)) failed, message: AudioDecoder::seek(%u) error\n",
                 totalFrames);
        return;
    }
    // For 16-bit stereo this is 262144 frames, about 5.9 s at 44100 Hz.
    const size_t limitFrames = kWholeBufferLimit / bytesPerFrame;
    std::vector<char> scratch(static_cast<size_t>(chunk) * bytesPerFrame);
    uint32_t extraFrames = 0;
    // Each read is capped by the room left, so the total never passes limitFrames.
    while (totalFrames + extraFrames < limitFrames) {
        const uint32_t room = static_cast<uint32_t>(limitFrames - totalFrames - extraFrames);
        const uint32_t got = decoder.read(std::min(chunk, room), scratch.data());
        if (got == 0) {
            break;
        }
        buffers.extra.insert(buffers.extra.end(), scratch.data(), scratch.data() + static_cast<size_t>(got) * bytesPerFrame);
        extraFrames += got;
    }
    const uint32_t allFrames = totalFrames + extraFrames;
    _totalFrames = allFrames;
    const size_t size = static_cast<size_t>(allFrames) * bytesPerFrame;

    if (!decoder.seek(0)) {
        audioLog("E/AudioCache (223): (!decoder.seek(0)) failed, message: AudioDecoder::seek(0) failed!");
        return;
    }
    // The zero fill leaves silence wherever the decoder delivers nothing.
    buffers.pcm = static_cast<char*>(calloc(size, 1));
    if (buffers.pcm == nullptr) {
        return;
    }
    if (extraFrames > 0) {
        memcpy(buffers.pcm + static_cast<size_t>(totalFrames) * bytesPerFrame, buffers.extra.data(), buffers.extra.size());
    }
    // Returning leaves the state Loading, which readDataTask turns into Failed.
    if (_lifeline->isDestroyed()) {
        return;
    }
    // Only the declared frames are read here: the extra ones are in place.
    _framesRead = decoder.readExactly(std::min(totalFrames, chunk), buffers.pcm);
    while (_framesRead < totalFrames && !_lifeline->isDestroyed()) {
        const uint32_t frames = std::min(totalFrames - _framesRead, chunk);
        const uint32_t got = decoder.read(frames, buffers.pcm + static_cast<size_t>(_framesRead) * bytesPerFrame);
        if (got == 0) {
            break;
        }
        _framesRead += got;
    }
    if (_lifeline->isDestroyed()) {
        return;
    }
    // A file shorter than declared keeps the zeros calloc left.
    _framesRead += extraFrames;

    // Clears any earlier error, so the checks below see only these two calls.
    alGetError();
    alGenBuffers(1, &_alBufferId);
    ALenum error = alGetError();
    if (error == AL_NO_ERROR) {
        alBufferData(_alBufferId, _format, buffers.pcm, static_cast<ALsizei>(size), static_cast<ALsizei>(_sampleRate));
        error = alGetError();
    }
    if (error != AL_NO_ERROR) {
        audioLog("E/AudioCache (270): %s: attaching audio to buffer fail: %x\n",
                 "void keel::AudioCache::readDataTask(unsigned int)", error);
        return;
    }
    _state.store(LoadState::Ready);
    // Callbacks queued after the Ready store run at once, so the second pass in finishLoading
    // finds an empty list.
    runPlayCallbacks();
}

void AudioCache::queuePlayCallback(const std::function<void()>& callback) {
    std::lock_guard<std::mutex> lock(_playCallbackMutex);
    // Together with runPlayCallbacks' lock, a callback either joins the list before it is drained
    // or sees the final state and runs now.
    switch (_state.load()) {
    case LoadState::Ready:
    case LoadState::Failed:
        callback();
        break;
    case LoadState::Initial:
    case LoadState::Loading:
        _playCallbacks.push_back(callback);
        break;
    default:
        audioLog("E/AudioCache (343): Invalid state: %d\n", static_cast<int>(_state.load()));
        break;
    }
}

// Needs no lock: this call and the posted drain both run on the main thread.
void AudioCache::queueLoadCallback(const std::function<void(bool)>& callback) {
    switch (_state.load()) {
    case LoadState::Initial:
    case LoadState::Loading:
        _loadCallbacks.push_back(callback);
        break;
    case LoadState::Ready:
        callback(true);
        break;
    case LoadState::Failed:
        callback(false);
        break;
    default:
        audioLog("E/AudioCache (377): Invalid state: %d\n", static_cast<int>(_state.load()));
        break;
    }
}

void AudioCache::answerLater(std::vector<std::function<void(bool)>> callbacks, bool loaded) {
    std::shared_ptr<Scheduler> scheduler = Scheduler::getShared();
    // With no scheduler, the callbacks are dropped unanswered.
    if (scheduler == nullptr || callbacks.empty()) {
        return;
    }
    scheduler->performFunctionInKeelThread([callbacks = std::move(callbacks), loaded] {
        for (const auto& callback : callbacks) {
            callback(loaded);
        }
    });
}

void AudioCache::runPlayCallbacks() {
    std::lock_guard<std::mutex> lock(_playCallbackMutex);
    for (const auto& callback : _playCallbacks) {
        callback();
    }
    _playCallbacks.clear();
}

void AudioCache::invokingLoadCallbacks() {
    if (_lifeline->isDestroyed()) {
        return;
    }
    std::shared_ptr<Scheduler> scheduler = Scheduler::getShared();
    if (scheduler == nullptr) {
        return;
    }
    // The copy keeps the flag alive after the cache is freed; this is used only once the flag
    // reads false.
    std::shared_ptr<Lifeline> lifeline = _lifeline;
    scheduler->performFunctionInKeelThread([lifeline, this] {
        if (lifeline->isDestroyed()) {
            return;
        }
        // Callbacks may queue more callbacks on this cache: they see its
        // final state and run at once.
        std::vector<std::function<void(bool)>> callbacks;
        callbacks.swap(_loadCallbacks);
        const bool ready = _state.load() == LoadState::Ready;
        for (const auto& callback : callbacks) {
            callback(ready);
        }
    });
}

// A file that can no longer be stat'ed counts as unchanged; a file never recorded (both -1) counts
// as changed once it exists.
bool AudioCache::fileChangedSinceRead() const {
    int64_t size = -1;
    int64_t modified = -1;
    if (!statFile(_fullPath, &size, &modified)) {
        return false;
    }
    return size != _fileSize || modified != _fileModified;
}

} // namespace keel
