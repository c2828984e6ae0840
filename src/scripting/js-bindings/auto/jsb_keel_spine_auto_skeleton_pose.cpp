// The runtime's posed skeleton ("Skeleton", the class that keeps the name)
// and its hit tests: "SkeletonBounds" with its "Polygon"s.

#define JSB_SOURCE_FILE JSB_KEEL_SPINE_AUTO_SOURCE

#include "scripting/js-bindings/auto/jsb_keel_spine_auto_common.hpp"

#include "editor-support/spine/Attachment.h"
#include "editor-support/spine/Bone.h"
#include "editor-support/spine/BoundingBoxAttachment.h"
#include "editor-support/spine/IkConstraint.h"
#include "editor-support/spine/PathConstraint.h"
#include "editor-support/spine/Skeleton.h"
#include "editor-support/spine/SkeletonBounds.h"
#include "editor-support/spine/SkeletonData.h"
#include "editor-support/spine/Skin.h"
#include "editor-support/spine/Slot.h"
#include "editor-support/spine/TransformConstraint.h"
#include "editor-support/spine/Updatable.h"

using spine::Skeleton;
using spine::SkeletonBounds;

namespace {

// A skin name for setSkin: any value but an object bound to a native, which
// is a skin (the first form) or an object of another class, refused.
struct SkinName {
    // The converted name, filled in by the ArgConverter specialization below and handed unchanged
    // to Skeleton::setSkin by setSkinByName.
    spine::String text;
};

} // namespace

namespace jsb {
// Specializing ArgConverter for SkinName is what separates the two setSkin forms. setSkinObject
// takes a spine::Skin pointer and setSkinByName takes a SkinName, and this converter decides
// whether a script value can serve as the second.
template <>
struct ArgConverter<SkinName> {
    // Returns true with out->text set when the value can be used as a name, and false otherwise;
    // out is written only through the string conversion at the end.
    static bool convert(const se::Value& v, SkinName* out) {
        // An object counts as bound when it carries native private data. A plain script object has
        // none and falls through to the string conversion, so only bound objects are stopped here.
        if (v.isObject() && v.toObject()->getPrivateData() != nullptr) {
            // Refusing here keeps a bound object, a skin included, from ever being read as a name
            // string.
            return false;
        }
        // Every other value succeeds or fails exactly as the spine::String converter decides.
        return ArgConverter<spine::String>::convert(v, &out->text);
    }
};
} // namespace jsb

