/*
 * Sets the name once; order and skin flag keep their defaults.
 */
#include "editor-support/spine/ConstraintData.h"

namespace spine {

ConstraintData::ConstraintData(const String& name) : _name(name) {}

ConstraintData::~ConstraintData() = default;

} // namespace spine
