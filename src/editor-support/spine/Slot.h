#pragma once

#include "editor-support/spine/Color.h"
#include "editor-support/spine/SpineObject.h"
#include "editor-support/spine/Vector.h"

namespace spine {

class Attachment;
class Bone;
class Skeleton;
class SlotData;

// A slot of a live skeleton: what it shows and how.
class Slot : public SpineObject {
public:
    Slot(SlotData& data, Bone& bone);
    ~Slot() override;

    void setToSetupPose();

    SlotData& getData() { return _data; }
    Bone& getBone() { return _bone; }
    Skeleton& getSkeleton() { return _skeleton; }
    Color& getColor() { return _color; }
    Color& getDarkColor() { return _darkColor; }
    bool hasDarkColor() const { return _hasDarkColor; }

    Attachment* getAttachment() const { return _attachment; }
    // Nothing when it is the shown attachment. Otherwise the deform is
    // cleared unless both share a deform attachment, and the attachment time
    // restarts. The slot holds a reference on the attachment it shows; the
    // one it stops showing goes when nothing else holds it.
    void setAttachment(Attachment* attachment);

    // Seconds since the attachment was set (by the skeleton's clock).
    float getAttachmentTime() const;
    void setAttachmentTime(float inValue);

    // Vertex values a deform timeline put over the attachment's.
    Vector<float>& getDeform() { return _deform; }

    // Per-frame bookkeeping of the animation state for unkeyed attachments.
    int getAttachmentState() const { return _attachmentState; }
    void setAttachmentState(int v) { _attachmentState = v; }

private:
    SlotData& _data;
    Bone& _bone;
    Skeleton& _skeleton;
    Color _color;
    Color _darkColor;
    bool _hasDarkColor;
    Attachment* _attachment = nullptr;
    int _attachmentState = 0;
    float _attachmentTime = 0;
    Vector<float> _deform;
};

} // namespace spine
