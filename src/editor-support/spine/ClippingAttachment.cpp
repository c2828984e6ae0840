#include "editor-support/spine/ClippingAttachment.h"

namespace spine {

SPINE_RTTI_IMPL(ClippingAttachment, VertexAttachment)

ClippingAttachment::ClippingAttachment(const String& name) : VertexAttachment(name), _color(0, 0, 0, 0) {}

ClippingAttachment::~ClippingAttachment() = default;

Attachment* ClippingAttachment::copy() {
    ClippingAttachment* copy = new (__FILE__, __LINE__) ClippingAttachment(getName());
    if (!copy) return nullptr;
    copyTo(copy);
    copy->_endSlot = _endSlot;
    copy->_color.set(_color);
    return copy;
}

} // namespace spine
