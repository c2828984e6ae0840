// Constraint data and the IK and path constraints. Targets must be objects
// of their own class (the pointer conversion checks the class and refuses
// null), a constraint's of its own skeleton and a constraint data's of its
// own skeleton data; modes cross as plain numbers, which the runtime reads
// as the files' defaults when they are out of range.

#define JSB_SOURCE_FILE JSB_KEEL_SPINE_AUTO_SOURCE

#include "scripting/js-bindings/auto/jsb_keel_spine_auto_common.hpp"

#include "editor-support/spine/Bone.h"
#include "editor-support/spine/BoneData.h"
#include "editor-support/spine/ConstraintData.h"
#include "editor-support/spine/IkConstraint.h"
#include "editor-support/spine/IkConstraintData.h"
#include "editor-support/spine/PathConstraint.h"
#include "editor-support/spine/PathConstraintData.h"
#include "editor-support/spine/Slot.h"
#include "editor-support/spine/SlotData.h"

using spine::ConstraintData;
using spine::IkConstraint;
using spine::IkConstraintData;
using spine::PathConstraint;
using spine::PathConstraintData;

namespace {

// The order is a 64-bit count: scripts set it as a signed number and read
// its low 32 bits.
void setDataOrder(ConstraintData* self, int64_t order) { self->setOrder(static_cast<size_t>(order)); }
// Reading keeps only the low 32 bits of the stored count. An order of 2^32 + 3 reads back as 3,
// and any order below 2^32 reads back unchanged.
uint32_t dataOrder(ConstraintData* self) { return static_cast<uint32_t>(self->getOrder()); }

// A bone or slot of the constraint's own skeleton: none, or one of another
// skeleton (which may be freed first), is refused and the target kept.
jsb::Checked<> setIkTarget(IkConstraint* constraint, jsb::Required<spine::Bone> bone) {
    // The runtime's setTarget answers whether it took the bone. False becomes a refusal, which is
    // reported like an argument that did not convert, and the present target stays. `bone.ptr` is
    // not null here, because the Required conversion turns null away before this call is reached.
    return constraint->setTarget(bone.ptr) ? jsb::accepted() : jsb::refused();
}
// This has the same shape as the IK setter, with a slot in place of a bone. Only the runtime's
// answer decides between accepted and refused.
jsb::Checked<> setPathTarget(PathConstraint* constraint, jsb::Required<spine::Slot> slot) {
    return constraint->setTarget(slot.ptr) ? jsb::accepted() : jsb::refused();
}

// Every bone of one skeleton data descends from the same root bone.
const spine::BoneData* rootOf(const spine::BoneData* bone) {
    // Climbs parent links until it reaches a bone without a parent; a null start skips the loop.
    // For a bone C whose parent is B, whose parent is A, the loop runs twice and stops at A.
    while (bone != nullptr && bone->getParent() != nullptr) {
        bone = bone->getParent();
    }
    // Returns the root of the bone's tree, or null only when given null. Two bones share a root
    // exactly when they hang in the same tree of parent links.
    return bone;
}

// Whether `bone` belongs to the data set of the constraint's bones (or,
// without bones, of its present target): another set's bone or slot is
// freed with that set, and every skeleton made later would read it.
bool ofOwnSet(spine::Vector<spine::BoneData*>& bones, const spine::BoneData* present, const spine::BoneData* bone) {
    // The set is judged by the constraint's first bone when it has bones, and otherwise by its
    // present target. With no bones and no present target, `home` is null and every candidate is
    // refused, so such data never gets a target through these setters.
    const spine::BoneData* home = bones.size() > 0 ? bones[0] : present;
    // Equal roots mean the candidate hangs in the same bone tree as `home`. Both callers pass a
    // non-null candidate: a Required pointer, or the address of the bone data behind a slot data.
    return home != nullptr && rootOf(home) == rootOf(bone);
}

// Setup data targets a bone or slot data of its own set; none, or one of
// another set, is refused and the target kept.
jsb::Checked<> setIkDataTarget(IkConstraintData* data, jsb::Required<spine::BoneData> bone) {
    // The check runs before any write. For IK data the present target is already a bone data, so
    // it is passed unchanged as the fallback.
    if (!ofOwnSet(data->getBones(), data->getTarget(), bone.ptr)) {
        // A refused call leaves the data's target as it was, and the script sees the usual
        // argument-error report.
        return jsb::refused();
    }
    // Reached only once the candidate's root matches the root of the data's own set.
    data->setTarget(bone.ptr);
    return jsb::accepted();
}
jsb::Checked<> setPathDataTarget(PathConstraintData* data, jsb::Required<spine::SlotData> slot) {
    // A path target is a slot data, so the present target's set is found through the bone data it
    // hangs on. With no present target the fallback is null, and data that also has no bones
    // refuses every slot.
    const spine::BoneData* present = data->getTarget() != nullptr ? &data->getTarget()->getBoneData() : nullptr;
    // The candidate slot is judged the same way, by the root of its own bone data.
    if (!ofOwnSet(data->getBones(), present, &slot->getBoneData())) {
        return jsb::refused();
    }
    // Written only after the check, so a refused slot never replaces the present target.
    data->setTarget(slot.ptr);
    return jsb::accepted();
}

// Order goes through the free functions above instead of the runtime's members. The script side
// therefore sets a signed 64-bit number and reads an unsigned 32-bit one. The other ConstraintData
// members here bind straight to the runtime's own.
SE_BIND_METHOD_FN(js_keel_spine_ConstraintData_setOrder, setDataOrder)
SE_BIND_METHOD(js_keel_spine_ConstraintData_getName, ConstraintData, getName)
SE_BIND_METHOD(js_keel_spine_ConstraintData_setSkinRequired, ConstraintData, setSkinRequired)
SE_BIND_METHOD_FN(js_keel_spine_ConstraintData_getOrder, dataOrder)
SE_BIND_METHOD(js_keel_spine_ConstraintData_isSkinRequired, ConstraintData, isSkinRequired)

SE_BIND_METHOD(js_keel_spine_IkConstraint_getMix, IkConstraint, getMix)
SE_BIND_METHOD(js_keel_spine_IkConstraint_getStretch, IkConstraint, getStretch)
SE_BIND_METHOD(js_keel_spine_IkConstraint_getCompress, IkConstraint, getCompress)
SE_BIND_METHOD(js_keel_spine_IkConstraint_setStretch, IkConstraint, setStretch)
SE_BIND_METHOD(js_keel_spine_IkConstraint_getBones, IkConstraint, getBones)
SE_BIND_METHOD_FN(js_keel_spine_IkConstraint_setTarget, setIkTarget)
SE_BIND_METHOD(js_keel_spine_IkConstraint_setBendDirection, IkConstraint, setBendDirection)
SE_BIND_METHOD(js_keel_spine_IkConstraint_update, IkConstraint, update)
SE_BIND_METHOD(js_keel_spine_IkConstraint_getTarget, IkConstraint, getTarget)
SE_BIND_METHOD(js_keel_spine_IkConstraint_setCompress, IkConstraint, setCompress)
SE_BIND_METHOD(js_keel_spine_IkConstraint_getBendDirection, IkConstraint, getBendDirection)
SE_BIND_METHOD(js_keel_spine_IkConstraint_setActive, IkConstraint, setActive)
SE_BIND_METHOD(js_keel_spine_IkConstraint_getOrder, IkConstraint, getOrder)
SE_BIND_METHOD(js_keel_spine_IkConstraint_getSoftness, IkConstraint, getSoftness)
SE_BIND_METHOD(js_keel_spine_IkConstraint_setMix, IkConstraint, setMix)
SE_BIND_METHOD(js_keel_spine_IkConstraint_getData, IkConstraint, getData)
SE_BIND_METHOD(js_keel_spine_IkConstraint_setSoftness, IkConstraint, setSoftness)
SE_BIND_METHOD(js_keel_spine_IkConstraint_isActive, IkConstraint, isActive)

SE_BIND_METHOD(js_keel_spine_IkConstraintData_getMix, IkConstraintData, getMix)
SE_BIND_METHOD(js_keel_spine_IkConstraintData_setUniform, IkConstraintData, setUniform)
SE_BIND_METHOD(js_keel_spine_IkConstraintData_setStretch, IkConstraintData, setStretch)
SE_BIND_METHOD(js_keel_spine_IkConstraintData_getUniform, IkConstraintData, getUniform)
SE_BIND_METHOD(js_keel_spine_IkConstraintData_getBones, IkConstraintData, getBones)
SE_BIND_METHOD_FN(js_keel_spine_IkConstraintData_setTarget, setIkDataTarget)
SE_BIND_METHOD(js_keel_spine_IkConstraintData_getTarget, IkConstraintData, getTarget)
SE_BIND_METHOD(js_keel_spine_IkConstraintData_setCompress, IkConstraintData, setCompress)
SE_BIND_METHOD(js_keel_spine_IkConstraintData_getBendDirection, IkConstraintData, getBendDirection)
SE_BIND_METHOD(js_keel_spine_IkConstraintData_setBendDirection, IkConstraintData, setBendDirection)
SE_BIND_METHOD(js_keel_spine_IkConstraintData_getSoftness, IkConstraintData, getSoftness)
SE_BIND_METHOD(js_keel_spine_IkConstraintData_getStretch, IkConstraintData, getStretch)
SE_BIND_METHOD(js_keel_spine_IkConstraintData_setMix, IkConstraintData, setMix)
SE_BIND_METHOD(js_keel_spine_IkConstraintData_getCompress, IkConstraintData, getCompress)
SE_BIND_METHOD(js_keel_spine_IkConstraintData_setSoftness, IkConstraintData, setSoftness)

SE_BIND_METHOD(js_keel_spine_PathConstraint_setSpacing, PathConstraint, setSpacing)
SE_BIND_METHOD(js_keel_spine_PathConstraint_setRotateMix, PathConstraint, setRotateMix)
SE_BIND_METHOD(js_keel_spine_PathConstraint_getRotateMix, PathConstraint, getRotateMix)
SE_BIND_METHOD(js_keel_spine_PathConstraint_getBones, PathConstraint, getBones)
SE_BIND_METHOD_FN(js_keel_spine_PathConstraint_setTarget, setPathTarget)
SE_BIND_METHOD(js_keel_spine_PathConstraint_getTranslateMix, PathConstraint, getTranslateMix)
SE_BIND_METHOD(js_keel_spine_PathConstraint_update, PathConstraint, update)
SE_BIND_METHOD(js_keel_spine_PathConstraint_getTarget, PathConstraint, getTarget)
SE_BIND_METHOD(js_keel_spine_PathConstraint_getSpacing, PathConstraint, getSpacing)
SE_BIND_METHOD(js_keel_spine_PathConstraint_getOrder, PathConstraint, getOrder)
SE_BIND_METHOD(js_keel_spine_PathConstraint_isActive, PathConstraint, isActive)
SE_BIND_METHOD(js_keel_spine_PathConstraint_setActive, PathConstraint, setActive)
SE_BIND_METHOD(js_keel_spine_PathConstraint_apply, PathConstraint, apply)
SE_BIND_METHOD(js_keel_spine_PathConstraint_setPosition, PathConstraint, setPosition)
SE_BIND_METHOD(js_keel_spine_PathConstraint_getData, PathConstraint, getData)
SE_BIND_METHOD(js_keel_spine_PathConstraint_getPosition, PathConstraint, getPosition)
SE_BIND_METHOD(js_keel_spine_PathConstraint_setTranslateMix, PathConstraint, setTranslateMix)

SE_BIND_METHOD(js_keel_spine_PathConstraintData_setOffsetRotation, PathConstraintData, setOffsetRotation)
SE_BIND_METHOD(js_keel_spine_PathConstraintData_setSpacing, PathConstraintData, setSpacing)
SE_BIND_METHOD(js_keel_spine_PathConstraintData_getOffsetRotation, PathConstraintData, getOffsetRotation)
SE_BIND_METHOD(js_keel_spine_PathConstraintData_setSpacingMode, PathConstraintData, setSpacingMode)
SE_BIND_METHOD(js_keel_spine_PathConstraintData_getRotateMix, PathConstraintData, getRotateMix)
SE_BIND_METHOD(js_keel_spine_PathConstraintData_getPositionMode, PathConstraintData, getPositionMode)
SE_BIND_METHOD(js_keel_spine_PathConstraintData_getBones, PathConstraintData, getBones)
SE_BIND_METHOD_FN(js_keel_spine_PathConstraintData_setTarget, setPathDataTarget)
SE_BIND_METHOD(js_keel_spine_PathConstraintData_getTranslateMix, PathConstraintData, getTranslateMix)
SE_BIND_METHOD(js_keel_spine_PathConstraintData_getSpacing, PathConstraintData, getSpacing)
SE_BIND_METHOD(js_keel_spine_PathConstraintData_getTarget, PathConstraintData, getTarget)
SE_BIND_METHOD(js_keel_spine_PathConstraintData_getRotateMode, PathConstraintData, getRotateMode)
SE_BIND_METHOD(js_keel_spine_PathConstraintData_setRotateMode, PathConstraintData, setRotateMode)
SE_BIND_METHOD(js_keel_spine_PathConstraintData_getSpacingMode, PathConstraintData, getSpacingMode)
SE_BIND_METHOD(js_keel_spine_PathConstraintData_setRotateMix, PathConstraintData, setRotateMix)
SE_BIND_METHOD(js_keel_spine_PathConstraintData_setPosition, PathConstraintData, setPosition)
SE_BIND_METHOD(js_keel_spine_PathConstraintData_setPositionMode, PathConstraintData, setPositionMode)
SE_BIND_METHOD(js_keel_spine_PathConstraintData_getPosition, PathConstraintData, getPosition)
SE_BIND_METHOD(js_keel_spine_PathConstraintData_setTranslateMix, PathConstraintData, setTranslateMix)

} // namespace

