/*
 * Holds a slot's setup data, starting with white colour and a zero dark colour.
 */
#include "editor-support/spine/SlotData.h"

#include "editor-support/spine/ClippingAttachment.h"

namespace spine {

SlotData::SlotData(int index, const String& name, BoneData& boneData)
    : _index(index), _name(name), _boneData(boneData), _color(1, 1, 1, 1), _darkColor(0, 0, 0, 0) {}

SlotData::~SlotData() {
    // Clears each ending clip's back pointer so no clip keeps this freed slot.
    for (ClippingAttachment* clip : _endingClips) clip->_endSlot = nullptr;
}

} // namespace spine
