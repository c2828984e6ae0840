// The timelines whose keys scripts read and rewrite: "CurveTimeline" and
// the kinds eased by its curves, "DrawOrderTimeline" and "EventTimeline".
// Frame indexes outside the timeline, negative slot or bone indexes, a
// missing attachment and an event that a frame already holds are refused
// before they reach the runtime.

#define JSB_SOURCE_FILE JSB_KEEL_SPINE_AUTO_SOURCE

#include "scripting/js-bindings/auto/jsb_keel_spine_auto_common.hpp"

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
#include "editor-support/spine/TranslateTimeline.h"
#include "editor-support/spine/Event.h"
#include "editor-support/spine/VertexAttachment.h"
#include "scripting/js-bindings/auto/jsb_keel_spine_auto_checked.hpp"

using spine::ColorTimeline;
using spine::CurveTimeline;
using spine::DeformTimeline;
using spine::DrawOrderTimeline;
using spine::EventTimeline;
using spine::IkConstraintTimeline;
using spine::PathConstraintMixTimeline;
using spine::PathConstraintPositionTimeline;
using spine::PathConstraintSpacingTimeline;
using spine::RotateTimeline;
using spine::ScaleTimeline;
using spine::ShearTimeline;
using spine::TranslateTimeline;

namespace {

using jsb::Checked;
using jsb::SpineCheckedFrame;
using jsb::SpineCheckedIndex;

// A vertex attachment only: null never reaches the runtime, which reads it
// unchecked.
void setDeformAttachment(DeformTimeline* self, jsb::Required<spine::VertexAttachment> attachment) {
    // Reaching this body means the Required conversion accepted the argument, so attachment.ptr is
    // non-null. The wrapper returns nothing and adds no check of its own.
    self->setAttachment(attachment.ptr);
}

// The timeline owns its events: the runtime refuses a null event and one
// that a frame of any timeline holds (other than the frame's own).
Checked<> setEventFrame(EventTimeline* self, int64_t frame, spine::Event* event) {
    // frame arrives as int64_t so that a negative script value survives conversion and is tested
    // here before the cast below. Without this check, -1 would become the largest size_t. The
    // range comes from the timeline's own getFrameCount().
    if (!jsb::spineFrameInRange(frame, self->getFrameCount())) {
        // An out-of-range frame leaves the timeline as it was and never reaches the runtime.
        return jsb::refused();
    }
    // Past the range check, the runtime decides. Its bool becomes accepted or refused, which is
    // how a null event, or one held by another frame, is turned back to the script.
    return self->setFrame(static_cast<size_t>(frame), event) ? jsb::accepted() : jsb::refused();
}

// SpineCheckedFrame<&member>::call wraps a runtime method that takes a frame index and checks that
// index against the timeline before calling it. SpineCheckedIndex does the same for setSlotIndex
// and setBoneIndex, refusing negative indexes. Plain getters such as getPropertyId, getFrames and
// getFrameCount bind directly with SE_BIND_METHOD. The curve reads getCurvePercent and
// getCurveType also go through the frame check.
SE_BIND_METHOD_FN(js_keel_spine_CurveTimeline_setCurve, SpineCheckedFrame<&CurveTimeline::setCurve>::call)
SE_BIND_METHOD(js_keel_spine_CurveTimeline_getPropertyId, CurveTimeline, getPropertyId)
SE_BIND_METHOD_FN(js_keel_spine_CurveTimeline_setLinear, SpineCheckedFrame<&CurveTimeline::setLinear>::call)
SE_BIND_METHOD(js_keel_spine_CurveTimeline_getFrameCount, CurveTimeline, getFrameCount)
SE_BIND_METHOD_FN(js_keel_spine_CurveTimeline_setStepped, SpineCheckedFrame<&CurveTimeline::setStepped>::call)
SE_BIND_METHOD_FN(js_keel_spine_CurveTimeline_getCurvePercent, SpineCheckedFrame<&CurveTimeline::getCurvePercent>::call)
SE_BIND_METHOD_FN(js_keel_spine_CurveTimeline_getCurveType, SpineCheckedFrame<&CurveTimeline::getCurveType>::call)

SE_BIND_METHOD_FN(js_keel_spine_ColorTimeline_setSlotIndex, SpineCheckedIndex<&ColorTimeline::setSlotIndex>::call)
SE_BIND_METHOD(js_keel_spine_ColorTimeline_getPropertyId, ColorTimeline, getPropertyId)
SE_BIND_METHOD_FN(js_keel_spine_ColorTimeline_setFrame, SpineCheckedFrame<&ColorTimeline::setFrame>::call)
SE_BIND_METHOD(js_keel_spine_ColorTimeline_getSlotIndex, ColorTimeline, getSlotIndex)
SE_BIND_METHOD(js_keel_spine_ColorTimeline_getFrames, ColorTimeline, getFrames)

SE_BIND_METHOD_FN(js_keel_spine_DeformTimeline_setSlotIndex, SpineCheckedIndex<&DeformTimeline::setSlotIndex>::call)
SE_BIND_METHOD(js_keel_spine_DeformTimeline_getPropertyId, DeformTimeline, getPropertyId)
SE_BIND_METHOD(js_keel_spine_DeformTimeline_getSlotIndex, DeformTimeline, getSlotIndex)
SE_BIND_METHOD(js_keel_spine_DeformTimeline_getAttachment, DeformTimeline, getAttachment)
SE_BIND_METHOD_FN(js_keel_spine_DeformTimeline_setAttachment, setDeformAttachment)
SE_BIND_METHOD(js_keel_spine_DeformTimeline_getFrames, DeformTimeline, getFrames)

SE_BIND_METHOD(js_keel_spine_IkConstraintTimeline_getPropertyId, IkConstraintTimeline, getPropertyId)
SE_BIND_METHOD_FN(js_keel_spine_IkConstraintTimeline_setFrame, SpineCheckedFrame<&IkConstraintTimeline::setFrame>::call)

SE_BIND_METHOD(js_keel_spine_PathConstraintMixTimeline_getPropertyId, PathConstraintMixTimeline, getPropertyId)

SE_BIND_METHOD(js_keel_spine_PathConstraintPositionTimeline_getPropertyId, PathConstraintPositionTimeline, getPropertyId)
SE_BIND_METHOD_FN(js_keel_spine_PathConstraintPositionTimeline_setFrame, SpineCheckedFrame<&PathConstraintPositionTimeline::setFrame>::call)

SE_BIND_METHOD(js_keel_spine_PathConstraintSpacingTimeline_getPropertyId, PathConstraintSpacingTimeline, getPropertyId)

SE_BIND_METHOD(js_keel_spine_RotateTimeline_getPropertyId, RotateTimeline, getPropertyId)
SE_BIND_METHOD_FN(js_keel_spine_RotateTimeline_setFrame, SpineCheckedFrame<&RotateTimeline::setFrame>::call)
SE_BIND_METHOD(js_keel_spine_RotateTimeline_getFrames, RotateTimeline, getFrames)
SE_BIND_METHOD_FN(js_keel_spine_RotateTimeline_setBoneIndex, SpineCheckedIndex<&RotateTimeline::setBoneIndex>::call)
SE_BIND_METHOD(js_keel_spine_RotateTimeline_getBoneIndex, RotateTimeline, getBoneIndex)

SE_BIND_METHOD(js_keel_spine_TranslateTimeline_getPropertyId, TranslateTimeline, getPropertyId)
SE_BIND_METHOD_FN(js_keel_spine_TranslateTimeline_setFrame, SpineCheckedFrame<&TranslateTimeline::setFrame>::call)

SE_BIND_METHOD(js_keel_spine_ScaleTimeline_getPropertyId, ScaleTimeline, getPropertyId)

SE_BIND_METHOD(js_keel_spine_ShearTimeline_getPropertyId, ShearTimeline, getPropertyId)

SE_BIND_METHOD(js_keel_spine_DrawOrderTimeline_getPropertyId, DrawOrderTimeline, getPropertyId)
SE_BIND_METHOD(js_keel_spine_DrawOrderTimeline_getFrameCount, DrawOrderTimeline, getFrameCount)
SE_BIND_METHOD(js_keel_spine_DrawOrderTimeline_getFrames, DrawOrderTimeline, getFrames)

SE_BIND_METHOD(js_keel_spine_EventTimeline_getPropertyId, EventTimeline, getPropertyId)
SE_BIND_METHOD_FN(js_keel_spine_EventTimeline_setFrame, setEventFrame)
SE_BIND_METHOD(js_keel_spine_EventTimeline_getFrameCount, EventTimeline, getFrameCount)
SE_BIND_METHOD(js_keel_spine_EventTimeline_getFrames, EventTimeline, getFrames)
SE_BIND_METHOD(js_keel_spine_EventTimeline_getEvents, EventTimeline, getEvents)

} // namespace

