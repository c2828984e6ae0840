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

Slot::~Slot() = default;

void Slot::setToSetupPose() {
    _color.set(_data.getColor());
    if (_hasDarkColor) _darkColor.set(_data.getDarkColor());
    const String& name = _data.getAttachmentName();
    if (name.isEmpty()) {
        setAttachment(nullptr);
    } else {
        _attachment = nullptr;
        setAttachment(_skeleton.getAttachment(_data.getIndex(), name));
    }
}

void Slot::setAttachment(Attachment* attachment) {
    if (_attachment == attachment) return;
    bool keepDeform = attachment && _attachment && attachment->getRTTI().instanceOf(VertexAttachment::rtti) &&
                      _attachment->getRTTI().instanceOf(VertexAttachment::rtti) &&
                      static_cast<VertexAttachment*>(attachment)->getDeformAttachment() ==
                          static_cast<VertexAttachment*>(_attachment)->getDeformAttachment();
    if (!keepDeform) _deform.clear();
    _attachment = attachment;
    _attachmentTime = _skeleton.getTime();
}

float Slot::getAttachmentTime() const { return _skeleton.getTime() - _attachmentTime; }

void Slot::setAttachmentTime(float inValue) { _attachmentTime = _skeleton.getTime() - inValue; }

} // namespace spine
