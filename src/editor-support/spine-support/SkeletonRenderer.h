#pragma once

// Draws one skeleton of the runtime into the middleware mesh buffers every
// frame: the native side of a scene node's skeleton component. The scripts
// (or native code) give it a skeleton (from files, data, a uuid of the
// skeleton data manager, or a skeleton of their own), bind it to a node
// with a custom assembler and give it a template effect; the middleware
// manager then calls render once per frame.
//
// render turns the slots in draw order into vertices and 16-bit indices of
// the vertex format 5 (6 with two-colour tint), coloured skeleton x slot x
// attachment x node colour (premultiplied or not), clipped by clipping
// attachments and optionally bent by a vertex effect; consecutive
// attachments sharing texture and blend mode become one draw batch of the
// node's assembler, drawn with a copy of the template effect. With batching
// on, vertices are written in world space. Debug geometry goes to a float
// array the scripts read, and nodes attached to bones follow them.
//
// Attachments whose page has no texture are skipped. A frame never passes
// 65,535 vertices in one buffer pair: the mesh buffer moves on to the next
// pair and a new batch starts there.
//
// destroy may be called any number of times (the destructor calls it too);
// everything it frees is cleared. Loading a skeleton again replaces the
// previous one whole.
//
// A skeleton given by initWithSkeleton may be shown by several renderers,
// but only one owns it: ownership of a skeleton another renderer shows, or
// of data another renderer's skeleton or the data manager holds, is refused
// (with a log line), and a renderer given its own skeleton again keeps what
// it owns. When an owner frees a skeleton or data, the renderers still
// showing it let go of it first; one that is busy (an animation inside a
// call of its state, whose listeners did this) lets go when that call
// returns and frees what the owner would have freed.

#include <cstdint>
#include <string>
#include <vector>

#include "base/Ref.h"
#include "editor-support/spine-support/BatchMaterials.h"
#include "editor-support/middleware/MiddlewareManager.h"
#include "editor-support/spine/Color.h"
#include "math/Color.h"
#include "math/Rect.h"

namespace keel {
namespace middleware {
class IOTypedArray;
class MeshBuffer;
class Texture2D;
} // namespace middleware
namespace renderer {
class CustomAssembler;
class EffectVariant;
class NodeProxy;
class Texture2D;
} // namespace renderer
} // namespace keel

namespace se {
class Object;
}

namespace spine {

class Atlas;
class AttachmentLoader;
class AttachUtilBase;
class Attachment;
class Bone;
class KeelTextureLoader;
class Skeleton;
class SkeletonClipping;
class SkeletonData;
class SkeletonDataInfo;
class Slot;
class VertexEffectDelegate;

class SkeletonRenderer : public keel::Ref, public keel::middleware::IMiddleware {
public:
    // The debug array's size: what does not fit is dropped for the frame.
    static constexpr size_t kMaxDebugBufferBytes = 409600;
    // Debug record kinds.
    static constexpr float kDebugRegion = 1;
    static constexpr float kDebugMesh = 2;
    static constexpr float kDebugBones = 3;

    static SkeletonRenderer* create();

    SkeletonRenderer();
    SkeletonRenderer(Skeleton* skeleton, bool ownsSkeleton = false, bool ownsSkeletonData = false,
                     bool ownsAtlas = false);
    SkeletonRenderer(SkeletonData* skeletonData, bool ownsSkeletonData = false);
    SkeletonRenderer(const std::string& skeletonDataFile, Atlas* atlas, float scale = 1);
    SkeletonRenderer(const std::string& skeletonDataFile, const std::string& atlasFile, float scale = 1);
    ~SkeletonRenderer() override;
    SkeletonRenderer(const SkeletonRenderer&) = delete;
    SkeletonRenderer& operator=(const SkeletonRenderer&) = delete;

