/*
 * Gives each region and mesh attachment an AttachmentVertices record set as its renderer object
 * once configureAttachment runs. The records hold the texture of the atlas page behind the
 * attachment's atlas region, the attachment's triangle list (the shared quad list for regions) and
 * its texture coordinates. The attachment owns the records and deletes them through
 * deleteAttachmentVertices. The address of that disposer is also the tag preparedOf checks to tell
 * records made here from any other renderer object. The copy callback set in the constructor gives
 * attachment copies records of their own over the original's texture.
 */
#include "editor-support/spine-support/KeelAtlasAttachmentLoader.h"

#include <algorithm>

#include "editor-support/middleware/Texture2D.h"
#include "editor-support/spine-support/AttachmentVertices.h"
#include "editor-support/spine/Atlas.h"
#include "editor-support/spine/MeshAttachment.h"
#include "editor-support/spine/RegionAttachment.h"

namespace spine {

namespace {

// The disposer handed over with each record set; its address also marks a renderer object as
// records made here, which is what preparedOf tests.
void deleteAttachmentVertices(void* vertices) { delete static_cast<AttachmentVertices*>(vertices); }

// The texture of the page behind the attachment's atlas region, if any.
keel::middleware::Texture2D* pageTextureOf(void* rendererObject) {
    // The renderer object is taken to be the AtlasRegion the base loader attached; a null region,
    // or a region without a page, gives no texture.
    auto* region = static_cast<AtlasRegion*>(rendererObject);
    if (region == nullptr || region->page == nullptr) {
        return nullptr;
    }
    return static_cast<keel::middleware::Texture2D*>(region->page->getRendererObject());
}

// `pairs` u, v pairs into the records.
void copyUVs(AttachmentVertices& vertices, const float* uvs, size_t pairs) {
    // Copies no more pairs than the records hold, so a longer UV array is cut short: 5 pairs into
    // 4 records copies 4. With fewer pairs, the remaining records' u and v are not written here.
    const size_t count = std::min(pairs, static_cast<size_t>(vertices._triangles->vertCount));
    for (size_t i = 0; i < count; ++i) {
        vertices._triangles->verts[i].u = uvs[i * 2];
        vertices._triangles->verts[i].v = uvs[i * 2 + 1];
    }
}

// Prepared records for a region or mesh attachment over `texture` (either
// may be null).
void prepare(RegionAttachment& region, keel::middleware::Texture2D* texture) {
    // A region is always drawn as a quad: 4 vertices and the shared 6-index list.
    auto* vertices = new AttachmentVertices(texture, 4, AttachmentVertices::kQuadIndices, 6);
    copyUVs(*vertices, region.getUVs().buffer(), region.getUVs().size() / 2);
    // Replaces the atlas region as renderer object; from here on the attachment deletes the
    // records through deleteAttachmentVertices.
    region.setRendererObject(vertices, deleteAttachmentVertices);
}

void prepare(MeshAttachment& mesh, keel::middleware::Texture2D* texture) {
    Vector<unsigned short>& triangles = mesh.getTriangles();
    // The world vertices length counts floats, x and y for each vertex, so half of it is the
    // vertex count: 24 floats give 12 records. The mesh's triangle buffer is passed as it is.
    auto* vertices = new AttachmentVertices(texture, static_cast<int32_t>(mesh.getWorldVerticesLength() / 2),
                                            triangles.buffer(), static_cast<int32_t>(triangles.size()));
    copyUVs(*vertices, mesh.getUVs().buffer(), mesh.getUVs().size() / 2);
    mesh.setRendererObject(vertices, deleteAttachmentVertices);
}

// The records prepared for the attachment, or null (not prepared here).
AttachmentVertices* preparedOf(Attachment& attachment) {
    // Only the exact region and mesh types are checked; a subclass of either gives null.
    const RTTI& type = attachment.getRTTI();
    HasRendererObject* holder = nullptr;
    if (type.isExactly(RegionAttachment::rtti)) {
        holder = static_cast<RegionAttachment*>(&attachment);
    } else if (type.isExactly(MeshAttachment::rtti)) {
        holder = static_cast<MeshAttachment*>(&attachment);
    }
    // A renderer object with another disposer, such as the atlas region before configureAttachment
    // ran, is not taken as records.
    if (holder == nullptr || !holder->hasRendererObjectDisposedBy(deleteAttachmentVertices)) {
        return nullptr;
    }
    return static_cast<AttachmentVertices*>(holder->getRendererObject());
}

// A copy draws as its original did: the same page texture, records of its own.
void prepareCopy(Attachment& original, Attachment& copy) {
    AttachmentVertices* source = preparedOf(original);
    // Nothing is prepared when the original has no records made here, or when the copy is of
    // another exact type.
    if (source == nullptr || !copy.getRTTI().isExactly(original.getRTTI())) {
        return;
    }
    if (copy.getRTTI().isExactly(RegionAttachment::rtti)) {
        // The UVs come from the copy itself, so the original and the copy share only the texture.
        prepare(static_cast<RegionAttachment&>(copy), source->_texture);
    } else {
        prepare(static_cast<MeshAttachment&>(copy), source->_texture);
    }
}

} // namespace

KeelAtlasAttachmentLoader::KeelAtlasAttachmentLoader(Atlas* atlas) : AtlasAttachmentLoader(atlas) {
    // Installs prepareCopy as the base loader's attachment-copy callback.
    setAttachmentCopyCallback(prepareCopy);
}

KeelAtlasAttachmentLoader::~KeelAtlasAttachmentLoader() = default;

void KeelAtlasAttachmentLoader::configureAttachment(Attachment* attachment) {
    // Null, and attachments of any other exact type, are left as they are.
    if (attachment == nullptr) {
        return;
    }
    const RTTI& type = attachment->getRTTI();
    if (type.isExactly(RegionAttachment::rtti)) {
        auto* region = static_cast<RegionAttachment*>(attachment);
        // pageTextureOf reads the renderer object before prepare replaces it, so these two steps
        // must run in this order.
        prepare(*region, pageTextureOf(region->getRendererObject()));
    } else if (type.isExactly(MeshAttachment::rtti)) {
        auto* mesh = static_cast<MeshAttachment*>(attachment);
        prepare(*mesh, pageTextureOf(mesh->getRendererObject()));
    }
}

} // namespace spine
