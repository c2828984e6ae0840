#pragma once

// The process-wide audio front end: the table of live instances (ids from
// 0 up), the engine-wide and per-profile instance limits, and the pool of
// four workers on which files are decoded. Creates the OpenAL
// implementation on first use, pauses and resumes the playing instances on
// the application's "event_on_pause" and "event_on_resume" events.
//
// Static members only; everything but the task pool is main thread only.

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <list>
#include <mutex>
#include <queue>
#include <string>
#include <thread>
#include <unordered_map>
#include <vector>

#include "base/ThreadPool.h"

namespace keel {

class AudioEngineImpl;

// A named set of limits for the instances started under it.
class AudioProfile {
public:
    std::string name;
    // How many may play at once; 0 means no limit.
    unsigned int maxInstances = 0;
    // The shortest time between two starts, in seconds; up to 0.0001 means no check.
    double minDelay = 0.0;
};

class AudioEngine {
public:
    enum class InstanceState : int32_t { Invalid = -1, Starting = 0, Playing = 1, Paused = 2 };

    static constexpr int INVALID_AUDIO_ID = -1;
    static constexpr int kMaxInstanceLimit = 24;

    // Starts the engine. A start that failed (no sound device) is not tried
    // again before end(): every later call answers as without sound.
    static bool lazyInit();
    // Stops everything and closes OpenAL; the next play2d starts over.
    static void end();

    static int play2d(const std::string& filePath, bool loop = false, float volume = 1.0f,
                      const AudioProfile* profile = nullptr);
    static void setLoop(int audioID, bool loop);
    static bool isLoop(int audioID);
    static void setVolume(int audioID, float volume);
    static float getVolume(int audioID);
    static void pause(int audioID);
    static void pauseAll();
    static void resume(int audioID);
    static void resumeAll();
    static void stop(int audioID);
    static void stopAll();
    static bool setCurrentTime(int audioID, float sec);
    static float getCurrentTime(int audioID);
    static float getDuration(int audioID);
    static float getDurationFromFile(const std::string& filePath);
    static int getState(int audioID);
    static void setFinishCallback(int audioID, const std::function<void(int, const std::string&)>& callback);
    static int getMaxAudioInstance();
    static bool setMaxAudioInstance(int maxInstances);
    static void uncache(const std::string& filePath);
    static void uncacheAll();
    static AudioProfile* getProfile(int audioID);
    static AudioProfile* getProfile(const std::string& profileName);
    static AudioProfile* getDefaultProfile();
    static void preload(const std::string& filePath);
    static void preload(const std::string& filePath, const std::function<void(bool)>& callback);
    static void setEnabled(bool isEnabled);
    static bool isEnabled();
    static int getPlayingAudioCount();

    // Runs the task on an audio worker. False, queueing nothing, when the
    // engine cannot start or no worker could be started (the process may
    // have no thread left): the caller answers for the task.
    static bool queueTask(const std::function<void()>& task);
    // Drops the record of an instance (stop, uncache, or its player ended).
    static void forgetInstance(int audioID);

    // Told before end() deletes the default profile, so whoever handed its
    // address out can let go of it.
    static void setProfileReleasedHandler(void (*handler)(AudioProfile* profile));

    // The scheduler dropped its timers (the scripts restart): a running
    // engine schedules its update again.
    static void onSchedulerReset();

    // The implementation, while the engine runs (tests, benchmarks).
    static AudioEngineImpl* getImpl() { return _impl; }
    // For tests: how the decoding workers start, from the next pool made.
    static void setThreadStarter(ThreadPool::ThreadStarter startThread) { _threadStarter = startThread; }

private:
    friend class AudioEngineImpl;

    struct ProfileState {
        // First: the address of a state is the address of its profile.
        AudioProfile profile;
        std::list<int> instanceIds;
        double lastPlayTime = 0.0;
    };

    struct InstanceRecord {
        const std::string* filePath = nullptr;
        ProfileState* profileState = nullptr;
        float volume = 1.0f;
        bool loop = false;
        float duration = -1.0f;
        InstanceState state = InstanceState::Starting;
    };

    class TaskPool {
    public:
        // Up to `workerCount` workers, as many as `startThread` starts.
        TaskPool(size_t workerCount, ThreadPool::ThreadStarter startThread);
        // Stops and joins the workers; tasks still queued never run.
        ~TaskPool();
        TaskPool(const TaskPool&) = delete;
        TaskPool& operator=(const TaskPool&) = delete;
        void addTask(const std::function<void()>& task);
        bool hasWorkers() const { return !_workers.empty(); }

    private:
        void work();

        std::vector<std::thread> _workers;
        std::queue<std::function<void()>> _tasks;
        std::mutex _mutex;
        std::condition_variable _wakeup;
        bool _stopping = false;
    };

    static void onEnterBackground();
    static void onEnterForeground();
    // Called from the implementation's posted work: the instance's player has
    // started, when the instance is still one of the running implementation.
    static void markPlaying(uint32_t epoch, int audioID);
    static uint32_t currentEpoch() { return _epoch; }
    static const std::string* getFilePath(int audioID);

    static inline bool _enabled = true;
    static inline int _instanceLimit = kMaxInstanceLimit;
    static std::unordered_map<std::string, std::list<int>> _pathTable;
    static std::unordered_map<std::string, ProfileState> _namedProfiles;
    static inline ProfileState* _defaultProfileState = nullptr;
    static std::unordered_map<int, InstanceRecord> _instanceTable;
    static inline AudioEngineImpl* _impl = nullptr;
    // The implementation could not start; cleared by end().
    static inline bool _startFailed = false;
    static inline uint32_t _pauseListenerId = 0;
    static inline uint32_t _resumeListenerId = 0;
    static std::vector<int> _lifecyclePausedIds;
    static inline TaskPool* _taskPool = nullptr;
    static inline ThreadPool::ThreadStarter _threadStarter = ThreadPool::startSystemThread;
    static inline uint32_t _epoch = 0;
    static inline void (*_profileReleasedHandler)(AudioProfile*) = nullptr;
};

} // namespace keel
