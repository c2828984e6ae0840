#pragma once

#include "editor-support/spine/Color.h"
#include "editor-support/spine/VertexAttachment.h"

namespace spine {

class SlotData;

// A polygon that clips the slots drawn after it, up to its end slot.
class ClippingAttachment : public VertexAttachment {
    SPINE_RTTI

public:
    explicit ClippingAttachment(const String& name);
    ~ClippingAttachment() override;

    // The last slot clipped; null clips to the end of the draw order. The
    // slot data tells the attachment when it goes (a copy may outlive the
    // data set it came from): the end slot is null from then on.
    SlotData* getEndSlot() const { return _endSlot; }
    void setEndSlot(SlotData* v);
    Color& getColor() { return _color; }
    Attachment* copy() override;

private:
    friend class SlotData;

    SlotData* _endSlot = nullptr;
    Color _color;
};

} // namespace spine
