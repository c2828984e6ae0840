#pragma once

#include "editor-support/spine/Updatable.h"
#include "editor-support/spine/Vector.h"

namespace spine {

class Bone;
class Skeleton;
class TransformConstraintData;

// Moves bones towards a target bone's transform, in world or local space,
// absolutely or relative to it.
class TransformConstraint : public Updatable {
    SPINE_RTTI

public:
    TransformConstraint(TransformConstraintData& data, Skeleton& skeleton);
    ~TransformConstraint() override;

    // Skipped without a target.
    void apply();
    void update() override;
    int getOrder();

    TransformConstraintData& getData() { return _data; }
    Vector<Bone*>& getBones() { return _bones; }
    Bone* getTarget() { return _target; }
    // Only a bone of this constraint's skeleton: false, keeping the target,
    // for null or a bone of another skeleton (which may go first).
    bool setTarget(Bone* v);
    Skeleton& getSkeleton() { return _skeleton; }
    float getRotateMix() const { return _rotateMix; }
    void setRotateMix(float v) { _rotateMix = v; }
    float getTranslateMix() const { return _translateMix; }
    void setTranslateMix(float v) { _translateMix = v; }
    float getScaleMix() const { return _scaleMix; }
    void setScaleMix(float v) { _scaleMix = v; }
    float getShearMix() const { return _shearMix; }
    void setShearMix(float v) { _shearMix = v; }

    bool isActive() override { return _active; }
    void setActive(bool v) override { _active = v; }

private:
    void applyAbsoluteWorld();
    void applyRelativeWorld();
    void applyAbsoluteLocal();
    void applyRelativeLocal();

    TransformConstraintData& _data;
    Skeleton& _skeleton;
    Vector<Bone*> _bones;
    Bone* _target;
    float _rotateMix, _translateMix, _scaleMix, _shearMix;
    bool _active = false;
};

} // namespace spine
