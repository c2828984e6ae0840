/*
 * OpenAL implementation behind AudioEngine. It holds the device and context in file-level globals
 * and keeps a fixed array of sources, lending one to each player while the player exists. Decoded
 * data lives in caches keyed by file path; preload creates a cache and queues its decoding on the
 * front end's task pool. play2d builds a player on a free source, attaches the cache and registers
 * a callback that starts the player once the cache is loaded. A scheduler timer runs update, which
 * reaps finished or failed players, tells the front end through forgetInstance, posts finish
 * callbacks and returns sources. _playersMutex guards the player map against off-thread readers,
 * and s_engineImplMutex guards the global pointer that the OpenAL notification callback reads.
 */
#include "audio/AudioEngineImpl.h"

#include <AL/alc.h>

#include <new>
#include <vector>

#include "audio/AudioEngine.h"
#include "audio/AudioLog.h"
#include "audio/AudioPlayer.h"
#include "base/Scheduler.h"
#include "platform/FileUtils.h"

namespace keel {

namespace {

// The OpenAL extension that reports processed buffers, where the library
// offers it; without it streaming players refill on their timed wait.
using SourceNotificationProc = ALvoid (*)(ALuint source, ALuint notificationId, ALvoid* userData);
using SourceAddNotification = ALenum (*)(ALuint source, ALuint notificationId, SourceNotificationProc proc,
                                         ALvoid* userData);

// Shared by the whole process: at most one implementation opens the device at a time, and the
// destructor resets both to null.
ALCcontext* s_ALContext = nullptr;
ALCdevice* s_ALOutputDevice = nullptr;
// Read by sourceNotification under s_engineImplMutex; set by the constructor and cleared by the
// destructor under the same lock.
AudioEngineImpl* s_engineImpl = nullptr;
SourceAddNotification s_sourceNotifyProc = nullptr;
bool s_sourceNotifyLookedUp = false;
// Heap allocated and never destroyed, so it stays usable for notifications that arrive while
// statics are being torn down.
std::mutex* s_engineImplMutex = new std::mutex();

constexpr const char* kScheduleKey = "AudioEngine";

// The lookup is done once per process; a library without the extension leaves the pointer null,
// and later calls return that null without asking again.
SourceAddNotification sourceNotifyProc() {
    if (!s_sourceNotifyLookedUp) {
        s_sourceNotifyLookedUp = true;
        s_sourceNotifyProc = reinterpret_cast<SourceAddNotification>(
            reinterpret_cast<void*>(alcGetProcAddress(nullptr, "alSourceAddNotification")));
    }
    return s_sourceNotifyProc;
}

// Runs one OpenAL call on a player's source. An error is logged for the
// audio id as the function's at `line`, and false comes back.
template <typename Call>
bool sourceCallSucceeds(int audioID, int line, const char* function, Call call) {
    // Clears any earlier pending error so the error read afterwards belongs to this call alone.
    alGetError();
    call();
    const ALenum error = alGetError();
    if (error != AL_NO_ERROR) {
        audioLog("E/AudioEngine-inl (%d): %s: audio id = %d, error = %x\n", line, function, audioID, error);
        return false;
    }
    return true;
}

} // namespace

// Copies the epoch that lazyInit has just raised; _play2d and update pass it back through
// markPlaying so the front end can discard reports from an older implementation.
AudioEngineImpl::AudioEngineImpl() : _epoch(AudioEngine::currentEpoch()) {
    std::lock_guard<std::mutex> lock(*s_engineImplMutex);
    s_engineImpl = this;
}

AudioEngineImpl::~AudioEngineImpl() {
    // Unscheduled first so the timer cannot call update on an object being destroyed.
    if (std::shared_ptr<Scheduler> scheduler = _scheduler.lock()) {
        scheduler->unschedule(kScheduleKey, this);
    }
    // The front end stops everything first; whatever is left goes the same way.
    for (auto& entry : _players) {
        entry.second->shutDown();
    }
    {
        // Deleted under the lock so a notification on another thread cannot walk the map while
        // players are freed.
        std::lock_guard<std::mutex> lock(_playersMutex);
        for (auto& entry : _players) {
            delete entry.second;
        }
        _players.clear();
    }
    if (s_ALContext != nullptr) {
        // Sources are deleted only if init generated them, and before the context is destroyed;
        // caches are cleared while the context is still current.
        if (_sourcesGenerated) {
            alDeleteSources(kMaxSources, _sources);
        }
        _caches.clear();
        alcMakeContextCurrent(nullptr);
        alcDestroyContext(s_ALContext);
        s_ALContext = nullptr;
    }
    if (s_ALOutputDevice != nullptr) {
        alcCloseDevice(s_ALOutputDevice);
        s_ALOutputDevice = nullptr;
    }
    // Cleared last, after the players are gone, so a late notification finds null and returns.
    std::lock_guard<std::mutex> lock(*s_engineImplMutex);
    s_engineImpl = nullptr;
}

// Any failure returns false with whatever was opened still set; lazyInit then deletes this object,
// and the destructor closes the device and context.
bool AudioEngineImpl::init() {
    s_ALOutputDevice = alcOpenDevice(nullptr);
    if (s_ALOutputDevice == nullptr) {
        audioLog("W/AudioEngine-inl: no sound device could be opened: sounds are not played");
        return false;
    }
    s_ALContext = alcCreateContext(s_ALOutputDevice, nullptr);
    if (s_ALContext == nullptr || !alcMakeContextCurrent(s_ALContext)) {
        audioLog("E/AudioEngine-inl: no OpenAL context on the default device");
        return false;
    }
    alGetError();
    alGenSources(kMaxSources, _sources);
    const ALenum error = alGetError();
    if (error != AL_NO_ERROR) {
        audioLog("E/AudioEngine-inl (274): %s:generating sources failed! error = %x\n", "bool keel::AudioEngineImpl::init()",
                 error);
        return false;
    }
    _sourcesGenerated = true;
    // Every generated source starts free; the notification is registered only when the extension
    // exists, otherwise streaming players rely on their timed wait.
    for (ALuint source : _sources) {
        _freeSources.push_back(source);
        if (SourceAddNotification addNotification = sourceNotifyProc()) {
            addNotification(source, AL_BUFFERS_PROCESSED, &AudioEngineImpl::sourceNotification, nullptr);
        }
    }
    ALuint warmUp = 0;
    alGenBuffers(1, &warmUp);
    alDeleteBuffers(1, &warmUp);
    // Kept as a weak reference; each use locks it and skips the scheduler work when the scheduler
    // is gone.
    _scheduler = Scheduler::getShared();
    audioLog("I/AudioEngine-inl (346): OpenAL was initialized successfully!");
    return true;
}

// Can arrive off the main thread; takes the global lock, then the players lock, and only wakes
// streaming players on the reported source.
void AudioEngineImpl::sourceNotification(ALuint source, ALuint notificationId, ALvoid* /*userData*/) {
    if (notificationId != AL_BUFFERS_PROCESSED) {
        return;
    }
    std::lock_guard<std::mutex> implLock(*s_engineImplMutex);
    if (s_engineImpl == nullptr) {
        return;
    }
    std::lock_guard<std::mutex> lock(s_engineImpl->_playersMutex);
    for (auto& entry : s_engineImpl->_players) {
        AudioPlayer* player = entry.second;
        if (player->getSource() == source && player->isStreaming()) {
            player->wakeStreamThread();
        }
    }
}

// Returns the cache for the path, creating it and queueing its decode when absent. Callbacks on an
// existing cache are queued on it, to be answered however the cache answers them.
AudioCache* AudioEngineImpl::preload(const std::string& filePath, const std::function<void(bool)>& callback) {
    auto it = _caches.find(filePath);
    // A file that failed to decode is tried again once it has changed (a
    // fixed or updated asset), when no player still holds the old cache.
    if (it != _caches.end() && it->second.getState() == AudioCache::LoadState::Failed &&
        it->second.isLoadingFinished() && it->second.fileChangedSinceRead()) {
        // Cache pointers are compared because players hold the cache's address; erasing a cache
        // still in use would leave them pointing at freed memory.
        bool inUse = false;
        for (const auto& entry : _players) {
            inUse = inUse || entry.second->getCache() == &it->second;
        }
        if (!inUse) {
            _caches.erase(it);
            it = _caches.end();
        }
    }
    if (it == _caches.end()) {
        it = _caches.try_emplace(filePath).first;
        AudioCache* cache = &it->second;
        cache->setFullPath(FileUtils::getInstance()->fullPathForFilename(filePath));
        // Queued before the decoding can start: a new file answers on a
        // later frame, never inside this call, however fast a worker is.
        if (callback) {
            cache->queueLoadCallback(callback);
        }
        // The task captures the lifeline and the id rather than relying on the pointer alone, so a
        // cache erased by uncache before the worker starts is recognised and skipped.
        std::shared_ptr<AudioCache::Lifeline> lifeline = cache->getLifeline();
        const unsigned int cacheId = cache->getId();
        const bool queued = AudioEngine::queueTask([lifeline, cache, cacheId] {
            // A cache that went before its task started is not touched.
            if (lifeline->claimTask()) {
                cache->readDataTask(cacheId);
                lifeline->finishTask();
            }
        });
        if (!queued) {
            // No worker to decode on: the load fails, answered as a failed
            // decode is (the callbacks at a later frame, a play not started).
            cache->failUnread();
        }
        // The returned address stays valid until uncache or uncacheAll erases the entry, since
        // unordered_map elements do not move on rehash.
        return cache;
    }
    AudioCache* cache = &it->second;
    if (callback) {
        cache->queueLoadCallback(callback);
    }
    return cache;
}

int AudioEngineImpl::play2d(const std::string& filePath, bool loop, float volume) {
    // Fails without allocating when no device is open or all sources are lent out; the front end
    // then reports INVALID_AUDIO_ID.
    if (s_ALOutputDevice == nullptr || _freeSources.empty()) {
        return AudioEngine::INVALID_AUDIO_ID;
    }
    auto* player = new (std::nothrow) AudioPlayer();
    if (player == nullptr) {
        return AudioEngine::INVALID_AUDIO_ID;
    }
    // Taken only once the player exists, so a failure keeps the source.
    player->setSource(_freeSources.front());
    _freeSources.pop_front();
    player->setLoop(loop);
    player->setVolume(volume);
    // Shares the file's cache with every other player of the same file, starting a decode if the
    // file is new.
    AudioCache* cache = preload(filePath, nullptr);
    player->setCache(cache);
    const int audioID = _nextAudioId;
    {
        // The player is in the map before the play callback is queued, so _play2d finds it
        // whenever the cache runs that callback.
        std::lock_guard<std::mutex> lock(_playersMutex);
        _players[audioID] = player;
    }
    cache->queuePlayCallback([this, cache, audioID] { _play2d(cache, audioID); });
    scheduleUpdate();
    // Incremented only after success, so a refused play does not use up an id.
    ++_nextAudioId;
    return audioID;
}

void AudioEngineImpl::_play2d(AudioCache* cache, int audioID) {
    // Starts the player only if the cache still exists and decoded successfully; the start is
    // reported to the front end on the main thread with this implementation's epoch.
    if (!cache->getLifeline()->isDestroyed() && cache->getState() == AudioCache::LoadState::Ready) {
        std::lock_guard<std::mutex> lock(_playersMutex);
        auto it = _players.find(audioID);
        if (it != _players.end() && it->second->play2d()) {
            if (std::shared_ptr<Scheduler> scheduler = _scheduler.lock()) {
                const uint32_t epoch = _epoch;
                scheduler->performFunctionInKeelThread([epoch, audioID] { AudioEngine::markPlaying(epoch, audioID); });
            }
        }
        return;
    }
    audioLog("D/AudioEngine-inl (450): AudioEngineImpl::_play2d, cache was destroyed or not ready!");
    std::lock_guard<std::mutex> lock(_playersMutex);
    auto it = _players.find(audioID);
    if (it != _players.end()) {
        // A player that cannot start is flagged; the next update forgets its record and returns
        // its source.
        it->second->markForRemoval();
    }
}

// The timer exists while players exist. Whether it is there is asked of the
// scheduler itself, which may have dropped it.
void AudioEngineImpl::scheduleUpdate() {
    std::shared_ptr<Scheduler> scheduler = _scheduler.lock();
    if (scheduler != nullptr && !scheduler->isScheduled(kScheduleKey, this)) {
        scheduler->schedule([this](float dt) { update(dt); }, this, kUpdateInterval, false, kScheduleKey);
    }
}

// Called after the scheduler dropped its timers; without players there is nothing to reap, and
// play2d schedules again anyway.
void AudioEngineImpl::resumeUpdates() {
    if (!_players.empty()) {
        scheduleUpdate();
    }
}

void AudioEngineImpl::releasePlayer(AudioPlayer* player) {
    // The source is read before the player is deleted and goes to the back of the free list for a
    // later play2d.
    const ALuint source = player->getSource();
    delete player;
    _freeSources.push_back(source);
}

// Reaps players in two cases: flagged for removal, or started and now stopped by OpenAL. The front
// end's record is forgotten before the player leaves the map. Started players that are still
// running are reported to the front end on every pass.
void AudioEngineImpl::update(float /*dt*/) {
    for (auto it = _players.begin(); it != _players.end();) {
        const int audioID = it->first;
        AudioPlayer* player = it->second;
        ALint state = 0;
        alGetSourcei(player->getSource(), AL_SOURCE_STATE, &state);
        if (player->isRemovalPending()) {
            AudioEngine::forgetInstance(audioID);
            {
                std::lock_guard<std::mutex> lock(_playersMutex);
                // Erased under the lock because _play2d and sourceNotification read the map from
                // other threads.
                it = _players.erase(it);
            }
            releasePlayer(player);
        } else if (player->isStarted() && state == AL_STOPPED) {
            const AudioPlayer::FinishCallback& callback = player->getFinishCallback();
            // Copied by value before forgetInstance, so the posted callback carries its own path
            // string rather than a pointer into the front end's tables, which may be cleared
            // before it runs.
            std::string filePath;
            if (callback) {
                if (const std::string* recorded = AudioEngine::getFilePath(audioID)) {
                    filePath = *recorded;
                }
            }
            AudioEngine::forgetInstance(audioID);
            {
                std::lock_guard<std::mutex> lock(_playersMutex);
                it = _players.erase(it);
            }
            std::shared_ptr<Scheduler> scheduler = _scheduler.lock();
            if (scheduler != nullptr && callback) {
                // Posted instead of called here, so a callback that plays or stops sounds does not
                // change _players in the middle of this loop.
                scheduler->performFunctionInKeelThread(
                    [callback, audioID, filePath] { callback(audioID, filePath); });
            }
            releasePlayer(player);
        } else {
            // The posted news of a start can be dropped with the scheduler's
            // queue; the record learns it here at the latest.
            if (player->isStarted()) {
                AudioEngine::markPlaying(_epoch, audioID);
            }
            ++it;
        }
    }
    // Once no player is left the timer stops; the next play2d schedules it again.
    if (_players.empty()) {
        if (std::shared_ptr<Scheduler> scheduler = _scheduler.lock()) {
            scheduler->unschedule(kScheduleKey, this);
        }
    }
}

AudioPlayer* AudioEngineImpl::findPlayer(int audioID) const {
    auto it = _players.find(audioID);
    return it != _players.end() ? it->second : nullptr;
}

void AudioEngineImpl::setVolume(int audioID, float volume) {
    AudioPlayer* player = findPlayer(audioID);
    if (player == nullptr) {
        return;
    }
    player->setVolume(volume);
    // Before the start only the player keeps the value; after it, the gain is also set on the
    // source.
    if (player->isStarted()) {
        sourceCallSucceeds(audioID, 484, "void keel::AudioEngineImpl::setVolume(int, float)",
                           [&] { alSourcef(player->getSource(), AL_GAIN, volume); });
    }
}

void AudioEngineImpl::setLoop(int audioID, bool loop) {
    AudioPlayer* player = findPlayer(audioID);
    if (player == nullptr) {
        return;
    }
    if (!player->isStarted()) {
        player->setLoop(loop);
        return;
    }
    // Streaming players loop on their own through setLooping rather than through AL_LOOPING.
    if (player->isStreaming()) {
        player->setLooping(loop);
        return;
    }
    player->setLoop(loop);
    sourceCallSucceeds(audioID, 508, "void keel::AudioEngineImpl::setLoop(int, bool)",
                       [&] { alSourcei(player->getSource(), AL_LOOPING, loop ? AL_TRUE : AL_FALSE); });
}

bool AudioEngineImpl::pause(int audioID) {
    AudioPlayer* player = findPlayer(audioID);
    if (player == nullptr) {
        return false;
    }
    return sourceCallSucceeds(audioID, 528, "bool keel::AudioEngineImpl::pause(int)",
                              [player] { alSourcePause(player->getSource()); });
}

bool AudioEngineImpl::resume(int audioID) {
    AudioPlayer* player = findPlayer(audioID);
    if (player == nullptr) {
        return false;
    }
    // alSourcePlay continues a paused source from where it stopped.
    return sourceCallSucceeds(audioID, 545, "bool keel::AudioEngineImpl::resume(int)",
                              [player] { alSourcePlay(player->getSource()); });
}

void AudioEngineImpl::stop(int audioID) {
    AudioPlayer* player = findPlayer(audioID);
    if (player != nullptr) {
        player->shutDown();
        // Runs the reaping at once rather than at the next timer tick, so the record and source
        // are freed before this returns if update finds the player done.
        update(0.0f);
    }
}

void AudioEngineImpl::stopAll() {
    for (auto& entry : _players) {
        entry.second->shutDown();
    }
    update(0.0f);
}

float AudioEngineImpl::getDuration(int audioID) {
    AudioPlayer* player = findPlayer(audioID);
    if (player != nullptr && player->isStarted()) {
        // Known only once the player has started, since the cache has been read by then.
        return player->getCache()->getDuration();
    }
    return -1.0f;
}

float AudioEngineImpl::getDurationFromFile(const std::string& filePath) {
    auto it = _caches.find(filePath);
    if (it == _caches.end()) {
        // An unknown file starts decoding here and answers -1; a later call reads the duration
        // once the cache is Ready.
        preload(filePath, nullptr);
        return -1.0f;
    }
    // Unknown (-1) until the decoding has read the file.
    return it->second.getState() == AudioCache::LoadState::Ready ? it->second.getDuration() : -1.0f;
}

float AudioEngineImpl::getCurrentTime(int audioID) {
    AudioPlayer* player = findPlayer(audioID);
    if (player == nullptr || !player->isStarted()) {
        return 0.0f;
    }
    if (player->isStreaming()) {
        return player->getStreamTime();
    }
    // Stays 0 if the query fails and writes nothing; the error is logged, not returned.
    float seconds = 0.0f;
    alGetError();
    alGetSourcef(player->getSource(), AL_SEC_OFFSET, &seconds);
    const ALenum error = alGetError();
    if (error != AL_NO_ERROR) {
        audioLog("E/AudioEngine-inl (613): %s, audio id:%d,error code:%x\n", "float keel::AudioEngineImpl::getCurrentTime(int)",
                 audioID, error);
    }
    return seconds;
}

bool AudioEngineImpl::setCurrentTime(int audioID, float time) {
    AudioPlayer* player = findPlayer(audioID);
    if (player == nullptr || !player->isStarted()) {
        return false;
    }
    if (player->isStreaming()) {
        return player->seekTo(time);
    }
    const AudioCache* cache = player->getCache();
    // While decoding is still in progress, a seek past the frames read so far is refused. Example:
    // 44100 Hz with 88200 of 441000 frames read; time 3 needs 132300 and fails, time 1.5 needs
    // 66150 and goes through.
    if (cache->getFramesRead() < cache->getTotalFrames() &&
        static_cast<float>(cache->getSampleRate()) * time > static_cast<float>(cache->getFramesRead())) {
        audioLog("E/AudioEngine-inl (641): %s: audio id = %d\n", "bool keel::AudioEngineImpl::setCurrentTime(int, float)",
                 audioID);
        return false;
    }
    return sourceCallSucceeds(audioID, 649, "bool keel::AudioEngineImpl::setCurrentTime(int, float)",
                              [&] { alSourcef(player->getSource(), AL_SEC_OFFSET, time); });
}

void AudioEngineImpl::setFinishCallback(int audioID, const std::function<void(int, const std::string&)>& callback) {
    AudioPlayer* player = findPlayer(audioID);
    if (player != nullptr) {
        player->setFinishCallback(callback);
    }
}

void AudioEngineImpl::uncache(const std::string& filePath) {
    auto it = _caches.find(filePath);
    if (it == _caches.end()) {
        return;
    }
    // No player may keep a cache that goes.
    bool reaped = false;
    // Every player on this cache is shut down and reaped first, so no player keeps a pointer to
    // the erased cache.
    for (auto& entry : _players) {
        if (entry.second->getCache() == &it->second) {
            entry.second->shutDown();
            reaped = true;
        }
    }
    if (reaped) {
        update(0.0f);
    }
    _caches.erase(filePath);
}

void AudioEngineImpl::uncacheAll() {
    // Players go before caches for the same reason as in uncache.
    stopAll();
    _caches.clear();
}

const AudioCache* AudioEngineImpl::findCache(const std::string& filePath) const {
    auto it = _caches.find(filePath);
    return it != _caches.end() ? &it->second : nullptr;
}

bool AudioEngineImpl::isPlayerStarted(int audioID) const {
    const AudioPlayer* player = findPlayer(audioID);
    return player != nullptr && player->isStarted();
}

ALuint AudioEngineImpl::getSourceOf(int audioID) const {
    const AudioPlayer* player = findPlayer(audioID);
    // 0 means no player; callers must not treat it as a real source.
    return player != nullptr ? player->getSource() : 0;
}

} // namespace keel
