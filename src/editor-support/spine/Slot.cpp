/*
 * Keeps the live state of one slot: colours, the shown attachment with a reference held on it,
 * deform values and the attachment time. The attachment time is kept relative to the skeleton's
 * clock. setToSetupPose and setAttachment both end in replaceAttachment, which swaps the reference
 * and resets the deform and the time.
 */
#include "editor-support/spine/Slot.h"

#include "editor-support/spine/Attachment.h"
#include "editor-support/spine/Bone.h"
#include "editor-support/spine/Skeleton.h"
#include "editor-support/spine/SlotData.h"
#include "editor-support/spine/VertexAttachment.h"

namespace spine {

Slot::Slot(SlotData& data, Bone& bone)
    : _data(data),
      _bone(bone),
      _skeleton(bone.getSkeleton()),
      _color(1, 1, 1, 1),
      _darkColor(0, 0, 0, 0),
      _hasDarkColor(data.hasDarkColor()) {
    // Runs after the colours are initialised, so the setup colours and setup attachment replace
    // those defaults.
    setToSetupPose();
}

Slot::~Slot() { Attachment::release(_attachment); }

void Slot::setToSetupPose() {
    _color.set(_data.getColor());
    if (_hasDarkColor) _darkColor.set(_data.getDarkColor());
    const String& name = _data.getAttachmentName();
    // An empty name drops the attachment through setAttachment, which does nothing when none is
    // shown.
    if (name.isEmpty()) {
        setAttachment(nullptr);
    } else if (Attachment* setup = _skeleton.getAttachment(_data.getIndex(), name)) {
        // Shown afresh even when it is already shown: the deform and the
        // attachment time restart.
        replaceAttachment(setup, false);
    } else {
        // When the skeleton has no attachment by that name, the shown one is dropped without
        // clearing the deform or restarting the time.
        Attachment::release(_attachment);
        _attachment = nullptr;
    }
}

void Slot::setAttachment(Attachment* attachment) {
    if (_attachment == attachment) return;
    // For example, two meshes sharing one deform attachment keep the current deform values when
    // switched. Any non-vertex attachment clears them.
    bool keepDeform = attachment && _attachment && attachment->getRTTI().instanceOf(VertexAttachment::rtti) &&
                      _attachment->getRTTI().instanceOf(VertexAttachment::rtti) &&
                      static_cast<VertexAttachment*>(attachment)->getDeformAttachment() ==
                          static_cast<VertexAttachment*>(_attachment)->getDeformAttachment();
    replaceAttachment(attachment, keepDeform);
}

void Slot::replaceAttachment(Attachment* attachment, bool keepDeform) {
    // Referenced before the previous one goes: they may be the same.
    if (attachment) attachment->reference();
    Attachment* previous = _attachment;
    _attachment = attachment;
    if (!keepDeform) _deform.clear();
    // Stores the skeleton time at the switch; the attachment time is measured from it.
    _attachmentTime = _skeleton.getTime();
    Attachment::release(previous);
}

float Slot::getAttachmentTime() const { return _skeleton.getTime() - _attachmentTime; }

// With skeleton time 10 and inValue 2 the stored start is 8, so getAttachmentTime returns 2 until
// the clock moves.
void Slot::setAttachmentTime(float inValue) { _attachmentTime = _skeleton.getTime() - inValue; }

} // namespace spine
