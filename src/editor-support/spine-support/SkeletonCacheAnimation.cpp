/*
 * Plays back the frames a SkeletonCache records, for one scene node. update advances the player's
 * clock, turns it into a frame index, has the cache build frames up to that index within a
 * per-update budget, and ends passes by looping, resting or starting the next queued animation.
 * render copies the current frame into the manager's shared mesh buffer and moves nodes attached
 * to bones. Listeners may re-enter setAnimation or destroy, so update and endPass record
 * _generation before calling them and stop through interrupted once it changes or the cache is
 * gone. The cache is either shared through SkeletonCacheMgr or owned by the player, and destroy
 * releases it once in either case.
 */
#include "editor-support/spine-support/SkeletonCacheAnimation.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "base/Log.h"
#include "editor-support/middleware/MeshBuffer.h"
#include "editor-support/middleware/Texture2D.h"
#include "editor-support/spine-support/AttachUtilBase.h"
#include "editor-support/spine-support/CacheModeAttachUtil.h"
#include "editor-support/spine-support/MeshWriting.h"
#include "editor-support/spine-support/SkeletonCacheMgr.h"
#include "editor-support/spine/Skeleton.h"
#include "renderer/core/EffectVariant.h"
#include "renderer/scene/NodeProxy.h"
#include "renderer/scene/assembler/CustomAssembler.h"

