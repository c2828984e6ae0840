#pragma once

#include "editor-support/spine/Attachment.h"
#include "editor-support/spine/Vector.h"

#include <cstddef>

namespace spine {

class Slot;

// An attachment made of vertices that bones move. Unweighted: x, y pairs in
// the slot bone's space. Weighted: bones = [n, b1..bn, n, ...] and vertices
// = [x, y, weight] per influence, in each influencing bone's space.
class VertexAttachment : public Attachment {
    SPINE_RTTI

public:
    explicit VertexAttachment(const String& name);
    ~VertexAttachment() override;

    // World positions of the vertices start/2 .. (start + count)/2 - 1, with
    // the slot's deform applied, written as x, y at offset, offset + stride,
    // ... The destination must hold offset + count/2 * stride floats; vertex
    // data that is too short for the request yields zeros, never a stray read.
    void computeWorldVertices(Slot& slot, size_t start, size_t count, float* worldVertices, size_t offset,
                              size_t stride = 2);
    // As above; grows the vector when it is too short.
    void computeWorldVertices(Slot& slot, size_t start, size_t count, Vector<float>& worldVertices, size_t offset,
                              size_t stride = 2);
    // Every vertex, stride 2.
    void computeWorldVertices(Slot& slot, float* worldVertices);

    // Unique among the live vertex attachments' recent ids: (counter mod
    // 65536) * 2048, so it fits beside a slot index in a property id.
    int getId() const { return _id; }
    Vector<size_t>& getBones() { return _bones; }
    Vector<float>& getVertices() { return _vertices; }
    size_t getWorldVerticesLength() const { return _worldVerticesLength; }
    void setWorldVerticesLength(size_t v) { _worldVerticesLength = v; }
    // The attachment whose deform keys this one takes: itself by default.
    // Another one is held by a reference, so it lives as long as this one
    // points at it; one whose deform chain leads back here is refused.
    VertexAttachment* getDeformAttachment() const { return _deformAttachment; }
    void setDeformAttachment(VertexAttachment* v);

    // Copies bones, vertices, world vertices length and deform attachment.
    void copyTo(VertexAttachment* other);

protected:
    Vector<size_t> _bones;
    Vector<float> _vertices;
    size_t _worldVerticesLength;
    VertexAttachment* _deformAttachment;

private:
    const int _id;
};

} // namespace spine
