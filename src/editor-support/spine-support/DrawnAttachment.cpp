/*
 * Decides whether a slot's attachment is drawn and, if so, fills a DrawnAttachment with the typed
 * attachment, its colour, prepared vertices, texture and index list. Every path that draws nothing
 * calls clipEnd on the slot, except a clipping attachment, which starts a clip instead.
 */
#include "editor-support/spine-support/DrawnAttachment.h"

#include "editor-support/middleware/Texture2D.h"
#include "editor-support/spine-support/AttachmentVertices.h"
#include "editor-support/spine/ClippingAttachment.h"
#include "editor-support/spine/MeshAttachment.h"
#include "editor-support/spine/RegionAttachment.h"
#include "editor-support/spine/SkeletonClipping.h"
#include "editor-support/spine/Slot.h"

namespace spine {

bool DrawnAttachment::of(Slot& slot, SkeletonClipping& clipper, DrawnAttachment& out) {
    // Cleared first, but a false return can still leave the fields that were filled before the
    // failing check.
    out = DrawnAttachment();
    Attachment* attachment = slot.getAttachment();
    if (attachment == nullptr || slot.getColor().a == 0) {
        clipper.clipEnd(slot);
        return false;
    }
    const RTTI& type = attachment->getRTTI();
    // isExactly is used, so subclasses of these types fall to the last branch and draw nothing.
    if (type.isExactly(RegionAttachment::rtti)) {
        out.region = static_cast<RegionAttachment*>(attachment);
        out.color = &out.region->getColor();
        out.prepared = static_cast<AttachmentVertices*>(out.region->getRendererObject());
    } else if (type.isExactly(MeshAttachment::rtti)) {
        out.mesh = static_cast<MeshAttachment*>(attachment);
        out.color = &out.mesh->getColor();
        out.prepared = static_cast<AttachmentVertices*>(out.mesh->getRendererObject());
    } else if (type.isExactly(ClippingAttachment::rtti)) {
        clipper.clipStart(slot, static_cast<ClippingAttachment*>(attachment));
        return false;
    } else {
        clipper.clipEnd(slot);
        return false;
    }
    // Nothing prepared, or a page without a texture: nothing to draw with.
    out.texture = out.prepared != nullptr ? out.prepared->_texture : nullptr;
    out.native = out.texture != nullptr ? out.texture->getNativeTexture() : nullptr;
    if (out.native == nullptr || out.color->a == 0) {
        clipper.clipEnd(slot);
        return false;
    }

    const Triangles& triangles = *out.prepared->_triangles;
    out.vertexCount = static_cast<size_t>(triangles.vertCount);
    out.indices = triangles.indices;
    out.indexCount = static_cast<size_t>(triangles.indexCount);
    // A mesh draws with its own triangle list instead of the prepared one.
    if (out.mesh != nullptr) {
        Vector<unsigned short>& meshTriangles = out.mesh->getTriangles();
        out.indices = meshTriangles.buffer();
        // Only whole triangles count: 14 indices give 12.
        out.indexCount = meshTriangles.size() - meshTriangles.size() % 3;
    }
    if (out.vertexCount == 0 || out.indexCount == 0 || out.indices == nullptr) {
        clipper.clipEnd(slot);
        return false;
    }
    return true;
}

} // namespace spine
