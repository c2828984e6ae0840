/*
 * Turns SkeletonData into live bones, slots and constraints, and holds the order they update in.
 * updateCache resets each bone's _sorted, _active and _cached flags, then the sort methods append
 * bones and constraints to _updateCache, each bone after its parent. Constraints go in after the
 * bones they read, and bones they move are pushed behind them. updateWorldTransform then resets
 * the bones in _updateCacheReset and runs the cache in order. updateCache must run again after
 * anything that changes activity or order; the constructor and setSkin already do this. sortBone
 * and sortReset share the _scratch vector as working space.
 */
#include "editor-support/spine/Skeleton.h"

#include "editor-support/spine/Bone.h"
#include "editor-support/spine/BoneData.h"
#include "editor-support/spine/IkConstraint.h"
#include "editor-support/spine/IkConstraintData.h"
#include "editor-support/spine/MeshAttachment.h"
#include "editor-support/spine/PathAttachment.h"
#include "editor-support/spine/PathConstraint.h"
#include "editor-support/spine/PathConstraintData.h"
#include "editor-support/spine/RegionAttachment.h"
#include "editor-support/spine/SkeletonData.h"
#include "editor-support/spine/Skin.h"
#include "editor-support/spine/Slot.h"
#include "editor-support/spine/SlotData.h"
#include "editor-support/spine/TransformConstraint.h"
#include "editor-support/spine/TransformConstraintData.h"

#include <cfloat>
#include <cstdio>

