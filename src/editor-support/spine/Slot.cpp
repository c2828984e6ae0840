#include "editor-support/spine/Slot.h"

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
    setToSetupPose();
}

namespace {

// The slot's reference goes; so does the attachment when no skin, slot or
// script holds it any more.
void releaseShown(Attachment* attachment) {
    if (!attachment) return;
    attachment->dereference();
    if (attachment->getRefCount() <= 0) delete attachment;
}

}  // namespace

Slot::~Slot() { releaseShown(_attachment); }

void Slot::setToSetupPose() {
    _color.set(_data.getColor());
    if (_hasDarkColor) _darkColor.set(_data.getDarkColor());
    const String& name = _data.getAttachmentName();
    if (name.isEmpty()) {
        setAttachment(nullptr);
    } else {
        Attachment* attachment = _skeleton.getAttachment(_data.getIndex(), name);
        if (attachment && attachment == _attachment) {
            // Shown again from the start.
            _deform.clear();
            _attachmentTime = _skeleton.getTime();
        } else {
            setAttachment(attachment);
        }
    }
}

void Slot::setAttachment(Attachment* attachment) {
    if (_attachment == attachment) return;
    bool keepDeform = attachment && _attachment && attachment->getRTTI().instanceOf(VertexAttachment::rtti) &&
                      _attachment->getRTTI().instanceOf(VertexAttachment::rtti) &&
                      static_cast<VertexAttachment*>(attachment)->getDeformAttachment() ==
                          static_cast<VertexAttachment*>(_attachment)->getDeformAttachment();
    if (!keepDeform) _deform.clear();
    // Slots hold what they show, as skins hold what they list: neither lets
    // the other free an attachment still in use.
    if (attachment) attachment->reference();
    Attachment* previous = _attachment;
    _attachment = attachment;
    _attachmentTime = _skeleton.getTime();
    releaseShown(previous);
}

float Slot::getAttachmentTime() const { return _skeleton.getTime() - _attachmentTime; }

void Slot::setAttachmentTime(float inValue) { _attachmentTime = _skeleton.getTime() - inValue; }

} // namespace spine
