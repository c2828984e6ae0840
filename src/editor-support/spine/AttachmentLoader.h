#pragma once

#include "editor-support/spine/RTTI.h"
#include "editor-support/spine/SpineObject.h"
#include "editor-support/spine/SpineString.h"

namespace spine {

class Attachment;
class BoundingBoxAttachment;
class ClippingAttachment;
class MeshAttachment;
class PathAttachment;
class PointAttachment;
class RegionAttachment;
class Skin;

// Makes the attachments the readers load. A null region or mesh means the
// loader cannot back it (no atlas region): the reader fails.
class AttachmentLoader : public SpineObject {
    SPINE_RTTI_ROOT

public:
    AttachmentLoader();
    ~AttachmentLoader() override;

    virtual RegionAttachment* newRegionAttachment(Skin& skin, const String& name, const String& path) = 0;
    virtual MeshAttachment* newMeshAttachment(Skin& skin, const String& name, const String& path) = 0;
    virtual BoundingBoxAttachment* newBoundingBoxAttachment(Skin& skin, const String& name) = 0;
    virtual PathAttachment* newPathAttachment(Skin& skin, const String& name) = 0;
    virtual PointAttachment* newPointAttachment(Skin& skin, const String& name) = 0;
    virtual ClippingAttachment* newClippingAttachment(Skin& skin, const String& name) = 0;

    // Called once per attachment when its values and UVs are final
    // (linked meshes after linking).
    virtual void configureAttachment(Attachment* attachment) = 0;
};

} // namespace spine
