#pragma once

#include "editor-support/spine/SpineString.h"
#include "editor-support/spine/Timeline.h"

#include <cstddef>

namespace spine {

class Slot;

// Keys: time, attachment name (null or empty shows nothing).
class AttachmentTimeline : public Timeline {
    SPINE_RTTI

public:
    explicit AttachmentTimeline(int frameCount);
    ~AttachmentTimeline() override;

    void apply(Skeleton& skeleton, float lastTime, float time, Vector<Event*>* events, float alpha, MixBlend blend,
               MixDirection direction) override;
    int getPropertyId() override;

    void setFrame(int frameIndex, float time, const String& attachmentName);

    size_t getSlotIndex() const { return _slotIndex; }
    void setSlotIndex(size_t v) { _slotIndex = v; }
    Vector<float>& getFrames() { return _frames; }
    Vector<String>& getAttachmentNames() { return _attachmentNames; }
    size_t getFrameCount() const { return _frames.size(); }

    // Index of the key in effect at time, or -1 before the first key.
    int keyAt(float time) const;

private:
    size_t _slotIndex = 0;
    Vector<float> _frames;
    Vector<String> _attachmentNames;
};

} // namespace spine
