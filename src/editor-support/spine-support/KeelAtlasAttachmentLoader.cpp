#include "editor-support/spine-support/KeelAtlasAttachmentLoader.h"

#include <algorithm>

#include "editor-support/middleware/Texture2D.h"
#include "editor-support/spine-support/AttachmentVertices.h"
#include "editor-support/spine/Atlas.h"
#include "editor-support/spine/MeshAttachment.h"
#include "editor-support/spine/RegionAttachment.h"

namespace spine {

namespace {

void deleteAttachmentVertices(void* vertices) { delete static_cast<AttachmentVertices*>(vertices); }

// The texture of the page behind the attachment's atlas region, if any.
keel::middleware::Texture2D* pageTextureOf(void* rendererObject) {
    auto* region = static_cast<AtlasRegion*>(rendererObject);
    if (region == nullptr || region->page == nullptr) {
        return nullptr;
    }
    return static_cast<keel::middleware::Texture2D*>(region->page->getRendererObject());
}

// `pairs` u, v pairs into the records.
void copyUVs(AttachmentVertices& vertices, const float* uvs, size_t pairs) {
    const size_t count = std::min(pairs, static_cast<size_t>(vertices._triangles->vertCount));
    for (size_t i = 0; i < count; ++i) {
        vertices._triangles->verts[i].u = uvs[i * 2];
        vertices._triangles->verts[i].v = uvs[i * 2 + 1];
    }
}

} // namespace

KeelAtlasAttachmentLoader::KeelAtlasAttachmentLoader(Atlas* atlas) : AtlasAttachmentLoader(atlas) {}

KeelAtlasAttachmentLoader::~KeelAtlasAttachmentLoader() = default;

void KeelAtlasAttachmentLoader::configureAttachment(Attachment* attachment) {
    if (attachment == nullptr) {
        return;
    }
    const RTTI& type = attachment->getRTTI();
    if (type.isExactly(RegionAttachment::rtti)) {
        auto* region = static_cast<RegionAttachment*>(attachment);
        auto* vertices = new AttachmentVertices(pageTextureOf(region->getRendererObject()), 4,
                                                AttachmentVertices::kQuadIndices, 6);
        copyUVs(*vertices, region->getUVs().buffer(), region->getUVs().size() / 2);
        region->setRendererObject(vertices, deleteAttachmentVertices);
    } else if (type.isExactly(MeshAttachment::rtti)) {
        auto* mesh = static_cast<MeshAttachment*>(attachment);
        Vector<unsigned short>& triangles = mesh->getTriangles();
        auto* vertices = new AttachmentVertices(pageTextureOf(mesh->getRendererObject()),
                                                static_cast<int32_t>(mesh->getWorldVerticesLength() / 2),
                                                triangles.buffer(), static_cast<int32_t>(triangles.size()));
        copyUVs(*vertices, mesh->getUVs().buffer(), mesh->getUVs().size() / 2);
        mesh->setRendererObject(vertices, deleteAttachmentVertices);
    }
}

} // namespace spine