// CurveTimeline chains to the Timeline prototype, and every curve-eased kind below chains to
// CurveTimeline in turn. So CurveTimeline must be registered after Timeline and before those
// kinds.
bool js_register_keel_spine_CurveTimeline(se::Object* ns) {
    // jsb_spine_Timeline_proto is read as it stands when this runs. The frame-checked setters in
    // this table reach every timeline whose prototype chains here.
    return jsb_spine_register<CurveTimeline>(ns,
                                  {"CurveTimeline",
                                   jsb_spine_Timeline_proto,
                                   nullptr,
                                   nullptr,
                                   {},
                                   {
         {"setCurve", _SE(js_keel_spine_CurveTimeline_setCurve)},
         {"getPropertyId", _SE(js_keel_spine_CurveTimeline_getPropertyId)},
         {"setLinear", _SE(js_keel_spine_CurveTimeline_setLinear)},
         {"getFrameCount", _SE(js_keel_spine_CurveTimeline_getFrameCount)},
         {"setStepped", _SE(js_keel_spine_CurveTimeline_setStepped)},
         {"getCurvePercent", _SE(js_keel_spine_CurveTimeline_getCurvePercent)},
         {"getCurveType", _SE(js_keel_spine_CurveTimeline_getCurveType)},
                                   }},
                                  &jsb_spine_CurveTimeline_class, &jsb_spine_CurveTimeline_proto);
}

