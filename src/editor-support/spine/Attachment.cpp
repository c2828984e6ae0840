/*
 * Keeps one process-wide callback for attachment copies and the reference-counted release. copied
 * forwards to the callback only when one is set. release deletes once the count reaches zero or
 * below.
 */
#include "editor-support/spine/Attachment.h"

namespace spine {

SPINE_RTTI_IMPL_ROOT(Attachment)

namespace {
AttachmentCopyCallback g_copyCallback = nullptr;
} // namespace

void setAttachmentCopyCallback(AttachmentCopyCallback callback) { g_copyCallback = callback; }

void Attachment::copied(Attachment& original, Attachment& copy) {
    if (g_copyCallback) g_copyCallback(original, copy);
}

Attachment::Attachment(const String& name) : _name(name), _refCount(0) {}

Attachment::~Attachment() = default;

void Attachment::release(Attachment* attachment) {
    if (!attachment) return;
    attachment->dereference();
    // A count already at zero before the call drops below zero, and the attachment is still
    // deleted.
    if (attachment->getRefCount() <= 0) delete attachment;
}

} // namespace spine
