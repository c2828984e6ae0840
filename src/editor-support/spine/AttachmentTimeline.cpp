/*
 * Stores one slot's keys as parallel arrays of times and attachment names. When applied, it shows
 * the name of the key in effect at the given time. keyAt finds that key, and apply falls back to
 * the slot's setup attachment depending on mix direction and blend.
 */
#include "editor-support/spine/AttachmentTimeline.h"

#include "editor-support/spine/Animation.h"
#include "editor-support/spine/Bone.h"
#include "editor-support/spine/Skeleton.h"
#include "editor-support/spine/Slot.h"
#include "editor-support/spine/SlotData.h"

namespace spine {

SPINE_RTTI_IMPL(AttachmentTimeline, Timeline)

AttachmentTimeline::AttachmentTimeline(int frameCount) {
    // A negative frameCount gives an empty timeline instead of wrapping to a huge size_t.
    size_t count = frameCount > 0 ? static_cast<size_t>(frameCount) : 0;
    _frames.setSize(count, 0);
    _attachmentNames.setSize(count, String());
}

AttachmentTimeline::~AttachmentTimeline() = default;

// The timeline type sits above bit 24 and the slot index below it, so slot 3 gives
// (TimelineType_Attachment << 24) + 3.
int AttachmentTimeline::getPropertyId() { return (TimelineType_Attachment << 24) + static_cast<int>(_slotIndex); }

void AttachmentTimeline::setFrame(int frameIndex, float time, const String& attachmentName) {
    // An out-of-range index is ignored without any error.
    if (frameIndex < 0 || static_cast<size_t>(frameIndex) >= _frames.size()) return;
    _frames[static_cast<size_t>(frameIndex)] = time;
    _attachmentNames[static_cast<size_t>(frameIndex)] = attachmentName;
}

int AttachmentTimeline::keyAt(float time) const {
    size_t n = _frames.size();
    // Written as !(time >= first), so a NaN time also counts as before the first key.
    if (n == 0 || !(time >= _frames[0])) return -1;
    if (time >= _frames[n - 1]) return static_cast<int>(n - 1);
    return static_cast<int>(Animation::search(_frames, time, 1) - 1);
}

void AttachmentTimeline::apply(Skeleton& skeleton, float, float time, Vector<Event*>*, float, MixBlend blend,
                               MixDirection direction) {
    Slot* slot = skeleton.slotAt(_slotIndex);
    if (!slot || !slot->getBone().isActive()) return;
    // Mixing out never uses the keys and always takes the setup path below.
    int key = direction == MixDirection_Out ? -1 : keyAt(time);
    if (key < 0) {
        // When mixing out, only Setup restores the setup attachment. When mixing in, Setup and
        // First both do, and any other blend leaves the current attachment shown.
        bool toSetup = direction == MixDirection_Out ? blend == MixBlend_Setup
                                                     : blend == MixBlend_Setup || blend == MixBlend_First;
        if (toSetup) skeleton.showAttachment(*slot, slot->getData().getAttachmentName());
        return;
    }
    skeleton.showAttachment(*slot, _attachmentNames[static_cast<size_t>(key)]);
}

} // namespace spine