// ColorTimeline chains to CurveTimeline, so the curve setters and getFrameCount reach it through
// the prototype. Its table lists only color-specific methods plus getPropertyId.
bool js_register_keel_spine_ColorTimeline(se::Object* ns) {
    // setSlotIndex and setFrame here are the checked wrappers, so a negative slot index or an
    // out-of-range frame is refused before the runtime sees it.
    return jsb_spine_register<ColorTimeline>(ns,
                                  {"ColorTimeline",
                                   jsb_spine_CurveTimeline_proto,
                                   nullptr,
                                   nullptr,
                                   {},
                                   {
         {"setSlotIndex", _SE(js_keel_spine_ColorTimeline_setSlotIndex)},
         {"getPropertyId", _SE(js_keel_spine_ColorTimeline_getPropertyId)},
         {"setFrame", _SE(js_keel_spine_ColorTimeline_setFrame)},
         {"getSlotIndex", _SE(js_keel_spine_ColorTimeline_getSlotIndex)},
         {"getFrames", _SE(js_keel_spine_ColorTimeline_getFrames)},
                                   }},
                                  &jsb_spine_ColorTimeline_class, &jsb_spine_ColorTimeline_proto);
}

// DeformTimeline also chains to CurveTimeline. It is the only class in this file whose
// setAttachment goes through setDeformAttachment.
bool js_register_keel_spine_DeformTimeline(se::Object* ns) {
    // getAttachment is bound directly and returns whatever the runtime holds, while setAttachment
    // through this table only ever passes on a non-null vertex attachment.
    return jsb_spine_register<DeformTimeline>(ns,
                                  {"DeformTimeline",
                                   jsb_spine_CurveTimeline_proto,
                                   nullptr,
                                   nullptr,
                                   {},
                                   {
         {"setSlotIndex", _SE(js_keel_spine_DeformTimeline_setSlotIndex)},
         {"getPropertyId", _SE(js_keel_spine_DeformTimeline_getPropertyId)},
         {"getSlotIndex", _SE(js_keel_spine_DeformTimeline_getSlotIndex)},
         {"getAttachment", _SE(js_keel_spine_DeformTimeline_getAttachment)},
         {"setAttachment", _SE(js_keel_spine_DeformTimeline_setAttachment)},
         {"getFrames", _SE(js_keel_spine_DeformTimeline_getFrames)},
                                   }},
                                  &jsb_spine_DeformTimeline_class, &jsb_spine_DeformTimeline_proto);
}

