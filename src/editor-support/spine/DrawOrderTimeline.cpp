/*
 * Sets the skeleton's draw order to the keyed permutation of setup slot indexes in effect at the
 * time. It falls back to the setup order (the slot list) when mixing out from setup or before the
 * first key. It also falls back when the key is empty, its length differs from the slot count, or
 * it holds an out-of-range index.
 */
#include "editor-support/spine/DrawOrderTimeline.h"

#include "editor-support/spine/Animation.h"
#include "editor-support/spine/Skeleton.h"
#include "editor-support/spine/Slot.h"

namespace spine {

SPINE_RTTI_IMPL(DrawOrderTimeline, Timeline)

namespace {
// The setup order is the order of the skeleton's slot list.
void setupOrder(Skeleton& skeleton) { skeleton.getDrawOrder().clearAndAddAll(skeleton.getSlots()); }
} // namespace

DrawOrderTimeline::DrawOrderTimeline(int frameCount) {
    size_t count = frameCount > 0 ? static_cast<size_t>(frameCount) : 0;
    _frames.setSize(count, 0);
    _drawOrders.setSize(count, Vector<int>());
}

DrawOrderTimeline::~DrawOrderTimeline() = default;

int DrawOrderTimeline::getPropertyId() { return TimelineType_DrawOrder << 24; }

void DrawOrderTimeline::setFrame(size_t frameIndex, float time, Vector<int>& drawOrder) {
    if (frameIndex >= _frames.size()) return;
    _frames[frameIndex] = time;
    _drawOrders[frameIndex].clearAndAddAll(drawOrder);
}

void DrawOrderTimeline::apply(Skeleton& skeleton, float, float time, Vector<Event*>*, float, MixBlend blend,
                              MixDirection direction) {
    size_t n = _frames.size();
    // Mixing out resets only with MixBlend_Setup; any other blend keeps the current order.
    if (direction == MixDirection_Out) {
        if (blend == MixBlend_Setup) setupOrder(skeleton);
        return;
    }
    if (n == 0 || !(time >= _frames[0])) {
        if (blend == MixBlend_Setup || blend == MixBlend_First) setupOrder(skeleton);
        return;
    }
    // With entries 1, search returns the key after time, so one is subtracted to get the key in
    // effect. At or past the last key, the last key is used.
    size_t frame = time >= _frames[n - 1] ? n - 1 : Animation::search(_frames, time, 1) - 1;
    Vector<int>& order = _drawOrders[frame];
    Vector<Slot*>& slots = skeleton.getSlots();
    if (order.size() == 0) {
        setupOrder(skeleton);
        return;
    }
    // An order that does not fit this skeleton's slots gives the setup order.
    if (order.size() != slots.size()) {
        setupOrder(skeleton);
        return;
    }
    Vector<Slot*>& drawOrder = skeleton.getDrawOrder();
    // The order is sized first so entries can be written in place. An out-of-range index met
    // midway replaces the partly written order with the setup order.
    drawOrder.setSize(slots.size(), nullptr);
    for (size_t i = 0; i < order.size(); ++i) {
        int index = order[i];
        if (index < 0 || static_cast<size_t>(index) >= slots.size()) {
            setupOrder(skeleton);
            return;
        }
        drawOrder[i] = slots[static_cast<size_t>(index)];
    }
}

} // namespace spine
