/*
 * Turns skeleton JSON from a file or a buffer into SkeletonData. Each read resets or sets _error
 * and passes the text to a fresh SkeletonJsonReader with the current loader and scale. On failure
 * it returns null, and the reader's message is kept.
 */
#include "editor-support/spine/SkeletonJson.h"

#include "editor-support/spine/AtlasAttachmentLoader.h"
#include "editor-support/spine/Extension.h"
#include "editor-support/spine/LinkedMesh.h"
#include "editor-support/spine/SkeletonData.h"
#include "editor-support/spine/SkeletonJsonReader.h"

#include <cstring>

namespace spine {

SkeletonJson::SkeletonJson(Atlas* atlas)
    : _attachmentLoader(new (__FILE__, __LINE__) AtlasAttachmentLoader(atlas)), _ownsLoader(true) {}

SkeletonJson::SkeletonJson(AttachmentLoader* attachmentLoader, bool ownsLoader)
    : _attachmentLoader(attachmentLoader), _ownsLoader(ownsLoader) {}

SkeletonJson::~SkeletonJson() {
    // A loader passed in with ownsLoader false stays the caller's to delete; the atlas constructor
    // always owns the loader it makes.
    if (_ownsLoader) delete _attachmentLoader;
}

SkeletonData* SkeletonJson::readSkeletonDataFile(const String& path) {
    int length = 0;
    char* json = SpineExtension::readFile(path, &length);
    if (!json) {
        _error = "Cannot read skeleton file: ";
        _error.append(path);
        return nullptr;
    }
    SkeletonData* data = readSkeletonData(json, static_cast<size_t>(length));
    // The file buffer is freed whether the read succeeded or not.
    SpineExtension::free(json, __FILE__, __LINE__);
    return data;
}

SkeletonData* SkeletonJson::readSkeletonData(const char* json) {
    if (!json) {
        _error = "No skeleton data";
        return nullptr;
    }
    return readSkeletonData(json, std::strlen(json));
}

SkeletonData* SkeletonJson::readSkeletonData(const char* json, size_t length) {
    _error = "";
    if (!json || !_attachmentLoader) {
        // When both inputs are missing, the message about the missing text is the one kept.
        _error = json ? "No attachment loader" : "No skeleton data";
        return nullptr;
    }
    SkeletonJsonReader reader(*_attachmentLoader, _scale);
    SkeletonData* data = reader.read(json, length);
    if (!data) _error = reader.error();
    return data;
}

} // namespace spine
