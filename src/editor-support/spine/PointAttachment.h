#pragma once

#include "editor-support/spine/Attachment.h"
#include "editor-support/spine/Color.h"

namespace spine {

class Bone;

// A point and a direction on a bone, for placing things (guns, effects).
class PointAttachment : public Attachment {
    SPINE_RTTI

public:
    explicit PointAttachment(const String& name);
    ~PointAttachment() override;

    void computeWorldPosition(Bone& bone, float& outX, float& outY);
    // The world direction in degrees.
    float computeWorldRotation(Bone& bone);

    float getX() const { return _x; }
    void setX(float v) { _x = v; }
    float getY() const { return _y; }
    void setY(float v) { _y = v; }
    float getRotation() const { return _rotation; }
    void setRotation(float v) { _rotation = v; }
    Color& getColor() { return _color; }
    Attachment* copy() override;

private:
    float _x = 0, _y = 0, _rotation = 0;
    Color _color;
};

} // namespace spine
