#pragma once

// One playing instance on one OpenAL source lent by the implementation. A
// file decoded whole plays the cache's shared buffer; a streamed file plays
// three buffers of its own that a thread of the player refills with the rest
// of the file, 0.1 s at a time, looping and seeking on request.

#include <AL/al.h>

#include <atomic>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <string>
#include <thread>

namespace keel {

class AudioCache;
class AudioDecoder;

class AudioPlayer {
public:
    using FinishCallback = std::function<void(int, const std::string&)>;

    AudioPlayer() = default;
    ~AudioPlayer();
    AudioPlayer(const AudioPlayer&) = delete;
    AudioPlayer& operator=(const AudioPlayer&) = delete;

    // Starts the source; on the main thread or on a decode worker. False,
    // with the player marked for removal, when it cannot start.
    bool play2d();
    // Stops the player for good: waits for the decoding, a running play2d
    // and the streaming thread, then stops the source. Main thread.
    void shutDown();
    // A player that will never start: the next update deletes it.
    void markForRemoval() { _removalPending = true; }
    // The source has processed a buffer.
    void wakeStreamThread();
    // Streaming players only.
    bool setLooping(bool loop);
    bool seekTo(float seconds);

    void setCache(AudioCache* cache) { _cache = cache; }
    AudioCache* getCache() const { return _cache; }
    void setSource(ALuint source) { _source = source; }
    ALuint getSource() const { return _source; }
    void setVolume(float volume) { _volume = volume; }
    float getVolume() const { return _volume; }
    void setLoop(bool loop) { _loop = loop; }
    bool getLoop() const { return _loop; }
    void setFinishCallback(const FinishCallback& callback) { _finishCallback = callback; }
    const FinishCallback& getFinishCallback() const { return _finishCallback; }
    bool isStreaming() const { return _streaming; }
    bool isStarted() const { return _started; }
    bool isRemovalPending() const { return _removalPending; }
    float getStreamTime() const { return _streamTime; }

    static constexpr int kStreamBufferCount = 3;

private:
    bool fail();
    void rotateBufferThread(uint32_t offsetFrame);
    // Decodes one piece into the scratch buffer, wrapping to the start when
    // looping; the frames filled, 0 when the stream has nothing more.
    uint32_t fillPiece(AudioDecoder& decoder, char* scratch);

    AudioCache* _cache = nullptr;
    std::atomic<float> _volume{1.0f};
    std::atomic<bool> _loop{false};
    FinishCallback _finishCallback;
    std::atomic<bool> _destroyed{false};
    std::atomic<bool> _removalPending{false};
    std::atomic<bool> _started{false};
    ALuint _source = 0;
    std::atomic<float> _streamTime{0.0f};
    std::atomic<bool> _streaming{false};
    ALuint _streamBuffers[kStreamBufferCount] = {0, 0, 0};
    std::thread* _streamThread = nullptr;
    std::condition_variable _streamWake;
    std::mutex _streamMutex;
    std::atomic<bool> _seekPending{false};
    std::atomic<bool> _streamThreadExited{false};
    std::atomic<bool> _wakeRequested{false};
    std::mutex _play2dMutex;
};

} // namespace keel