// ConstraintData has no script parent, constructor or finalizer. Its prototype, kept in
// jsb_spine_ConstraintData_proto, is what IK and path constraint data take as their parent, so
// this registration must run before those two.
bool js_register_keel_spine_ConstraintData(se::Object* ns) {
    // The table's fields follow JsbSpineClass order: name, parent prototype, constructor,
    // finalizer, properties (none), then the methods. The methods are defined in the order listed.
    return jsb_spine_register<ConstraintData>(ns,
                                  {"ConstraintData",
                                   nullptr,
                                   nullptr,
                                   nullptr,
                                   {},
                                   {
         {"setOrder", _SE(js_keel_spine_ConstraintData_setOrder)},
         {"getName", _SE(js_keel_spine_ConstraintData_getName)},
         {"setSkinRequired", _SE(js_keel_spine_ConstraintData_setSkinRequired)},
         {"getOrder", _SE(js_keel_spine_ConstraintData_getOrder)},
         {"isSkinRequired", _SE(js_keel_spine_ConstraintData_isSkinRequired)},
                                   }},
                                  &jsb_spine_ConstraintData_class, &jsb_spine_ConstraintData_proto);
}

// IkConstraint takes no script parent, so unlike the data classes it inherits no ConstraintData
// members. Its own getOrder is bound directly to the runtime's.
bool js_register_keel_spine_IkConstraint(se::Object* ns) {
    // setTarget is the checked setIkTarget. Every other entry forwards to the runtime member of
    // the same name, with arguments converted but not otherwise checked.
    return jsb_spine_register<IkConstraint>(ns,
                                  {"IkConstraint",
                                   nullptr,
                                   nullptr,
                                   nullptr,
                                   {},
                                   {
         {"getMix", _SE(js_keel_spine_IkConstraint_getMix)},
         {"getStretch", _SE(js_keel_spine_IkConstraint_getStretch)},
         {"getCompress", _SE(js_keel_spine_IkConstraint_getCompress)},
         {"setStretch", _SE(js_keel_spine_IkConstraint_setStretch)},
         {"getBones", _SE(js_keel_spine_IkConstraint_getBones)},
         {"setTarget", _SE(js_keel_spine_IkConstraint_setTarget)},
         {"setBendDirection", _SE(js_keel_spine_IkConstraint_setBendDirection)},
         {"update", _SE(js_keel_spine_IkConstraint_update)},
         {"getTarget", _SE(js_keel_spine_IkConstraint_getTarget)},
         {"setCompress", _SE(js_keel_spine_IkConstraint_setCompress)},
         {"getBendDirection", _SE(js_keel_spine_IkConstraint_getBendDirection)},
         {"setActive", _SE(js_keel_spine_IkConstraint_setActive)},
         {"getOrder", _SE(js_keel_spine_IkConstraint_getOrder)},
         {"getSoftness", _SE(js_keel_spine_IkConstraint_getSoftness)},
         {"setMix", _SE(js_keel_spine_IkConstraint_setMix)},
         {"getData", _SE(js_keel_spine_IkConstraint_getData)},
         {"setSoftness", _SE(js_keel_spine_IkConstraint_setSoftness)},
         {"isActive", _SE(js_keel_spine_IkConstraint_isActive)},
                                   }},
                                  &jsb_spine_IkConstraint_class, &jsb_spine_IkConstraint_proto);
}

