/*
 * Builds skeleton attachments from an atlas. Region and mesh attachments look up an atlas region
 * by their path, copy its UVs, rotation and sizes, and keep the region as their renderer object.
 * They come back null when no region matches. Bounding box, path, point and clipping attachments
 * are created without any lookup, and configureAttachment does nothing.
 */
#include "editor-support/spine/AtlasAttachmentLoader.h"

#include "editor-support/spine/Atlas.h"
#include "editor-support/spine/BoundingBoxAttachment.h"
#include "editor-support/spine/ClippingAttachment.h"
#include "editor-support/spine/MeshAttachment.h"
#include "editor-support/spine/PathAttachment.h"
#include "editor-support/spine/PointAttachment.h"
#include "editor-support/spine/RegionAttachment.h"

namespace spine {

SPINE_RTTI_IMPL(AtlasAttachmentLoader, AttachmentLoader)

namespace {
// Where the region sits in its original image; regions and meshes alike.
template <typename T>
void setRegionSize(T& attachment, const AtlasRegion& region) {
    // Offsets and sizes come from the atlas lines offset, size and orig, turned to floats.
    attachment.setRegionOffsetX(region.offsetX);
    attachment.setRegionOffsetY(region.offsetY);
    attachment.setRegionWidth(static_cast<float>(region.width));
    attachment.setRegionHeight(static_cast<float>(region.height));
    attachment.setRegionOriginalWidth(static_cast<float>(region.originalWidth));
    attachment.setRegionOriginalHeight(static_cast<float>(region.originalHeight));
}
} // namespace

AtlasAttachmentLoader::AtlasAttachmentLoader(Atlas* atlas) : _atlas(atlas) {}

AtlasAttachmentLoader::~AtlasAttachmentLoader() = default;

// Returns null when the loader was given no atlas, so every region lookup then misses.
AtlasRegion* AtlasAttachmentLoader::findRegion(const String& name) {
    return _atlas ? _atlas->findRegion(name) : nullptr;
}

RegionAttachment* AtlasAttachmentLoader::newRegionAttachment(Skin&, const String& name, const String& path) {
    // The lookup uses path, not name, so an attachment whose path differs from its name is matched
    // by its path.
    AtlasRegion* region = findRegion(path);
    if (!region) return nullptr;
    RegionAttachment* attachment = new (__FILE__, __LINE__) RegionAttachment(name);
    if (!attachment) return nullptr;
    // The attachment keeps the AtlasRegion as its renderer object, so the atlas has to stay alive
    // as long as the attachment.
    attachment->setRendererObject(region);
    // The UVs go in together with the rotate flag, which is true only for 90 degrees.
    attachment->setUVs(region->u, region->v, region->u2, region->v2, region->rotate);
    setRegionSize(*attachment, *region);
    return attachment;
}

MeshAttachment* AtlasAttachmentLoader::newMeshAttachment(Skin&, const String& name, const String& path) {
    AtlasRegion* region = findRegion(path);
    if (!region) return nullptr;
    MeshAttachment* attachment = new (__FILE__, __LINE__) MeshAttachment(name);
    if (!attachment) return nullptr;
    attachment->setRendererObject(region);
    // A mesh gets the UVs one by one, plus the full degree value, so a region rotated by 180 or
    // 270 degrees keeps its angle here.
    attachment->setRegionU(region->u);
    attachment->setRegionV(region->v);
    attachment->setRegionU2(region->u2);
    attachment->setRegionV2(region->v2);
    attachment->setRegionRotate(region->rotate);
    attachment->setRegionDegrees(region->degrees);
    setRegionSize(*attachment, *region);
    return attachment;
}

BoundingBoxAttachment* AtlasAttachmentLoader::newBoundingBoxAttachment(Skin&, const String& name) {
    // None of these four kinds draws a texture, so each is created without an atlas lookup.
    return new (__FILE__, __LINE__) BoundingBoxAttachment(name);
}

PathAttachment* AtlasAttachmentLoader::newPathAttachment(Skin&, const String& name) {
    return new (__FILE__, __LINE__) PathAttachment(name);
}

PointAttachment* AtlasAttachmentLoader::newPointAttachment(Skin&, const String& name) {
    return new (__FILE__, __LINE__) PointAttachment(name);
}

ClippingAttachment* AtlasAttachmentLoader::newClippingAttachment(Skin&, const String& name) {
    return new (__FILE__, __LINE__) ClippingAttachment(name);
}

// Does nothing after an attachment has been loaded.
void AtlasAttachmentLoader::configureAttachment(Attachment*) {}

} // namespace spine
