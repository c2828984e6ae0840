// The constraints and their data: IK, transform and path.

#define JSB_SOURCE_FILE JSB_KEEL_SPINE_AUTO_SOURCE

#include "scripting/js-bindings/auto/jsb_keel_spine_auto_common.hpp"

#include "editor-support/spine/ConstraintData.h"
#include "editor-support/spine/IkConstraint.h"
#include "editor-support/spine/IkConstraintData.h"
#include "editor-support/spine/PathConstraint.h"
#include "editor-support/spine/PathConstraintData.h"