// The parent prototype is read at the moment this runs, so ConstraintData must already be
// registered. Scripts then reach setOrder, getOrder, getName and the skin flag through the
// prototype chain.
bool js_register_keel_spine_IkConstraintData(se::Object* ns) {
    // setTarget is the set-checked setIkDataTarget, which refuses a bone from another skeleton
    // data. No other member in this table is checked.
    return jsb_spine_register<IkConstraintData>(ns,
                                  {"IkConstraintData",
                                   jsb_spine_ConstraintData_proto,
                                   nullptr,
                                   nullptr,
                                   {},
                                   {
         {"getMix", _SE(js_keel_spine_IkConstraintData_getMix)},
         {"setUniform", _SE(js_keel_spine_IkConstraintData_setUniform)},
         {"setStretch", _SE(js_keel_spine_IkConstraintData_setStretch)},
         {"getUniform", _SE(js_keel_spine_IkConstraintData_getUniform)},
         {"getBones", _SE(js_keel_spine_IkConstraintData_getBones)},
         {"setTarget", _SE(js_keel_spine_IkConstraintData_setTarget)},
         {"getTarget", _SE(js_keel_spine_IkConstraintData_getTarget)},
         {"setCompress", _SE(js_keel_spine_IkConstraintData_setCompress)},
         {"getBendDirection", _SE(js_keel_spine_IkConstraintData_getBendDirection)},
         {"setBendDirection", _SE(js_keel_spine_IkConstraintData_setBendDirection)},
         {"getSoftness", _SE(js_keel_spine_IkConstraintData_getSoftness)},
         {"getStretch", _SE(js_keel_spine_IkConstraintData_getStretch)},
         {"setMix", _SE(js_keel_spine_IkConstraintData_setMix)},
         {"getCompress", _SE(js_keel_spine_IkConstraintData_getCompress)},
         {"setSoftness", _SE(js_keel_spine_IkConstraintData_setSoftness)},
                                   }},
                                  &jsb_spine_IkConstraintData_class, &jsb_spine_IkConstraintData_proto);
}

