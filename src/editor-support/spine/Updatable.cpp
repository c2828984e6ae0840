/*
 * Supplies the RTTI root and defaulted lifetime of the abstract update-order entry.
 */
#include "editor-support/spine/Updatable.h"

namespace spine {

SPINE_RTTI_IMPL_ROOT(Updatable)

Updatable::Updatable() = default;
Updatable::~Updatable() = default;

} // namespace spine
