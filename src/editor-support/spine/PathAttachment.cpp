/*
 * Creates path attachments with a zero colour and copies them: copy calls copyTo on the new path,
 * then copies the cumulative curve lengths, closed and constant-speed flags and colour.
 */
#include "editor-support/spine/PathAttachment.h"

namespace spine {

SPINE_RTTI_IMPL(PathAttachment, VertexAttachment)

PathAttachment::PathAttachment(const String& name) : VertexAttachment(name), _color(0, 0, 0, 0) {}

PathAttachment::~PathAttachment() = default;

Attachment* PathAttachment::copy() {
    PathAttachment* copy = new (__FILE__, __LINE__) PathAttachment(getName());
    if (!copy) return nullptr;
    copyTo(copy);
    copy->_lengths.clearAndAddAll(_lengths);
    copy->_closed = _closed;
    copy->_constantSpeed = _constantSpeed;
    copy->_color.set(_color);
    return copy;
}

} // namespace spine
