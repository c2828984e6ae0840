#pragma once

#include "editor-support/spine/AttachmentLoader.h"

namespace spine {

class Atlas;
class AtlasRegion;

// Backs region and mesh attachments with the atlas region named by their
// path; the region becomes the attachment's renderer object.
class AtlasAttachmentLoader : public AttachmentLoader {
    SPINE_RTTI

public:
    explicit AtlasAttachmentLoader(Atlas* atlas);
    ~AtlasAttachmentLoader() override;

    RegionAttachment* newRegionAttachment(Skin& skin, const String& name, const String& path) override;
    MeshAttachment* newMeshAttachment(Skin& skin, const String& name, const String& path) override;
    BoundingBoxAttachment* newBoundingBoxAttachment(Skin& skin, const String& name) override;
    PathAttachment* newPathAttachment(Skin& skin, const String& name) override;
    PointAttachment* newPointAttachment(Skin& skin, const String& name) override;
    ClippingAttachment* newClippingAttachment(Skin& skin, const String& name) override;
    void configureAttachment(Attachment* attachment) override;

    AtlasRegion* findRegion(const String& name);
    Atlas* getAtlas() { return _atlas; }

private:
    Atlas* _atlas;
};

} // namespace spine
