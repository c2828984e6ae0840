/*
 * Places a point on a bone and turns its local rotation into a world direction through the bone's
 * transform.
 */
#include "editor-support/spine/PointAttachment.h"

#include "editor-support/spine/Bone.h"
#include "editor-support/spine/MathUtil.h"

namespace spine {

SPINE_RTTI_IMPL(PointAttachment, Attachment)

PointAttachment::PointAttachment(const String& name) : Attachment(name), _color(0, 0, 0, 0) {}

PointAttachment::~PointAttachment() = default;

void PointAttachment::computeWorldPosition(Bone& bone, float& outX, float& outY) {
    bone.localToWorld(_x, _y, outX, outY);
}

float PointAttachment::computeWorldRotation(Bone& bone) {
    // Turns the unit direction of _rotation by the bone's 2x2 matrix and measures its angle; with
    // a = d = 1, b = c = 0 and rotation 30, the result is 30.
    float cosine = MathUtil::cosDeg(_rotation), sine = MathUtil::sinDeg(_rotation);
    float x = cosine * bone.getA() + sine * bone.getB();
    float y = cosine * bone.getC() + sine * bone.getD();
    return MathUtil::atan2(y, x) * MathUtil::Rad_Deg;
}

Attachment* PointAttachment::copy() {
    // Copies position, rotation and colour; the constructor starts colour at all zeros.
    PointAttachment* copy = new (__FILE__, __LINE__) PointAttachment(getName());
    if (!copy) return nullptr;
    copy->_x = _x, copy->_y = _y, copy->_rotation = _rotation;
    copy->_color.set(_color);
    return copy;
}

} // namespace spine
