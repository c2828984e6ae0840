/*
 * Defines the constraint data's constructor, which passes the name to ConstraintData, and its
 * default destructor.
 */
#include "editor-support/spine/TransformConstraintData.h"

namespace spine {

TransformConstraintData::TransformConstraintData(const String& name) : ConstraintData(name) {}

TransformConstraintData::~TransformConstraintData() = default;

} // namespace spine
