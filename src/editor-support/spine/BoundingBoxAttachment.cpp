/*
 * A copy is a new attachment with the same name. It receives the vertex data through copyTo and
 * then this attachment's color.
 */
#include "editor-support/spine/BoundingBoxAttachment.h"

namespace spine {

SPINE_RTTI_IMPL(BoundingBoxAttachment, VertexAttachment)

BoundingBoxAttachment::BoundingBoxAttachment(const String& name) : VertexAttachment(name), _color(0, 0, 0, 0) {}

BoundingBoxAttachment::~BoundingBoxAttachment() = default;

Attachment* BoundingBoxAttachment::copy() {
    BoundingBoxAttachment* copy = new (__FILE__, __LINE__) BoundingBoxAttachment(getName());
    if (!copy) return nullptr;
    copyTo(copy);
    copy->_color.set(_color);
    return copy;
}

} // namespace spine
