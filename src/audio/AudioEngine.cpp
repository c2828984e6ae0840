/*
 * Front end to the audio implementation, made of static state only. play2d checks the enabled
 * flag, the engine-wide instance limit and the profile's limits, then asks the implementation for
 * an id and records it in three tables: instances by id, ids by file path, and ids by profile.
 * Every later call by id goes through the instance table first, so ids that were never recorded or
 * are already forgotten do nothing. The implementation reports back through forgetInstance and
 * markPlaying, and the epoch counter keeps reports from an ended implementation out. Decoding work
 * runs on the small TaskPool.
 */
#include "audio/AudioEngine.h"

#include <cmath>
#include <exception>
#include <new>

#include "audio/AudioCache.h"
#include "audio/AudioEngineImpl.h"
#include "base/EventDispatcher.h"
#include "base/Log.h"
#include "base/Utils.h"
#include "platform/FileUtils.h"

namespace keel {

namespace {

// Upper bound on decoding threads; the pool keeps fewer when the starter fails part way, and none
// makes lazyInit drop the pool.
constexpr size_t kWorkerCount = 4;
// Threshold below which a minDelay or a lastPlayTime counts as unset, so a profile with minDelay 0
// is never time-checked and a profile that never played is never refused.
constexpr double kNoDelay = 0.0001;

// Builds an empty hash table that rehashes once it averages more than one element per bucket; used
// to initialise all three static tables.
template <typename Map>
Map makeTable() {
    Map map;
    map.max_load_factor(1.0f);
    return map;
}

// Volumes are kept within 0..1; NaN is full volume.
float clampVolume(float volume) {
    if (std::isnan(volume)) {
        return 1.0f;
    }
    // Examples: -0.5 gives 0, 2.0 gives 1, 0.3 stays 0.3.
    return volume < 0.0f ? 0.0f : (volume > 1.0f ? 1.0f : volume);
}

} // namespace

// File path to the ids playing it. Each instance record keeps the address of its key, which stays
// valid until that entry is erased, because unordered_map never moves elements on rehash.
std::unordered_map<std::string, std::list<int>> AudioEngine::_pathTable =
    makeTable<std::unordered_map<std::string, std::list<int>>>();
// Profiles passed to play2d, keyed by name. Records hold pointers to these states, which rehashing
// does not move; entries are never erased here.
std::unordered_map<std::string, AudioEngine::ProfileState> AudioEngine::_namedProfiles =
    makeTable<std::unordered_map<std::string, AudioEngine::ProfileState>>();
// Every live instance by id; its size is what getPlayingAudioCount reports and what the instance
// limit is checked against.
std::unordered_map<int, AudioEngine::InstanceRecord> AudioEngine::_instanceTable =
    makeTable<std::unordered_map<int, AudioEngine::InstanceRecord>>();
// Ids that onEnterBackground paused, so onEnterForeground resumes only those and leaves instances
// the caller paused alone.
std::vector<int> AudioEngine::_lifecyclePausedIds;

// The workers are started inside the constructor and capture this, so a pool must not be copied or
// moved; both are deleted in the header.
AudioEngine::TaskPool::TaskPool(size_t workerCount, ThreadPool::ThreadStarter startThread) {
    try {
        // Room for every worker first: a started thread is never dropped.
        _workers.reserve(workerCount);
    } catch (const std::exception&) {
        // With no room reserved, no thread is started; hasWorkers() is then false and lazyInit
        // discards the pool.
        return;
    }
    for (size_t index = 0; index < workerCount; ++index) {
        std::thread worker;
        // A null starter or the first failed start ends the loop, so a starter that fails on the
        // third call leaves two workers.
        if (startThread == nullptr || !startThread(&worker, [this] { work(); })) {
            break; // the workers that did start serve the queue
        }
        _workers.push_back(std::move(worker));
    }
}

// The flag is set under the mutex so a worker between its predicate check and its wait cannot miss
// the wakeup; joining then waits only for tasks already running.
AudioEngine::TaskPool::~TaskPool() {
    {
        std::lock_guard<std::mutex> lock(_mutex);
        _stopping = true;
        _wakeup.notify_all();
    }
    for (std::thread& worker : _workers) {
        worker.join();
    }
}

void AudioEngine::TaskPool::addTask(const std::function<void()>& task) {
    std::lock_guard<std::mutex> lock(_mutex);
    _tasks.push(task);
    // One waiting worker suffices per task; any other workers stay asleep.
    _wakeup.notify_one();
}

void AudioEngine::TaskPool::work() {
    for (;;) {
        std::function<void()> task;
        {
            std::unique_lock<std::mutex> lock(_mutex);
            // The predicate guards against spurious wakeups and against a notify that came before
            // this worker started waiting.
            _wakeup.wait(lock, [this] { return _stopping || !_tasks.empty(); });
            // Stopping wins over queued work: a destructor call with tasks still queued returns
            // here and drops them.
            if (_stopping) {
                return;
            }
            task = std::move(_tasks.front());
            _tasks.pop();
        }
        // Runs outside the lock, so addTask and the other workers never wait behind a long decode.
        task();
    }
}

// Also called by play2d, preload, getDurationFromFile and queueTask, so the first of those opens
// the device. Returns true whenever an implementation exists, whether or not a task pool could be
// made.
bool AudioEngine::lazyInit() {
    if (_impl == nullptr) {
        // Opening a missing device again at every call costs time and fills
        // the log with the sound library's complaints.
        if (_startFailed) {
            return false;
        }
        // Raised before the implementation is built, because its constructor copies the current
        // epoch. Example: the first start makes epoch 1; after end() the next start makes 2, and a
        // markPlaying(1, id) still queued from the old implementation is ignored even though ids
        // restart.
        ++_epoch;
        _impl = new (std::nothrow) AudioEngineImpl();
        if (_impl == nullptr) {
            return false;
        }
        // Deleting the half-started implementation lets its destructor close whatever device or
        // context init managed to open.
        if (!_impl->init()) {
            delete _impl;
            _impl = nullptr;
            _startFailed = true;
            return false;
        }
        // Registered only once the implementation is up, and removed by end(), so background and
        // foreground handlers never run against a null implementation.
        _pauseListenerId =
            EventDispatcher::addCustomEventListener("event_on_pause", [](const CustomEvent&) { onEnterBackground(); });
        _resumeListenerId =
            EventDispatcher::addCustomEventListener("event_on_resume", [](const CustomEvent&) { onEnterForeground(); });
    }
    // Runs on every call while no pool exists, so a pool whose threads all failed to start is
    // tried again at the next call rather than kept empty.
    if (_impl != nullptr && _taskPool == nullptr) {
        _taskPool = new (std::nothrow) TaskPool(kWorkerCount, _threadStarter);
        if (_taskPool != nullptr && !_taskPool->hasWorkers()) {
            delete _taskPool;
            _taskPool = nullptr;
        }
    }
    return true;
}

void AudioEngine::end() {
    // Must come first: stopAll needs the implementation to shut the players down.
    stopAll();
    // The pool goes before the implementation; its destructor joins the workers, so no decode task
    // is still running while the implementation is deleted.
    if (_taskPool != nullptr) {
        delete _taskPool;
        _taskPool = nullptr;
    }
    if (_impl != nullptr) {
        delete _impl;
        _impl = nullptr;
    }
    // Lets the next lazyInit try the device again after an earlier failure.
    _startFailed = false;
    if (_defaultProfileState != nullptr) {
        if (_profileReleasedHandler != nullptr) {
            // The handler still gets a valid address here; the state is deleted on the next step.
            _profileReleasedHandler(&_defaultProfileState->profile);
        }
        delete _defaultProfileState;
        _defaultProfileState = nullptr;
    }
    if (_pauseListenerId != 0) {
        EventDispatcher::removeCustomEventListener("event_on_pause", _pauseListenerId);
        _pauseListenerId = 0;
    }
    if (_resumeListenerId != 0) {
        EventDispatcher::removeCustomEventListener("event_on_resume", _resumeListenerId);
        _resumeListenerId = 0;
    }
    // Their ids name instances of the ended implementation; the next one
    // hands the same numbers out again.
    _lifecyclePausedIds.clear();
}

// Returns INVALID_AUDIO_ID when disabled, when the engine cannot start, when the file is missing,
// when a limit refuses it, or when the implementation has no source left; a limit refusal logs a
// message, the others stay silent.
int AudioEngine::play2d(const std::string& filePath, bool loop, float volume, const AudioProfile* profile) {
    if (!_enabled || !lazyInit() || !FileUtils::getInstance()->isFileExist(filePath)) {
        return INVALID_AUDIO_ID;
    }
    // With no profile, or with the default profile's own address, the default state applies; that
    // is null until getDefaultProfile() has run, and then no per-profile limits are checked.
    ProfileState* profileState = _defaultProfileState;
    if (profile != nullptr && (_defaultProfileState == nullptr || profile != &_defaultProfileState->profile)) {
        // Any other profile is merged into the named state by name, so two different objects with
        // the same name share one instance list and one last-play time, and the fields of the
        // latest call replace the stored ones.
        profileState = &_namedProfiles[profile->name];
        // The same object may be passed: copy field by field, not over itself.
        if (&profileState->profile != profile) {
            profileState->profile.name = profile->name;
            profileState->profile.maxInstances = profile->maxInstances;
            profileState->profile.minDelay = profile->minDelay;
        }
    }
    // Example: with setMaxAudioInstance(8) and eight records, the ninth play is refused even if
    // some of the eight are only Starting.
    if (static_cast<int>(_instanceTable.size()) >= _instanceLimit) {
        log("Fail to play %s cause by limited max instance of AudioEngine", filePath.c_str());
        return INVALID_AUDIO_ID;
    }
    if (profileState != nullptr) {
        const AudioProfile& limits = profileState->profile;
        // Counts the instances still recorded under this profile; ids are removed from instanceIds
        // when they are forgotten, stopped or uncached.
        if (limits.maxInstances != 0 && profileState->instanceIds.size() >= limits.maxInstances) {
            log("Fail to play %s cause by limited max instance of AudioProfile", filePath.c_str());
            return INVALID_AUDIO_ID;
        }
        if (limits.minDelay > kNoDelay) {
            const double now = utils::gettime();
            // Worked case: minDelay 0.5 and last start at 10.0; a call at 10.3 gives 0.3 <= 0.5
            // and is refused, a call at 10.6 passes. The last-play time is updated only when a
            // play succeeds.
            if (profileState->lastPlayTime > kNoDelay && now - profileState->lastPlayTime <= limits.minDelay) {
                log("Fail to play %s cause by limited minimum delay", filePath.c_str());
                return INVALID_AUDIO_ID;
            }
        }
    }
    volume = clampVolume(volume);
    // Clamped before being passed down, so the record and the implementation hold the same value.
    const int audioID = _impl->play2d(filePath, loop, volume);
    if (audioID == INVALID_AUDIO_ID) {
        return INVALID_AUDIO_ID;
    }
    // Keeps the existing list when the path is already known and adds an empty one otherwise; the
    // record then points at this entry's key.
    auto path = _pathTable.try_emplace(filePath).first;
    path->second.push_back(audioID);
    InstanceRecord& record = _instanceTable[audioID];
    // Resets a record that may be left over from a reused id, so state starts as Starting and
    // duration as unknown.
    record = InstanceRecord();
    record.volume = volume;
    record.loop = loop;
    record.filePath = &path->first;
    if (profileState != nullptr) {
        profileState->lastPlayTime = utils::gettime();
        profileState->instanceIds.push_back(audioID);
    }
    record.profileState = profileState;
    return audioID;
}

void AudioEngine::setLoop(int audioID, bool loop) {
    auto it = _instanceTable.find(audioID);
    // Skips the implementation when nothing changes.
    if (it != _instanceTable.end() && it->second.loop != loop) {
        _impl->setLoop(audioID, loop);
        it->second.loop = loop;
    }
}

bool AudioEngine::isLoop(int audioID) {
    auto it = _instanceTable.find(audioID);
    if (it == _instanceTable.end()) {
        log("AudioEngine::isLoop-->The audio instance %d is non-existent", audioID);
        return false;
    }
    return it->second.loop;
}

void AudioEngine::setVolume(int audioID, float volume) {
    auto it = _instanceTable.find(audioID);
    if (it == _instanceTable.end()) {
        return;
    }
    // Compared after clamping, so setting 1.5 on an instance already at 1.0 calls nothing.
    volume = clampVolume(volume);
    if (it->second.volume != volume) {
        _impl->setVolume(audioID, volume);
        it->second.volume = volume;
    }
}

float AudioEngine::getVolume(int audioID) {
    auto it = _instanceTable.find(audioID);
    if (it == _instanceTable.end()) {
        log("AudioEngine::getVolume-->The audio instance %d is non-existent", audioID);
        return 0.0f;
    }
    return it->second.volume;
}

void AudioEngine::pause(int audioID) {
    auto it = _instanceTable.find(audioID);
    // Only a Playing instance is paused; a Starting one is left alone, and its later markPlaying
    // still moves it to Playing.
    if (it != _instanceTable.end() && it->second.state == InstanceState::Playing) {
        _impl->pause(audioID);
        it->second.state = InstanceState::Paused;
    }
}

// Unlike onEnterBackground, ids are not remembered, so a later foreground event does not resume
// these.
void AudioEngine::pauseAll() {
    for (auto& entry : _instanceTable) {
        if (entry.second.state == InstanceState::Playing) {
            _impl->pause(entry.first);
            entry.second.state = InstanceState::Paused;
        }
    }
}

void AudioEngine::resume(int audioID) {
    auto it = _instanceTable.find(audioID);
    if (it != _instanceTable.end() && it->second.state == InstanceState::Paused) {
        _impl->resume(audioID);
        it->second.state = InstanceState::Playing;
    }
}

void AudioEngine::resumeAll() {
    for (auto& entry : _instanceTable) {
        if (entry.second.state == InstanceState::Paused) {
            _impl->resume(entry.first);
            entry.second.state = InstanceState::Playing;
        }
    }
}

void AudioEngine::stop(int audioID) {
    // forgetInstance after the implementation's stop returns at once if the stop already dropped
    // the record.
    if (_instanceTable.count(audioID) != 0) {
        _impl->stop(audioID);
        forgetInstance(audioID);
    }
}

void AudioEngine::stopAll() {
    if (_impl == nullptr) {
        return;
    }
    // The implementation's update may already forget some records; the loop below clears the
    // profile lists of those still left before both tables are emptied.
    _impl->stopAll();
    for (auto& entry : _instanceTable) {
        if (entry.second.profileState != nullptr) {
            entry.second.profileState->instanceIds.remove(entry.first);
        }
    }
    _pathTable.clear();
    _instanceTable.clear();
}

bool AudioEngine::setCurrentTime(int audioID, float sec) {
    auto it = _instanceTable.find(audioID);
    // While the player has not reported a start, seeking and position queries are answered here
    // without reaching the implementation.
    if (it == _instanceTable.end() || it->second.state == InstanceState::Starting) {
        return false;
    }
    return _impl->setCurrentTime(audioID, sec);
}

float AudioEngine::getCurrentTime(int audioID) {
    auto it = _instanceTable.find(audioID);
    if (it == _instanceTable.end() || it->second.state == InstanceState::Starting) {
        return 0.0f;
    }
    return _impl->getCurrentTime(audioID);
}

float AudioEngine::getDuration(int audioID) {
    auto it = _instanceTable.find(audioID);
    if (it == _instanceTable.end() || it->second.state == InstanceState::Starting) {
        return -1.0f;
    }
    // -1 marks unknown, so a duration the implementation cannot report yet is asked again on the
    // next call instead of being cached.
    if (it->second.duration == -1.0f) {
        it->second.duration = _impl->getDuration(audioID);
    }
    return it->second.duration;
}

float AudioEngine::getDurationFromFile(const std::string& filePath) {
    // The implementation's getDurationFromFile starts decoding an unknown file and answers -1, so
    // the first call for a file usually returns -1.
    lazyInit();
    return _impl != nullptr ? _impl->getDurationFromFile(filePath) : -1.0f;
}

int AudioEngine::getState(int audioID) {
    auto it = _instanceTable.find(audioID);
    // Ids that are not recorded report Invalid (-1); the others report their numeric
    // InstanceState.
    return it != _instanceTable.end() ? static_cast<int>(it->second.state) : static_cast<int>(InstanceState::Invalid);
}

void AudioEngine::setFinishCallback(int audioID, const std::function<void(int, const std::string&)>& callback) {
    if (_instanceTable.count(audioID) != 0) {
        _impl->setFinishCallback(audioID, callback);
    }
}

int AudioEngine::getMaxAudioInstance() {
    return _instanceLimit;
}

bool AudioEngine::setMaxAudioInstance(int maxInstances) {
    // Accepted range is 1 to 24; lowering it does not stop instances already over the new limit,
    // it only refuses new plays.
    if (maxInstances < 1 || maxInstances > kMaxInstanceLimit) {
        return false;
    }
    _instanceLimit = maxInstances;
    return true;
}

void AudioEngine::uncache(const std::string& filePath) {
    auto path = _pathTable.find(filePath);
    if (path != _pathTable.end()) {
        // A copy, because stopping an instance can run forgetInstance through the implementation's
        // update, which removes ids from this very list.
        const std::list<int> ids = path->second;
        for (int audioID : ids) {
            _impl->stop(audioID);
            auto it = _instanceTable.find(audioID);
            if (it != _instanceTable.end()) {
                if (it->second.profileState != nullptr) {
                    it->second.profileState->instanceIds.remove(audioID);
                }
                _instanceTable.erase(it);
            }
        }
        // Erased by key after the loop, since the records pointing at its key are gone by now.
        _pathTable.erase(filePath);
    }
    // The implementation's cache is dropped even for a path with no instances recorded.
    if (_impl != nullptr) {
        _impl->uncache(filePath);
    }
}

void AudioEngine::uncacheAll() {
    if (_impl != nullptr) {
        // Does nothing while the engine has not started, since there is nothing cached then.
        stopAll();
        _impl->uncacheAll();
    }
}

AudioProfile* AudioEngine::getProfile(int audioID) {
    auto it = _instanceTable.find(audioID);
    if (it == _instanceTable.end() || it->second.profileState == nullptr) {
        return nullptr;
    }
    return &it->second.profileState->profile;
}

AudioProfile* AudioEngine::getProfile(const std::string& profileName) {
    auto it = _namedProfiles.find(profileName);
    return it != _namedProfiles.end() ? &it->second.profile : nullptr;
}

AudioProfile* AudioEngine::getDefaultProfile() {
    if (_defaultProfileState == nullptr) {
        // Created on first request and kept until end(); the handler set with
        // setProfileReleasedHandler is told before it goes.
        _defaultProfileState = new (std::nothrow) ProfileState();
    }
    return _defaultProfileState != nullptr ? &_defaultProfileState->profile : nullptr;
}

void AudioEngine::preload(const std::string& filePath) {
    preload(filePath, nullptr);
}

void AudioEngine::preload(const std::string& filePath, const std::function<void(bool)>& callback) {
    // A disabled engine and a missing file answer false inside this call; only the no-engine case
    // below answers on a later frame.
    if (!_enabled) {
        if (callback) {
            callback(false);
        }
        return;
    }
    lazyInit();
    if (!FileUtils::getInstance()->isFileExist(filePath)) {
        if (callback) {
            callback(false);
        }
        return;
    }
    if (_impl == nullptr) {
        // No engine to decode with: answered as a file that cannot be
        // decoded is, at a later frame.
        if (callback) {
            AudioCache::answerLater({callback}, false);
        }
        return;
    }
    _impl->preload(filePath, callback);
}

void AudioEngine::setEnabled(bool isEnabled) {
    // Disabling stops every instance; re-enabling restarts nothing.
    if (_enabled != isEnabled) {
        _enabled = isEnabled;
        if (!_enabled) {
            stopAll();
        }
    }
}

bool AudioEngine::isEnabled() {
    return _enabled;
}

int AudioEngine::getPlayingAudioCount() {
    return static_cast<int>(_instanceTable.size());
}

bool AudioEngine::queueTask(const std::function<void()>& task) {
    // A pool that could start no worker was not kept: each task tries again.
    lazyInit();
    if (_impl == nullptr || _taskPool == nullptr) {
        return false;
    }
    _taskPool->addTask(task);
    return true;
}

// Also called by the implementation's update for players that finished or never started, and a
// second call for the same id returns at once.
void AudioEngine::forgetInstance(int audioID) {
    auto it = _instanceTable.find(audioID);
    if (it == _instanceTable.end()) {
        return;
    }
    if (it->second.profileState != nullptr) {
        it->second.profileState->instanceIds.remove(audioID);
    }
    // Uses the record's key pointer before the record is erased; the path entry itself stays,
    // possibly with an empty list.
    auto path = _pathTable.find(*it->second.filePath);
    if (path != _pathTable.end()) {
        path->second.remove(audioID);
    }
    _instanceTable.erase(it);
}

void AudioEngine::onSchedulerReset() {
    if (_impl != nullptr) {
        _impl->resumeUpdates();
    }
}

void AudioEngine::setProfileReleasedHandler(void (*handler)(AudioProfile* profile)) {
    _profileReleasedHandler = handler;
}

void AudioEngine::onEnterBackground() {
    for (auto& entry : _instanceTable) {
        if (entry.second.state == InstanceState::Playing) {
            _impl->pause(entry.first);
            entry.second.state = InstanceState::Paused;
            // Only instances this call paused are remembered; a foreground event resumes exactly
            // these.
            _lifecyclePausedIds.push_back(entry.first);
        }
    }
}

void AudioEngine::onEnterForeground() {
    for (int audioID : _lifecyclePausedIds) {
        auto it = _instanceTable.find(audioID);
        // An id the caller stopped or paused again meanwhile is skipped, and the list is emptied
        // either way.
        if (it != _instanceTable.end() && it->second.state == InstanceState::Paused) {
            _impl->resume(audioID);
            it->second.state = InstanceState::Playing;
        }
    }
    _lifecyclePausedIds.clear();
}

void AudioEngine::markPlaying(uint32_t epoch, int audioID) {
    // A report from an implementation created before the last end() carries an older epoch and
    // could name a reused id, so it is dropped.
    if (epoch != _epoch) {
        return;
    }
    // An instance paused or stopped meanwhile keeps what it was told.
    auto it = _instanceTable.find(audioID);
    if (it != _instanceTable.end() && it->second.state == InstanceState::Starting) {
        it->second.state = InstanceState::Playing;
    }
}

// Returns the address of the path table's key, valid only until that entry is erased by stopAll or
// uncache.
const std::string* AudioEngine::getFilePath(int audioID) {
    auto it = _instanceTable.find(audioID);
    return it != _instanceTable.end() ? it->second.filePath : nullptr;
}

} // namespace keel
