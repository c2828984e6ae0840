/*
 * Holds the settings a PathConstraint is built from. The constraint copies position, spacing and
 * both mixes when constructed and keeps its own after that, while the modes and offset rotation
 * are read from here on every apply.
 */
#pragma once

#include "editor-support/spine/ConstraintData.h"
#include "editor-support/spine/Enums.h"
#include "editor-support/spine/Vector.h"

namespace spine {

class BoneData;
class SlotData;

// Modes are stored as given; values outside their enums act as the
// skeleton files' default for that mode (see PathConstraint).
class PathConstraintData : public ConstraintData {
public:
    explicit PathConstraintData(const String& name);
    ~PathConstraintData() override;

    Vector<BoneData*>& getBones() { return _bones; }
    SlotData* getTarget() const { return _target; }
    void setTarget(SlotData* v) { _target = v; }
    PositionMode getPositionMode() const { return _positionMode; }
    void setPositionMode(PositionMode v) { _positionMode = v; }
    SpacingMode getSpacingMode() const { return _spacingMode; }
    void setSpacingMode(SpacingMode v) { _spacingMode = v; }
    RotateMode getRotateMode() const { return _rotateMode; }
    void setRotateMode(RotateMode v) { _rotateMode = v; }
    float getOffsetRotation() const { return _offsetRotation; }
    void setOffsetRotation(float v) { _offsetRotation = v; }
    float getPosition() const { return _position; }
    void setPosition(float v) { _position = v; }
    float getSpacing() const { return _spacing; }
    void setSpacing(float v) { _spacing = v; }
    float getRotateMix() const { return _rotateMix; }
    void setRotateMix(float v) { _rotateMix = v; }
    float getTranslateMix() const { return _translateMix; }
    void setTranslateMix(float v) { _translateMix = v; }

private:
    // Bone order is chain order: the first bone goes to the path position and each later one
    // further along.
    Vector<BoneData*> _bones;
    SlotData* _target = nullptr;
    PositionMode _positionMode = PositionMode_Percent;
    SpacingMode _spacingMode = SpacingMode_Length;
    RotateMode _rotateMode = RotateMode_Tangent;
    // Offset rotation is in degrees; position and spacing are distances or fractions of the path
    // length, by their modes.
    float _offsetRotation = 0, _position = 0, _spacing = 0;
    // A mix of 1 applies that part fully; 0 or less switches it off.
    float _rotateMix = 1, _translateMix = 1;
};

} // namespace spine
