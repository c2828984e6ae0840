/*
 * Per-bone setup data. Bone copies the pose from it in setToSetupPose and reads the transform mode
 * on each world update. Index, name and parent are fixed at construction; the pose, length, mode
 * and skin flag can be set.
 */
#pragma once

#include "editor-support/spine/Enums.h"
#include "editor-support/spine/SpineObject.h"
#include "editor-support/spine/SpineString.h"

namespace spine {

// Setup pose of one bone, shared by every skeleton of its data.
class BoneData : public SpineObject {
public:
    BoneData(int index, const String& name, BoneData* parent = nullptr);
    ~BoneData() override;

    int getIndex() const { return _index; }
    const String& getName() const { return _name; }
    BoneData* getParent() const { return _parent; }

    float getLength() const { return _length; }
    void setLength(float v) { _length = v; }
    float getX() const { return _x; }
    void setX(float v) { _x = v; }
    float getY() const { return _y; }
    void setY(float v) { _y = v; }
    float getRotation() const { return _rotation; }
    void setRotation(float v) { _rotation = v; }
    float getScaleX() const { return _scaleX; }
    void setScaleX(float v) { _scaleX = v; }
    float getScaleY() const { return _scaleY; }
    void setScaleY(float v) { _scaleY = v; }
    float getShearX() const { return _shearX; }
    void setShearX(float v) { _shearX = v; }
    float getShearY() const { return _shearY; }
    void setShearY(float v) { _shearY = v; }
    TransformMode getTransformMode() const { return _transformMode; }
    void setTransformMode(TransformMode v) { _transformMode = v; }
    bool isSkinRequired() const { return _skinRequired; }
    void setSkinRequired(bool v) { _skinRequired = v; }

private:
    int _index;
    String _name;
    BoneData* _parent;
    // The defaults form an identity pose: no offset or rotation, unit scale and no shear.
    float _length = 0, _x = 0, _y = 0, _rotation = 0;
    float _scaleX = 1, _scaleY = 1, _shearX = 0, _shearY = 0;
    // Normal takes the parent's full transform. The other modes drop parts of it in
    // Bone::updateWorldTransform.
    TransformMode _transformMode = TransformMode_Normal;
    bool _skinRequired = false;
};

} // namespace spine
