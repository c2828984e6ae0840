#pragma once

#include "editor-support/spine/SpineObject.h"
#include "editor-support/spine/SpineString.h"

namespace spine {

class Atlas;
class AttachmentLoader;
class SkeletonData;

// Reads skeleton data in the 3.8 binary form ("3.8.x" versions, 3.8.75
// included). Every read and count is checked against the data: malformed
// input gives null and getError() says why.
class SkeletonBinary : public SpineObject {
public:
    explicit SkeletonBinary(Atlas* atlas);
    explicit SkeletonBinary(AttachmentLoader* attachmentLoader, bool ownsLoader = false);
    ~SkeletonBinary() override;

    SkeletonData* readSkeletonData(const unsigned char* binary, int length);
    SkeletonData* readSkeletonDataFile(const String& path);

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