namespace spine {

namespace {
// Bones, slots and constraints by the name of their data; the first wins.
template <typename T>
int indexByDataName(Vector<T*>& items, const String& name) {
    // Linear scan in container order, so with duplicate names the lowest index wins; -1 when
    // nothing matches.
    for (size_t i = 0; i < items.size(); ++i)
        if (items[i]->getData().getName() == name) return static_cast<int>(i);
    return -1;
}

// Same search as indexByDataName, turned into the element itself or null.
template <typename T>
T* findByDataName(Vector<T*>& items, const String& name) {
    int index = indexByDataName(items, name);
    return index < 0 ? nullptr : items[static_cast<size_t>(index)];
}
} // namespace

// Bones are built in data order. boneFor finds a parent only if it was already created in this
// loop; a parent listed later is not yet in _bones, so that bone gets no parent.
Skeleton::Skeleton(SkeletonData* skeletonData) : _data(skeletonData), _color(1, 1, 1, 1) {
    // With null data every container stays empty and updateCache is not run, so
    // updateWorldTransform does nothing.
    if (!_data) return;
    for (BoneData* boneData : _data->getBones()) {
        Bone* parent = boneData->getParent() ? boneFor(boneData->getParent()) : nullptr;
        Bone* bone = new (__FILE__, __LINE__) Bone(*boneData, *this, parent);
        if (parent) parent->getChildren().add(bone);
        _bones.add(bone);
    }
    for (SlotData* slotData : _data->getSlots()) {
        Bone* bone = boneFor(&slotData->getBoneData());
        if (!bone) continue;  // readers never make such slots
        // A skipped slot shifts later slots in _slots away from their data index, which is why
        // slotFor also checks data identity.
        Slot* slot = new (__FILE__, __LINE__) Slot(*slotData, *bone);
        _slots.add(slot);
        _drawOrder.add(slot);
    }
    for (IkConstraintData* data : _data->getIkConstraints())
        _ikConstraints.add(new (__FILE__, __LINE__) IkConstraint(*data, *this));
    for (TransformConstraintData* data : _data->getTransformConstraints())
        _transformConstraints.add(new (__FILE__, __LINE__) TransformConstraint(*data, *this));
    for (PathConstraintData* data : _data->getPathConstraints())
        _pathConstraints.add(new (__FILE__, __LINE__) PathConstraint(*data, *this));
    // Builds the update order and active flags once, so the skeleton can be updated straight away
    // without setting a skin.
    updateCache();
}

// Constraints and slots are deleted before the bones they were constructed with.
Skeleton::~Skeleton() {
    for (IkConstraint* c : _ikConstraints) delete c;
    for (TransformConstraint* c : _transformConstraints) delete c;
    for (PathConstraint* c : _pathConstraints) delete c;
    for (Slot* slot : _slots) delete slot;
    for (Bone* bone : _bones) delete bone;
}

// Uses the data's index as a position in _bones, then compares data addresses, so a mismatched or
// foreign BoneData gives null instead of some other bone.
Bone* Skeleton::boneFor(const BoneData* data) {
    if (!data || data->getIndex() < 0) return nullptr;
    Bone* bone = boneAt(static_cast<size_t>(data->getIndex()));
    return bone && &bone->getData() == data ? bone : nullptr;
}

Slot* Skeleton::slotFor(const SlotData* data) {
    if (!data || data->getIndex() < 0) return nullptr;
    Slot* slot = slotAt(static_cast<size_t>(data->getIndex()));
    return slot && &slot->getData() == data ? slot : nullptr;
}

// Only the stored value is kept positive; the sign flip happens on every read, so setScaleY(2)
// reads back as -2 while y points down.
float Skeleton::getScaleY() const { return Bone::isYDown() ? -_scaleY : _scaleY; }

// Only exact Bone instances are marked _cached; constraint sorting uses that flag to decide
// whether a bone also needs a reset entry.
void Skeleton::addToCache(Updatable* item) {
    _updateCache.add(item);
    if (item->getRTTI().isExactly(Bone::rtti)) static_cast<Bone*>(item)->_cached = true;
}

// Skin-required bones start as sorted and inactive, so sortBone skips them. The current skin's
// bones, and every ancestor of each, are then made active and unsorted again.
void Skeleton::updateCache() {
    _updateCache.clear();
    _updateCacheReset.clear();
    for (Bone* bone : _bones) {
        bone->_sorted = bone->getData().isSkinRequired();
        bone->_active = !bone->_sorted;
        bone->_cached = false;
    }
    if (_skin) {
        for (BoneData* data : _skin->getBones()) {
            for (Bone* bone = boneFor(data); bone; bone = bone->getParent()) {
                bone->_sorted = false;
                bone->_active = true;
            }
        }
    }

    // Constraints go by their order 0, 1, ...: for each value the first IK,
    // else transform, else path constraint holding it.
    size_t total = _ikConstraints.size() + _transformConstraints.size() + _pathConstraints.size();
    // One table per constraint type, indexed by order. An order at or beyond total is dropped, and
    // within one type a repeated order keeps the first. For example, IK at order 0 and a path
    // constraint at order 1 give total 2, and they are sorted IK first, then path.
    Vector<IkConstraint*> ikByOrder;
    Vector<TransformConstraint*> transformByOrder;
    Vector<PathConstraint*> pathByOrder;
    ikByOrder.setSize(total, nullptr);
    transformByOrder.setSize(total, nullptr);
    pathByOrder.setSize(total, nullptr);
    for (IkConstraint* c : _ikConstraints) {
        size_t order = c->getData().getOrder();
        if (order < total && !ikByOrder[order]) ikByOrder[order] = c;
    }
    for (TransformConstraint* c : _transformConstraints) {
        size_t order = c->getData().getOrder();
        if (order < total && !transformByOrder[order]) transformByOrder[order] = c;
    }
    for (PathConstraint* c : _pathConstraints) {
        size_t order = c->getData().getOrder();
        if (order < total && !pathByOrder[order]) pathByOrder[order] = c;
    }
    for (size_t i = 0; i < total; ++i) {
        if (ikByOrder[i])
            sortIkConstraint(ikByOrder[i]);
        else if (transformByOrder[i])
            sortTransformConstraint(transformByOrder[i]);
        else if (pathByOrder[i])
            sortPathConstraint(pathByOrder[i]);
    }
    // Every bone no constraint placed is appended now in _bones order, ancestors first. Inactive
    // skin-required bones stay marked sorted and never enter the cache.
    for (Bone* bone : _bones) sortBone(bone);
}

namespace {
// True when the constraint needs no skin, or when the current skin lists this exact
// ConstraintData.
bool requiredBySkin(ConstraintData& data, Skin* skin) {
    return !data.isSkinRequired() || (skin && skin->getConstraints().contains(&data));
}
} // namespace

// Active only with an active target, at least one bone and the skin's consent. The target and the
// first bone, with their ancestors, are cached before the constraint. For two bones, the last one
// goes in the reset list unless it is already cached. The first bone's active descendants are then
// unmarked so they get re-appended after the constraint.
void Skeleton::sortIkConstraint(IkConstraint* constraint) {
    Bone* target = constraint->getTarget();
    Vector<Bone*>& constrained = constraint->getBones();
    bool active = target && target->isActive() && constrained.size() > 0 &&
                  requiredBySkin(constraint->getData(), _skin);
    constraint->setActive(active);
    if (!active) return;
    sortBone(target);
    Bone* parent = constrained[0];
    sortBone(parent);
    if (constrained.size() > 1) {
        Bone* child = constrained[constrained.size() - 1];
        if (!child->_cached) _updateCacheReset.add(child);
    }
    addToCache(constraint);
    sortReset(parent->getChildren());
    // The last bone is marked sorted again after sortReset cleared it, so later sorting does not
    // append it.
    constrained[constrained.size() - 1]->_sorted = true;
}

// Before the constraint, every bone that can shape the target slot's path must be in the cache.
// That means path attachments for this slot in the current skin and in the default skin (checked
// once when they are the same), plus the attachment the slot shows now.
void Skeleton::sortPathConstraint(PathConstraint* constraint) {
    Slot* slot = constraint->getTarget();
    bool active = slot && slot->getBone().isActive() && requiredBySkin(constraint->getData(), _skin);
    constraint->setActive(active);
    if (!active) return;
    // The slot data index is the key that skins store attachments under.
    size_t slotIndex = static_cast<size_t>(slot->getData().getIndex());
    Bone& slotBone = slot->getBone();
    if (_skin) sortPathConstraintAttachment(_skin, slotIndex, slotBone);
    Skin* defaultSkin = _data ? _data->getDefaultSkin() : nullptr;
    if (defaultSkin && defaultSkin != _skin) sortPathConstraintAttachment(defaultSkin, slotIndex, slotBone);
    sortPathConstraintAttachment(slot->getAttachment(), slotBone);
    Vector<Bone*>& constrained = constraint->getBones();
    for (Bone* bone : constrained) sortBone(bone);
    addToCache(constraint);
    for (Bone* bone : constrained) sortReset(bone->getChildren());
    for (Bone* bone : constrained) bone->_sorted = true;
}

// In local mode the constrained bones are placed by their parents, not themselves, and each bone
// not yet cached goes in the reset list. Otherwise the constrained bones themselves are sorted
// before the constraint.
void Skeleton::sortTransformConstraint(TransformConstraint* constraint) {
    Bone* target = constraint->getTarget();
    bool active = target && target->isActive() && requiredBySkin(constraint->getData(), _skin);
    constraint->setActive(active);
    if (!active) return;
    sortBone(target);
    Vector<Bone*>& constrained = constraint->getBones();
    if (constraint->getData().isLocal()) {
        for (Bone* child : constrained) {
            sortBone(child->getParent());
            if (!child->_cached) _updateCacheReset.add(child);
        }
    } else {
        for (Bone* bone : constrained) sortBone(bone);
    }
    addToCache(constraint);
    for (Bone* bone : constrained) sortReset(bone->getChildren());
    for (Bone* bone : constrained) bone->_sorted = true;
}

// Walks every entry of the skin and keeps only those stored for this slot index.
void Skeleton::sortPathConstraintAttachment(Skin* skin, size_t slotIndex, Bone& slotBone) {
    Skin::AttachmentMap::Entries entries = skin->getAttachments();
    while (entries.hasNext()) {
        Skin::AttachmentMap::Entry& entry = entries.next();
        if (entry._slotIndex == slotIndex) sortPathConstraintAttachment(entry._attachment, slotBone);
    }
}

// pathBones holds groups, each a count followed by that many bone indexes. For example [2, 5, 7,
// 1, 3] sorts bones 5 and 7, then 3. A count past the end is clamped to the list length.
// Out-of-range indexes give null from boneAt, which sortBone ignores. An empty list means the path
// follows the slot's bone.
void Skeleton::sortPathConstraintAttachment(Attachment* attachment, Bone& slotBone) {
    if (!attachment || !attachment->getRTTI().instanceOf(PathAttachment::rtti)) return;
    Vector<size_t>& pathBones = static_cast<PathAttachment*>(attachment)->getBones();
    if (pathBones.size() == 0) {
        sortBone(&slotBone);
        return;
    }
    for (size_t i = 0, n = pathBones.size(); i < n;) {
        size_t count = pathBones[i++];
        size_t end = count > n - i ? n : i + count;
        for (; i < end; ++i) sortBone(boneAt(pathBones[i]));
    }
}

// Collects the bone and its unsorted ancestors child-first, then adds them root-first. For a chain
// root→a→b with root already sorted, _scratch is [b, a], and a is cached before b.
void Skeleton::sortBone(Bone* bone) {
    if (!bone || bone->_sorted) return;
    // Unsorted ancestors first, without recursion: chains can be long.
    _scratch.clear();
    for (Bone* b = bone; b && !b->_sorted; b = b->getParent()) _scratch.add(b);
    for (size_t i = _scratch.size(); i > 0; --i) {
        Bone* b = _scratch[i - 1];
        b->_sorted = true;
        addToCache(b);
    }
}

// Uses _scratch as an explicit stack. Children are pushed only from a bone that was still sorted,
// so a subtree already unmarked is not walked twice. Inactive bones and everything below them are
// left alone.
void Skeleton::sortReset(Vector<Bone*>& bones) {
    _scratch.clearAndAddAll(bones);
    while (_scratch.size() > 0) {
        Bone* bone = _scratch[_scratch.size() - 1];
        _scratch.removeAt(_scratch.size() - 1);
        if (!bone->_active) continue;
        if (bone->_sorted) _scratch.addAll(bone->getChildren());
        bone->_sorted = false;
    }
}

// Only the four exact types are printed; any other Updatable in the cache is skipped silently.
void Skeleton::printUpdateCache() {
    for (Updatable* item : _updateCache) {
        const RTTI& type = item->getRTTI();
        if (type.isExactly(Bone::rtti))
            std::printf("bone %s\n", static_cast<Bone*>(item)->getData().getName().buffer());
        else if (type.isExactly(TransformConstraint::rtti))
            std::printf("transform constraint %s\n",
                        static_cast<TransformConstraint*>(item)->getData().getName().buffer());
        else if (type.isExactly(IkConstraint::rtti))
            std::printf("ik constraint %s\n", static_cast<IkConstraint*>(item)->getData().getName().buffer());
        else if (type.isExactly(PathConstraint::rtti))
            std::printf("path constraint %s\n", static_cast<PathConstraint*>(item)->getData().getName().buffer());
    }
    std::fflush(stdout);
}

// Reset comes first so bones whose applied transform a constraint writes start each pass clean,
// before the cache runs in order.
void Skeleton::updateWorldTransform() {
    for (Bone* bone : _updateCacheReset) bone->resetApplied();
    for (Updatable* item : _updateCache) item->update();
}

void Skeleton::setToSetupPose() {
    setBonesToSetupPose();
    setSlotsToSetupPose();
}

// Bones reset their own setup transforms. Each constraint's animatable values are copied back from
// its data.
void Skeleton::setBonesToSetupPose() {
    for (Bone* bone : _bones) bone->setToSetupPose();
    for (IkConstraint* c : _ikConstraints) {
        IkConstraintData& data = c->getData();
        c->setBendDirection(data.getBendDirection());
        c->setCompress(data.getCompress());
        c->setStretch(data.getStretch());
        c->setMix(data.getMix());
        c->setSoftness(data.getSoftness());
    }
    for (TransformConstraint* c : _transformConstraints) {
        TransformConstraintData& data = c->getData();
        c->setRotateMix(data.getRotateMix());
        c->setTranslateMix(data.getTranslateMix());
        c->setScaleMix(data.getScaleMix());
        c->setShearMix(data.getShearMix());
    }
    for (PathConstraint* c : _pathConstraints) {
        PathConstraintData& data = c->getData();
        c->setPosition(data.getPosition());
        c->setSpacing(data.getSpacing());
        c->setRotateMix(data.getRotateMix());
        c->setTranslateMix(data.getTranslateMix());
    }
}

// Draw order goes back to slot order before each slot resets itself.
void Skeleton::setSlotsToSetupPose() {
    _drawOrder.clearAndAddAll(_slots);
    for (Slot* slot : _slots) slot->setToSetupPose();
}

Bone* Skeleton::findBone(const String& boneName) { return findByDataName(_bones, boneName); }
int Skeleton::findBoneIndex(const String& boneName) { return indexByDataName(_bones, boneName); }
Slot* Skeleton::findSlot(const String& slotName) { return findByDataName(_slots, slotName); }
int Skeleton::findSlotIndex(const String& slotName) { return indexByDataName(_slots, slotName); }

IkConstraint* Skeleton::findIkConstraint(const String& constraintName) {
    return findByDataName(_ikConstraints, constraintName);
}

TransformConstraint* Skeleton::findTransformConstraint(const String& constraintName) {
    return findByDataName(_transformConstraints, constraintName);
}

PathConstraint* Skeleton::findPathConstraint(const String& constraintName) {
    return findByDataName(_pathConstraints, constraintName);
}

// A name the data lacks, or missing data, gives null. That clears the skin unless none is set.
void Skeleton::setSkin(const String& skinName) { setSkin(_data ? _data->findSkin(skinName) : nullptr); }

// Setting the same skin again returns early and skips updateCache. A null newSkin keeps the
// attachments shown and only removes the skin. Without an old skin, the slot's position i is used
// as the skin's slot index, and slots whose setup attachment is not in the new skin keep what they
// show.
void Skeleton::setSkin(Skin* newSkin) {
    if (_skin == newSkin) return;
    if (newSkin) {
        if (_skin) {
            newSkin->attachAll(*this, *_skin);
        } else {
            for (size_t i = 0; i < _slots.size(); ++i) {
                const String& name = _slots[i]->getData().getAttachmentName();
                if (name.isEmpty()) continue;
                if (Attachment* attachment = newSkin->getAttachment(i, name)) _slots[i]->setAttachment(attachment);
            }
        }
    }
    _skin = newSkin;
    updateCache();
}

Attachment* Skeleton::getAttachment(const String& slotName, const String& attachmentName) {
    return getAttachment(findSlotIndex(slotName), attachmentName);
}

// A negative index, such as -1 from an unknown slot name, or an empty name gives null. Otherwise
// the current skin is searched first, then the default skin.
Attachment* Skeleton::getAttachment(int slotIndex, const String& attachmentName) {
    if (slotIndex < 0 || attachmentName.isEmpty()) return nullptr;
    size_t index = static_cast<size_t>(slotIndex);
    if (_skin) {
        if (Attachment* attachment = _skin->getAttachment(index, attachmentName)) return attachment;
    }
    Skin* defaultSkin = _data ? _data->getDefaultSkin() : nullptr;
    return defaultSkin ? defaultSkin->getAttachment(index, attachmentName) : nullptr;
}

void Skeleton::setAttachment(const String& slotName, const String& attachmentName) {
    int index = findSlotIndex(slotName);
    if (index < 0) return;
    Slot* slot = _slots[static_cast<size_t>(index)];
    if (attachmentName.isEmpty()) {
        slot->setAttachment(nullptr);
        return;
    }
    // If neither skin has the name, the slot keeps its current attachment.
    if (Attachment* attachment = getAttachment(index, attachmentName)) slot->setAttachment(attachment);
}

void Skeleton::showAttachment(Slot& slot, const String& attachmentName) {
    // Unlike setAttachment, a name neither skin has clears the slot, since null is set as is.
    slot.setAttachment(attachmentName.isEmpty() ? nullptr : getAttachment(slot.getData().getIndex(), attachmentName));
}

// Only exact RegionAttachment (4 corners, so 8 floats) and MeshAttachment types give vertices.
// Other attachments and slots on inactive bones add nothing. Each attachment's world vertices are
// written from index 0 and scanned in x, y pairs.
void Skeleton::getBounds(float& outX, float& outY, float& outWidth, float& outHeight,
                        Vector<float>& outVertexBuffer) {
    float minX = FLT_MAX, minY = FLT_MAX, maxX = -FLT_MAX, maxY = -FLT_MAX;
    for (Slot* slot : _drawOrder) {
        if (!slot->getBone().isActive()) continue;
        Attachment* attachment = slot->getAttachment();
        if (!attachment) continue;
        size_t count = 0;
        if (attachment->getRTTI().isExactly(RegionAttachment::rtti)) {
            count = 8;
            static_cast<RegionAttachment*>(attachment)->computeWorldVertices(slot->getBone(), outVertexBuffer, 0);
        } else if (attachment->getRTTI().isExactly(MeshAttachment::rtti)) {
            MeshAttachment* mesh = static_cast<MeshAttachment*>(attachment);
            count = mesh->getWorldVerticesLength();
            mesh->computeWorldVertices(*slot, 0, count, outVertexBuffer, 0);
        }
        // i + 1 < count keeps the pair read inside the written floats even for an odd count.
        for (size_t i = 0; i + 1 < count; i += 2) {
            float x = outVertexBuffer[i], y = outVertexBuffer[i + 1];
            minX = x < minX ? x : minX;
            minY = y < minY ? y : minY;
            maxX = x > maxX ? x : maxX;
            maxY = y > maxY ? y : maxY;
        }
    }
    // No vertex seen leaves min at FLT_MAX above max at -FLT_MAX; this collapses the result to a
    // zero rectangle at the origin.
    if (minX > maxX) minX = minY = maxX = maxY = 0;
    outX = minX;
    outY = minY;
    outWidth = maxX - minX;
    outHeight = maxY - minY;
}

// The root is taken to be the first bone built; an empty skeleton gives null.
Bone* Skeleton::getRootBone() { return _bones.size() ? _bones[0] : nullptr; }

} // namespace spine
