/*
 * Keeps a clipping attachment and its end slot's list of ending clips in step. setEndSlot removes
 * the attachment from the old slot's list and adds it to the new one. The destructor clears the
 * slot so that no list keeps a deleted clip.
 */
#include "editor-support/spine/ClippingAttachment.h"

#include "editor-support/spine/SlotData.h"

namespace spine {

SPINE_RTTI_IMPL(ClippingAttachment, VertexAttachment)

ClippingAttachment::ClippingAttachment(const String& name) : VertexAttachment(name), _color(0, 0, 0, 0) {}

ClippingAttachment::~ClippingAttachment() { setEndSlot(nullptr); }

void ClippingAttachment::setEndSlot(SlotData* v) {
    // Setting the same slot again changes nothing, so no duplicate entry is added.
    if (v == _endSlot) return;
    if (_endSlot) {
        const int at = _endSlot->_endingClips.indexOf(this);
        if (at >= 0) _endSlot->_endingClips.removeAt(static_cast<size_t>(at));
    }
    _endSlot = v;
    if (_endSlot) _endSlot->_endingClips.add(this);
}

Attachment* ClippingAttachment::copy() {
    ClippingAttachment* copy = new (__FILE__, __LINE__) ClippingAttachment(getName());
    if (!copy) return nullptr;
    copyTo(copy);
    // The copy registers itself in the same slot's list, alongside the original.
    copy->setEndSlot(_endSlot);
    copy->_color.set(_color);
    return copy;
}

} // namespace spine