// IkConstraintTimeline chains to CurveTimeline and adds only getPropertyId and the frame-checked
// setFrame.
bool js_register_keel_spine_IkConstraintTimeline(se::Object* ns) {
    // Its parent is jsb_spine_CurveTimeline_proto as it stands when this runs, so this
    // registration has to come after CurveTimeline's.
    return jsb_spine_register<IkConstraintTimeline>(ns,
                                  {"IkConstraintTimeline",
                                   jsb_spine_CurveTimeline_proto,
                                   nullptr,
                                   nullptr,
                                   {},
                                   {
         {"getPropertyId", _SE(js_keel_spine_IkConstraintTimeline_getPropertyId)},
         {"setFrame", _SE(js_keel_spine_IkConstraintTimeline_setFrame)},
                                   }},
                                  &jsb_spine_IkConstraintTimeline_class, &jsb_spine_IkConstraintTimeline_proto);
}

// PathConstraintMixTimeline lists only getPropertyId; everything else scripts can call on it comes
// from the CurveTimeline prototype chain.
bool js_register_keel_spine_PathConstraintMixTimeline(se::Object* ns) {
    // Like the other curve kinds, it depends on jsb_spine_CurveTimeline_proto already being set.
    return jsb_spine_register<PathConstraintMixTimeline>(ns,
                                  {"PathConstraintMixTimeline",
                                   jsb_spine_CurveTimeline_proto,
                                   nullptr,
                                   nullptr,
                                   {},
                                   {
         {"getPropertyId", _SE(js_keel_spine_PathConstraintMixTimeline_getPropertyId)},
                                   }},
                                  &jsb_spine_PathConstraintMixTimeline_class, &jsb_spine_PathConstraintMixTimeline_proto);
}

// PathConstraintPositionTimeline chains to CurveTimeline and is itself the parent of
// PathConstraintSpacingTimeline, so it must be registered before that class.
bool js_register_keel_spine_PathConstraintPositionTimeline(se::Object* ns) {
    // Its setFrame is the frame-checked wrapper, which the spacing timeline inherits through the
    // prototype.
    return jsb_spine_register<PathConstraintPositionTimeline>(ns,
                                  {"PathConstraintPositionTimeline",
                                   jsb_spine_CurveTimeline_proto,
                                   nullptr,
                                   nullptr,
                                   {},
                                   {
         {"getPropertyId", _SE(js_keel_spine_PathConstraintPositionTimeline_getPropertyId)},
         {"setFrame", _SE(js_keel_spine_PathConstraintPositionTimeline_setFrame)},
                                   }},
                                  &jsb_spine_PathConstraintPositionTimeline_class, &jsb_spine_PathConstraintPositionTimeline_proto);
}

// PathConstraintSpacingTimeline chains to the position timeline, not directly to CurveTimeline, so
// scripts reach setFrame through PathConstraintPositionTimeline's table.
bool js_register_keel_spine_PathConstraintSpacingTimeline(se::Object* ns) {
    // Only getPropertyId is listed, giving this kind its own property-id binding in place of the
    // inherited one.
    return jsb_spine_register<PathConstraintSpacingTimeline>(ns,
                                  {"PathConstraintSpacingTimeline",
                                   jsb_spine_PathConstraintPositionTimeline_proto,
                                   nullptr,
                                   nullptr,
                                   {},
                                   {
         {"getPropertyId", _SE(js_keel_spine_PathConstraintSpacingTimeline_getPropertyId)},
                                   }},
                                  &jsb_spine_PathConstraintSpacingTimeline_class, &jsb_spine_PathConstraintSpacingTimeline_proto);
}

// RotateTimeline chains to CurveTimeline and is the only kind in this file that binds a bone index
// getter and setter.
bool js_register_keel_spine_RotateTimeline(se::Object* ns) {
    // setBoneIndex refuses negative indexes through SpineCheckedIndex, while getBoneIndex and
    // getFrames are direct reads.
    return jsb_spine_register<RotateTimeline>(ns,
                                  {"RotateTimeline",
                                   jsb_spine_CurveTimeline_proto,
                                   nullptr,
                                   nullptr,
                                   {},
                                   {
         {"getPropertyId", _SE(js_keel_spine_RotateTimeline_getPropertyId)},
         {"setFrame", _SE(js_keel_spine_RotateTimeline_setFrame)},
         {"getFrames", _SE(js_keel_spine_RotateTimeline_getFrames)},
         {"setBoneIndex", _SE(js_keel_spine_RotateTimeline_setBoneIndex)},
         {"getBoneIndex", _SE(js_keel_spine_RotateTimeline_getBoneIndex)},
                                   }},
                                  &jsb_spine_RotateTimeline_class, &jsb_spine_RotateTimeline_proto);
}

