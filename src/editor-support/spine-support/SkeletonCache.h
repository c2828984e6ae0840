#pragma once

// A skeleton whose animations are played once, at a fixed 60 frames per
// second, and recorded frame by frame for cached players to replay
// (SkeletonCacheAnimation): per frame the bone transforms, the vertices (two
// colours, 24 bytes each) and indices of every visible attachment, the colour
// ranges and the draw segments (one texture and blend mode each). Replaying a
// frame is a copy and, when the node colour or premultiplication asks for
// it, a colour pass. Vertex effects and slot ranges do not apply here.
//
// Frame k of an animation holds its pose after k + 1 steps of 1/60 s from
// the animation's start (frame 0: one step in). Frames are built in order,
// as far as players ask; the last one of a complete animation is the frame
// during which the runtime reported it complete, and caching stops without
// completing after 120 seconds.
//
// The cache is never scheduled or drawn itself. It builds one animation at a
// time on its own skeleton and state; asking for another animation leaves
// the first where it is, and building it again later starts from where it
// stopped (the state is moved there in one step), so switching animations
// never builds more than the frames asked for.
//
// A skin or attachment change (updateAllAnimationCache) leaves every frame
// stale: a stale frame is built again when it is next asked for (frameAt),
// so players keep their place and their timing.

#include <cstddef>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "editor-support/middleware/IOBuffer.h"
#include "editor-support/spine-support/SkeletonAnimation.h"

namespace keel {
class Mat4;
namespace middleware {
class Texture2D;
}
} // namespace keel

namespace spine {

class SkeletonCache : public SkeletonAnimation {
public:
    // One frame's time, and how much of an animation is cached at most.
    static constexpr float kFrameTime = 1.0f / 60;
    static constexpr float kMaxCacheTime = 120;
    // A segment's vertices are indexed with 16 bits; its indices fit one
    // pair of the mesh buffer.
    static constexpr size_t kMaxSegmentVertices = 65535;
    static constexpr size_t kMaxSegmentIndices = 512000;
    // Bytes of a cached vertex: x, y, u, v, light and dark colour words.
    static constexpr size_t kVertexBytes = 24;
    static constexpr size_t kVertexFloats = 6;

    // Four channels on the 0..255 scale.
    struct Rgba {
        float r = 0;
        float g = 0;
        float b = 0;
        float a = 0;
        bool operator==(const Rgba& other) const {
            return r == other.r && g == other.g && b == other.b && a == other.a;
        }
        bool operator!=(const Rgba& other) const { return !(*this == other); }
    };

    // The colours of a run of vertices: from where the previous range ended
    // (0 for the first) up to `vertexFloatOffset`, a float offset into the
    // frame's vertices. Neither node colour nor premultiplication is in it.
    struct ColorData {
        Rgba finalColor;
        Rgba darkColor; // alpha 0
        int32_t vertexFloatOffset = 0;
    };

    // Consecutive attachments drawn with one texture and blend mode: the
    // next `vertexFloatCount` floats of the frame's vertices and the next
    // `indexCount` indices, each relative to the segment's first vertex.
    class SegmentData {
    public:
        SegmentData() = default;
        ~SegmentData();
        SegmentData(SegmentData&& other) noexcept;
        SegmentData& operator=(SegmentData&& other) noexcept;
        SegmentData(const SegmentData&) = delete;
        SegmentData& operator=(const SegmentData&) = delete;

        // Holds one reference.
        void setTexture(keel::middleware::Texture2D* texture);
        keel::middleware::Texture2D* getTexture() const { return _texture; }

        int32_t indexCount = 0;
        int32_t vertexFloatCount = 0;
        int32_t blendMode = 0;

    private:
        keel::middleware::Texture2D* _texture = nullptr;
    };

    // A bone's world transform: the entries 0 (a), 1 (c), 4 (b), 5 (d),
    // 12 (x) and 13 (y) of its column-major 4x4 matrix.
    struct BoneTransform {
        float a = 1;
        float b = 0;
        float c = 0;
        float d = 1;
        float x = 0;
        float y = 0;
        void toMatrix(keel::Mat4* out) const;
    };

    class FrameData {
    public:
        FrameData();
        ~FrameData();
        FrameData(const FrameData&) = delete;
        FrameData& operator=(const FrameData&) = delete;

