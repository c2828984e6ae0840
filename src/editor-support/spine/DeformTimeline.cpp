/*
 * Applies keyed vertex arrays to a slot's deform buffer, but only when the slot shows an
 * attachment whose deform attachment is this timeline's. It interpolates between the two keyed
 * arrays around the time, or holds the last array, then blends into the buffer according to
 * MixBlend. The attachment is reference-counted: setAttachment takes a reference and the
 * destructor releases it.
 */
#include "editor-support/spine/DeformTimeline.h"

#include "editor-support/spine/Bone.h"
#include "editor-support/spine/Skeleton.h"
#include "editor-support/spine/Slot.h"
#include "editor-support/spine/VertexAttachment.h"

namespace spine {

SPINE_RTTI_IMPL(DeformTimeline, CurveTimeline)

namespace {
// Reading past the end of a vertex array gives zero, so a key shorter than the first key's count
// is never read out of range.
float at(const Vector<float>& values, size_t i) { return i < values.size() ? values[i] : 0.0f; }
} // namespace

DeformTimeline::DeformTimeline(int frameCount) : CurveTimeline(frameCount) {
    // Each frame has one time and one vertex array, rather than a row of fixed-width floats.
    _frames.setSize(_frameCount, 0);
    _frameVertices.setSize(_frameCount, Vector<float>());
}

DeformTimeline::~DeformTimeline() { Attachment::release(_attachment); }

int DeformTimeline::getPropertyId() {
    // The property kind sits in the high bits; the attachment id and slot index are added into the
    // low bits.
    return (TimelineType_Deform << 24) + (_attachment ? _attachment->getId() : 0) + _slotIndex;
}

void DeformTimeline::setAttachment(VertexAttachment* attachment) {
    if (!attachment || attachment == _attachment) return;
    // The new reference is taken before the old one is released.
    attachment->reference();
    Attachment::release(_attachment);
    _attachment = attachment;
}

void DeformTimeline::setFrame(int frameIndex, float time, Vector<float>& vertices) {
    if (frameIndex < 0 || static_cast<size_t>(frameIndex) >= _frameCount) return;
    _frames[static_cast<size_t>(frameIndex)] = time;
    _frameVertices[static_cast<size_t>(frameIndex)].clearAndAddAll(vertices);
}

void DeformTimeline::apply(Skeleton& skeleton, float, float time, Vector<Event*>*, float alpha, MixBlend blend,
                           MixDirection) {
    Slot* slot = skeleton.slotAt(_slotIndex);
    if (!slot || !slot->getBone().isActive() || !_attachment || _frames.size() == 0) return;
    Attachment* shown = slot->getAttachment();
    if (!shown || !shown->getRTTI().instanceOf(VertexAttachment::rtti)) return;
    if (static_cast<VertexAttachment*>(shown)->getDeformAttachment() != _attachment) return;

    Vector<float>& deform = slot->getDeform();
    // An empty buffer has nothing to mix from, so this application is treated as starting from
    // setup.
    if (deform.size() == 0) blend = MixBlend_Setup;
    // The first key's length sets the vertex count used for every key.
    size_t count = _frameVertices[0].size();
    bool weighted = _attachment->getBones().size() > 0;
    // Unweighted keys are positions mixed from the setup vertices; weighted
    // keys are offsets mixed from zero.
    Vector<float>& setupVertices = _attachment->getVertices();
    auto setup = [&](size_t i) { return weighted ? 0.0f : at(setupVertices, i); };

    // Before the first key, MixBlend_Setup clears the buffer, and MixBlend_First at full alpha
    // does too. MixBlend_Replace and MixBlend_Add leave the buffer unchanged.
    if (!(time >= _frames[0])) {
        if (blend == MixBlend_Setup) {
            deform.clear();
        } else if (blend == MixBlend_First) {
            if (alpha == 1) {
                deform.clear();
                return;
            }
            deform.setSize(count, 0);
            for (size_t i = 0; i < count; ++i) deform[i] += (setup(i) - deform[i]) * alpha;
        }
        return;
    }

    deform.setSize(count, 0);
    size_t last = _frames.size() - 1;
    const Vector<float>* from;
    const Vector<float>* to = nullptr;
    float percent = 0;
    // From the last key on, that key's array is held and to stays null, so no interpolation
    // happens.
    if (time >= _frames[last]) {
        from = &_frameVertices[last];
    } else {
        // With entries 1, findSegment returns the index of the key after time, so the pair around
        // time is frame - 1 and frame.
        size_t frame = findSegment(_frames, 1, time, percent);
        from = &_frameVertices[frame - 1];
        to = &_frameVertices[frame];
    }
    auto key = [&](size_t i) {
        float a = at(*from, i);
        return to ? a + (at(*to, i) - a) * percent : a;
    };

    if (alpha == 1) {
        if (blend == MixBlend_Add) {
            // Add mixes in only the key's difference from setup; weighted keys are added whole
            // because their setup is zero.
            for (size_t i = 0; i < count; ++i) deform[i] += key(i) - setup(i);
        } else {
            for (size_t i = 0; i < count; ++i) deform[i] = key(i);
        }
        return;
    }
    switch (blend) {
    case MixBlend_Setup:
        // Example: setup 10, key 20 and alpha 0.25 give 10 + 10 * 0.25 = 12.5.
        for (size_t i = 0; i < count; ++i) deform[i] = setup(i) + (key(i) - setup(i)) * alpha;
        break;
    case MixBlend_First:
    case MixBlend_Replace:
        for (size_t i = 0; i < count; ++i) deform[i] += (key(i) - deform[i]) * alpha;
        break;
    case MixBlend_Add:
        for (size_t i = 0; i < count; ++i) deform[i] += (key(i) - setup(i)) * alpha;
        break;
    }
}

} // namespace spine
