/*
 * Holds the setup values of one IK constraint: the bones to solve, the target bone and the bend,
 * compress, stretch, uniform, mix and softness settings. IkConstraint copies these at
 * construction, except uniform, which it reads from here on each solve. The timeline also resets
 * the constraint to these values.
 */
#pragma once

#include "editor-support/spine/ConstraintData.h"
#include "editor-support/spine/Vector.h"

namespace spine {

class BoneData;

class IkConstraintData : public ConstraintData {
public:
    explicit IkConstraintData(const String& name);
    ~IkConstraintData() override;

    // One bone, or a parent and its child.
    Vector<BoneData*>& getBones() { return _bones; }
    BoneData* getTarget() const { return _target; }
    void setTarget(BoneData* v) { _target = v; }
    int getBendDirection() const { return _bendDirection; }
    void setBendDirection(int v) { _bendDirection = v; }
    bool getCompress() const { return _compress; }
    void setCompress(bool v) { _compress = v; }
    bool getStretch() const { return _stretch; }
    void setStretch(bool v) { _stretch = v; }
    bool getUniform() const { return _uniform; }
    void setUniform(bool v) { _uniform = v; }
    float getMix() const { return _mix; }
    void setMix(float v) { _mix = v; }
    float getSoftness() const { return _softness; }
    void setSoftness(float v) { _softness = v; }

private:
    Vector<BoneData*> _bones;
    BoneData* _target = nullptr;
    // Defaults are a bend sign of 1, full mix and no softness, with compress, stretch and uniform
    // off.
    int _bendDirection = 1;
    bool _compress = false, _stretch = false, _uniform = false;
    float _mix = 1, _softness = 0;
};

} // namespace spine
