// Transform constraints, their setup data and their timelines
// ("TransformConstraint", "TransformConstraintData",
// "TransformConstraintTimeline"), and the two-colour timeline.

#define JSB_SOURCE_FILE JSB_KEEL_SPINE_AUTO_SOURCE

#include "scripting/js-bindings/auto/jsb_keel_spine_auto_common.hpp"

#include <cstdint>

#include "editor-support/spine/Bone.h"
#include "editor-support/spine/BoneData.h"
#include "editor-support/spine/TransformConstraint.h"
#include "editor-support/spine/TransformConstraintData.h"
#include "editor-support/spine/TransformConstraintTimeline.h"
#include "editor-support/spine/TwoColorTimeline.h"
#include "scripting/js-bindings/auto/jsb_keel_spine_auto_checked.hpp"

using spine::TransformConstraint;
using spine::TransformConstraintData;
using spine::TransformConstraintTimeline;
using spine::TwoColorTimeline;

namespace {

// --- TransformConstraint ---

// A bone of the constraint's own skeleton: none, or a bone of another
// skeleton (which may be freed first), is refused and the target kept.
jsb::Checked<> setTarget(TransformConstraint* constraint, jsb::Required<spine::Bone> bone) {
    // The runtime's own setTarget answer is handed back inside the Checked value. Whatever the
    // runtime turns down is therefore turned down for the script too. The constraint is touched
    // only by this one call.
    return {constraint->setTarget(bone.ptr)};
}

// Most script members bind straight to the TransformConstraint member function of the same name.
// Only setTarget goes through SE_BIND_METHOD_FN with the free helper above, so that its result
// passes through Checked.
SE_BIND_METHOD(js_keel_spine_TransformConstraint_setActive, TransformConstraint, setActive)
SE_BIND_METHOD(js_keel_spine_TransformConstraint_getScaleMix, TransformConstraint, getScaleMix)
SE_BIND_METHOD(js_keel_spine_TransformConstraint_setRotateMix, TransformConstraint, setRotateMix)
SE_BIND_METHOD(js_keel_spine_TransformConstraint_getRotateMix, TransformConstraint, getRotateMix)
SE_BIND_METHOD(js_keel_spine_TransformConstraint_getBones, TransformConstraint, getBones)
SE_BIND_METHOD_FN(js_keel_spine_TransformConstraint_setTarget, setTarget)
SE_BIND_METHOD(js_keel_spine_TransformConstraint_getTranslateMix, TransformConstraint, getTranslateMix)
SE_BIND_METHOD(js_keel_spine_TransformConstraint_setShearMix, TransformConstraint, setShearMix)
SE_BIND_METHOD(js_keel_spine_TransformConstraint_update, TransformConstraint, update)
SE_BIND_METHOD(js_keel_spine_TransformConstraint_getTarget, TransformConstraint, getTarget)
SE_BIND_METHOD(js_keel_spine_TransformConstraint_setScaleMix, TransformConstraint, setScaleMix)
SE_BIND_METHOD(js_keel_spine_TransformConstraint_getOrder, TransformConstraint, getOrder)
SE_BIND_METHOD(js_keel_spine_TransformConstraint_getShearMix, TransformConstraint, getShearMix)
SE_BIND_METHOD(js_keel_spine_TransformConstraint_apply, TransformConstraint, apply)
SE_BIND_METHOD(js_keel_spine_TransformConstraint_getData, TransformConstraint, getData)
SE_BIND_METHOD(js_keel_spine_TransformConstraint_isActive, TransformConstraint, isActive)
SE_BIND_METHOD(js_keel_spine_TransformConstraint_setTranslateMix, TransformConstraint, setTranslateMix)

// --- TransformConstraintData ---

SE_BIND_METHOD(js_keel_spine_TransformConstraintData_getOffsetRotation, TransformConstraintData, getOffsetRotation)
SE_BIND_METHOD(js_keel_spine_TransformConstraintData_getRotateMix, TransformConstraintData, getRotateMix)
SE_BIND_METHOD(js_keel_spine_TransformConstraintData_isLocal, TransformConstraintData, isLocal)
SE_BIND_METHOD(js_keel_spine_TransformConstraintData_getBones, TransformConstraintData, getBones)
SE_BIND_METHOD(js_keel_spine_TransformConstraintData_isRelative, TransformConstraintData, isRelative)
SE_BIND_METHOD(js_keel_spine_TransformConstraintData_getTranslateMix, TransformConstraintData, getTranslateMix)
SE_BIND_METHOD(js_keel_spine_TransformConstraintData_getTarget, TransformConstraintData, getTarget)
SE_BIND_METHOD(js_keel_spine_TransformConstraintData_getOffsetScaleX, TransformConstraintData, getOffsetScaleX)
SE_BIND_METHOD(js_keel_spine_TransformConstraintData_getOffsetScaleY, TransformConstraintData, getOffsetScaleY)
SE_BIND_METHOD(js_keel_spine_TransformConstraintData_getOffsetShearY, TransformConstraintData, getOffsetShearY)
SE_BIND_METHOD(js_keel_spine_TransformConstraintData_getOffsetY, TransformConstraintData, getOffsetY)
SE_BIND_METHOD(js_keel_spine_TransformConstraintData_getOffsetX, TransformConstraintData, getOffsetX)
SE_BIND_METHOD(js_keel_spine_TransformConstraintData_getShearMix, TransformConstraintData, getShearMix)
SE_BIND_METHOD(js_keel_spine_TransformConstraintData_getScaleMix, TransformConstraintData, getScaleMix)

// --- The timelines ---

SE_BIND_METHOD(js_keel_spine_TransformConstraintTimeline_getPropertyId, TransformConstraintTimeline, getPropertyId)
SE_BIND_METHOD_FN(js_keel_spine_TransformConstraintTimeline_setFrame,
                  jsb::SpineCheckedFrame<&TransformConstraintTimeline::setFrame>::call)

SE_BIND_METHOD_FN(js_keel_spine_TwoColorTimeline_setSlotIndex, jsb::SpineCheckedIndex<&TwoColorTimeline::setSlotIndex>::call)
SE_BIND_METHOD(js_keel_spine_TwoColorTimeline_getPropertyId, TwoColorTimeline, getPropertyId)
SE_BIND_METHOD_FN(js_keel_spine_TwoColorTimeline_setFrame, jsb::SpineCheckedFrame<&TwoColorTimeline::setFrame>::call)
SE_BIND_METHOD(js_keel_spine_TwoColorTimeline_getSlotIndex, TwoColorTimeline, getSlotIndex)

} // namespace

