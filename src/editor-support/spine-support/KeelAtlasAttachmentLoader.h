#pragma once

// The runtime's atlas attachment loader, preparing what region and mesh
// attachments draw with: once an attachment's values are final, it gets an
// AttachmentVertices (its page's texture and its texture coordinates) as
// its renderer object, deleted with the attachment.

#include "editor-support/spine/AtlasAttachmentLoader.h"

namespace spine {

class KeelAtlasAttachmentLoader : public AtlasAttachmentLoader {
public:
    explicit KeelAtlasAttachmentLoader(Atlas* atlas);
    ~KeelAtlasAttachmentLoader() override;

    void configureAttachment(Attachment* attachment) override;
};

} // namespace spine
