/*
 * Shows a spine skeleton and tracks what the renderer owns of it: the skeleton, its data, the
 * atlas, the attachment loader and a retained data manager record. Registration adds each renderer
 * to a process-wide set. Through that set, loading refuses to take ownership of a skeleton or data
 * another renderer shows. Freeing something owned first makes the other renderers showing it let
 * go. If such a renderer is busy, the freed holdings are handed to it and freed in its own next
 * clearSkeleton. Loading is refused while clearSkeleton runs, which _lettingGo marks.
 */
#include "editor-support/spine-support/SkeletonRenderer.h"

#include <algorithm>
#include <cfloat>
#include <cstring>
#include <set>

#include "base/Log.h"
#include "editor-support/middleware/IOTypedArray.h"
#include "editor-support/spine-support/AttachUtilBase.h"
#include "editor-support/spine-support/KeelAtlasAttachmentLoader.h"
#include "editor-support/spine-support/KeelTextureLoader.h"
#include "editor-support/spine-support/SkeletonDataMgr.h"
#include "editor-support/spine-support/VertexEffectDelegate.h"
#include "editor-support/spine/Atlas.h"
#include "editor-support/spine/Bone.h"
#include "editor-support/spine/MeshAttachment.h"
#include "editor-support/spine/RegionAttachment.h"
#include "editor-support/spine/Skeleton.h"
#include "editor-support/spine/SkeletonBinary.h"
#include "editor-support/spine/SkeletonClipping.h"
#include "editor-support/spine/SkeletonData.h"
#include "editor-support/spine/SkeletonJson.h"
#include "editor-support/spine/Slot.h"
#include "renderer/core/EffectVariant.h"
#include "renderer/scene/NodeProxy.h"