// Like IkConstraint, PathConstraint stands without a script parent and binds its own getOrder. Its
// registration does not depend on any other class being registered first.
bool js_register_keel_spine_PathConstraint(se::Object* ns) {
    // Only setTarget is checked, through setPathTarget. Spacing, position and the mixes pass to
    // the runtime as plain numbers.
    return jsb_spine_register<PathConstraint>(ns,
                                  {"PathConstraint",
                                   nullptr,
                                   nullptr,
                                   nullptr,
                                   {},
                                   {
         {"setSpacing", _SE(js_keel_spine_PathConstraint_setSpacing)},
         {"setRotateMix", _SE(js_keel_spine_PathConstraint_setRotateMix)},
         {"getRotateMix", _SE(js_keel_spine_PathConstraint_getRotateMix)},
         {"getBones", _SE(js_keel_spine_PathConstraint_getBones)},
         {"setTarget", _SE(js_keel_spine_PathConstraint_setTarget)},
         {"getTranslateMix", _SE(js_keel_spine_PathConstraint_getTranslateMix)},
         {"update", _SE(js_keel_spine_PathConstraint_update)},
         {"getTarget", _SE(js_keel_spine_PathConstraint_getTarget)},
         {"getSpacing", _SE(js_keel_spine_PathConstraint_getSpacing)},
         {"getOrder", _SE(js_keel_spine_PathConstraint_getOrder)},
         {"isActive", _SE(js_keel_spine_PathConstraint_isActive)},
         {"setActive", _SE(js_keel_spine_PathConstraint_setActive)},
         {"apply", _SE(js_keel_spine_PathConstraint_apply)},
         {"setPosition", _SE(js_keel_spine_PathConstraint_setPosition)},
         {"getData", _SE(js_keel_spine_PathConstraint_getData)},
         {"getPosition", _SE(js_keel_spine_PathConstraint_getPosition)},
         {"setTranslateMix", _SE(js_keel_spine_PathConstraint_setTranslateMix)},
                                   }},
                                  &jsb_spine_PathConstraint_class, &jsb_spine_PathConstraint_proto);
}

