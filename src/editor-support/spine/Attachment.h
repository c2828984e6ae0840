#pragma once

#include "editor-support/spine/RTTI.h"
#include "editor-support/spine/SpineObject.h"
#include "editor-support/spine/SpineString.h"

namespace spine {

class Attachment;

// Told of every copy the runtime makes of an attachment (copy, linked
// meshes, copied skins), so that an embedder can prepare the copy as it
// prepared the original when it was loaded.
typedef void (*AttachmentCopyCallback)(Attachment& original, Attachment& copy);
void setAttachmentCopyCallback(AttachmentCopyCallback callback);

// Something a slot shows. Skins count their references and delete an
// attachment when the last one goes.
class Attachment : public SpineObject {
    SPINE_RTTI_ROOT

public:
    explicit Attachment(const String& name);
    ~Attachment() override;

    const String& getName() const { return _name; }

    // A new attachment of the same kind and values, owned by the caller.
    virtual Attachment* copy() = 0;

    int getRefCount() const { return _refCount; }
    void reference() { ++_refCount; }
    void dereference() { --_refCount; }
    // Gives up one reference; the last one deletes the attachment.
    static void release(Attachment* attachment);

protected:
    // Tells the copy callback, when one is set, of a copy made.
    static void copied(Attachment& original, Attachment& copy);

private:
    const String _name;
    int _refCount;
};

} // namespace spine
