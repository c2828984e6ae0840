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
#include "editor-support/spine/TransformConstraintTimeline.h"
#include "editor-support/spine/TranslateTimeline.h"
#include "editor-support/spine/TwoColorTimeline.h"

// Each line pairs a spine timeline class with the prototype of its parent. CurveTimeline,
// EventTimeline and DrawOrderTimeline sit directly under Timeline. ShearTimeline and ScaleTimeline
// sit under TranslateTimeline, and PathConstraintSpacingTimeline under
// PathConstraintPositionTimeline. The IK, translate, path mix, path position, deform, colour,
// transform constraint, two-colour and rotate timelines sit under CurveTimeline. The parents named
// are the jsb_spine_*_proto variables, such as jsb_spine_Timeline_proto, which are passed by
// address to the register functions. The CurveTimeline parent given here matches the one passed
// when TransformConstraintTimeline and TwoColorTimeline are registered.
JSB_SPINE_RUNTIME_CLASS(CurveTimeline, jsb_spine_Timeline_proto)
JSB_SPINE_RUNTIME_CLASS(IkConstraintTimeline, jsb_spine_CurveTimeline_proto)
JSB_SPINE_RUNTIME_CLASS(TranslateTimeline, jsb_spine_CurveTimeline_proto)
JSB_SPINE_RUNTIME_CLASS(ShearTimeline, jsb_spine_TranslateTimeline_proto)
JSB_SPINE_RUNTIME_CLASS(PathConstraintMixTimeline, jsb_spine_CurveTimeline_proto)
JSB_SPINE_RUNTIME_CLASS(PathConstraintPositionTimeline, jsb_spine_CurveTimeline_proto)
JSB_SPINE_RUNTIME_CLASS(PathConstraintSpacingTimeline, jsb_spine_PathConstraintPositionTimeline_proto)
JSB_SPINE_RUNTIME_CLASS(ScaleTimeline, jsb_spine_TranslateTimeline_proto)
JSB_SPINE_RUNTIME_CLASS(DeformTimeline, jsb_spine_CurveTimeline_proto)
JSB_SPINE_RUNTIME_CLASS(ColorTimeline, jsb_spine_CurveTimeline_proto)
JSB_SPINE_RUNTIME_CLASS(TransformConstraintTimeline, jsb_spine_CurveTimeline_proto)
JSB_SPINE_RUNTIME_CLASS(EventTimeline, jsb_spine_Timeline_proto)
JSB_SPINE_RUNTIME_CLASS(TwoColorTimeline, jsb_spine_CurveTimeline_proto)
JSB_SPINE_RUNTIME_CLASS(DrawOrderTimeline, jsb_spine_Timeline_proto)
JSB_SPINE_RUNTIME_CLASS(RotateTimeline, jsb_spine_CurveTimeline_proto)
