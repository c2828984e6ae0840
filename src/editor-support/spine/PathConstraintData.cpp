/*
 * Constructs path constraint data with only a name; every setting keeps its default.
 */
#include "editor-support/spine/PathConstraintData.h"

namespace spine {

PathConstraintData::PathConstraintData(const String& name) : ConstraintData(name) {}

PathConstraintData::~PathConstraintData() = default;

} // namespace spine