namespace spine {

using keel::middleware::IOBuffer;
using keel::middleware::MeshBuffer;
using FrameData = SkeletonCache::FrameData;

namespace {

// Frames past the 120 s a cache holds are never asked for.
constexpr float kMaxFrameIndex = 1e6f;

// The frame shown after `seconds`: sums of frame times land a hair under a
// whole frame, so a thousandth of a frame is forgiven.
int32_t frameIndexOf(float seconds) {
    // Example with 1/60 s frames: six steps of 1/60 may sum to 0.09999 s, which is 5.9994 frames.
    // The added 0.001 lifts that to 6.0004, so floor gives frame 6, not 5.
    const float frames = std::floor(seconds / SkeletonCache::kFrameTime + 0.001f);
    // A non-positive result, or NaN (since NaN > 0 is false), gives frame 0. The clamp to
    // kMaxFrameIndex happens in float before the cast, so the int32 conversion stays in range.
    return frames > 0 ? static_cast<int32_t>(frames < kMaxFrameIndex ? frames : kMaxFrameIndex) : 0;
}

// Calls a listener through a copy: it may replace itself.
void callListener(const SkeletonCacheAnimation::AniListener& listener, const std::string& name) {
    if (listener) {
        // The copy stays alive even if the listener assigns a new function to the member it came
        // from. Without the copy, that assignment would destroy the callable while it is running.
        const SkeletonCacheAnimation::AniListener copy = listener;
        copy(name);
    }
}


} // namespace

SkeletonCacheAnimation::SkeletonCacheAnimation(const std::string& uuid, bool isShare) {
    if (isShare) {
        // In the shared mode the manager keeps the cache, so the player takes its own reference
        // here, and destroy's release gives it back.
        _skeletonCache = SkeletonCacheMgr::getInstance()->buildSkeletonCache(uuid);
        _skeletonCache->retain();
    } else {
        // The creation reference is the player's.
        _skeletonCache = new SkeletonCache();
        _skeletonCache->initWithUUID(uuid);
    }
    // The player stays scheduled and callable without a skeleton; setAnimation then skips its
    // not-found log.
    if (_skeletonCache->getSkeleton() == nullptr) {
        keel::log("Spine: the cached skeleton animation of the uuid %s has no skeleton and draws nothing",
                  uuid.c_str());
    }
    beginSchedule();
}

SkeletonCacheAnimation::~SkeletonCacheAnimation() { destroy(); }

void SkeletonCacheAnimation::destroy() {
    // Leaving the timer first stops further update and render calls before the state below is torn
    // down.
    keel::middleware::MiddlewareManager::getInstance()->removeTimer(this);
    _animationData = nullptr;
    if (_skeletonCache != nullptr) {
        SkeletonCache* cache = _skeletonCache;
        // The member is cleared before release, so anything reached while the cache is let go sees
        // the player as destroyed through interrupted.
        _skeletonCache = nullptr;
        cache->release();
    }
    _animationQueue.clear();
    _headAnimation.reset();
    _materials.clear();
    keel::replaceRetained<AttachUtilBase>(_attachUtil, nullptr);
    keel::replaceRetained<keel::renderer::NodeProxy>(_nodeProxy, nullptr);
    keel::replaceRetained<keel::renderer::EffectVariant>(_effect, nullptr);
    // An update or endPass whose listener called destroy sees the changed generation, as well as
    // the null cache, and returns without touching the cleared state.
    ++_generation;
}

void SkeletonCacheAnimation::beginSchedule() {
    // After destroy there is no cache, so onEnable does not register the player again.
    if (_skeletonCache != nullptr) {
        keel::middleware::MiddlewareManager::getInstance()->addTimer(this);
    }
}

void SkeletonCacheAnimation::stopSchedule() { keel::middleware::MiddlewareManager::getInstance()->removeTimer(this); }

uint32_t SkeletonCacheAnimation::getRenderOrder() const {
    // A player without a bound node reports render order 0.
    return _nodeProxy != nullptr ? static_cast<uint32_t>(_nodeProxy->getRenderOrder()) : 0;
}

void SkeletonCacheAnimation::setAnimation(const std::string& name, bool loop) {
    if (_skeletonCache == nullptr) {
        return;
    }
    // A _playTimes of 0 means unlimited passes, because endPass only rests once a positive count
    // is reached.
    _playTimes = loop ? 0 : 1;
    _animationName = name;
    // The data belongs to the cache, so players of one shared cache see the same built frames.
    _animationData = _skeletonCache->buildAnimationData(name);
    if (_animationData == nullptr && _skeletonCache->getSkeleton() != nullptr) {
        keel::log("Spine: Animation not found: %s", name.c_str());
    }
    // An unknown animation ends at once: the queue goes on.
    _isAniComplete = _animationData == nullptr;
    // Zero time and a zero play count make the next update fire the start listener, which needs
    // both.
    _playCount = 0;
    _curFrameIndex = 0;
    _accTime = 0;
    // Any update or endPass that is running the listener which called here notices the new
    // generation and abandons the old pass.
    ++_generation;
}

void SkeletonCacheAnimation::addAnimation(const std::string& name, bool loop, float delay) {
    if (_skeletonCache == nullptr) {
        return;
    }
    AniQueueData queued;
    queued.animationName = name;
    queued.loop = loop;
    // A negative delay, or one that is not a number, waits for nothing.
    queued.delay = delay >= 0 ? delay : 0;
    // The queue is consumed only once the current play is complete.
    _animationQueue.push_back(queued);
}

bool SkeletonCacheAnimation::interrupted(uint32_t generation) const {
    return _skeletonCache == nullptr || _generation != generation;
}

void SkeletonCacheAnimation::update(float dt) {
    if (_paused || _skeletonCache == nullptr) {
        return;
    }
    // Holds the player while the listeners below run, since they may destroy it.
    keel::ScopedRetain keep(this);
    // Example: dt 0.016 with time scale 2 and global scale 1 gives 0.032 s, about two frames at 60
    // per second.
    float scaled = dt * _timeScale * SkeletonAnimation::getGlobalTimeScale();
    if (!(scaled > 0)) {
        // Time does not run backwards here (nor as NaN).
        scaled = 0;
    }

    if (_isAniComplete) {
        // Resting on the last frame, or waiting for the next in the queue.
        if (_headAnimation == nullptr) {
            if (_animationQueue.empty()) {
                return;
            }
            // The front entry becomes _headAnimation, and its delay is measured with _accTime,
            // which endPass or setAnimation left at zero.
            _headAnimation.reset(new AniQueueData(_animationQueue.front()));
            _animationQueue.pop_front();
        }
        _accTime += scaled;
        // The test is strictly greater, so even a zero delay waits for an update with positive
        // time. Example: a delay of 0.5 with 0.2 s steps starts on the third step, when 0.6 > 0.5.
        if (_accTime > _headAnimation->delay) {
            // The entry is copied out and the head slot emptied before setAnimation, so
            // getQueuedCount no longer counts the started animation.
            const AniQueueData next = *_headAnimation;
            _headAnimation.reset();
            setAnimation(next.animationName, next.loop);
        }
        return;
    }
    if (_animationData == nullptr) {
        return;
    }

    const uint32_t generation = _generation;
    // This holds only on the first pass of a play, because looping passes keep _playCount above
    // zero.
    if (_accTime <= 0.00001f && _playCount == 0) {
        callListener(_startListener, _animationName);
        // The start listener may have set another animation or destroyed the player, and that new
        // state must not receive this update's time.
        if (interrupted(generation)) {
            return;
        }
    }
    _accTime += scaled;
    const int32_t frameIdx = frameIndexOf(_accTime);
    SkeletonCache::AnimationData* data = _animationData;
    int32_t shown = frameIdx;
    // Once the cache has recorded the animation's end, every frame exists and nothing more is
    // built.
    if (!data->isEnded()) {
        // Frames already built are free; new ones at most a budget past this
        // player's frame. A long step builds the rest over the next updates,
        // and players in step on one cache together build no more than one.
        const int32_t built = static_cast<int32_t>(data->getFrameCount()) - 1;
        // Example: with 10 frames built (built = 9) and the current frame at 5, reach = max(9, 65)
        // = 65. A jump to frame 200 shows frame 65 now and frame 125 on the next update.
        const int32_t reach = std::max(built, _curFrameIndex + kFramesBuiltPerUpdate);
        shown = std::min(frameIdx, reach);
        // isEnded is read again after this call, since building can reach the animation's end.
        _skeletonCache->updateToFrame(data, shown);
        if (interrupted(generation)) {
            return;
        }
    }
    const auto lastFrame = static_cast<int32_t>(data->getFrameCount()) - 1;
    // The unclamped frameIdx is compared, so a long step past the end ends the pass at once. The
    // lastFrame >= 0 test excludes an ended animation that has no frames.
    if (data->isEnded() && lastFrame >= 0 && frameIdx >= lastFrame) {
        endPass(lastFrame, generation);
        return;
    }
    _curFrameIndex = shown;
}

void SkeletonCacheAnimation::endPass(int32_t lastFrame, uint32_t generation) {
    ++_playCount;
    // Time past the last frame is dropped, so the next pass, or a queued animation's delay, counts
    // from zero.
    _accTime = 0;
    // Example: a play-once animation (_playTimes 1) makes _playCount 1 at its first end and rests
    // on lastFrame. A loop (_playTimes 0) returns to frame 0 after each pass.
    if (_playTimes > 0 && _playCount >= _playTimes) {
        _curFrameIndex = lastFrame;
        _playCount = 0;
        _isAniComplete = true;
    } else {
        _curFrameIndex = 0;
    }
    const std::string name = _animationName;
    callListener(_endListener, name);
    // If the end listener set an animation or destroyed the player, the complete listener is
    // skipped for the old pass.
    if (interrupted(generation)) {
        return;
    }
    callListener(_completeListener, name);
}

Animation* SkeletonCacheAnimation::findAnimation(const std::string& name) const {
    // Each lookup here forwards to the cache and returns null after destroy.
    return _skeletonCache != nullptr ? _skeletonCache->findAnimation(name) : nullptr;
}

Bone* SkeletonCacheAnimation::findBone(const std::string& boneName) const {
    return _skeletonCache != nullptr ? _skeletonCache->findBone(boneName) : nullptr;
}

Slot* SkeletonCacheAnimation::findSlot(const std::string& slotName) const {
    return _skeletonCache != nullptr ? _skeletonCache->findSlot(slotName) : nullptr;
}

Attachment* SkeletonCacheAnimation::getAttachment(const std::string& slotName,
                                                  const std::string& attachmentName) const {
    return _skeletonCache != nullptr ? _skeletonCache->getAttachment(slotName, attachmentName) : nullptr;
}

Skeleton* SkeletonCacheAnimation::getSkeleton() const {
    return _skeletonCache != nullptr ? _skeletonCache->getSkeleton() : nullptr;
}

void SkeletonCacheAnimation::setToSetupPose() {
    if (_skeletonCache != nullptr) {
        _skeletonCache->setToSetupPose();
    }
}

void SkeletonCacheAnimation::setBonesToSetupPose() {
    if (_skeletonCache != nullptr) {
        _skeletonCache->setBonesToSetupPose();
    }
}

void SkeletonCacheAnimation::setSlotsToSetupPose() {
    if (_skeletonCache != nullptr) {
        _skeletonCache->setSlotsToSetupPose();
    }
}

void SkeletonCacheAnimation::setSkin(const std::string& skinName) { setSkin(skinName.c_str()); }

void SkeletonCacheAnimation::setSkin(const char* skinName) {
    if (_skeletonCache == nullptr) {
        return;
    }
    _skeletonCache->setSkin(skinName);
    // Recorded frames hold baked vertices and colours, so they must be rebuilt to show the new
    // skin.
    _skeletonCache->updateAllAnimationCache();
}

bool SkeletonCacheAnimation::setAttachment(const std::string& slotName, const std::string& attachmentName) {
    return setAttachment(slotName, attachmentName.c_str());
}

bool SkeletonCacheAnimation::setAttachment(const std::string& slotName, const char* attachmentName) {
    if (_skeletonCache == nullptr) {
        return false;
    }
    const bool result = _skeletonCache->setAttachment(slotName, attachmentName);
    // The cache is rebuilt even when setAttachment reports failure.
    _skeletonCache->updateAllAnimationCache();
    return result;
}

void SkeletonCacheAnimation::updateAnimationCache(const std::string& animationName) {
    if (_skeletonCache != nullptr) {
        _skeletonCache->updateAnimationCache(animationName);
    }
}

void SkeletonCacheAnimation::updateAllAnimationCache() {
    if (_skeletonCache != nullptr) {
        _skeletonCache->updateAllAnimationCache();
    }
}

// The colour is stored on the 0..1 scale. render replaces its alpha with the node's opacity each
// frame, so only r, g and b take effect.
void SkeletonCacheAnimation::setColor(const keel::Color4B& color) { _nodeColor = keel::Color4F(color); }

void SkeletonCacheAnimation::bindNodeProxy(keel::renderer::NodeProxy* node) {
    if (_skeletonCache != nullptr) {
        // After destroy the player takes no new references.
        keel::replaceRetained(_nodeProxy, node);
    }
}

void SkeletonCacheAnimation::setEffect(keel::renderer::EffectVariant* effect) {
    if (_skeletonCache != nullptr) {
        keel::replaceRetained(_effect, effect);
    }
}

void SkeletonCacheAnimation::setAttachUtil(AttachUtilBase* attachUtil) {
    if (_skeletonCache != nullptr) {
        keel::replaceRetained(_attachUtil, attachUtil);
    }
}

void SkeletonCacheAnimation::render(float) {
    keel::renderer::CustomAssembler* assembler = BatchMaterials::startFrame(_nodeProxy, _effect, _batch);
    // Nothing is drawn without an assembler from startFrame.
    if (assembler == nullptr) {
        return;
    }
    if (_skeletonCache == nullptr || _animationData == nullptr ||
        !keel::middleware::MiddlewareManager::getInstance()->isRendering()) {
        return;
    }
    // Built here when no update reached it yet (an animation set after this
    // frame's update), or again when a skin or attachment change left it stale.
    if (!_animationData->isEnded() && _curFrameIndex >= 0 &&
        _animationData->getFrameCount() <= static_cast<size_t>(_curFrameIndex)) {
        // Example: after setAnimation within this frame, _curFrameIndex is 0 and no frames exist,
        // so frame 0 is built here.
        _skeletonCache->updateToFrame(_animationData, _curFrameIndex);
    }
    const FrameData* frame = _skeletonCache->frameAt(_animationData, _curFrameIndex);
    if (frame == nullptr) {
        return;
    }
    // Node opacity on the 0..255 scale becomes the 0..1 alpha that wordsOf multiplies in.
    _nodeColor.a = _nodeProxy->getRealOpacity() / 255.0f;
    // A frame without geometry, such as a transparent skeleton, still moves attached nodes, since
    // its bones were recorded.
    if (!frame->getSegments().empty() && !frame->getColors().empty()) {
        drawFrame(*frame);
    }
    syncAttachedNodes(*frame);
}

namespace {

// The vertex colour words of a colour range under the node colour.
struct ColorWords {
    uint32_t light = 0;
    uint32_t dark = 0;
};

ColorWords wordsOf(const SkeletonCache::ColorData& color, const keel::Color4F& node, bool premultiplied) {
    // Example: cached alpha 200 under node alpha 0.5 gives 100. When premultiplied, the multiplier
    // is 100/255, so a cached red of 255 becomes 100. The dark word's alpha is 255 when
    // premultiplied and 0 otherwise.
    const float alpha = clamp255(color.finalColor.a * node.a);
    const float multiplier = premultiplied ? alpha / 255 : 1;
    ColorWords words;
    words.light = packColor(clamp255(color.finalColor.r * multiplier * node.r),
                            clamp255(color.finalColor.g * multiplier * node.g),
                            clamp255(color.finalColor.b * multiplier * node.b), alpha);
    words.dark = packColor(clamp255(color.darkColor.r * multiplier * node.r),
                           clamp255(color.darkColor.g * multiplier * node.g),
                           clamp255(color.darkColor.b * multiplier * node.b), premultiplied ? 255 : 0);
    return words;
}

// The tolerance lets colours that are white within float noise skip recolouring.
bool differsFromOne(float value) { return std::fabs(value - 1) > 0.0001f; }

} // namespace

void SkeletonCacheAnimation::drawFrame(const FrameData& frame) {
    keel::middleware::MiddlewareManager* manager = keel::middleware::MiddlewareManager::getInstance();
    auto* assembler = static_cast<keel::renderer::CustomAssembler*>(_nodeProxy->getAssembler());
    MeshBuffer& mesh = *manager->getMeshBuffer(_useTint ? 6 : 5);
    IOBuffer& vb = mesh.getVB();
    IOBuffer& ib = mesh.getIB();
    // A 20-byte output vertex holds position, uv and the light word at byte 16. Tint adds the dark
    // word at byte 20, matching the cached layout.
    const size_t vertexBytes = _useTint ? 24 : 20;
    // With a white, opaque node and no premultiplication, the cached colour words are copied as
    // they stand.
    const bool needColor = differsFromOne(_nodeColor.r) || differsFromOne(_nodeColor.g) ||
                           differsFromOne(_nodeColor.b) || differsFromOne(_nodeColor.a) || _premultipliedAlpha;
    const float* world = _nodeProxy->getWorldMatrix().m;

    const std::vector<SkeletonCache::ColorData>& colors = frame.getColors();
    size_t colorIndex = 0;
    // colors is not empty here, because render only calls drawFrame when the frame has colours.
    ColorWords words = needColor ? wordsOf(colors[0], _nodeColor, _premultipliedAlpha) : ColorWords();

    const uint8_t* frameVertices = frame.getVB().getBuffer();
    const size_t frameVertexBytes = frame.getVB().getCurPos();
    const auto* frameIndices = reinterpret_cast<const uint16_t*>(frame.getIB().getBuffer());
    const size_t frameIndexCount = frame.getIB().getCurPos() / 2;
    size_t vertexOffset = 0; // bytes into the frame's vertices
    size_t indexOffset = 0;  // indices into the frame's indices
    size_t batchIndex = 0;
    // Segments lie back to back in the frame's buffers, so the offsets advance for every segment,
    // skipped ones included.
    for (const SkeletonCache::SegmentData& segment : frame.getSegments()) {
        const size_t segmentBytes = static_cast<size_t>(segment.vertexFloatCount) * 4;
        const auto vertexCount = static_cast<size_t>(segment.vertexFloatCount) / SkeletonCache::kVertexFloats;
        const auto indexCount = static_cast<size_t>(segment.indexCount);
        const size_t firstByte = vertexOffset;
        const size_t firstIndex = indexOffset;
        vertexOffset += segmentBytes;
        indexOffset += indexCount;
        keel::middleware::Texture2D* texture = segment.getTexture();
        keel::renderer::Texture2D* native = texture != nullptr ? texture->getNativeTexture() : nullptr;
        // A segment without a texture, or one reaching past the recorded bytes or indices, is
        // skipped.
        if (native == nullptr || vertexCount == 0 || indexCount == 0 || vertexOffset > frameVertexBytes ||
            indexOffset > frameIndexCount) {
            continue;
        }
        const size_t outBytes = vertexCount * vertexBytes;
        // When space runs short, only this segment is skipped; later ones still try.
        if (!reserveMeshSpace(mesh, outBytes, indexCount * 2)) {
            continue;
        }
        uint8_t* out = vb.getBuffer() + vb.getCurPos();
        const uint8_t* in = frameVertices + firstByte;
        if (_useTint) {
            // With tint the cached vertex is copied whole. Without tint, only its first 20 bytes
            // are copied, leaving out the dark word.
            std::memcpy(out, in, outBytes);
        } else {
            for (size_t i = 0; i < vertexCount; ++i) {
                std::memcpy(out + i * 20, in + i * SkeletonCache::kVertexBytes, 20);
            }
        }
        if (_batch) {
            // In batch mode positions are moved to world space on the CPU with the node's world
            // matrix.
            transformPositions(out, vertexCount, vertexBytes, world);
        }
        if (needColor) {
            // This offset, in floats, is matched against the colour ranges, whose
            // vertexFloatOffset holds each range's end. colorIndex carries over between segments
            // because ranges follow the frame's vertex order.
            size_t floatOffset = firstByte / 4;
            for (size_t i = 0; i < vertexCount; ++i, floatOffset += SkeletonCache::kVertexFloats) {
                // Past the current range's end: the next range (ranges may be empty).
                while (colorIndex + 1 < colors.size() &&
                       floatOffset >= static_cast<size_t>(colors[colorIndex].vertexFloatOffset)) {
                    ++colorIndex;
                    words = wordsOf(colors[colorIndex], _nodeColor, _premultipliedAlpha);
                }
                std::memcpy(out + i * vertexBytes + 16, &words.light, 4);
                if (_useTint) {
                    std::memcpy(out + i * vertexBytes + 20, &words.dark, 4);
                }
            }
        }
        // Indices are rebased onto this segment's first vertex in the shared buffer. Example: with
        // 100 vertices already written, base is 100, so a cached index 3 becomes 103.
        const auto base = static_cast<uint16_t>(vb.getCurPos() / vertexBytes);
        const size_t indexStart = ib.getCurPos() / 2;
        // The segment is dropped when copyIndices returns vertexCount or more. The buffers are not
        // moved, so the next segment overwrites what was written.
        if (copyIndices(frameIndices + firstIndex, indexCount, base,
                        reinterpret_cast<uint16_t*>(ib.getBuffer() + ib.getCurPos())) >= vertexCount) {
            continue;
        }
        // batchIndex counts drawn segments only, so skipped segments leave no gap among the
        // assembler's batches.
        _materials.setUp(*assembler, batchIndex, _effect, native, segment.blendMode, _useTint, _batch,
                         _premultipliedAlpha);
        assembler->updateIABuffer(batchIndex, mesh.getVertexBuffer(), mesh.getIndexBuffer());
        assembler->updateIARange(batchIndex, static_cast<int32_t>(indexStart), static_cast<int32_t>(indexCount));
        // The buffers advance only after the batch has been set up, keeping indexStart and the
        // written data in step.
        vb.move(outBytes);
        ib.move(indexCount * 2);
        ++batchIndex;
    }
}

void SkeletonCacheAnimation::syncAttachedNodes(const FrameData& frame) {
    // Only a CacheModeAttachUtil is synced from cached bones; any other attach utility is left
    // alone.
    auto* attachUtil = dynamic_cast<CacheModeAttachUtil*>(_attachUtil);
    if (attachUtil == nullptr) {
        return;
    }
    const std::vector<SkeletonCache::BoneTransform>& bones = frame.getBones();
    // Nodes hang on bones by index: bones past the last node need no matrix.
    _boneMatrices.resize(std::min(bones.size(), attachUtil->getAttachedNodes().size()));
    for (size_t i = 0; i < _boneMatrices.size(); ++i) {
        // Example: with 30 bones and 4 attached nodes, only bones 0 to 3 become matrices.
        bones[i].toMatrix(&_boneMatrices[i]);
    }
    attachUtil->syncAttachedNode(_nodeProxy, _boneMatrices.data(), _boneMatrices.size());
}

} // namespace spine
