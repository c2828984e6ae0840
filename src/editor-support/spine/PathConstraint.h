#pragma once

#include "editor-support/spine/Updatable.h"
#include "editor-support/spine/Vector.h"

namespace spine {

class Bone;
class PathAttachment;
class PathConstraintData;
class Skeleton;
class Slot;

// Places and turns bones along the path shown by a target slot.
class PathConstraint : public Updatable {
    SPINE_RTTI

public:
    PathConstraint(PathConstraintData& data, Skeleton& skeleton);
    ~PathConstraint() override;

    // Skipped without a target, when the target shows no path, or when
    // both mixes are 0 or less.
    void apply();
    void update() override;
    int getOrder();

    PathConstraintData& getData() { return _data; }
    Vector<Bone*>& getBones() { return _bones; }
    Slot* getTarget() { return _target; }
    // Null (no target: the constraint is skipped) or a slot of this
    // constraint's skeleton: false, keeping the target, for a slot of another
    // skeleton (which may go first).
    bool setTarget(Slot* v);
    float getPosition() const { return _position; }
    void setPosition(float v) { _position = v; }
    float getSpacing() const { return _spacing; }
    void setSpacing(float v) { _spacing = v; }
    float getRotateMix() const { return _rotateMix; }
    void setRotateMix(float v) { _rotateMix = v; }
    float getTranslateMix() const { return _translateMix; }
    void setTranslateMix(float v) { _translateMix = v; }

    bool isActive() override { return _active; }
    void setActive(bool v) override { _active = v; }

private:
    // x, y and tangent angle for each space; null when the path is too
    // short to follow.
    float* computeWorldPositions(PathAttachment& path, size_t spacesCount, bool tangents, bool percentPosition,
                                 bool percentSpacing);

    PathConstraintData& _data;
    Skeleton& _skeleton;
    Vector<Bone*> _bones;
    Slot* _target;
    float _position, _spacing, _rotateMix, _translateMix;
    bool _active = false;
    Vector<float> _spaces, _positions, _world, _curves, _lengths, _segments;
};

} // namespace spine