namespace spine {

namespace {

// A null buffer becomes an empty string, so the log format always gets a valid text.
const char* textOf(const String& text) { return text.buffer() != nullptr ? text.buffer() : ""; }

// Every live renderer, to find those that share a skeleton or its data.
std::set<SkeletonRenderer*>& liveRenderers() {
    // A function-local static, so the set exists before any renderer registers.
    static std::set<SkeletonRenderer*> renderers;
    return renderers;
}

} // namespace

// Inserted at construction and erased at destruction of the Registration, so the set holds
// renderers only while that member lives.
SkeletonRenderer::Registration::Registration(SkeletonRenderer* renderer) : _renderer(renderer) {
    liveRenderers().insert(renderer);
}

SkeletonRenderer::Registration::~Registration() { liveRenderers().erase(_renderer); }

// A linear scan over all live renderers. Only the skeleton pointer is compared, not its data.
bool SkeletonRenderer::shownElsewhere(const Skeleton* skeleton) const {
    for (const SkeletonRenderer* other : liveRenderers()) {
        if (other != this && other->_skeleton == skeleton) {
            return true;
        }
    }
    return false;
}

bool SkeletonRenderer::dataShownElsewhere(const SkeletonData* data) const {
    for (const SkeletonRenderer* other : liveRenderers()) {
        if (other != this && other->_skeleton != nullptr && other->_skeleton->getData() == data) {
            return true;
        }
    }
    return false;
}

// Only what this renderer owns goes into the skeleton, data and atlas slots. The loader and record
// always go, since the loader is made here and the record is a retained reference. Everything is
// reset afterwards, so the renderer shows nothing.
SkeletonRenderer::Holdings SkeletonRenderer::takeHoldings() {
    Holdings held;
    if (_ownsSkeleton) {
        held.skeleton = _skeleton;
    }
    // The data is reached through the skeleton, so it cannot be taken without one.
    if (_ownsSkeletonData && _skeleton != nullptr) {
        held.data = _skeleton->getData();
    }
    if (_ownsAtlas) {
        held.atlas = _atlas;
    }
    held.attachmentLoader = _attachmentLoader;
    held.dataInfo = _dataInfo;
    _skeleton = nullptr;
    _atlas = nullptr;
    _attachmentLoader = nullptr;
    _dataInfo = nullptr;
    _ownsSkeleton = false;
    _ownsSkeletonData = false;
    _ownsAtlas = false;
    _uuid.clear();
    return held;
}

void SkeletonRenderer::freeHoldings(Holdings& held) {
    // The record's data goes with its last reference.
    const SkeletonData* goingData = held.data;
    // A record at one reference is destroyed by the release below, so renderers showing its data
    // must be found as well.
    if (goingData == nullptr && held.dataInfo != nullptr && held.dataInfo->getReferenceCount() == 1) {
        goingData = held.dataInfo->getData();
    }
    std::vector<SkeletonRenderer*> sharers;
    // Sharers are collected before any clearing, because each clearing walks this same set again.
    for (SkeletonRenderer* other : liveRenderers()) {
        Skeleton* shown = other->_skeleton;
        if (shown != nullptr && held.skeleton != nullptr && shown == held.skeleton) {
            sharers.push_back(other);
        } else if (shown != nullptr && goingData != nullptr && shown->getData() == goingData) {
            sharers.push_back(other);
        }
    }
    SkeletonRenderer* heir = nullptr;
    for (SkeletonRenderer* other : sharers) {
        // One letting go may have ended another.
        if (liveRenderers().count(other) == 0 || other->_skeleton == nullptr) {
            continue;
        }
        // A busy renderer cannot be cleared under its running call. Only the first busy sharer
        // becomes the heir, and later busy ones are left as they are.
        if (other->isBusy()) {
            heir = heir != nullptr ? heir : other;
            continue;
        }
        keel::log("Spine: a skeleton shown by another renderer was freed by its owner; this renderer lets go");
        // Frees whatever that renderer owns too, through its own holdings.
        other->clearSkeleton();
    }
    if (heir != nullptr) {
        // Its call still reads them: they go when it returns.
        heir->_inherited.push_back(held);
        heir->_letGoWhenIdle = true;
        return;
    }
    // The skeleton is deleted before the data it was made from. Null pointers make these deletes
    // do nothing.
    delete held.skeleton;
    delete held.data;
    delete held.atlas;
    delete held.attachmentLoader;
    if (held.dataInfo != nullptr) {
        held.dataInfo->release();
    }
}

bool SkeletonRenderer::isLoadingRefused() const {
    if (_lettingGo) {
        keel::log("Spine: a skeleton cannot be loaded while its renderer lets go of the previous one");
        return true;
    }
    return false;
}

KeelTextureLoader* SkeletonRenderer::fileTextureLoader() {
    // Atlases keep their loader until they go: never destroyed.
    static KeelTextureLoader* loader = new KeelTextureLoader(true);
    return loader;
}

SkeletonRenderer* SkeletonRenderer::create() {
    auto* renderer = new SkeletonRenderer();
    // The caller gets an autoreleased renderer and must retain it to keep it.
    renderer->autorelease();
    return renderer;
}

SkeletonRenderer::SkeletonRenderer() = default;

SkeletonRenderer::SkeletonRenderer(Skeleton* skeleton, bool ownsSkeleton, bool ownsSkeletonData, bool ownsAtlas) {
    initWithSkeleton(skeleton, ownsSkeleton, ownsSkeletonData, ownsAtlas);
}

SkeletonRenderer::SkeletonRenderer(SkeletonData* skeletonData, bool ownsSkeletonData) {
    // initialize runs only if a skeleton was made over the data.
    if (adoptSkeletonData(skeletonData, ownsSkeletonData, "the given data")) {
        initialize();
    }
}

SkeletonRenderer::SkeletonRenderer(const std::string& skeletonDataFile, Atlas* atlas, float scale) {
    initWithJsonFile(skeletonDataFile, atlas, scale);
}

SkeletonRenderer::SkeletonRenderer(const std::string& skeletonDataFile, const std::string& atlasFile, float scale) {
    initWithJsonFile(skeletonDataFile, atlasFile, scale);
}

SkeletonRenderer::~SkeletonRenderer() { destroyRenderer(); }

void SkeletonRenderer::destroy() { destroyRenderer(); }

void SkeletonRenderer::destroyRenderer() {
    // Stopped first, so no timer call reaches a renderer being torn down. Each step nulls what it
    // frees, so destroy followed by the destructor frees nothing twice.
    stopSchedule();
    keel::replaceRetained<VertexEffectDelegate>(_effectDelegate, nullptr);
    clearSkeleton();
    delete _clipper;
    _clipper = nullptr;
    delete _debugBuffer;
    _debugBuffer = nullptr;
    keel::replaceRetained<AttachUtilBase>(_attachUtil, nullptr);
    keel::replaceRetained<keel::renderer::NodeProxy>(_nodeProxy, nullptr);
    keel::replaceRetained<keel::renderer::EffectVariant>(_effect, nullptr);
    _materials.clear();
}

void SkeletonRenderer::clearSkeleton() {
    // Reentered while freeing, for example when a sharer's clearing reaches back here, the call
    // does nothing.
    if (_lettingGo) {
        return;
    }
    _lettingGo = true;
    _letGoWhenIdle = false;
    Holdings held = takeHoldings();
    std::vector<Holdings> inherited;
    // Taken out before freeing, so holdings handed to this renderer during the frees below start a
    // fresh list.
    inherited.swap(_inherited);
    freeHoldings(held);
    for (Holdings& earlier : inherited) {
        freeHoldings(earlier);
    }
    _lettingGo = false;
}

// Does not clear what was shown before, so callers clear or hand off the previous skeleton first.
// It returns false for null data or when no skeleton could be made.
bool SkeletonRenderer::adoptSkeletonData(SkeletonData* skeletonData, bool ownsSkeletonData, const char* source) {
    if (skeletonData == nullptr) {
        keel::log("Spine: no skeleton data in %s", source);
        return false;
    }
    // Data another renderer shows or the data manager holds is not taken
    // over (data this renderer owned already stays its own): its other
    // holders would be left with freed data.
    if (ownsSkeletonData && !_ownsSkeletonData && (dataShownElsewhere(skeletonData) ||
                             SkeletonDataMgr::getInstance()->holdsData(skeletonData))) {
        keel::log("Spine: the skeleton's data is held elsewhere; it is not taken over");
        ownsSkeletonData = false;
    }
    _skeleton = new (__FILE__, __LINE__) Skeleton(skeletonData);
    _ownsSkeleton = _skeleton != nullptr;
    // Set even when no skeleton was made. Data not taken over stays with its other holders.
    _ownsSkeletonData = ownsSkeletonData;
    return _skeleton != nullptr;
}

void SkeletonRenderer::initWithSkeleton(Skeleton* skeleton, bool ownsSkeleton, bool ownsSkeletonData, bool ownsAtlas) {
    if (isLoadingRefused()) {
        return;
    }
    // Only a skeleton no other renderer shows can be taken over, and its
    // data only when nothing else holds that.
    if (ownsSkeleton && skeleton != nullptr && shownElsewhere(skeleton)) {
        keel::log("Spine: another renderer shows this skeleton; it is not taken over");
        ownsSkeleton = false;
    }
    // Data is owned only together with its skeleton. Example: ownsSkeleton false, including after
    // the check above, leaves ownsSkeletonData false.
    if (ownsSkeletonData && skeleton != nullptr &&
        (!ownsSkeleton || dataShownElsewhere(skeleton->getData()) ||
         SkeletonDataMgr::getInstance()->holdsData(skeleton->getData()))) {
        keel::log("Spine: the skeleton's data is held elsewhere; it is not taken over");
        ownsSkeletonData = false;
    }
    // Passing the skeleton already shown keeps it. Clearing it would free what the renderer owns
    // of it.
    if (skeleton == _skeleton) {
        // The skeleton already shown: it may come to own more, never less
        // (what it gave up would be freed by nobody).
        _ownsSkeleton = _ownsSkeleton || ownsSkeleton;
        _ownsSkeletonData = _ownsSkeletonData || ownsSkeletonData;
        // Atlas ownership is granted only when the renderer has an atlas.
        _ownsAtlas = _ownsAtlas || (ownsAtlas && _atlas != nullptr);
    } else {
        // Frees what the renderer owned of the old skeleton. Atlas ownership resets because this
        // path brings no atlas, and takeHoldings already cleared _atlas.
        clearSkeleton();
        _skeleton = skeleton;
        _ownsSkeleton = ownsSkeleton && skeleton != nullptr;
        _ownsSkeletonData = ownsSkeletonData && skeleton != nullptr;
        _ownsAtlas = false;
    }
    if (_skeleton == nullptr) {
        keel::log("Spine: no skeleton given");
        return;
    }
    initialize();
}

void SkeletonRenderer::setSkeletonData(SkeletonData* skeletonData, bool ownsSkeletonData) {
    if (isLoadingRefused()) {
        return;
    }
    if (_skeleton != nullptr && skeletonData != nullptr && skeletonData == _skeleton->getData()) {
        // The data shown now: a new skeleton over it, the data, atlas and
        // loader kept.
        Holdings old;
        // Only the old skeleton is freed, so other renderers showing it let go. The data, atlas
        // and loader fields stay untouched.
        old.skeleton = _ownsSkeleton ? _skeleton : nullptr;
        // Ownership of the data persists when either the renderer already had it or the caller
        // grants it. Because _ownsSkeletonData may already be true, the takeover check in
        // adoptSkeletonData is then skipped.
        const bool ownsData = _ownsSkeletonData || ownsSkeletonData;
        _skeleton = nullptr;
        _ownsSkeleton = false;
        freeHoldings(old);
        adoptSkeletonData(skeletonData, ownsData, "the given data");
        return;
    }
    clearSkeleton();
    adoptSkeletonData(skeletonData, ownsSkeletonData, "the given data");
}

void SkeletonRenderer::initWithJsonFile(const std::string& skeletonDataFile, Atlas* atlas, float scale) {
    initWithFile(skeletonDataFile, atlas, false, scale, false);
}

void SkeletonRenderer::initWithJsonFile(const std::string& skeletonDataFile, const std::string& atlasFile,
                                        float scale) {
    initWithFile(skeletonDataFile, atlasFile, scale, false);
}

void SkeletonRenderer::initWithBinaryFile(const std::string& skeletonDataFile, Atlas* atlas, float scale) {
    initWithFile(skeletonDataFile, atlas, false, scale, true);
}

void SkeletonRenderer::initWithBinaryFile(const std::string& skeletonDataFile, const std::string& atlasFile,
                                          float scale) {
    initWithFile(skeletonDataFile, atlasFile, scale, true);
}

void SkeletonRenderer::initWithFile(const std::string& skeletonDataFile, const std::string& atlasFile, float scale,
                                    bool binary) {
    if (isLoadingRefused()) {
        return;
    }
    clearSkeleton();
    // The atlas is read with the shared file texture loader and is owned by this renderer.
    auto* atlas = new (__FILE__, __LINE__) Atlas(String(atlasFile.c_str()), fileTextureLoader(), true);
    if (atlas == nullptr || !atlas->isValid()) {
        keel::log("Spine: cannot read the atlas %s: %s", atlasFile.c_str(),
                  atlas != nullptr ? textOf(atlas->getError()) : "out of memory");
        delete atlas;
        return;
    }
    // Passed on as owned, so the renderer frees it when clearing.
    initWithFile(skeletonDataFile, atlas, true, scale, binary);
}

void SkeletonRenderer::initWithFile(const std::string& skeletonDataFile, Atlas* atlas, bool ownsAtlas, float scale,
                                    bool binary) {
    if (isLoadingRefused()) {
        // An owned atlas has no other holder, so it is deleted here.
        if (ownsAtlas) {
            delete atlas;
        }
        return;
    }
    // Example: reloading with the renderer's own atlas. Without this hand-off, clearSkeleton would
    // delete the atlas about to be used.
    if (atlas == _atlas && _ownsAtlas) {
        // The atlas this renderer owns already: kept through the clearing.
        _ownsAtlas = false;
        ownsAtlas = true;
    }
    clearSkeleton();
    if (atlas == nullptr) {
        keel::log("Spine: no atlas for the skeleton %s", skeletonDataFile.c_str());
        return;
    }
    _atlas = atlas;
    _ownsAtlas = ownsAtlas;
    // A fresh loader for each load. takeHoldings always gives it up.
    _attachmentLoader = new (__FILE__, __LINE__) KeelAtlasAttachmentLoader(atlas);
    SkeletonData* data = nullptr;
    String error;
    const String path(skeletonDataFile.c_str());
    if (binary) {
        SkeletonBinary reader(_attachmentLoader);
        reader.setScale(scale);
        data = reader.readSkeletonDataFile(path);
        error = reader.getError();
    } else {
        SkeletonJson reader(_attachmentLoader);
        reader.setScale(scale);
        data = reader.readSkeletonDataFile(path);
        error = reader.getError();
    }
    if (data == nullptr) {
        keel::log("Spine: cannot read the skeleton %s: %s", skeletonDataFile.c_str(), textOf(error));
        // Clearing frees the loader and, if owned, the atlas.
        clearSkeleton();
        return;
    }
    if (!adoptSkeletonData(data, true, skeletonDataFile.c_str())) {
        // With no skeleton made, clearing cannot reach the data through it, so it is deleted here.
        delete data;
        clearSkeleton();
        return;
    }
    initialize();
}

void SkeletonRenderer::initWithUUID(const std::string& uuid) {
    if (isLoadingRefused()) {
        return;
    }
    clearSkeleton();
    // The retained record is given back through clearSkeleton, which releases held.dataInfo.
    SkeletonDataInfo* info = SkeletonDataMgr::getInstance()->retainRecordByUUID(uuid);
    if (info == nullptr) {
        keel::log("Spine: no skeleton data under the uuid %s", uuid.c_str());
        return;
    }
    _dataInfo = info;
    _uuid = uuid;
    // Not owned, because the record owns and deletes the data.
    if (!adoptSkeletonData(info->getData(), false, uuid.c_str())) {
        clearSkeleton();
        return;
    }
    initialize();
}

void SkeletonRenderer::initialize() {
    // The clipper is made once and reused across loads.
    if (_clipper == nullptr) {
        _clipper = new (__FILE__, __LINE__) SkeletonClipping();
    }
    if (_skeleton != nullptr) {
        _skeleton->setToSetupPose();
        _skeleton->updateWorldTransform();
    }
    beginSchedule();
}

void SkeletonRenderer::update(float) {}

uint32_t SkeletonRenderer::getRenderOrder() const {
    return _nodeProxy != nullptr ? static_cast<uint32_t>(_nodeProxy->getRenderOrder()) : 0;
}

void SkeletonRenderer::beginSchedule() { keel::middleware::MiddlewareManager::getInstance()->addTimer(this); }

void SkeletonRenderer::stopSchedule() {
    keel::middleware::MiddlewareManager::getInstance()->removeTimer(this);
    // The whole debug buffer is zeroed when the schedule stops.
    if (_debugBuffer != nullptr && _debugBuffer->getBuffer() != nullptr) {
        std::memset(_debugBuffer->getBuffer(), 0, _debugBuffer->getCapacity());
    }
}

void SkeletonRenderer::onEnable() { beginSchedule(); }

void SkeletonRenderer::onDisable() { stopSchedule(); }

void SkeletonRenderer::updateWorldTransform() {
    if (_skeleton != nullptr) {
        _skeleton->updateWorldTransform();
    }
}

void SkeletonRenderer::setToSetupPose() {
    if (_skeleton != nullptr) {
        _skeleton->setToSetupPose();
    }
}

void SkeletonRenderer::setBonesToSetupPose() {
    if (_skeleton != nullptr) {
        _skeleton->setBonesToSetupPose();
    }
}

void SkeletonRenderer::setSlotsToSetupPose() {
    if (_skeleton != nullptr) {
        _skeleton->setSlotsToSetupPose();
    }
}

Bone* SkeletonRenderer::findBone(const std::string& boneName) const {
    return _skeleton != nullptr ? _skeleton->findBone(String(boneName.c_str())) : nullptr;
}

Slot* SkeletonRenderer::findSlot(const std::string& slotName) const {
    return _skeleton != nullptr ? _skeleton->findSlot(String(slotName.c_str())) : nullptr;
}

void SkeletonRenderer::setSkin(const std::string& skinName) { setSkin(skinName.c_str()); }

void SkeletonRenderer::setSkin(const char* skinName) {
    if (_skeleton == nullptr) {
        return;
    }
    // A null name becomes an empty string. The slots are reset so the attachments of the new skin
    // show.
    _skeleton->setSkin(String(skinName != nullptr ? skinName : ""));
    _skeleton->setSlotsToSetupPose();
}

Attachment* SkeletonRenderer::getAttachment(const std::string& slotName, const std::string& attachmentName) const {
    if (_skeleton == nullptr) {
        return nullptr;
    }
    return _skeleton->getAttachment(String(slotName.c_str()), String(attachmentName.c_str()));
}

bool SkeletonRenderer::setAttachment(const std::string& slotName, const std::string& attachmentName) {
    return setAttachment(slotName, attachmentName.c_str());
}

bool SkeletonRenderer::setAttachment(const std::string& slotName, const char* attachmentName) {
    if (_skeleton == nullptr) {
        return false;
    }
    // A missing slot or attachment is reported, not taken for success; an
    // empty name clears the slot.
    const int slotIndex = _skeleton->findSlotIndex(String(slotName.c_str()));
    if (slotIndex < 0) {
        return false;
    }
    const String name(attachmentName != nullptr ? attachmentName : "");
    // Checked by slot index before setting, so a name the skin lacks returns false and leaves the
    // slot unchanged.
    if (!name.isEmpty() && _skeleton->getAttachment(slotIndex, name) == nullptr) {
        return false;
    }
    _skeleton->setAttachment(String(slotName.c_str()), name);
    return true;
}

void SkeletonRenderer::setColor(const keel::Color4B& color) {
    // Byte channels map to 0 through 1. Example: 128 becomes about 0.502, and 255 becomes 1.
    _nodeColor.r = color.r / 255.0f;
    _nodeColor.g = color.g / 255.0f;
    _nodeColor.b = color.b / 255.0f;
    _nodeColor.a = color.a / 255.0f;
}

void SkeletonRenderer::setSlotsRange(int32_t startSlotIndex, int32_t endSlotIndex) {
    // Stored as given, without a check against the slot count.
    _startSlotIndex = startSlotIndex;
    _endSlotIndex = endSlotIndex;
}

void SkeletonRenderer::setVertexEffectDelegate(VertexEffectDelegate* effectDelegate) {
    keel::replaceRetained(_effectDelegate, effectDelegate);
}

void SkeletonRenderer::bindNodeProxy(keel::renderer::NodeProxy* node) { keel::replaceRetained(_nodeProxy, node); }

void SkeletonRenderer::setEffect(keel::renderer::EffectVariant* effect) { keel::replaceRetained(_effect, effect); }

void SkeletonRenderer::setAttachUtil(AttachUtilBase* attachUtil) { keel::replaceRetained(_attachUtil, attachUtil); }

se::Object* SkeletonRenderer::getDebugData() const {
    return _debugBuffer != nullptr ? _debugBuffer->getTypeArray() : nullptr;
}

// Covers only region and mesh attachments, using their world vertices. Other attachment types are
// skipped. With no skeleton or no such vertices, the result is an empty Rect.
keel::Rect SkeletonRenderer::getBoundingBox() {
    if (_skeleton == nullptr) {
        return keel::Rect();
    }
    float minX = FLT_MAX;
    float minY = FLT_MAX;
    float maxX = -FLT_MAX;
    float maxY = -FLT_MAX;
    bool any = false;
    for (Slot* slot : _skeleton->getSlots()) {
        Attachment* attachment = slot->getAttachment();
        if (attachment == nullptr) {
            continue;
        }
        size_t floats = 0;
        if (attachment->getRTTI().isExactly(RegionAttachment::rtti)) {
            // Four corners, each with an x and a y.
            floats = 8;
            // The scratch buffer only grows and is reused across calls.
            _boundsScratch.resize(std::max(_boundsScratch.size(), floats));
            static_cast<RegionAttachment*>(attachment)->computeWorldVertices(slot->getBone(), _boundsScratch.data(), 0);
        } else if (attachment->getRTTI().isExactly(MeshAttachment::rtti)) {
            auto* mesh = static_cast<MeshAttachment*>(attachment);
            // Rounded down to whole x,y pairs. Example: 13 becomes 12.
            floats = mesh->getWorldVerticesLength() / 2 * 2;
            _boundsScratch.resize(std::max(_boundsScratch.size(), floats));
            mesh->computeWorldVertices(*slot, 0, floats, _boundsScratch.data(), 0);
        } else {
            continue;
        }
        for (size_t i = 0; i + 1 < floats; i += 2) {
            minX = std::min(minX, _boundsScratch[i]);
            minY = std::min(minY, _boundsScratch[i + 1]);
            maxX = std::max(maxX, _boundsScratch[i]);
            maxY = std::max(maxY, _boundsScratch[i + 1]);
            any = true;
        }
    }
    if (!any) {
        return keel::Rect();
    }
    // Example: x from -10 to 30 and y from 0 to 50 give Rect(-10, 0, 40, 50).
    return keel::Rect(minX, minY, maxX - minX, maxY - minY);
}

} // namespace spine
