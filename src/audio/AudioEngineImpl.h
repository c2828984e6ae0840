#pragma once

// The OpenAL side of the audio engine: the device and context, 24 sources
// lent to the players, one cache per file path and one player per instance.
// It starts players as their caches finish decoding, and every 0.05 s (on
// the main thread, while players exist) reaps the ended and discarded ones,
// gives their sources back and posts their finish callbacks.

#include <AL/al.h>

#include <cstdint>
#include <functional>
#include <list>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>

#include "audio/AudioCache.h"
#include "base/Ref.h"

namespace keel {

class AudioPlayer;
class Scheduler;

class AudioEngineImpl : public Ref {
public:
    static constexpr int kMaxSources = 24;
    static constexpr float kUpdateInterval = 0.05f;

    AudioEngineImpl();
    ~AudioEngineImpl() override;

    bool init();
    AudioCache* preload(const std::string& filePath, const std::function<void(bool)>& callback);
    int play2d(const std::string& filePath, bool loop, float volume);
    void setVolume(int audioID, float volume);
    void setLoop(int audioID, bool loop);
    bool pause(int audioID);
    bool resume(int audioID);
    void stop(int audioID);
    void stopAll();
    float getDuration(int audioID);
    float getDurationFromFile(const std::string& filePath);
    float getCurrentTime(int audioID);
    bool setCurrentTime(int audioID, float time);
    void setFinishCallback(int audioID, const std::function<void(int, const std::string&)>& callback);
    void uncache(const std::string& filePath);
    void uncacheAll();
    void update(float dt);
    // Schedules the update again while players exist: the scheduler drops
    // every timer when the scripts restart.
    void resumeUpdates();

    // What tests and benchmarks look at.
    size_t getFreeSourceCount() const { return _freeSources.size(); }
    size_t getPlayerCount() const { return _players.size(); }
    const AudioCache* findCache(const std::string& filePath) const;
    // The player of the instance has started its source.
    bool isPlayerStarted(int audioID) const;
    ALuint getSourceOf(int audioID) const;

private:
    void _play2d(AudioCache* cache, int audioID);
    AudioPlayer* findPlayer(int audioID) const;
    // Deletes a reaped player and gives its source back.
    void releasePlayer(AudioPlayer* player);
    void scheduleUpdate();
    static void sourceNotification(ALuint source, ALuint notificationId, ALvoid* userData);

    ALuint _sources[kMaxSources] = {};
    bool _sourcesGenerated = false;
    std::list<ALuint> _freeSources;
    std::unordered_map<std::string, AudioCache> _caches;
    std::unordered_map<int, AudioPlayer*> _players;
    std::mutex _playersMutex;
    int _nextAudioId = 0;
    std::weak_ptr<Scheduler> _scheduler;
    // The front end's generation of this implementation: work posted by an
    // earlier one finds its ids meaning other instances.
    uint32_t _epoch = 0;
};

} // namespace keel
