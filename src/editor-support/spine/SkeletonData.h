/*
 * Declares the container the readers fill: a list of owned pointers for each kind of skeleton
 * part, plus the setup-pose bounds, version strings, paths and frame rate. The list getters return
 * mutable references, so a reader appends directly, and whatever it appends is deleted with the
 * data. Finders return null when no name matches. The index variants return -1 in that case, and
 * otherwise an index into getBones, getSlots or getPathConstraints.
 */
#pragma once

#include "editor-support/spine/SpineObject.h"
#include "editor-support/spine/SpineString.h"
#include "editor-support/spine/Vector.h"

namespace spine {

class Animation;
class BoneData;
class EventData;
class IkConstraintData;
class PathConstraintData;
class SlotData;
class Skin;
class TransformConstraintData;

// Everything a reader loads; owns all of it. Lookups are by exact name and
// return the first match.
class SkeletonData : public SpineObject {
public:
    SkeletonData();
    ~SkeletonData() override;

    BoneData* findBone(const String& name);
    int findBoneIndex(const String& name);
    SlotData* findSlot(const String& name);
    int findSlotIndex(const String& name);
    Skin* findSkin(const String& name);
    EventData* findEvent(const String& name);
    Animation* findAnimation(const String& name);
    IkConstraintData* findIkConstraint(const String& name);
    TransformConstraintData* findTransformConstraint(const String& name);
    PathConstraintData* findPathConstraint(const String& name);
    int findPathConstraintIndex(const String& name);

    const String& getName() const { return _name; }
    void setName(const String& v) { _name = v; }
    // Items added through these references become owned by the data and are freed in its
    // destructor.
    Vector<BoneData*>& getBones() { return _bones; }
    Vector<SlotData*>& getSlots() { return _slots; }
    Vector<Skin*>& getSkins() { return _skins; }
    // Lists a skin read for this data and makes the data its owner.
    void addSkin(Skin* skin);
    // The skin named "default", also listed in getSkins(); may be null.
    Skin* getDefaultSkin() const { return _defaultSkin; }
    // Only stores the pointer: the destructor frees skins through getSkins(), not through this
    // field.
    void setDefaultSkin(Skin* v) { _defaultSkin = v; }
    Vector<EventData*>& getEvents() { return _events; }
    Vector<Animation*>& getAnimations() { return _animations; }
    Vector<IkConstraintData*>& getIkConstraints() { return _ikConstraints; }
    Vector<TransformConstraintData*>& getTransformConstraints() { return _transformConstraints; }
    Vector<PathConstraintData*>& getPathConstraints() { return _pathConstraints; }

    float getX() const { return _x; }
    void setX(float v) { _x = v; }
    float getY() const { return _y; }
    void setY(float v) { _y = v; }
    float getWidth() const { return _width; }
    void setWidth(float v) { _width = v; }
    float getHeight() const { return _height; }
    void setHeight(float v) { _height = v; }
    const String& getVersion() const { return _version; }
    void setVersion(const String& v) { _version = v; }
    const String& getHash() const { return _hash; }
    void setHash(const String& v) { _hash = v; }
    const String& getImagesPath() const { return _imagesPath; }
    void setImagesPath(const String& v) { _imagesPath = v; }
    const String& getAudioPath() const { return _audioPath; }
    void setAudioPath(const String& v) { _audioPath = v; }
    float getFps() const { return _fps; }
    void setFps(float v) { _fps = v; }

private:
    String _name;
    Vector<BoneData*> _bones;
    Vector<SlotData*> _slots;
    Vector<Skin*> _skins;
    Skin* _defaultSkin = nullptr;
    Vector<EventData*> _events;
    Vector<Animation*> _animations;
    Vector<IkConstraintData*> _ikConstraints;
    Vector<TransformConstraintData*> _transformConstraints;
    Vector<PathConstraintData*> _pathConstraints;
    // The bounds stay zero until a reader sets them.
    float _x = 0, _y = 0, _width = 0, _height = 0;
    String _version, _hash, _imagesPath, _audioPath;
    // The frame rate defaults to 30 when a reader sets none.
    float _fps = 30;
};

} // namespace spine
