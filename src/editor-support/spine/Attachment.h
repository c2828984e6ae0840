#pragma once

#include "editor-support/spine/RTTI.h"
#include "editor-support/spine/SpineObject.h"
#include "editor-support/spine/SpineString.h"

namespace spine {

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

private:
    const String _name;
    int _refCount;
};

} // namespace spine
