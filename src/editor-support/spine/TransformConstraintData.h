/*
 * Holds a transform constraint's setup values: the constrained bones, the target bone, four mix
 * amounts, the offsets, and the relative and local flags. Every accessor is a plain get or set
 * with no checks, and the member initializers give the defaults that a newly named constraint data
 * starts with.
 */
#pragma once

#include "editor-support/spine/ConstraintData.h"
#include "editor-support/spine/Vector.h"

namespace spine {

class BoneData;

class TransformConstraintData : public ConstraintData {
public:
    explicit TransformConstraintData(const String& name);
    ~TransformConstraintData() override;

    Vector<BoneData*>& getBones() { return _bones; }
    BoneData* getTarget() const { return _target; }
    void setTarget(BoneData* v) { _target = v; }
    float getRotateMix() const { return _rotateMix; }
    void setRotateMix(float v) { _rotateMix = v; }
    float getTranslateMix() const { return _translateMix; }
    void setTranslateMix(float v) { _translateMix = v; }
    float getScaleMix() const { return _scaleMix; }
    void setScaleMix(float v) { _scaleMix = v; }
    float getShearMix() const { return _shearMix; }
    void setShearMix(float v) { _shearMix = v; }
    float getOffsetRotation() const { return _offsetRotation; }
    void setOffsetRotation(float v) { _offsetRotation = v; }
    float getOffsetX() const { return _offsetX; }
    void setOffsetX(float v) { _offsetX = v; }
    float getOffsetY() const { return _offsetY; }
    void setOffsetY(float v) { _offsetY = v; }
    float getOffsetScaleX() const { return _offsetScaleX; }
    void setOffsetScaleX(float v) { _offsetScaleX = v; }
    float getOffsetScaleY() const { return _offsetScaleY; }
    void setOffsetScaleY(float v) { _offsetScaleY = v; }
    float getOffsetShearY() const { return _offsetShearY; }
    void setOffsetShearY(float v) { _offsetShearY = v; }
    bool isRelative() const { return _relative; }
    void setRelative(bool v) { _relative = v; }
    bool isLocal() const { return _local; }
    void setLocal(bool v) { _local = v; }

private:
    Vector<BoneData*> _bones;
    // Null until set, and setTarget stores any pointer, null included.
    BoneData* _target = nullptr;
    // Mixes start at 1, the full amount; TransformConstraintTimeline::apply reads these four as
    // the setup values it blends from.
    float _rotateMix = 1, _translateMix = 1, _scaleMix = 1, _shearMix = 1;
    // Offsets start at 0, and nothing here limits their range.
    float _offsetRotation = 0, _offsetX = 0, _offsetY = 0;
    float _offsetScaleX = 0, _offsetScaleY = 0, _offsetShearY = 0;
    // Both are false by default, meaning absolute and in world space; together the two flags give
    // four modes.
    bool _relative = false, _local = false;
};

} // namespace spine