// TranslateTimeline chains to CurveTimeline and is the parent of ScaleTimeline and ShearTimeline,
// so it must be registered before both.
bool js_register_keel_spine_TranslateTimeline(se::Object* ns) {
    // Its frame-checked setFrame is the one that scale and shear timelines reach in scripts, since
    // neither lists a setFrame of its own.
    return jsb_spine_register<TranslateTimeline>(ns,
                                  {"TranslateTimeline",
                                   jsb_spine_CurveTimeline_proto,
                                   nullptr,
                                   nullptr,
                                   {},
                                   {
         {"getPropertyId", _SE(js_keel_spine_TranslateTimeline_getPropertyId)},
         {"setFrame", _SE(js_keel_spine_TranslateTimeline_setFrame)},
                                   }},
                                  &jsb_spine_TranslateTimeline_class, &jsb_spine_TranslateTimeline_proto);
}

// ScaleTimeline chains to TranslateTimeline rather than to CurveTimeline, and takes setFrame from
// it.
bool js_register_keel_spine_ScaleTimeline(se::Object* ns) {
    // Only getPropertyId is overridden here.
    return jsb_spine_register<ScaleTimeline>(ns,
                                  {"ScaleTimeline",
                                   jsb_spine_TranslateTimeline_proto,
                                   nullptr,
                                   nullptr,
                                   {},
                                   {
         {"getPropertyId", _SE(js_keel_spine_ScaleTimeline_getPropertyId)},
                                   }},
                                  &jsb_spine_ScaleTimeline_class, &jsb_spine_ScaleTimeline_proto);
}

// ShearTimeline is set up exactly like ScaleTimeline and is also chained to TranslateTimeline.
bool js_register_keel_spine_ShearTimeline(se::Object* ns) {
    return jsb_spine_register<ShearTimeline>(ns,
                                  {"ShearTimeline",
                                   jsb_spine_TranslateTimeline_proto,
                                   nullptr,
                                   nullptr,
                                   {},
                                   {
         {"getPropertyId", _SE(js_keel_spine_ShearTimeline_getPropertyId)},
                                   }},
                                  &jsb_spine_ShearTimeline_class, &jsb_spine_ShearTimeline_proto);
}

// DrawOrderTimeline chains straight to Timeline, so it takes none of the curve methods and lists
// its own getFrameCount.
bool js_register_keel_spine_DrawOrderTimeline(se::Object* ns) {
    // Its own table binds no setter, only getPropertyId, getFrameCount and getFrames.
    return jsb_spine_register<DrawOrderTimeline>(ns,
                                  {"DrawOrderTimeline",
                                   jsb_spine_Timeline_proto,
                                   nullptr,
                                   nullptr,
                                   {},
                                   {
         {"getPropertyId", _SE(js_keel_spine_DrawOrderTimeline_getPropertyId)},
         {"getFrameCount", _SE(js_keel_spine_DrawOrderTimeline_getFrameCount)},
         {"getFrames", _SE(js_keel_spine_DrawOrderTimeline_getFrames)},
                                   }},
                                  &jsb_spine_DrawOrderTimeline_class, &jsb_spine_DrawOrderTimeline_proto);
}

// EventTimeline also chains straight to Timeline and lists its own getFrameCount, getFrames and
// getEvents.
bool js_register_keel_spine_EventTimeline(se::Object* ns) {
    // Its setFrame is setEventFrame, so an out-of-range frame, a null event or an event that
    // another frame holds comes back refused.
    return jsb_spine_register<EventTimeline>(ns,
                                  {"EventTimeline",
                                   jsb_spine_Timeline_proto,
                                   nullptr,
                                   nullptr,
                                   {},
                                   {
         {"getPropertyId", _SE(js_keel_spine_EventTimeline_getPropertyId)},
         {"setFrame", _SE(js_keel_spine_EventTimeline_setFrame)},
         {"getFrameCount", _SE(js_keel_spine_EventTimeline_getFrameCount)},
         {"getFrames", _SE(js_keel_spine_EventTimeline_getFrames)},
         {"getEvents", _SE(js_keel_spine_EventTimeline_getEvents)},
                                   }},
                                  &jsb_spine_EventTimeline_class, &jsb_spine_EventTimeline_proto);
}
