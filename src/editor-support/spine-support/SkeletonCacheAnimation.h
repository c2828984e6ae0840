#pragma once

// The player of cached skeletons: it replays the frames a SkeletonCache
// recorded, at the node of a scene. In the shared mode every player of one
// uuid uses the cache the SkeletonCacheMgr keeps for it; otherwise the player
// owns a cache of its own. Each player keeps its own animation, time, frame,
// play count and queue of animations to come; in the middleware update it
// moves its time on and asks the cache for the frames it reaches (at most
// kFramesBuiltPerUpdate new ones per update), and in the render it copies
// the current frame into the shared mesh buffers (one draw batch per
// segment), recolouring only when the node colour or premultiplication asks
// for it, and moves the nodes attached to bones.
//
// After t seconds of play the player shows frame floor(t * 60), the pose
// one step further on; a pass ends at the update whose frame index reaches
// the last frame. An animation set once rests there; a looping one starts
// again at frame 0. Each pass calls the end and then the complete
// listener once, with the animation's name; the start listener hears the
// first update of a play. A queued animation starts once the current one has
// rested for its delay (counted from the end of the last pass, shown on the
// last frame meanwhile). Listeners may set or queue animations or destroy
// the player; nothing of the pass they interrupt runs after them.
//
// A player of a uuid without skeleton data draws nothing (it says so once).
// After destroy every call does nothing and returns its failure value.

#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "base/Ref.h"
#include "editor-support/middleware/MiddlewareManager.h"
#include "editor-support/spine-support/BatchMaterials.h"
#include "editor-support/spine-support/SkeletonCache.h"
#include "math/Color.h"
#include "math/Mat4.h"

namespace keel {
namespace renderer {
class EffectVariant;
class NodeProxy;
} // namespace renderer
} // namespace keel

namespace spine {

class Animation;
class Attachment;
class AttachUtilBase;
class Bone;
class Skeleton;
class Slot;

class SkeletonCacheAnimation : public keel::Ref, public keel::middleware::IMiddleware {
public:
    using AniListener = std::function<void(std::string)>;

    // An animation waiting in the queue.
    struct AniQueueData {
        std::string animationName;
        bool loop = false;
        float delay = 0;
    };

    // The most frames one update has the cache build beyond the player's
    // frame (a second's worth): a long step catches up over a few updates,
    // showing the newest frame built meanwhile.
    static constexpr int32_t kFramesBuiltPerUpdate = 60;

    // Registers with the middleware manager.
    SkeletonCacheAnimation(const std::string& uuid, bool isShare);
    ~SkeletonCacheAnimation() override;
    SkeletonCacheAnimation(const SkeletonCacheAnimation&) = delete;
    SkeletonCacheAnimation& operator=(const SkeletonCacheAnimation&) = delete;

    // IMiddleware.
    void update(float dt) override;
    void render(float dt) override;
    uint32_t getRenderOrder() const override;

    // Plays the named animation from its first frame, once or in a loop
    // (an unknown name is logged and plays nothing). The queue stays.
    void setAnimation(const std::string& name, bool loop);
    // Queues an animation to start `delay` seconds after the current one
    // has ended.
    void addAnimation(const std::string& name, bool loop, float delay = 0);

    // The cache's skeleton and data; null when there is none.
    Animation* findAnimation(const std::string& name) const;
    Bone* findBone(const std::string& boneName) const;
    Slot* findSlot(const std::string& slotName) const;
    Attachment* getAttachment(const std::string& slotName, const std::string& attachmentName) const;
    Skeleton* getSkeleton() const;
    void setToSetupPose();
    void setBonesToSetupPose();
    void setSlotsToSetupPose();
    // On the cache's skeleton; every cached frame of the cache (every
    // player of a shared one sees it) is built again.
    void setSkin(const std::string& skinName);
    void setSkin(const char* skinName);
    // False without a skeleton.
    bool setAttachment(const std::string& slotName, const std::string& attachmentName);
    bool setAttachment(const std::string& slotName, const char* attachmentName);
    void updateAnimationCache(const std::string& animationName);
    void updateAllAnimationCache();

    void setTimeScale(float scale) { _timeScale = scale; }
    float getTimeScale() const { return _timeScale; }
    void paused(bool value) { _paused = value; }
    void setColor(const keel::Color4B& color);
    void setBatchEnabled(bool enabled) { _batch = enabled; }
    void setOpacityModifyRGB(bool value) { _premultipliedAlpha = value; }
    bool isOpacityModifyRGB() const { return _premultipliedAlpha; }
    void setUseTint(bool enabled) { _useTint = enabled; }
    void setStartListener(const AniListener& listener) { _startListener = listener; }
    void setEndListener(const AniListener& listener) { _endListener = listener; }
    void setCompleteListener(const AniListener& listener) { _completeListener = listener; }
    // Each holds one reference; the same object again changes nothing.
    void bindNodeProxy(keel::renderer::NodeProxy* node);
    void setEffect(keel::renderer::EffectVariant* effect);
    void setAttachUtil(AttachUtilBase* attachUtil);

    // Registers with (or leaves) the middleware manager.
    void beginSchedule();
    void stopSchedule();
    void onEnable() { beginSchedule(); }
    void onDisable() { stopSchedule(); }
    // Leaves the manager and lets go of the cache, the queue, the attach
    // utility, the node and the effect; may be called again.
    void destroy();

    SkeletonCache* getSkeletonCache() const { return _skeletonCache; }
    SkeletonCache::AnimationData* getAnimationData() const { return _animationData; }
    const std::string& getAnimationName() const { return _animationName; }
    int32_t getCurFrameIndex() const { return _curFrameIndex; }
    int32_t getPlayCount() const { return _playCount; }
    // Nothing is playing: the last play ended, or none began.
    bool isAniComplete() const { return _isAniComplete; }
    size_t getQueuedCount() const { return _animationQueue.size() + (_headAnimation != nullptr ? 1 : 0); }

private:
    // A pass ended: counts it, rests or starts over, tells the listeners.
    void endPass(int32_t lastFrame, uint32_t generation);
    // Whether a listener destroyed the player or changed its animation.
    bool interrupted(uint32_t generation) const;
    void drawFrame(const SkeletonCache::FrameData& frame);
    void syncAttachedNodes(const SkeletonCache::FrameData& frame);

    float _timeScale = 1;
    bool _paused = false;
    bool _batch = false;
    keel::Color4F _nodeColor{1, 1, 1, 1};
    bool _premultipliedAlpha = false;
    keel::renderer::NodeProxy* _nodeProxy = nullptr;
    keel::renderer::EffectVariant* _effect = nullptr;
    AniListener _startListener;
    AniListener _endListener;
    AniListener _completeListener;
    SkeletonCache* _skeletonCache = nullptr;
    SkeletonCache::AnimationData* _animationData = nullptr;
    int32_t _curFrameIndex = -1;
    float _accTime = 0;
    int32_t _playCount = 0;
    int32_t _playTimes = 0;
    bool _isAniComplete = true;
    std::string _animationName;
    bool _useTint = false;
    std::deque<AniQueueData> _animationQueue;
    std::unique_ptr<AniQueueData> _headAnimation;
    AttachUtilBase* _attachUtil = nullptr;

    // Changes with every setAnimation: a listener's change ends the pass.
    uint32_t _generation = 0;
    BatchMaterials _materials;
    std::vector<keel::Mat4> _boneMatrices;
};

} // namespace spine
