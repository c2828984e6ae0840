/*
 * Maps an attachment's local vertices to world positions and manages which attachment's deform
 * keys it takes. computeWorldVertices applies the slot bone's transform to unweighted data and
 * adds the slot's deform offsets to the bone transforms it sums for weighted data. The vector
 * overload sizes its output before delegating, and the short overload covers every vertex at
 * stride 2. setDeformAttachment counts a reference on a foreign target and releases it on
 * replacement and in the destructor.
 */
#include "editor-support/spine/VertexAttachment.h"

#include "editor-support/spine/Bone.h"
#include "editor-support/spine/Skeleton.h"
#include "editor-support/spine/Slot.h"

namespace spine {

SPINE_RTTI_IMPL(VertexAttachment, Attachment)

namespace {
// Ids step by 2048 and wrap after 65536 values. The first three attachments get 0, 2048 and 4096,
// and the 65537th gets 0 again.
int nextVertexAttachmentId() {
    static int counter = 0;
    int id = (counter & 0xFFFF) << 11;
    counter = (counter + 1) & 0xFFFF;
    return id;
}
} // namespace

VertexAttachment::VertexAttachment(const String& name)
    : Attachment(name), _worldVerticesLength(0), _deformAttachment(this), _id(nextVertexAttachmentId()) {}

VertexAttachment::~VertexAttachment() {
    // Only a foreign target was referenced. The default self-pointer is not released.
    if (_deformAttachment != this) Attachment::release(_deformAttachment);
}

void VertexAttachment::setDeformAttachment(VertexAttachment* v) {
    if (v == _deformAttachment) return;
    // Follows the deform chain from v. If the chain reaches this attachment, the call returns,
    // because accepting v would form a cycle. Example: if A deforms with B, then
    // B.setDeformAttachment(A) sees that A's next is B and changes nothing.
    for (VertexAttachment* p = v; p && p != this;) {
        VertexAttachment* next = p->_deformAttachment;
        if (next == this) return;
        p = next == p ? nullptr : next;
    }
    if (v && v != this) v->reference();
    VertexAttachment* previous = _deformAttachment;
    _deformAttachment = v;
    if (previous != this) Attachment::release(previous);
}

void VertexAttachment::computeWorldVertices(Slot& slot, float* worldVertices) {
    computeWorldVertices(slot, 0, _worldVerticesLength, worldVertices, 0, 2);
}

void VertexAttachment::computeWorldVertices(Slot& slot, size_t start, size_t count, Vector<float>& worldVertices,
                                            size_t offset, size_t stride) {
    if (stride < 2) stride = 2;
    // count is in floats, two per vertex. For example, count 6 with offset 1 and stride 4 needs 1
    // + 3 * 4 = 13 floats.
    size_t needed = offset + (count >> 1) * stride;
    // The vector only grows, and the new slots are zero.
    if (worldVertices.size() < needed) worldVertices.setSize(needed, 0);
    computeWorldVertices(slot, start, count, worldVertices.buffer(), offset, stride);
}

void VertexAttachment::computeWorldVertices(Slot& slot, size_t start, size_t count, float* worldVertices,
                                            size_t offset, size_t stride) {
    if (!worldVertices) return;
    if (stride < 2) stride = 2;
    // An odd count drops its last float.
    size_t end = offset + (count >> 1) * stride;
    Vector<float>& deform = slot.getDeform();

    if (_bones.size() == 0) {
        // For unweighted data, deform replaces the setup vertices outright; in the weighted path
        // it offsets them.
        const Vector<float>& vertices = deform.size() > 0 ? deform : _vertices;
        Bone& bone = slot.getBone();
        float x = bone.getWorldX(), y = bone.getWorldY();
        float a = bone.getA(), b = bone.getB(), c = bone.getC(), d = bone.getD();
        // Applies the bone's 2x2 matrix plus its world position. With a = d = 1, b = c = 0 and
        // world (10, 5), the local point (2, 3) becomes (12, 8). Vertices past the data come out
        // as (0, 0).
        for (size_t v = start, w = offset; w < end; v += 2, w += stride) {
            if (v + 1 < vertices.size()) {
                float vx = vertices[v], vy = vertices[v + 1];
                worldVertices[w] = vx * a + vy * b + x;
                worldVertices[w + 1] = vx * c + vy * d + y;
            } else {
                worldVertices[w] = 0;
                worldVertices[w + 1] = 0;
            }
        }
        return;
    }

    // Skip the influences of the vertices before start.
    size_t v = 0, skip = 0;
    // Each vertex uses 1 + n entries of _bones. Example: bones [2, 0, 1, 1, 3] with start 2 gives
    // v = 3 and skip = 2, so b = 6 and f = 4.
    for (size_t i = 0; i < start && v < _bones.size(); i += 2) {
        size_t n = _bones[v];
        v += n + 1;
        skip += n;
    }
    Vector<Bone*>& skeletonBones = slot.getBone().getSkeleton().getBones();
    bool deformed = deform.size() > 0;
    size_t b = skip * 3, f = skip * 2;
    for (size_t w = offset; w < end; w += stride) {
        float wx = 0, wy = 0;
        if (v < _bones.size()) {
            size_t n = _bones[v++];
            size_t stop = n > _bones.size() - v ? _bones.size() : v + n;
            for (; v < stop; ++v, b += 3, f += 2) {
                size_t boneIndex = _bones[v];
                // A skipped influence still advances b and f, so the later influences stay
                // aligned.
                if (b + 2 >= _vertices.size() || boneIndex >= skeletonBones.size()) continue;
                Bone* bone = skeletonBones[boneIndex];
                float vx = _vertices[b], vy = _vertices[b + 1], weight = _vertices[b + 2];
                if (deformed && f + 1 < deform.size()) {
                    vx += deform[f];
                    vy += deform[f + 1];
                }
                wx += (vx * bone->getA() + vy * bone->getB() + bone->getWorldX()) * weight;
                wy += (vx * bone->getC() + vy * bone->getD() + bone->getWorldY()) * weight;
            }
        }
        worldVertices[w] = wx;
        worldVertices[w + 1] = wy;
    }
}

void VertexAttachment::copyTo(VertexAttachment* other) {
    // A null target or a copy onto itself does nothing.
    if (!other || other == this) return;
    other->_bones.clearAndAddAll(_bones);
    other->_vertices.clearAndAddAll(_vertices);
    other->_worldVerticesLength = _worldVerticesLength;
    // Going through the setter applies the reference count and the cycle check.
    other->setDeformAttachment(_deformAttachment);
}

} // namespace spine