// Registers the script class TransformConstraint in ns with nullptr as its parent prototype,
// unlike TransformConstraintData, which sits under ConstraintData. The function returns whatever
// jsb_spine_register returns, so a failed registration reaches the caller as false.
bool js_register_keel_spine_TransformConstraint(se::Object* ns) {
    // The class and prototype variables are passed by address, so registration can store into
    // them. Any class that later names jsb_spine_TransformConstraint_proto as its parent reads
    // that variable by value at its own registration, so it must run after this one.
    return jsb_spine_register<TransformConstraint>(
        ns,
        {"TransformConstraint",
         nullptr,
         nullptr,
         nullptr,
         {},
         {
             {"setActive", _SE(js_keel_spine_TransformConstraint_setActive)},
             {"getScaleMix", _SE(js_keel_spine_TransformConstraint_getScaleMix)},
             {"setRotateMix", _SE(js_keel_spine_TransformConstraint_setRotateMix)},
             {"getRotateMix", _SE(js_keel_spine_TransformConstraint_getRotateMix)},
             {"getBones", _SE(js_keel_spine_TransformConstraint_getBones)},
             {"setTarget", _SE(js_keel_spine_TransformConstraint_setTarget)},
             {"getTranslateMix", _SE(js_keel_spine_TransformConstraint_getTranslateMix)},
             {"setShearMix", _SE(js_keel_spine_TransformConstraint_setShearMix)},
             {"update", _SE(js_keel_spine_TransformConstraint_update)},
             {"getTarget", _SE(js_keel_spine_TransformConstraint_getTarget)},
             {"setScaleMix", _SE(js_keel_spine_TransformConstraint_setScaleMix)},
             {"getOrder", _SE(js_keel_spine_TransformConstraint_getOrder)},
             {"getShearMix", _SE(js_keel_spine_TransformConstraint_getShearMix)},
             {"apply", _SE(js_keel_spine_TransformConstraint_apply)},
             {"getData", _SE(js_keel_spine_TransformConstraint_getData)},
             {"isActive", _SE(js_keel_spine_TransformConstraint_isActive)},
             {"setTranslateMix", _SE(js_keel_spine_TransformConstraint_setTranslateMix)},
         }},
        &jsb_spine_TransformConstraint_class, &jsb_spine_TransformConstraint_proto);
}

