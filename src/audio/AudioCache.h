#pragma once

// The decoded form of one audio file, shared by every player of that file.
// A file whose 16-bit PCM fits in 1 MiB becomes one OpenAL buffer; a longer
// one keeps its first 0.3 s in three 0.1 s pieces and each player streams
// the rest itself. Decoded once, by readDataTask on an audio worker.
//
// Callbacks wait for the decoding: play callbacks run on the thread that
// finishes it (or at once, under the play-callback lock, on a finished
// cache); load callbacks always run on the main thread.

#include <AL/al.h>

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace keel {

class AudioCache {
public:
    enum class LoadState : int32_t { Initial = 0, Loading = 1, Ready = 2, Failed = 3 };

    static constexpr uint32_t kWholeBufferLimit = 1048576;
    static constexpr float kPieceSeconds = 0.1f;
    static constexpr int kPieceCount = 3;
    static constexpr ALuint kInvalidBuffer = 0xFFFFFFFFu;

    // What the cache shares with its decode task and its posted functions,
    // which may outlive it: the destroyed flag and the task's progress.
    class Lifeline {
    public:
        bool isDestroyed() const { return _destroyed.load(); }
        // The decode task takes the cache; false when the cache went first.
        bool claimTask();
        void finishTask();

    private:
        friend class AudioCache;
        enum TaskState : int { kQueued = 0, kRunning = 1, kDone = 2, kSkipped = 3 };
        std::atomic<bool> _destroyed{false};
        std::atomic<int> _task{kQueued};
    };

    AudioCache();
    ~AudioCache();
    AudioCache(const AudioCache&) = delete;
    AudioCache& operator=(const AudioCache&) = delete;

    // Decodes the file at the full path; on a worker, once.
    void readDataTask(unsigned int selfId);
    // Instead of readDataTask, on the main thread, when no worker can take
    // the decoding: the cache fails as an undecodable file does, and its
    // callbacks are answered the same way. A later preload decodes again.
    void failUnread();

    void queuePlayCallback(const std::function<void()>& callback);
    // Main thread only.
    void queueLoadCallback(const std::function<void(bool)>& callback);
    // Calls the load callbacks with `loaded` on the main thread at a later
    // frame (none when the application's scheduler is gone).
    static void answerLater(std::vector<std::function<void(bool)>> callbacks, bool loaded);

    ALenum getFormat() const { return _format; }
    uint32_t getSampleRate() const { return _sampleRate; }
    float getDuration() const { return _duration; }
    uint32_t getTotalFrames() const { return _totalFrames; }
    uint32_t getFramesRead() const { return _framesRead; }
    ALuint getBufferId() const { return _alBufferId; }
    const char* getPiece(int index) const { return _queueBuffers[index]; }
    uint32_t getPieceSize(int index) const { return _queueBufferSizes[index]; }
    // Frames per piece; not 0 exactly when the file is streamed.
    uint32_t getPieceFrames() const { return _queBufferFrames; }
    LoadState getState() const { return _state.load(); }
    bool isLoadingFinished() const { return _loadingFinished.load(); }
    const std::shared_ptr<Lifeline>& getLifeline() const { return _lifeline; }
    const std::string& getFullPath() const { return _fullPath; }
    void setFullPath(const std::string& fullPath) { _fullPath = fullPath; }
    unsigned int getId() const { return _id; }

    // The file's size and modification time when the decoding opened it.
    // A failed cache whose file has changed since may be decoded again.
    bool fileChangedSinceRead() const;

private:
    // The final state is set: the callbacks learn it.
    void finishLoading();
    void runPlayCallbacks();
    void invokingLoadCallbacks();
    void readWholeBuffer(class AudioDecoder& decoder, uint32_t bytesPerFrame);
    void readPieces(class AudioDecoder& decoder, uint32_t bytesPerFrame);

    ALenum _format = -1;
    uint32_t _sampleRate = 0;
    float _duration = 0.0f;
    uint32_t _totalFrames = 0;
    uint32_t _framesRead = 0;
    ALuint _alBufferId = kInvalidBuffer;
    char* _queueBuffers[kPieceCount] = {nullptr, nullptr, nullptr};
    uint32_t _queueBufferSizes[kPieceCount] = {0, 0, 0};
    uint32_t _queBufferFrames = 0;

    std::mutex _playCallbackMutex;
    std::vector<std::function<void()>> _playCallbacks;
    std::vector<std::function<void(bool)>> _loadCallbacks;

    std::mutex _readMutex;
    std::atomic<LoadState> _state{LoadState::Initial};
    std::shared_ptr<Lifeline> _lifeline;
    std::string _fullPath;
    unsigned int _id;
    std::atomic<bool> _loadingFinished{false};
    // Set by the read task, read after the lifeline says it is done.
    int64_t _fileSize = -1;
    int64_t _fileModified = -1;
};

} // namespace keel