        // One per bone of the skeleton, in bone order.
        const std::vector<BoneTransform>& getBones() const { return _bones; }
        const std::vector<ColorData>& getColors() const { return _colors; }
        const std::vector<SegmentData>& getSegments() const { return _segments; }
        size_t getColorCount() const { return _colors.size(); }
        size_t getSegmentCount() const { return _segments.size(); }
        // Index equal to the count appends a record; beyond it: null. The
        // pointer holds until the next append.
        ColorData* buildColorData(size_t index);
        SegmentData* buildSegmentData(size_t index);
        // Vertices (24 bytes each) and 16-bit indices, up to their write positions.
        const keel::middleware::IOBuffer& getVB() const { return _vb; }
        const keel::middleware::IOBuffer& getIB() const { return _ib; }
        // Left over from before a skin or attachment change.
        bool isStale() const { return _stale; }
        // The memory the frame holds.
        size_t getByteSize() const;

    private:
        friend class SkeletonCache;

        std::vector<BoneTransform> _bones;
        std::vector<ColorData> _colors;
        std::vector<SegmentData> _segments;
        keel::middleware::IOBuffer _ib;
        keel::middleware::IOBuffer _vb;
        bool _stale = false;
    };

    class AnimationData {
    public:
        explicit AnimationData(const std::string& animationName);
        ~AnimationData();
        AnimationData(const AnimationData&) = delete;
        AnimationData& operator=(const AnimationData&) = delete;

        const std::string& getName() const { return _animationName; }
        // The runtime reported the animation complete while it was cached:
        // the last frame is its end.
        bool isComplete() const { return _isComplete; }
        // Seconds cached so far.
        float getTotalTime() const { return static_cast<float>(static_cast<double>(_frames.size()) / 60); }
        // Caching stopped at 120 seconds without the animation completing.
        bool reachedTimeLimit() const { return getTotalTime() > kMaxCacheTime; }
        // No frame will follow the last one.
        bool isEnded() const { return _isComplete || reachedTimeLimit(); }
        size_t getFrameCount() const { return _frames.size(); }
        FrameData* getFrameData(size_t index) const { return index < _frames.size() ? _frames[index] : nullptr; }
        // Index equal to the count appends a frame; beyond it: null.
        FrameData* buildFrameData(size_t index);
        // Frames deleted, not complete, nothing cached.
        void reset();
        // The memory the frames hold.
        size_t getByteSize() const;

    private:
        friend class SkeletonCache;

        std::string _animationName;
        bool _isComplete = false;
        std::vector<FrameData*> _frames;
    };

    SkeletonCache();
    ~SkeletonCache() override;

    // The record of the named animation, made on first use; null when the
    // skeleton data has no animation of that name (or there is no skeleton).
    // Records live as long as the cache.
    AnimationData* buildAnimationData(const std::string& animationName);
    AnimationData* findAnimationData(const std::string& animationName) const;
    // Builds the named animation's frames up to `toFrameIdx` (-1: to its
    // end) and makes that frame current again when it was stale.
    void updateToFrame(const std::string& animationName, int toFrameIdx = -1);
    // The same for a record this cache made (what its players hold).
    void updateToFrame(AnimationData* animationData, int toFrameIdx = -1);
    // Frame `index` of `animationData` (a record of this cache), built again
    // first when it is stale; null when there is no such frame.
    FrameData* frameAt(AnimationData* animationData, int index);
    // Every cached frame (or those of one animation; an unknown name
    // changes nothing) becomes stale.
    void updateAllAnimationCache();
    void updateAnimationCache(const std::string& animationName);
    // The memory all cached frames hold.
    size_t getByteSize() const;

    // Moves the skeleton on by dt seconds: no time scale, no pause.
    void update(float dt) override;
    // Never scheduled, never drawn.
    void render(float dt) override;
    void beginSchedule() override;
    void stopSchedule() override;
    void onAnimationStateEvent(TrackEntry* entry, EventType type, Event* event) override;

protected:
    void clearSkeleton() override;

private:
    struct Build;

    // Builds frame `index` (at most the frame count) of `data` on the
    // skeleton; false when the skeleton cannot play the animation.
    bool buildFrame(AnimationData& data, size_t index);
    // Whether the skeleton stands where building `data` last left it, at frame `index`.
    bool standsAt(const AnimationData& data, size_t index);
    void renderAnimationFrame(FrameData& frame);
    void cacheSlot(Build& build, Slot& slot);

    std::map<std::string, AnimationData*> _animationCaches;

    // Where building left the skeleton: the frame last built and the
    // state's track time then.
    AnimationData* _cursorData = nullptr;
    size_t _cursorFrame = 0;
    float _cursorTrackTime = 0;
    // The record whose completion the runtime's events mark, while building.
    AnimationData* _buildingData = nullptr;
    keel::middleware::IOBuffer _scratchVB;
    keel::middleware::IOBuffer _scratchIB;
};

} // namespace spine