// Also parented on ConstraintData's prototype, so it too depends on ConstraintData being
// registered first.
bool js_register_keel_spine_PathConstraintData(se::Object* ns) {
    // setTarget is the set-checked setPathDataTarget. The rest forward to the runtime member of
    // the same name, the mode setters included.
    return jsb_spine_register<PathConstraintData>(ns,
                                  {"PathConstraintData",
                                   jsb_spine_ConstraintData_proto,
                                   nullptr,
                                   nullptr,
                                   {},
                                   {
         {"setOffsetRotation", _SE(js_keel_spine_PathConstraintData_setOffsetRotation)},
         {"setSpacing", _SE(js_keel_spine_PathConstraintData_setSpacing)},
         {"getOffsetRotation", _SE(js_keel_spine_PathConstraintData_getOffsetRotation)},
         {"setSpacingMode", _SE(js_keel_spine_PathConstraintData_setSpacingMode)},
         {"getRotateMix", _SE(js_keel_spine_PathConstraintData_getRotateMix)},
         {"getPositionMode", _SE(js_keel_spine_PathConstraintData_getPositionMode)},
         {"getBones", _SE(js_keel_spine_PathConstraintData_getBones)},
         {"setTarget", _SE(js_keel_spine_PathConstraintData_setTarget)},
         {"getTranslateMix", _SE(js_keel_spine_PathConstraintData_getTranslateMix)},
         {"getSpacing", _SE(js_keel_spine_PathConstraintData_getSpacing)},
         {"getTarget", _SE(js_keel_spine_PathConstraintData_getTarget)},
         {"getRotateMode", _SE(js_keel_spine_PathConstraintData_getRotateMode)},
         {"setRotateMode", _SE(js_keel_spine_PathConstraintData_setRotateMode)},
         {"getSpacingMode", _SE(js_keel_spine_PathConstraintData_getSpacingMode)},
         {"setRotateMix", _SE(js_keel_spine_PathConstraintData_setRotateMix)},
         {"setPosition", _SE(js_keel_spine_PathConstraintData_setPosition)},
         {"setPositionMode", _SE(js_keel_spine_PathConstraintData_setPositionMode)},
         {"getPosition", _SE(js_keel_spine_PathConstraintData_getPosition)},
         {"setTranslateMix", _SE(js_keel_spine_PathConstraintData_setTranslateMix)},
                                   }},
                                  &jsb_spine_PathConstraintData_class, &jsb_spine_PathConstraintData_proto);
}