    // Loading. A file that cannot be read or parsed, or an unknown uuid,
    // leaves the renderer without a skeleton and logs one line saying why.
    void initWithSkeleton(Skeleton* skeleton, bool ownsSkeleton = false, bool ownsSkeletonData = false,
                          bool ownsAtlas = false);
    void initWithJsonFile(const std::string& skeletonDataFile, Atlas* atlas, float scale = 1);
    void initWithJsonFile(const std::string& skeletonDataFile, const std::string& atlasFile, float scale = 1);
    void initWithBinaryFile(const std::string& skeletonDataFile, Atlas* atlas, float scale = 1);
    void initWithBinaryFile(const std::string& skeletonDataFile, const std::string& atlasFile, float scale = 1);
    void initWithUUID(const std::string& uuid);
    // A new skeleton over the data (the previous skeleton goes).
    void setSkeletonData(SkeletonData* skeletonData, bool ownsSkeletonData);
    // Clipper, setup pose, world transform, scheduling.
    virtual void initialize();

    // IMiddleware.
    void update(float dt) override;
    void render(float dt) override;
    uint32_t getRenderOrder() const override;

    virtual keel::Rect getBoundingBox();
    // Registers with the middleware manager; stopSchedule unregisters and
    // zeroes the debug data.
    virtual void beginSchedule();
    virtual void stopSchedule();
    void onEnable();
    void onDisable();
    virtual void destroy();

    // The skeleton; each operation does nothing (or gives null) without one.
    Skeleton* getSkeleton() const { return _skeleton; }
    void updateWorldTransform();
    void setToSetupPose();
    void setBonesToSetupPose();
    void setSlotsToSetupPose();
    Bone* findBone(const std::string& boneName) const;
    Slot* findSlot(const std::string& slotName) const;
    void setSkin(const std::string& skinName);
    void setSkin(const char* skinName);
    Attachment* getAttachment(const std::string& slotName, const std::string& attachmentName) const;
    bool setAttachment(const std::string& slotName, const std::string& attachmentName);
    bool setAttachment(const std::string& slotName, const char* attachmentName);

    void setTimeScale(float scale) { _timeScale = scale; }
    float getTimeScale() const { return _timeScale; }
    void paused(bool value) { _paused = value; }
    bool isPaused() const { return _paused; }
    void setColor(const keel::Color4B& color);
    void setBatchEnabled(bool enabled) { _batch = enabled; }
    void setDebugSlotsEnabled(bool enabled) { _debugSlots = enabled; }
    void setDebugBonesEnabled(bool enabled) { _debugBones = enabled; }
    void setDebugMeshEnabled(bool enabled) { _debugMesh = enabled; }
    void setOpacityModifyRGB(bool value) { _premultipliedAlpha = value; }
    bool isOpacityModifyRGB() const { return _premultipliedAlpha; }
    void setUseTint(bool enabled) { _useTint = enabled; }
    // Slots from the one with data index `startSlotIndex` to the one with
    // `endSlotIndex`, in draw order; -1 for either end: open.
    void setSlotsRange(int32_t startSlotIndex, int32_t endSlotIndex);
    // Each holds one reference; the same object again changes nothing.
    void setVertexEffectDelegate(VertexEffectDelegate* effectDelegate);
    void bindNodeProxy(keel::renderer::NodeProxy* node);
    void setEffect(keel::renderer::EffectVariant* effect);
    void setAttachUtil(AttachUtilBase* attachUtil);

    // The debug floats for the scripts, or null before any debug frame.
    se::Object* getDebugData() const;
    keel::middleware::IOTypedArray* getDebugBuffer() const { return _debugBuffer; }
    const std::string& getUUID() const { return _uuid; }
    SkeletonDataInfo* getDataInfo() const { return _dataInfo; }
    keel::renderer::NodeProxy* getNodeProxy() const { return _nodeProxy; }
    keel::renderer::EffectVariant* getEffect() const { return _effect; }
    AttachUtilBase* getAttachUtil() const { return _attachUtil; }
    VertexEffectDelegate* getVertexEffectDelegate() const { return _effectDelegate; }

