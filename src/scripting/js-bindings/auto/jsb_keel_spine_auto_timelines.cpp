// The timelines: "Timeline", "CurveTimeline" and every kind below them.

#define JSB_SOURCE_FILE JSB_KEEL_SPINE_AUTO_SOURCE

#include "scripting/js-bindings/auto/jsb_keel_spine_auto_common.hpp"

#include "editor-support/spine/AttachmentTimeline.h"
#include "editor-support/spine/ColorTimeline.h"
#include "editor-support/spine/CurveTimeline.h"
#include "editor-support/spine/DeformTimeline.h"
#include "editor-support/spine/DrawOrderTimeline.h"
#include "editor-support/spine/EventTimeline.h"
#include "editor-support/spine/IkConstraintTimeline.h"
#include "editor-support/spine/PathConstraintMixTimeline.h"
#include "editor-support/spine/PathConstraintPositionTimeline.h"
#include "editor-support/spine/PathConstraintSpacingTimeline.h"
#include "editor-support/spine/RotateTimeline.h"
#include "editor-support/spine/ScaleTimeline.h"
#include "editor-support/spine/ShearTimeline.h"
#include "editor-support/spine/Timeline.h"
#include "editor-support/spine/TranslateTimeline.h"

JSB_SPINE_RUNTIME_CLASS(Timeline, nullptr)
JSB_SPINE_RUNTIME_CLASS(AttachmentTimeline, jsb_spine_Timeline_proto)
