// The constraints and their data: IK, transform and path.

#define JSB_SOURCE_FILE JSB_KEEL_SPINE_AUTO_SOURCE

#include "scripting/js-bindings/auto/jsb_keel_spine_auto_common.hpp"

#include "editor-support/spine/ConstraintData.h"
#include "editor-support/spine/IkConstraint.h"
#include "editor-support/spine/IkConstraintData.h"
#include "editor-support/spine/PathConstraint.h"
#include "editor-support/spine/PathConstraintData.h"

JSB_SPINE_RUNTIME_CLASS(ConstraintData, nullptr)
JSB_SPINE_RUNTIME_CLASS(IkConstraintData, jsb_spine_ConstraintData_proto)
JSB_SPINE_RUNTIME_CLASS(PathConstraint, nullptr)
JSB_SPINE_RUNTIME_CLASS(IkConstraint, nullptr)
JSB_SPINE_RUNTIME_CLASS(PathConstraintData, jsb_spine_ConstraintData_proto)
