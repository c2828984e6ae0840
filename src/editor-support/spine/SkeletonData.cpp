/*
 * Owns and frees the loaded skeleton's bones, slots, skins, events, animations and constraints,
 * and finds them by name with a linear scan. The helpers share one search: indexByName returns the
 * first index whose name matches exactly, or -1. findByName turns that index into the item or
 * null, and deleteAll frees a list and empties it. addSkin ties a skin back to this data.
 */
#include "editor-support/spine/SkeletonData.h"

#include "editor-support/spine/Animation.h"
#include "editor-support/spine/BoneData.h"
#include "editor-support/spine/EventData.h"
#include "editor-support/spine/IkConstraintData.h"
#include "editor-support/spine/PathConstraintData.h"
#include "editor-support/spine/Skin.h"
#include "editor-support/spine/SlotData.h"
#include "editor-support/spine/TransformConstraintData.h"

namespace spine {

namespace {
template <typename T>
void deleteAll(Vector<T*>& items) {
    // Empties the list as well, so no freed pointer stays listed.
    for (T* item : items) delete item;
    items.clear();
}

template <typename T>
int indexByName(Vector<T*>& items, const String& name) {
    for (size_t i = 0; i < items.size(); ++i)
        if (items[i]->getName() == name) return static_cast<int>(i);
    return -1;
}

template <typename T>
T* findByName(Vector<T*>& items, const String& name) {
    int index = indexByName(items, name);
    return index < 0 ? nullptr : items[static_cast<size_t>(index)];
}
} // namespace

SkeletonData::SkeletonData() = default;

SkeletonData::~SkeletonData() {
    // Skins first: their attachments may name slot data (clipping end slots).
    deleteAll(_skins);
    // The default skin is not freed on its own; the pointer is cleared once the skin list has been
    // freed.
    _defaultSkin = nullptr;
    deleteAll(_animations);
    deleteAll(_ikConstraints);
    deleteAll(_transformConstraints);
    deleteAll(_pathConstraints);
    deleteAll(_events);
    deleteAll(_slots);
    deleteAll(_bones);
}

// From here the skin is deleted by this data's destructor along with the others.
void SkeletonData::addSkin(Skin* skin) {
    _skins.add(skin);
    skin->setSkeletonData(this);
}

BoneData* SkeletonData::findBone(const String& name) { return findByName(_bones, name); }
int SkeletonData::findBoneIndex(const String& name) { return indexByName(_bones, name); }
SlotData* SkeletonData::findSlot(const String& name) { return findByName(_slots, name); }
int SkeletonData::findSlotIndex(const String& name) { return indexByName(_slots, name); }
Skin* SkeletonData::findSkin(const String& name) { return findByName(_skins, name); }
EventData* SkeletonData::findEvent(const String& name) { return findByName(_events, name); }
Animation* SkeletonData::findAnimation(const String& name) { return findByName(_animations, name); }
IkConstraintData* SkeletonData::findIkConstraint(const String& name) { return findByName(_ikConstraints, name); }
TransformConstraintData* SkeletonData::findTransformConstraint(const String& name) {
    return findByName(_transformConstraints, name);
}
PathConstraintData* SkeletonData::findPathConstraint(const String& name) {
    return findByName(_pathConstraints, name);
}
int SkeletonData::findPathConstraintIndex(const String& name) { return indexByName(_pathConstraints, name); }

} // namespace spine
