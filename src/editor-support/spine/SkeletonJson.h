#pragma once

#include "editor-support/spine/SpineObject.h"
#include "editor-support/spine/SpineString.h"
#include "editor-support/spine/Vector.h"

#include <cstddef>

namespace spine {

class Atlas;
class AttachmentLoader;
class SkeletonData;

// Reads skeleton data in the 3.8 JSON form. Files are hostile: any
// malformed or inconsistent input gives null and getError() says why.
class SkeletonJson : public SpineObject {
public:
    // Loads attachments from the atlas (not owned).
    explicit SkeletonJson(Atlas* atlas);
    explicit SkeletonJson(AttachmentLoader* attachmentLoader, bool ownsLoader = false);
    ~SkeletonJson() override;

    SkeletonData* readSkeletonDataFile(const String& path);
    // NUL-terminated text.
    SkeletonData* readSkeletonData(const char* json);
    SkeletonData* readSkeletonData(const char* json, size_t length);

    // Multiplies positions, lengths, sizes, vertices and their keys; never
    // rotations, scales, mixes or colours.
    void setScale(float scale) { _scale = scale; }
    float getScale() const { return _scale; }
    const String& getError() const { return _error; }

private:
    AttachmentLoader* _attachmentLoader;
    bool _ownsLoader;
    float _scale = 1;
    String _error;
};

} // namespace spine
