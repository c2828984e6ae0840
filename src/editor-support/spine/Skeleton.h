#pragma once

#include "editor-support/spine/Color.h"
#include "editor-support/spine/SpineObject.h"
#include "editor-support/spine/SpineString.h"
#include "editor-support/spine/Vector.h"

#include <cstddef>

namespace spine {

class Attachment;
class Bone;
class BoneData;
class IkConstraint;
class PathConstraint;
class PathAttachment;
class SkeletonData;
class Skin;
class Slot;
class SlotData;
class TransformConstraint;
class Updatable;

// A live instance of skeleton data: bones, slots, constraints and the order
// they update in. Null data gives an empty skeleton.
class Skeleton : public SpineObject {
public:
    explicit Skeleton(SkeletonData* skeletonData);
    ~Skeleton() override;

    // Rebuilds the update order and the active flags; run after changing the
    // skin or adding or removing constraints.
    void updateCache();
    // Prints the update order to stdout, one line per entry.
    void printUpdateCache();
    void updateWorldTransform();

    void setToSetupPose();
    void setBonesToSetupPose();
    void setSlotsToSetupPose();

    Bone* findBone(const String& boneName);
    int findBoneIndex(const String& boneName);
    Slot* findSlot(const String& slotName);
    int findSlotIndex(const String& slotName);
    IkConstraint* findIkConstraint(const String& constraintName);
    TransformConstraint* findTransformConstraint(const String& constraintName);
    PathConstraint* findPathConstraint(const String& constraintName);

    // The skin of that name; a name the data lacks sets no skin.
    void setSkin(const String& skinName);
    // Slots showing an attachment of the old skin switch to the new skin's
    // attachment of the same name; without an old skin, slots show the new
    // skin's setup attachments.
    void setSkin(Skin* newSkin);

    // From the skin, else the default skin; null for an empty name.
    Attachment* getAttachment(const String& slotName, const String& attachmentName);
    Attachment* getAttachment(int slotIndex, const String& attachmentName);
    // An empty name clears the slot; unknown slots and attachments change
    // nothing.
    void setAttachment(const String& slotName, const String& attachmentName);

    // Axis-aligned bounds of the region and mesh attachments shown;
    // outVertexBuffer is scratch space.
    void getBounds(float& outX, float& outY, float& outWidth, float& outHeight, Vector<float>& outVertexBuffer);

    Bone* getRootBone();
    SkeletonData* getData() { return _data; }
    Vector<Bone*>& getBones() { return _bones; }
    Vector<Updatable*>& getUpdateCacheList() { return _updateCache; }
    Vector<Slot*>& getSlots() { return _slots; }
    Vector<Slot*>& getDrawOrder() { return _drawOrder; }
    Vector<IkConstraint*>& getIkConstraints() { return _ikConstraints; }
    Vector<PathConstraint*>& getPathConstraints() { return _pathConstraints; }
    Vector<TransformConstraint*>& getTransformConstraints() { return _transformConstraints; }
    Skin* getSkin() { return _skin; }
    Color& getColor() { return _color; }

    float getTime() const { return _time; }
    void setTime(float v) { _time = v; }
    // Advances the skeleton's clock (attachment times).
    void update(float delta) { _time += delta; }

    void setPosition(float x, float y) {
        _x = x;
        _y = y;
    }
    float getX() const { return _x; }
    void setX(float v) { _x = v; }
    float getY() const { return _y; }
    void setY(float v) { _y = v; }
    float getScaleX() const { return _scaleX; }
    void setScaleX(float v) { _scaleX = v; }
    // Negated while Bone::isYDown().
    float getScaleY() const;
    void setScaleY(float v) { _scaleY = v; }

    // Checked access for timelines: null for an index the skeleton lacks.
    Bone* boneAt(size_t index) { return index < _bones.size() ? _bones[index] : nullptr; }
    Slot* slotAt(size_t index) { return index < _slots.size() ? _slots[index] : nullptr; }
    IkConstraint* ikConstraintAt(size_t index) {
        return index < _ikConstraints.size() ? _ikConstraints[index] : nullptr;
    }
    TransformConstraint* transformConstraintAt(size_t index) {
        return index < _transformConstraints.size() ? _transformConstraints[index] : nullptr;
    }
    PathConstraint* pathConstraintAt(size_t index) {
        return index < _pathConstraints.size() ? _pathConstraints[index] : nullptr;
    }
    // The live bone or slot made from that data, or null.
    Bone* boneFor(const BoneData* data);
    Slot* slotFor(const SlotData* data);
    // Shows the slot's attachment of that name; null or empty shows nothing.
    void showAttachment(Slot& slot, const String& attachmentName);

private:
    void sortIkConstraint(IkConstraint* constraint);
    void sortTransformConstraint(TransformConstraint* constraint);
    void sortPathConstraint(PathConstraint* constraint);
    void sortPathConstraintAttachment(Skin* skin, size_t slotIndex, Bone& slotBone);
    void sortPathConstraintAttachment(Attachment* attachment, Bone& slotBone);
    void sortBone(Bone* bone);
    void sortReset(Vector<Bone*>& bones);
    void addToCache(Updatable* item);

    SkeletonData* _data;
    Vector<Bone*> _bones;
    Vector<Slot*> _slots;
    Vector<Slot*> _drawOrder;
    Vector<IkConstraint*> _ikConstraints;
    Vector<TransformConstraint*> _transformConstraints;
    Vector<PathConstraint*> _pathConstraints;
    Vector<Updatable*> _updateCache;
    Vector<Bone*> _updateCacheReset;
    Vector<Bone*> _scratch;
    Skin* _skin = nullptr;
    Color _color;
    float _time = 0;
    float _scaleX = 1, _scaleY = 1;
    float _x = 0, _y = 0;
};

} // namespace spine