    // The loader that gives file-loaded atlases their page textures.
    static KeelTextureLoader* fileTextureLoader();

protected:
    // Frees the skeleton and what came with it (data, atlas, loader, the
    // data manager's record), keeping node, effect and settings.
    virtual void clearSkeleton();
    // While a listener of this skeleton runs, or while the renderer lets go
    // of its skeleton (a callback that runs then may try), it cannot be
    // loaded again; true with a log line.
    virtual bool isLoadingRefused() const;
    // Inside a call that its skeleton must outlive (an animation's state call).
    virtual bool isBusy() const { return false; }
    // Whether the renderer lets go of its skeleton once it is no longer busy.
    bool isLettingGoWhenIdle() const { return _letGoWhenIdle; }

    bool _ownsSkeletonData = false;
    bool _ownsSkeleton = false;
    bool _ownsAtlas = false;
    Atlas* _atlas = nullptr;
    AttachmentLoader* _attachmentLoader = nullptr;
    Skeleton* _skeleton = nullptr;
    VertexEffectDelegate* _effectDelegate = nullptr;
    float _timeScale = 1;
    bool _paused = false;
    bool _batch = false;
    bool _debugMesh = false;
    bool _debugSlots = false;
    bool _debugBones = false;
    Color _nodeColor{1, 1, 1, 1};
    bool _premultipliedAlpha = false;
    SkeletonClipping* _clipper = nullptr;
    bool _useTint = false;
    std::string _uuid;
    int32_t _startSlotIndex = -1;
    int32_t _endSlotIndex = -1;
    keel::middleware::IOTypedArray* _debugBuffer = nullptr;
    keel::renderer::NodeProxy* _nodeProxy = nullptr;
    keel::renderer::EffectVariant* _effect = nullptr;
    AttachUtilBase* _attachUtil = nullptr;
    SkeletonDataInfo* _dataInfo = nullptr;

private:
    struct Frame;
    // What a renderer frees when it lets go of its skeleton.
    struct Holdings {
        Skeleton* skeleton = nullptr; // owned
        SkeletonData* data = nullptr; // owned
        Atlas* atlas = nullptr;       // owned
        AttachmentLoader* attachmentLoader = nullptr;
        SkeletonDataInfo* dataInfo = nullptr; // one reference
    };

    // Keeps the renderer among the live ones from its construction to the
    // end of its destruction.
    class Registration {
    public:
        explicit Registration(SkeletonRenderer* renderer);
        ~Registration();
        Registration(const Registration&) = delete;
        Registration& operator=(const Registration&) = delete;

    private:
        SkeletonRenderer* _renderer;
    };

    // Whether another live renderer shows the skeleton, or (for the data) a
    // skeleton over it.
    bool shownElsewhere(const Skeleton* skeleton) const;
    bool dataShownElsewhere(const SkeletonData* data) const;
    // Moves what the renderer frees out of it, leaving it without a skeleton.
    Holdings takeHoldings();
    // Frees the holdings once the other renderers showing what they hold
    // let go: idle ones at once, while a busy one takes them over.
    static void freeHoldings(Holdings& held);

    void destroyRenderer();
    // A new skeleton (owned) over the data; false, with a log line, for null data.
    bool adoptSkeletonData(SkeletonData* skeletonData, bool ownsSkeletonData, const char* source);
    // Reads a file pair or a skeleton over an atlas; `binary` picks the reader.
    void initWithFile(const std::string& skeletonDataFile, Atlas* atlas, bool ownsAtlas, float scale, bool binary);
    void initWithFile(const std::string& skeletonDataFile, const std::string& atlasFile, float scale, bool binary);

    // render's steps.
    void drawSlot(Frame& frame, Slot& slot);
    void flush(Frame& frame, keel::renderer::Texture2D* texture, uint32_t textureId, int32_t blendMode);
    void closeBatch(Frame& frame);
    void writeDebugBones();

    BatchMaterials _materials;
    std::vector<float> _boundsScratch;
    // Taken over from owners that freed what this renderer showed while it
    // was busy; freed when it lets go.
    std::vector<Holdings> _inherited;
    bool _letGoWhenIdle = false;
    bool _lettingGo = false;
    Registration _registration{this};
};

} // namespace spine