namespace {

// --- Skeleton ---

// A skin of the skeleton's own data, or none: a skin of another data set
// could be freed while the skeleton still shows it.
jsb::Checked<> setSkinObject(Skeleton* skeleton, spine::Skin* skin) {
    // A null skin skips both tests and is passed on. A non-null skin is refused when the skeleton
    // has no data, since there is no skin list to search and getData() must not be dereferenced.
    // It is also refused when that data's getSkins() list does not contain the pointer: a skin
    // taken from a second SkeletonData fails contains() and yields {false}.
    if (skin != nullptr && (skeleton->getData() == nullptr || !skeleton->getData()->getSkins().contains(skin))) {
        // Refused, so the skeleton keeps whatever skin it had.
        return {false};
    }
    // Reached only with null or with a skin listed in the skeleton's own data.
    skeleton->setSkin(skin);
    return {true};
}

// The by-name form takes SkinName by value and passes its text to the runtime's setSkin overload
// for strings. Unlike setSkinObject, this wrapper checks nothing itself and has no result to
// report.
void setSkinByName(Skeleton* skeleton, SkinName name) { skeleton->setSkin(name.text); }

// Color is not bound with a plain SE_BIND_METHOD. This helper returns a jsb::OwnedView built by
// viewOf, and the list below binds it with SE_BIND_METHOD_FN.
jsb::OwnedView<spine::Color> skeletonColor(Skeleton* skeleton) {
    // The getter is a template argument, so viewOf is tied to Skeleton::getColor at compile time
    // and receives only the skeleton at run time.
    return jsb::viewOf<&Skeleton::getColor>(skeleton);
}

using AttachmentBySlotIndex = spine::Attachment* (Skeleton::*)(int, const spine::String&);
using AttachmentBySlotName = spine::Attachment* (Skeleton::*)(const spine::String&, const spine::String&);

// Each wrapper defined from here on is named again with _SE in js_register_keel_spine_Skeleton, so
// renaming one means renaming both. getAttachment is overloaded on Skeleton, so its two forms
// (slot index plus name, and slot name plus name) are picked out by the AttachmentBySlotIndex and
// AttachmentBySlotName casts. setSkin instead pairs the two free functions above.
SE_BIND_METHOD(js_keel_spine_Skeleton_setToSetupPose, Skeleton, setToSetupPose)
SE_BIND_METHOD(js_keel_spine_Skeleton_getSkin, Skeleton, getSkin)
SE_BIND_METHOD(js_keel_spine_Skeleton_getX, Skeleton, getX)
SE_BIND_METHOD(js_keel_spine_Skeleton_findTransformConstraint, Skeleton, findTransformConstraint)
SE_BIND_METHOD(js_keel_spine_Skeleton_setAttachment, Skeleton, setAttachment)
SE_BIND_METHOD(js_keel_spine_Skeleton_findIkConstraint, Skeleton, findIkConstraint)
SE_BIND_METHOD(js_keel_spine_Skeleton_setBonesToSetupPose, Skeleton, setBonesToSetupPose)
SE_BIND_METHOD(js_keel_spine_Skeleton_getScaleY, Skeleton, getScaleY)
SE_BIND_METHOD(js_keel_spine_Skeleton_getScaleX, Skeleton, getScaleX)
SE_BIND_METHOD(js_keel_spine_Skeleton_findBoneIndex, Skeleton, findBoneIndex)
SE_BIND_METHOD(js_keel_spine_Skeleton_setSlotsToSetupPose, Skeleton, setSlotsToSetupPose)
SE_BIND_METHOD(js_keel_spine_Skeleton_getDrawOrder, Skeleton, getDrawOrder)
SE_BIND_METHOD(js_keel_spine_Skeleton_getTime, Skeleton, getTime)
SE_BIND_METHOD_FN(js_keel_spine_Skeleton_getColor, skeletonColor)
SE_BIND_METHOD(js_keel_spine_Skeleton_getIkConstraints, Skeleton, getIkConstraints)
SE_BIND_METHOD(js_keel_spine_Skeleton_getData, Skeleton, getData)
SE_BIND_METHOD(js_keel_spine_Skeleton_getUpdateCacheList, Skeleton, getUpdateCacheList)
SE_BIND_METHOD(js_keel_spine_Skeleton_setScaleY, Skeleton, setScaleY)
SE_BIND_METHOD(js_keel_spine_Skeleton_setScaleX, Skeleton, setScaleX)
SE_BIND_METHOD(js_keel_spine_Skeleton_getPathConstraints, Skeleton, getPathConstraints)
SE_BIND_METHOD(js_keel_spine_Skeleton_getSlots, Skeleton, getSlots)
SE_BIND_METHOD(js_keel_spine_Skeleton_printUpdateCache, Skeleton, printUpdateCache)
SE_BIND_METHOD(js_keel_spine_Skeleton_update, Skeleton, update)
SE_BIND_METHOD_OVERLOADS(js_keel_spine_Skeleton_getAttachment,
                         static_cast<AttachmentBySlotIndex>(&Skeleton::getAttachment),
                         static_cast<AttachmentBySlotName>(&Skeleton::getAttachment))
SE_BIND_METHOD(js_keel_spine_Skeleton_setTime, Skeleton, setTime)
SE_BIND_METHOD(js_keel_spine_Skeleton_setPosition, Skeleton, setPosition)
SE_BIND_METHOD(js_keel_spine_Skeleton_setX, Skeleton, setX)
SE_BIND_METHOD(js_keel_spine_Skeleton_setY, Skeleton, setY)
SE_BIND_METHOD(js_keel_spine_Skeleton_findBone, Skeleton, findBone)
SE_BIND_METHOD(js_keel_spine_Skeleton_getY, Skeleton, getY)
SE_BIND_METHOD(js_keel_spine_Skeleton_getBones, Skeleton, getBones)
SE_BIND_METHOD(js_keel_spine_Skeleton_getRootBone, Skeleton, getRootBone)
SE_BIND_METHOD(js_keel_spine_Skeleton_updateCache, Skeleton, updateCache)
SE_BIND_METHOD(js_keel_spine_Skeleton_findSlotIndex, Skeleton, findSlotIndex)
SE_BIND_METHOD(js_keel_spine_Skeleton_getTransformConstraints, Skeleton, getTransformConstraints)
SE_BIND_METHOD_OVERLOADS(js_keel_spine_Skeleton_setSkin, &setSkinObject, &setSkinByName)
SE_BIND_METHOD(js_keel_spine_Skeleton_findSlot, Skeleton, findSlot)
SE_BIND_METHOD(js_keel_spine_Skeleton_updateWorldTransform, Skeleton, updateWorldTransform)
SE_BIND_METHOD(js_keel_spine_Skeleton_findPathConstraint, Skeleton, findPathConstraint)

// --- SkeletonBounds ---

// The polygon forms take a polygon: null is refused, not tested against.
spine::BoundingBoxAttachment* intersectsAnySegment(SkeletonBounds* bounds, float x1, float y1, float x2, float y2) {
    // The form without a polygon takes four floats, the end points (x1, y1) and (x2, y2), and
    // returns the runtime's BoundingBoxAttachment pointer as it comes back.
    return bounds->intersectsSegment(x1, y1, x2, y2);
}
// The polygon form takes five arguments, so it differs from intersectsAnySegment in count as well
// as in the type of its first argument, and it answers with a bool instead of an attachment.
bool intersectsPolygonSegment(SkeletonBounds* bounds, jsb::Required<spine::Polygon> polygon, float x1, float y1,
                              float x2, float y2) {
    // polygon.ptr is non-null here, since Required has already turned null away.
    return bounds->intersectsSegment(polygon.ptr, x1, y1, x2, y2);
}
// The point form without a polygon takes two floats and answers with the runtime's attachment
// pointer.
spine::BoundingBoxAttachment* containsAnyPoint(SkeletonBounds* bounds, float x, float y) {
    return bounds->containsPoint(x, y);
}
// The point form with a polygon takes three arguments and returns a bool; it is paired with
// containsAnyPoint in the overload set below.
bool polygonContainsPoint(SkeletonBounds* bounds, jsb::Required<spine::Polygon> polygon, float x, float y) {
    return bounds->containsPoint(polygon.ptr, x, y);
}

// The axis-aligned box tests, the size getters and getPolygon bind straight to SkeletonBounds
// members. Only intersectsSegment and containsPoint go through the free-function pairs above.
SE_BIND_METHOD(js_keel_spine_SkeletonBounds_getHeight, SkeletonBounds, getHeight)
SE_BIND_METHOD(js_keel_spine_SkeletonBounds_aabbintersectsSegment, SkeletonBounds, aabbintersectsSegment)
SE_BIND_METHOD(js_keel_spine_SkeletonBounds_getWidth, SkeletonBounds, getWidth)
SE_BIND_METHOD(js_keel_spine_SkeletonBounds_aabbcontainsPoint, SkeletonBounds, aabbcontainsPoint)
SE_BIND_METHOD_OVERLOADS(js_keel_spine_SkeletonBounds_intersectsSegment, &intersectsAnySegment,
                         &intersectsPolygonSegment)
SE_BIND_METHOD_OVERLOADS(js_keel_spine_SkeletonBounds_containsPoint, &containsAnyPoint, &polygonContainsPoint)
SE_BIND_METHOD(js_keel_spine_SkeletonBounds_getPolygon, SkeletonBounds, getPolygon)

} // namespace

