#pragma once

#include "editor-support/spine/Color.h"
#include "editor-support/spine/Enums.h"
#include "editor-support/spine/SpineObject.h"
#include "editor-support/spine/SpineString.h"
#include "editor-support/spine/Vector.h"

namespace spine {

class BoneData;
class ClippingAttachment;

// Setup state of one slot: its bone, colours, attachment and blend mode.
class SlotData : public SpineObject {
public:
    SlotData(int index, const String& name, BoneData& boneData);
    ~SlotData() override;

    int getIndex() const { return _index; }
    const String& getName() const { return _name; }
    BoneData& getBoneData() { return _boneData; }
    Color& getColor() { return _color; }
    Color& getDarkColor() { return _darkColor; }
    bool hasDarkColor() const { return _hasDarkColor; }
    void setHasDarkColor(bool v) { _hasDarkColor = v; }
    // Null when the slot shows nothing in the setup pose.
    const String& getAttachmentName() const { return _attachmentName; }
    void setAttachmentName(const String& v) { _attachmentName = v; }
    BlendMode getBlendMode() const { return _blendMode; }
    void setBlendMode(BlendMode v) { _blendMode = v; }

private:
    friend class ClippingAttachment;

    int _index;
    String _name;
    BoneData& _boneData;
    Color _color;
    Color _darkColor;
    bool _hasDarkColor = false;
    String _attachmentName;
    BlendMode _blendMode = BlendMode_Normal;
    // The clipping attachments ending at this slot, told when it goes.
    Vector<ClippingAttachment*> _endingClips;
};

} // namespace spine
