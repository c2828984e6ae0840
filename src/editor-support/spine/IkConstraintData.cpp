/*
 * Constructs the named IK setup data with every field at its declared default.
 */
#include "editor-support/spine/IkConstraintData.h"

namespace spine {

IkConstraintData::IkConstraintData(const String& name) : ConstraintData(name) {}

IkConstraintData::~IkConstraintData() = default;

} // namespace spine