// Installs Skeleton into ns. The second entry of the spec is the parent prototype, here nullptr,
// so Skeleton chains to no bound class. The resulting class and prototype are written to
// jsb_spine_Skeleton_class and jsb_spine_Skeleton_proto.
bool js_register_keel_spine_Skeleton(se::Object* ns) {
    // The result is jsb_spine_register's own. Each script-visible name in the table matches the
    // runtime method it wraps, so scripts call getAttachment or setSkin under the same names.
    return jsb_spine_register<Skeleton>(
        ns,
        {"Skeleton",
         nullptr,
         nullptr,
         nullptr,
         {},
         {
             {"setToSetupPose", _SE(js_keel_spine_Skeleton_setToSetupPose)},
             {"getSkin", _SE(js_keel_spine_Skeleton_getSkin)},
             {"getX", _SE(js_keel_spine_Skeleton_getX)},
             {"findTransformConstraint", _SE(js_keel_spine_Skeleton_findTransformConstraint)},
             {"setAttachment", _SE(js_keel_spine_Skeleton_setAttachment)},
             {"findIkConstraint", _SE(js_keel_spine_Skeleton_findIkConstraint)},
             {"setBonesToSetupPose", _SE(js_keel_spine_Skeleton_setBonesToSetupPose)},
             {"getScaleY", _SE(js_keel_spine_Skeleton_getScaleY)},
             {"getScaleX", _SE(js_keel_spine_Skeleton_getScaleX)},
             {"findBoneIndex", _SE(js_keel_spine_Skeleton_findBoneIndex)},
             {"setSlotsToSetupPose", _SE(js_keel_spine_Skeleton_setSlotsToSetupPose)},
             {"getDrawOrder", _SE(js_keel_spine_Skeleton_getDrawOrder)},
             {"getTime", _SE(js_keel_spine_Skeleton_getTime)},
             {"getColor", _SE(js_keel_spine_Skeleton_getColor)},
             {"getIkConstraints", _SE(js_keel_spine_Skeleton_getIkConstraints)},
             {"getData", _SE(js_keel_spine_Skeleton_getData)},
             {"getUpdateCacheList", _SE(js_keel_spine_Skeleton_getUpdateCacheList)},
             {"setScaleY", _SE(js_keel_spine_Skeleton_setScaleY)},
             {"setScaleX", _SE(js_keel_spine_Skeleton_setScaleX)},
             {"getPathConstraints", _SE(js_keel_spine_Skeleton_getPathConstraints)},
             {"getSlots", _SE(js_keel_spine_Skeleton_getSlots)},
             {"printUpdateCache", _SE(js_keel_spine_Skeleton_printUpdateCache)},
             {"update", _SE(js_keel_spine_Skeleton_update)},
             {"getAttachment", _SE(js_keel_spine_Skeleton_getAttachment)},
             {"setTime", _SE(js_keel_spine_Skeleton_setTime)},
             {"setPosition", _SE(js_keel_spine_Skeleton_setPosition)},
             {"setX", _SE(js_keel_spine_Skeleton_setX)},
             {"setY", _SE(js_keel_spine_Skeleton_setY)},
             {"findBone", _SE(js_keel_spine_Skeleton_findBone)},
             {"getY", _SE(js_keel_spine_Skeleton_getY)},
             {"getBones", _SE(js_keel_spine_Skeleton_getBones)},
             {"getRootBone", _SE(js_keel_spine_Skeleton_getRootBone)},
             {"updateCache", _SE(js_keel_spine_Skeleton_updateCache)},
             {"findSlotIndex", _SE(js_keel_spine_Skeleton_findSlotIndex)},
             {"getTransformConstraints", _SE(js_keel_spine_Skeleton_getTransformConstraints)},
             {"setSkin", _SE(js_keel_spine_Skeleton_setSkin)},
             {"findSlot", _SE(js_keel_spine_Skeleton_findSlot)},
             {"updateWorldTransform", _SE(js_keel_spine_Skeleton_updateWorldTransform)},
             {"findPathConstraint", _SE(js_keel_spine_Skeleton_findPathConstraint)},
         }},
        &jsb_spine_Skeleton_class, &jsb_spine_Skeleton_proto);
}

