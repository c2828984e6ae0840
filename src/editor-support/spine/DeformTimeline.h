#pragma once

#include "editor-support/spine/CurveTimeline.h"

namespace spine {

class VertexAttachment;

// Keys: time and vertex values of an attachment in a slot. Unweighted
// attachments key absolute positions, weighted ones offsets per influence.
class DeformTimeline : public CurveTimeline {
    SPINE_RTTI

public:
    explicit DeformTimeline(int frameCount);
    ~DeformTimeline() override;

    void apply(Skeleton& skeleton, float lastTime, float time, Vector<Event*>* events, float alpha, MixBlend blend,
               MixDirection direction) override;
    int getPropertyId() override;

    void setFrame(int frameIndex, float time, Vector<float>& vertices);

    int getSlotIndex() const { return _slotIndex; }
    void setSlotIndex(int v) { _slotIndex = v; }
    Vector<float>& getFrames() { return _frames; }
    Vector<Vector<float>>& getVertices() { return _frameVertices; }
    VertexAttachment* getAttachment() const { return _attachment; }
    // A null attachment is refused: the timeline always has one. The
    // timeline holds a reference on it, so a skin letting go of the mesh (or
    // its data set going) never leaves the timeline with a freed one.
    void setAttachment(VertexAttachment* attachment);

private:
    int _slotIndex = 0;
    Vector<float> _frames;
    Vector<Vector<float>> _frameVertices;
    VertexAttachment* _attachment = nullptr;
};

} // namespace spine
