/*
 * Fills and serves the frame cache: frame records are only ever appended at the next index, and
 * buildFrame moves the animation state's track 0 to each frame's time before recording the
 * skeleton's pose. A build either continues from the cursor that the previous build left
 * (_cursorData, _cursorFrame, _cursorTrackTime) or restarts the animation from its start.
 * Completion is learnt through the overridden state event, and only while _buildingData names the
 * record being built. Marking a frame stale only sets a flag, and frameAt rebuilds such a frame
 * when it is next asked for.
 */
#include "editor-support/spine-support/SkeletonCache.h"

#include "editor-support/middleware/Texture2D.h"
#include "editor-support/spine/Animation.h"
#include "editor-support/spine/AnimationState.h"
#include "editor-support/spine/Skeleton.h"
#include "math/Mat4.h"

namespace spine {

SkeletonCache::SegmentData::~SegmentData() { setTexture(nullptr); }

// The texture pointer is taken over and the source's pointer nulled, so the one reference moves
// with it and the source's destructor releases nothing.
SkeletonCache::SegmentData::SegmentData(SegmentData&& other) noexcept
    : indexCount(other.indexCount), vertexFloatCount(other.vertexFloatCount), blendMode(other.blendMode),
      _texture(other._texture) {
    other._texture = nullptr;
}

SkeletonCache::SegmentData& SkeletonCache::SegmentData::operator=(SegmentData&& other) noexcept {
    if (this != &other) {
        // The texture held so far is released before the other's is taken over; the self-check
        // keeps a self-move from releasing the texture it keeps.
        setTexture(nullptr);
        indexCount = other.indexCount;
        vertexFloatCount = other.vertexFloatCount;
        blendMode = other.blendMode;
        _texture = other._texture;
        other._texture = nullptr;
    }
    return *this;
}

void SkeletonCache::SegmentData::setTexture(keel::middleware::Texture2D* texture) {
    keel::replaceRetained(_texture, texture);
}

void SkeletonCache::BoneTransform::toMatrix(keel::Mat4* out) const {
    *out = keel::Mat4();
    out->m[0] = a;
    out->m[1] = c;
    out->m[4] = b;
    out->m[5] = d;
    out->m[12] = x;
    out->m[13] = y;
}

SkeletonCache::FrameData::FrameData() = default;

SkeletonCache::FrameData::~FrameData() = default;

namespace {

template <typename T>
T* findOrAppend(std::vector<T>& records, size_t index) {
    if (index > records.size()) {
        return nullptr;
    }
    if (index == records.size()) {
        records.emplace_back();
    }
    return &records[index];
}

} // namespace

SkeletonCache::ColorData* SkeletonCache::FrameData::buildColorData(size_t index) {
    return findOrAppend(_colors, index);
}

SkeletonCache::SegmentData* SkeletonCache::FrameData::buildSegmentData(size_t index) {
    return findOrAppend(_segments, index);
}

size_t SkeletonCache::FrameData::getByteSize() const {
    // Capacities rather than sizes are counted, since reserved slots are held memory too; textures
    // count only as the pointers in their segments.
    return sizeof(FrameData) + _bones.capacity() * sizeof(BoneTransform) + _colors.capacity() * sizeof(ColorData) +
           _segments.capacity() * sizeof(SegmentData) + _vb.getCapacity() + _ib.getCapacity();
}

SkeletonCache::AnimationData::AnimationData(const std::string& animationName) : _animationName(animationName) {}

SkeletonCache::AnimationData::~AnimationData() { reset(); }

SkeletonCache::FrameData* SkeletonCache::AnimationData::buildFrameData(size_t index) {
    if (index > _frames.size()) {
        return nullptr;
    }
    if (index == _frames.size()) {
        // Frames live on the heap, so a FrameData pointer stays valid when _frames grows.
        _frames.push_back(new FrameData());
    }
    return _frames[index];
}

void SkeletonCache::AnimationData::reset() {
    for (FrameData* frame : _frames) {
        delete frame;
    }
    _frames.clear();
    // Releasing the pointer array as well brings getByteSize down to the record's own size after a
    // reset.
    _frames.shrink_to_fit();
    _isComplete = false;
}

size_t SkeletonCache::AnimationData::getByteSize() const {
    size_t bytes = sizeof(AnimationData) + _frames.capacity() * sizeof(FrameData*);
    for (const FrameData* frame : _frames) {
        bytes += frame->getByteSize();
    }
    return bytes;
}

SkeletonCache::SkeletonCache() = default;

SkeletonCache::~SkeletonCache() {
    for (auto& entry : _animationCaches) {
        delete entry.second;
    }
    _animationCaches.clear();
}

void SkeletonCache::clearSkeleton() {
    // Another skeleton: nothing cached holds. The records stay, players
    // keep pointers to them.
    for (auto& entry : _animationCaches) {
        entry.second->reset();
    }
    // The new skeleton's state no longer stands where building left it, so the cursor would be
    // false.
    _cursorData = nullptr;
    _buildingData = nullptr;
    SkeletonAnimation::clearSkeleton();
}

SkeletonCache::AnimationData* SkeletonCache::findAnimationData(const std::string& animationName) const {
    auto it = _animationCaches.find(animationName);
    return it != _animationCaches.end() ? it->second : nullptr;
}

SkeletonCache::AnimationData* SkeletonCache::buildAnimationData(const std::string& animationName) {
    if (AnimationData* data = findAnimationData(animationName)) {
        return data;
    }
    // A new record is made only for a name the current skeleton can play, but an existing record
    // is returned even when it can't.
    if (findAnimation(animationName) == nullptr) {
        return nullptr;
    }
    auto* data = new AnimationData(animationName);
    _animationCaches[animationName] = data;
    return data;
}

void SkeletonCache::updateToFrame(const std::string& animationName, int toFrameIdx) {
    updateToFrame(findAnimationData(animationName), toFrameIdx);
}

void SkeletonCache::updateToFrame(AnimationData* data, int toFrameIdx) {
    // -1 means build until the animation ends; anything lower is ignored.
    if (data == nullptr || toFrameIdx < -1) {
        return;
    }
    keel::ScopedRetain keep(this);
    // -1 wraps to the largest size_t here, but target is only read when toFrameIdx is not -1.
    const size_t target = static_cast<size_t>(toFrameIdx);
    // With 3 frames and toFrameIdx 5, frames 3, 4 and 5 are built and the loop stops at a count of
    // 6. It stops earlier when the animation ends or a build fails.
    while (!data->isEnded() && (toFrameIdx == -1 || data->getFrameCount() <= target)) {
        if (!buildFrame(*data, data->getFrameCount())) {
            return;
        }
    }
    if (toFrameIdx != -1) {
        frameAt(data, toFrameIdx);
    }
}

SkeletonCache::FrameData* SkeletonCache::frameAt(AnimationData* animationData, int index) {
    if (animationData == nullptr || index < 0) {
        return nullptr;
    }
    FrameData* frame = animationData->getFrameData(static_cast<size_t>(index));
    if (frame != nullptr && frame->isStale()) {
        keel::ScopedRetain keep(this);
        if (!buildFrame(*animationData, static_cast<size_t>(index))) {
            // Nothing to build it with any more: it shows nothing.
            renderAnimationFrame(*frame);
        }
        // The pointer is read again because a listener running during the build may have reset the
        // record, leaving no frame at that index.
        frame = animationData->getFrameData(static_cast<size_t>(index));
    }
    return frame;
}

void SkeletonCache::updateAllAnimationCache() {
    for (auto& entry : _animationCaches) {
        for (FrameData* frame : entry.second->_frames) {
            // Nothing is rebuilt here; the cost falls on frameAt, one frame at a time.
            frame->_stale = true;
        }
    }
}

void SkeletonCache::updateAnimationCache(const std::string& animationName) {
    if (AnimationData* data = findAnimationData(animationName)) {
        for (FrameData* frame : data->_frames) {
            frame->_stale = true;
        }
    }
}

size_t SkeletonCache::getByteSize() const {
    size_t bytes = 0;
    for (const auto& entry : _animationCaches) {
        bytes += entry.second->getByteSize();
    }
    return bytes;
}

void SkeletonCache::update(float dt) { advance(dt); }

void SkeletonCache::render(float) {}

void SkeletonCache::beginSchedule() {}

void SkeletonCache::stopSchedule() {}

void SkeletonCache::onAnimationStateEvent(TrackEntry* entry, EventType type, Event* event) {
    SkeletonAnimation::onAnimationStateEvent(entry, type, event);
    // The base class forwards the event to the listeners first. A complete event marks a record
    // only during a build.
    if (type != EventType_Complete || _buildingData == nullptr || entry == nullptr ||
        entry->getAnimation() == nullptr) {
        return;
    }
    const String& name = entry->getAnimation()->getName();
    // Comparing names keeps a complete event of another animation on the same state from ending
    // the record being built.
    if (_buildingData->_animationName == (name.buffer() != nullptr ? name.buffer() : "")) {
        _buildingData->_isComplete = true;
    }
}

bool SkeletonCache::standsAt(const AnimationData& data, size_t index) {
    // The record and frame must match, and track 0 must still play that animation at exactly the
    // recorded track time; any outside set or update of the state breaks one of these and forces a
    // restart.
    if (_cursorData != &data || _cursorFrame != index) {
        return false;
    }
    // Someone else may have moved the state since (it is reachable as a
    // skeleton animation): then the animation starts over.
    AnimationState* state = getState();
    TrackEntry* entry = state != nullptr ? state->getCurrent(0) : nullptr;
    return entry != nullptr && entry->getAnimation() == findAnimation(data._animationName) &&
           entry->getTrackTime() == _cursorTrackTime;
}

bool SkeletonCache::buildFrame(AnimationData& data, size_t index) {
    if (getState() == nullptr || findAnimation(data._animationName) == nullptr) {
        return false;
    }
    FrameData* frame = data.buildFrameData(index);
    if (frame == nullptr) {
        return false;
    }
    _buildingData = &data;
    // Frame k is k + 1 steps in. The state's track time lands on that time
    // exactly (the step is the difference, which floats hold exactly this
    // close): summed frame times drift, and would move the end by a frame.
    const auto time = static_cast<float>(static_cast<double>(index + 1) / 60);
    AnimationState* state = getState();
    if (index > 0 && standsAt(data, index - 1)) {
        // Continuing from frame 3 (track time about 4/60) to frame 4 advances by 5/60 minus that
        // track time, about one step.
        advance(time - state->getCurrent(0)->getTrackTime());
    } else {
        // From the animation's start, then straight to the frame's time.
        _cursorData = nullptr;
        setAnimation(0, data._animationName, false);
        advance(time);
    }
    // Cleared before the listener check below, so complete events outside a build mark no record.
    _buildingData = nullptr;
    // A listener may have taken the skeleton (and the frame's record) away.
    frame = data.getFrameData(index);
    if (frame == nullptr) {
        return false;
    }
    renderAnimationFrame(*frame);
    state = getState();
    TrackEntry* entry = state != nullptr ? state->getCurrent(0) : nullptr;
    if (entry != nullptr) {
        _cursorData = &data;
        _cursorFrame = index;
        // The track time actually reached is stored, not the one asked for, so standsAt can
        // compare it exactly on the next build.
        _cursorTrackTime = entry->getTrackTime();
    } else {
        _cursorData = nullptr;
    }
    return true;
}

} // namespace spine