// SkeletonBounds is registered the same way, again with no parent. intersectsSegment and
// containsPoint each appear once in the table even though each covers two forms.
bool js_register_keel_spine_SkeletonBounds(se::Object* ns) {
    // The outcome comes from jsb_spine_register, as do the class and prototype it writes to
    // jsb_spine_SkeletonBounds_class and jsb_spine_SkeletonBounds_proto.
    return jsb_spine_register<SkeletonBounds>(
        ns,
        {"SkeletonBounds",
         nullptr,
         nullptr,
         nullptr,
         {},
         {
             {"getHeight", _SE(js_keel_spine_SkeletonBounds_getHeight)},
             {"aabbintersectsSegment", _SE(js_keel_spine_SkeletonBounds_aabbintersectsSegment)},
             {"getWidth", _SE(js_keel_spine_SkeletonBounds_getWidth)},
             {"aabbcontainsPoint", _SE(js_keel_spine_SkeletonBounds_aabbcontainsPoint)},
             {"intersectsSegment", _SE(js_keel_spine_SkeletonBounds_intersectsSegment)},
             {"containsPoint", _SE(js_keel_spine_SkeletonBounds_containsPoint)},
             {"getPolygon", _SE(js_keel_spine_SkeletonBounds_getPolygon)},
         }},
        &jsb_spine_SkeletonBounds_class, &jsb_spine_SkeletonBounds_proto);
}

// Polygon, the type taken by the polygon forms of intersectsSegment and containsPoint, is declared
// through JSB_SPINE_RUNTIME_CLASS with no methods bound in this file.
JSB_SPINE_RUNTIME_CLASS(Polygon, nullptr)