// Registers TransformConstraintData as a child of ConstraintData. Its method table holds only
// getters, so scripts can read the offsets, mixes, local and relative flags, bones and target
// through this class, but cannot set them.
bool js_register_keel_spine_TransformConstraintData(se::Object* ns) {
    // jsb_spine_ConstraintData_proto is read by value at this call, so the parent slot gets
    // whatever that variable holds now. ConstraintData has to be registered before this function
    // runs.
    return jsb_spine_register<TransformConstraintData>(
        ns,
        {"TransformConstraintData",
         jsb_spine_ConstraintData_proto,
         nullptr,
         nullptr,
         {},
         {
             {"getOffsetRotation", _SE(js_keel_spine_TransformConstraintData_getOffsetRotation)},
             {"getRotateMix", _SE(js_keel_spine_TransformConstraintData_getRotateMix)},
             {"isLocal", _SE(js_keel_spine_TransformConstraintData_isLocal)},
             {"getBones", _SE(js_keel_spine_TransformConstraintData_getBones)},
             {"isRelative", _SE(js_keel_spine_TransformConstraintData_isRelative)},
             {"getTranslateMix", _SE(js_keel_spine_TransformConstraintData_getTranslateMix)},
             {"getTarget", _SE(js_keel_spine_TransformConstraintData_getTarget)},
             {"getOffsetScaleX", _SE(js_keel_spine_TransformConstraintData_getOffsetScaleX)},
             {"getOffsetScaleY", _SE(js_keel_spine_TransformConstraintData_getOffsetScaleY)},
             {"getOffsetShearY", _SE(js_keel_spine_TransformConstraintData_getOffsetShearY)},
             {"getOffsetY", _SE(js_keel_spine_TransformConstraintData_getOffsetY)},
             {"getOffsetX", _SE(js_keel_spine_TransformConstraintData_getOffsetX)},
             {"getShearMix", _SE(js_keel_spine_TransformConstraintData_getShearMix)},
             {"getScaleMix", _SE(js_keel_spine_TransformConstraintData_getScaleMix)},
         }},
        &jsb_spine_TransformConstraintData_class, &jsb_spine_TransformConstraintData_proto);
}

// Registers TransformConstraintTimeline under CurveTimeline, the same parent the timeline class
// list gives it. Only getPropertyId and setFrame are listed here, and setFrame reaches the runtime
// only through SpineCheckedFrame.
bool js_register_keel_spine_TransformConstraintTimeline(se::Object* ns) {
    // jsb_spine_CurveTimeline_proto is read by value, so CurveTimeline must already be registered
    // when this runs.
    return jsb_spine_register<TransformConstraintTimeline>(
        ns,
        {"TransformConstraintTimeline",
         jsb_spine_CurveTimeline_proto,
         nullptr,
         nullptr,
         {},
         {
             {"getPropertyId", _SE(js_keel_spine_TransformConstraintTimeline_getPropertyId)},
             {"setFrame", _SE(js_keel_spine_TransformConstraintTimeline_setFrame)},
         }},
        &jsb_spine_TransformConstraintTimeline_class, &jsb_spine_TransformConstraintTimeline_proto);
}

// Registers TwoColorTimeline under CurveTimeline. Both setters are wrapped: setSlotIndex goes
// through SpineCheckedIndex and setFrame through SpineCheckedFrame. The two getters, getPropertyId
// and getSlotIndex, bind straight to the runtime members.
bool js_register_keel_spine_TwoColorTimeline(se::Object* ns) {
    // As with the transform constraint timeline, jsb_spine_CurveTimeline_proto must hold
    // CurveTimeline's prototype before this call reads it.
    return jsb_spine_register<TwoColorTimeline>(
        ns,
        {"TwoColorTimeline",
         jsb_spine_CurveTimeline_proto,
         nullptr,
         nullptr,
         {},
         {
             {"setSlotIndex", _SE(js_keel_spine_TwoColorTimeline_setSlotIndex)},
             {"getPropertyId", _SE(js_keel_spine_TwoColorTimeline_getPropertyId)},
             {"setFrame", _SE(js_keel_spine_TwoColorTimeline_setFrame)},
             {"getSlotIndex", _SE(js_keel_spine_TwoColorTimeline_getSlotIndex)},
         }},
        &jsb_spine_TwoColorTimeline_class, &jsb_spine_TwoColorTimeline_proto);
}
