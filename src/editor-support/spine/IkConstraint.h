#pragma once

#include "editor-support/spine/Updatable.h"
#include "editor-support/spine/Vector.h"

namespace spine {

class Bone;
class IkConstraintData;
class Skeleton;

// Turns one bone, or a parent and child, towards a target bone.
class IkConstraint : public Updatable {
    SPINE_RTTI

public:
    // One bone pointing at (targetX, targetY) in world space.
    static void apply(Bone& bone, float targetX, float targetY, bool compress, bool stretch, bool uniform,
                      float alpha);
    // A parent and its child reaching (targetX, targetY), bending as told.
    static void apply(Bone& parent, Bone& child, float targetX, float targetY, int bendDirection, bool stretch,
                      float softness, float alpha);

    IkConstraint(IkConstraintData& data, Skeleton& skeleton);
    ~IkConstraint() override;

    // Skipped without a target, or when a solved bone has no parent (the
    // solve works in the parent's, or grandparent's, frame).
    void apply();
    void update() override;
    int getOrder();

    IkConstraintData& getData() { return _data; }
    Vector<Bone*>& getBones() { return _bones; }
    Bone* getTarget() { return _target; }
    // Null (no target: the constraint is skipped) or a bone of this
    // constraint's skeleton: false, keeping the target, for a bone of another
    // skeleton (which may go first).
    bool setTarget(Bone* v);
    int getBendDirection() const { return _bendDirection; }
    void setBendDirection(int v) { _bendDirection = v; }
    bool getCompress() const { return _compress; }
    void setCompress(bool v) { _compress = v; }
    bool getStretch() const { return _stretch; }
    void setStretch(bool v) { _stretch = v; }
    float getMix() const { return _mix; }
    void setMix(float v) { _mix = v; }
    float getSoftness() const { return _softness; }
    void setSoftness(float v) { _softness = v; }

    bool isActive() override { return _active; }
    void setActive(bool v) override { _active = v; }

private:
    IkConstraintData& _data;
    Skeleton& _skeleton;
    Vector<Bone*> _bones;
    Bone* _target;
    int _bendDirection;
    bool _compress, _stretch;
    float _mix, _softness;
    bool _active = false;
};

} // namespace spine
