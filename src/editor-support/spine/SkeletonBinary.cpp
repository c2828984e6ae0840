/*
 * Front end for loading binary skeleton data. It holds an attachment loader, which it deletes only
 * when _ownsLoader is set, along with the scale and the last error text. The parsing itself is
 * done by a SkeletonBinaryReader built for each call.
 */
#include "editor-support/spine/SkeletonBinary.h"

#include "editor-support/spine/AtlasAttachmentLoader.h"
#include "editor-support/spine/Extension.h"
#include "editor-support/spine/SkeletonBinaryReader.h"
#include "editor-support/spine/SkeletonData.h"

namespace spine {

SkeletonBinary::SkeletonBinary(Atlas* atlas)
    : _attachmentLoader(new (__FILE__, __LINE__) AtlasAttachmentLoader(atlas)), _ownsLoader(true) {}

SkeletonBinary::SkeletonBinary(AttachmentLoader* attachmentLoader, bool ownsLoader)
    : _attachmentLoader(attachmentLoader), _ownsLoader(ownsLoader) {}

SkeletonBinary::~SkeletonBinary() {
    if (_ownsLoader) delete _attachmentLoader;
}

// The file buffer is freed whether parsing succeeds or not; a failed read reports the path in the
// error.
SkeletonData* SkeletonBinary::readSkeletonDataFile(const String& path) {
    int length = 0;
    char* binary = SpineExtension::readFile(path, &length);
    if (!binary) {
        _error = "Cannot read skeleton file: ";
        _error.append(path);
        return nullptr;
    }
    SkeletonData* data = readSkeletonData(reinterpret_cast<const unsigned char*>(binary), length);
    SpineExtension::free(binary, __FILE__, __LINE__);
    return data;
}

// The error is cleared first, so it describes only this call. The reader's error is copied only
// when it returns null.
SkeletonData* SkeletonBinary::readSkeletonData(const unsigned char* binary, int length) {
    _error = "";
    if (!binary || length < 0) {
        _error = "No skeleton data";
        return nullptr;
    }
    if (!_attachmentLoader) {
        _error = "No attachment loader";
        return nullptr;
    }
    SkeletonBinaryReader reader(*_attachmentLoader, _scale, binary, static_cast<size_t>(length));
    SkeletonData* data = reader.read();
    if (!data) _error = reader.error();
    return data;
}

} // namespace spine
