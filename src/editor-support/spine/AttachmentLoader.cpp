/*
 * Defines the RTTI root and the empty lifetime of the abstract loader.
 */
#include "editor-support/spine/AttachmentLoader.h"

namespace spine {

SPINE_RTTI_IMPL_ROOT(AttachmentLoader)

AttachmentLoader::AttachmentLoader() = default;
AttachmentLoader::~AttachmentLoader() = default;

} // namespace spine
