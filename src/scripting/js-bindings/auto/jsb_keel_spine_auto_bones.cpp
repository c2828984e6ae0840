// "Bone" and "BoneData": the bones of a live skeleton and their setup data.
//
// A transform mode beyond the runtime's five is refused with the wrapper's
// " : Error processing arguments".

#define JSB_SOURCE_FILE JSB_KEEL_SPINE_AUTO_SOURCE

#include "scripting/js-bindings/auto/jsb_keel_spine_auto_common.hpp"

#include <cstdint>

#include "editor-support/spine/Bone.h"
#include "editor-support/spine/BoneData.h"
#include "editor-support/spine/Skeleton.h"

using spine::Bone;
using spine::BoneData;

namespace {

// Exposes spine's Bone and BoneData to scripts. Each SE_BIND_* line below turns one native member
// or free function into a script callback, and the two register functions at the end gather those
// callbacks into tables and hand them to jsb_spine_register under the names "Bone" and "BoneData".
// Most callbacks map straight onto a member. The exceptions are updateWorldTransform, whose two
// overloads are picked out through member-pointer constants, and BoneData's transform mode, which
// crosses the boundary as an unsigned number through two free functions. Neither class gets a
// constructor or a finalizer, and only Bone has static members.
constexpr void (Bone::*kUpdateWorldTransform)() = &Bone::updateWorldTransform;
// Each constant's declared pointer type selects one updateWorldTransform overload, the no-argument
// one above and the seven-float one here. A bare &Bone::updateWorldTransform has no single type
// while the name is overloaded, so it could not be passed on as is. SE_BIND_METHOD_OVERLOADS
// receives both constants, so the one script name updateWorldTransform is given both native forms
// to choose between. Adding or removing a form means editing these constants and that macro's
// argument list together.
constexpr void (Bone::*kUpdateWorldTransformFrom)(float, float, float, float, float, float, float) =
    &Bone::updateWorldTransform;

// Reads the enum and widens it to uint32_t, so the script side gets a plain number, namely the
// enumerator's integer value. That is the same numbering setTransformMode accepts, so a value read
// here can be written back unchanged.
uint32_t getTransformMode(BoneData* data) { return static_cast<uint32_t>(data->getTransformMode()); }

// Bound through SE_BIND_METHOD_FN, so data is the native BoneData behind the script object and
// mode is the script's argument. The Checked<void> result lets the wrapper tell a refused value
// from a successful call, even though the setter itself has nothing to return to the script.
jsb::Checked<void> setTransformMode(BoneData* data, uint32_t mode) {
    // Only an upper bound is tested. Because mode is unsigned it cannot be below zero once
    // converted, and TransformMode_NoScaleOrReflection is the highest mode let through. With the
    // five modes numbered 0 to 4, a script passing 4 is stored, while 5 returns refused and leaves
    // the bone data as it was.
    if (mode > spine::TransformMode_NoScaleOrReflection) {
        return jsb::refused();
    }
    // The cast is reached only after the bound check, so the enum is never handed a number outside
    // its enumerators.
    data->setTransformMode(static_cast<spine::TransformMode>(mode));
    // Tells the wrapper the call succeeded; the script sees no return value from the setter.
    return jsb::accepted();
}


// Each line makes one script callback, named by its first argument, that calls the member named by
// its third on the native Bone. The names must follow js_keel_spine_<Class>_<member> exactly,
// because JSB_SPINE_BONE_MEMBER rebuilds them by token pasting from the class and member name.
// Renaming or adding a member therefore means changing its binding here and its table entry below
// together; otherwise the table names a function that doesn't exist and the build fails.
SE_BIND_METHOD(js_keel_spine_Bone_setD, Bone, setD)
SE_BIND_METHOD(js_keel_spine_Bone_setAppliedRotation, Bone, setAppliedRotation)
SE_BIND_METHOD(js_keel_spine_Bone_setAScaleY, Bone, setAScaleY)
SE_BIND_METHOD(js_keel_spine_Bone_setAScaleX, Bone, setAScaleX)
SE_BIND_METHOD(js_keel_spine_Bone_getB, Bone, getB)
SE_BIND_METHOD(js_keel_spine_Bone_getC, Bone, getC)
SE_BIND_METHOD(js_keel_spine_Bone_getD, Bone, getD)
SE_BIND_METHOD(js_keel_spine_Bone_getWorldScaleY, Bone, getWorldScaleY)
SE_BIND_METHOD(js_keel_spine_Bone_getX, Bone, getX)
SE_BIND_METHOD(js_keel_spine_Bone_getY, Bone, getY)
SE_BIND_METHOD(js_keel_spine_Bone_getChildren, Bone, getChildren)
SE_BIND_METHOD(js_keel_spine_Bone_setWorldX, Bone, setWorldX)
SE_BIND_METHOD(js_keel_spine_Bone_setAppliedValid, Bone, setAppliedValid)
SE_BIND_METHOD(js_keel_spine_Bone_getRotation, Bone, getRotation)
SE_BIND_METHOD(js_keel_spine_Bone_getAShearX, Bone, getAShearX)
SE_BIND_METHOD(js_keel_spine_Bone_getAShearY, Bone, getAShearY)
SE_BIND_METHOD(js_keel_spine_Bone_getWorldRotationY, Bone, getWorldRotationY)
SE_BIND_METHOD(js_keel_spine_Bone_isAppliedValid, Bone, isAppliedValid)
SE_BIND_METHOD(js_keel_spine_Bone_getScaleY, Bone, getScaleY)
SE_BIND_METHOD(js_keel_spine_Bone_getScaleX, Bone, getScaleX)
SE_BIND_METHOD(js_keel_spine_Bone_setToSetupPose, Bone, setToSetupPose)
SE_BIND_METHOD(js_keel_spine_Bone_getWorldToLocalRotationX, Bone, getWorldToLocalRotationX)
SE_BIND_METHOD(js_keel_spine_Bone_getWorldToLocalRotationY, Bone, getWorldToLocalRotationY)
SE_BIND_METHOD(js_keel_spine_Bone_getAScaleX, Bone, getAScaleX)
SE_BIND_METHOD(js_keel_spine_Bone_getA, Bone, getA)
SE_BIND_METHOD(js_keel_spine_Bone_setRotation, Bone, setRotation)
SE_BIND_METHOD(js_keel_spine_Bone_getAX, Bone, getAX)
SE_BIND_METHOD(js_keel_spine_Bone_getData, Bone, getData)
SE_BIND_METHOD(js_keel_spine_Bone_setShearX, Bone, setShearX)
SE_BIND_METHOD(js_keel_spine_Bone_setShearY, Bone, setShearY)
SE_BIND_METHOD(js_keel_spine_Bone_setScaleY, Bone, setScaleY)
SE_BIND_METHOD(js_keel_spine_Bone_setScaleX, Bone, setScaleX)
SE_BIND_METHOD(js_keel_spine_Bone_setA, Bone, setA)
SE_BIND_METHOD(js_keel_spine_Bone_setB, Bone, setB)
SE_BIND_METHOD(js_keel_spine_Bone_getAScaleY, Bone, getAScaleY)
SE_BIND_METHOD(js_keel_spine_Bone_getWorldScaleX, Bone, getWorldScaleX)
SE_BIND_METHOD(js_keel_spine_Bone_getWorldRotationX, Bone, getWorldRotationX)
SE_BIND_METHOD(js_keel_spine_Bone_getShearX, Bone, getShearX)
SE_BIND_METHOD(js_keel_spine_Bone_update, Bone, update)
SE_BIND_METHOD(js_keel_spine_Bone_getShearY, Bone, getShearY)
SE_BIND_METHOD(js_keel_spine_Bone_setAShearX, Bone, setAShearX)
SE_BIND_METHOD(js_keel_spine_Bone_setAShearY, Bone, setAShearY)
SE_BIND_METHOD(js_keel_spine_Bone_setActive, Bone, setActive)
SE_BIND_METHOD(js_keel_spine_Bone_setC, Bone, setC)
SE_BIND_METHOD(js_keel_spine_Bone_setWorldY, Bone, setWorldY)
SE_BIND_METHOD(js_keel_spine_Bone_setX, Bone, setX)
SE_BIND_METHOD(js_keel_spine_Bone_setY, Bone, setY)
SE_BIND_METHOD(js_keel_spine_Bone_setAX, Bone, setAX)
SE_BIND_METHOD(js_keel_spine_Bone_setAY, Bone, setAY)
SE_BIND_METHOD(js_keel_spine_Bone_isActive, Bone, isActive)
SE_BIND_METHOD(js_keel_spine_Bone_getAY, Bone, getAY)
SE_BIND_METHOD(js_keel_spine_Bone_rotateWorld, Bone, rotateWorld)
SE_BIND_METHOD(js_keel_spine_Bone_getParent, Bone, getParent)
SE_BIND_METHOD(js_keel_spine_Bone_getAppliedRotation, Bone, getAppliedRotation)
SE_BIND_METHOD_OVERLOADS(js_keel_spine_Bone_updateWorldTransform, kUpdateWorldTransform,
                         kUpdateWorldTransformFrom)
SE_BIND_METHOD(js_keel_spine_Bone_getWorldY, Bone, getWorldY)
SE_BIND_METHOD(js_keel_spine_Bone_getWorldX, Bone, getWorldX)
SE_BIND_METHOD(js_keel_spine_Bone_getSkeleton, Bone, getSkeleton)
SE_BIND_STATIC(js_keel_spine_Bone_isYDown, Bone::isYDown)
SE_BIND_STATIC(js_keel_spine_Bone_setYDown, Bone::setYDown)

SE_BIND_METHOD(js_keel_spine_BoneData_getX, BoneData, getX)
SE_BIND_METHOD(js_keel_spine_BoneData_getY, BoneData, getY)
SE_BIND_METHOD(js_keel_spine_BoneData_getRotation, BoneData, getRotation)
SE_BIND_METHOD(js_keel_spine_BoneData_isSkinRequired, BoneData, isSkinRequired)
SE_BIND_METHOD(js_keel_spine_BoneData_getIndex, BoneData, getIndex)
SE_BIND_METHOD(js_keel_spine_BoneData_getScaleY, BoneData, getScaleY)
SE_BIND_METHOD(js_keel_spine_BoneData_getScaleX, BoneData, getScaleX)
SE_BIND_METHOD(js_keel_spine_BoneData_getLength, BoneData, getLength)
SE_BIND_METHOD(js_keel_spine_BoneData_getName, BoneData, getName)
SE_BIND_METHOD(js_keel_spine_BoneData_setLength, BoneData, setLength)
SE_BIND_METHOD(js_keel_spine_BoneData_setRotation, BoneData, setRotation)
SE_BIND_METHOD(js_keel_spine_BoneData_setShearX, BoneData, setShearX)
SE_BIND_METHOD(js_keel_spine_BoneData_setShearY, BoneData, setShearY)
SE_BIND_METHOD(js_keel_spine_BoneData_setScaleY, BoneData, setScaleY)
SE_BIND_METHOD(js_keel_spine_BoneData_setScaleX, BoneData, setScaleX)
SE_BIND_METHOD(js_keel_spine_BoneData_getShearX, BoneData, getShearX)
SE_BIND_METHOD(js_keel_spine_BoneData_getShearY, BoneData, getShearY)
SE_BIND_METHOD(js_keel_spine_BoneData_setX, BoneData, setX)
SE_BIND_METHOD(js_keel_spine_BoneData_setY, BoneData, setY)
SE_BIND_METHOD(js_keel_spine_BoneData_setSkinRequired, BoneData, setSkinRequired)
SE_BIND_METHOD(js_keel_spine_BoneData_getParent, BoneData, getParent)
SE_BIND_METHOD_FN(js_keel_spine_BoneData_getTransformMode, getTransformMode)
SE_BIND_METHOD_FN(js_keel_spine_BoneData_setTransformMode, setTransformMode)

} // namespace

// A member of the table under its script name.
#define JSB_SPINE_BONE_MEMBER(Class, name)                                                                     \
    { #name, _SE(js_keel_spine_##Class##_##name) }

// Registers the Bone class in ns and returns jsb_spine_register's result. The last two brace lists
// hold the instance methods and the static methods. Every entry comes from JSB_SPINE_BONE_MEMBER,
// which turns one bare member name into both the script-visible string and the wrapper function,
// so the two cannot drift apart. isYDown and setYDown, bound with SE_BIND_STATIC, go in the static
// list; every other entry goes in the instance list. The addresses of jsb_spine_Bone_class and
// jsb_spine_Bone_proto are passed on for jsb_spine_register to use.
bool js_register_keel_spine_Bone(se::Object* ns) {
    // The third and fourth fields, which SkeletonCacheAnimation's registration fills with its
    // constructor and finalizer, are nullptr here, so no constructor callback is given for Bone.
    // Bone objects instead reach scripts through calls that return them, such as getParent,
    // getChildren and getSkeleton's counterparts elsewhere. The empty fifth list and the null
    // second field are the same for both classes in this file.
    return jsb_spine_register<Bone>(ns,
                                    {"Bone",
                                     nullptr,
                                     nullptr,
                                     nullptr,
                                     {},
                                     {
                                         JSB_SPINE_BONE_MEMBER(Bone, setD),
                                         JSB_SPINE_BONE_MEMBER(Bone, setAppliedRotation),
                                         JSB_SPINE_BONE_MEMBER(Bone, setAScaleY),
                                         JSB_SPINE_BONE_MEMBER(Bone, setAScaleX),
                                         JSB_SPINE_BONE_MEMBER(Bone, getB),
                                         JSB_SPINE_BONE_MEMBER(Bone, getC),
                                         JSB_SPINE_BONE_MEMBER(Bone, getD),
                                         JSB_SPINE_BONE_MEMBER(Bone, getWorldScaleY),
                                         JSB_SPINE_BONE_MEMBER(Bone, getX),
                                         JSB_SPINE_BONE_MEMBER(Bone, getY),
                                         JSB_SPINE_BONE_MEMBER(Bone, getChildren),
                                         JSB_SPINE_BONE_MEMBER(Bone, setWorldX),
                                         JSB_SPINE_BONE_MEMBER(Bone, setAppliedValid),
                                         JSB_SPINE_BONE_MEMBER(Bone, getRotation),
                                         JSB_SPINE_BONE_MEMBER(Bone, getAShearX),
                                         JSB_SPINE_BONE_MEMBER(Bone, getAShearY),
                                         JSB_SPINE_BONE_MEMBER(Bone, getWorldRotationY),
                                         JSB_SPINE_BONE_MEMBER(Bone, isAppliedValid),
                                         JSB_SPINE_BONE_MEMBER(Bone, getScaleY),
                                         JSB_SPINE_BONE_MEMBER(Bone, getScaleX),
                                         JSB_SPINE_BONE_MEMBER(Bone, setToSetupPose),
                                         JSB_SPINE_BONE_MEMBER(Bone, getWorldToLocalRotationX),
                                         JSB_SPINE_BONE_MEMBER(Bone, getWorldToLocalRotationY),
                                         JSB_SPINE_BONE_MEMBER(Bone, getAScaleX),
                                         JSB_SPINE_BONE_MEMBER(Bone, getA),
                                         JSB_SPINE_BONE_MEMBER(Bone, setRotation),
                                         JSB_SPINE_BONE_MEMBER(Bone, getAX),
                                         JSB_SPINE_BONE_MEMBER(Bone, getData),
                                         JSB_SPINE_BONE_MEMBER(Bone, setShearX),
                                         JSB_SPINE_BONE_MEMBER(Bone, setShearY),
                                         JSB_SPINE_BONE_MEMBER(Bone, setScaleY),
                                         JSB_SPINE_BONE_MEMBER(Bone, setScaleX),
                                         JSB_SPINE_BONE_MEMBER(Bone, setA),
                                         JSB_SPINE_BONE_MEMBER(Bone, setB),
                                         JSB_SPINE_BONE_MEMBER(Bone, getAScaleY),
                                         JSB_SPINE_BONE_MEMBER(Bone, getWorldScaleX),
                                         JSB_SPINE_BONE_MEMBER(Bone, getWorldRotationX),
                                         JSB_SPINE_BONE_MEMBER(Bone, getShearX),
                                         JSB_SPINE_BONE_MEMBER(Bone, update),
                                         JSB_SPINE_BONE_MEMBER(Bone, getShearY),
                                         JSB_SPINE_BONE_MEMBER(Bone, setAShearX),
                                         JSB_SPINE_BONE_MEMBER(Bone, setAShearY),
                                         JSB_SPINE_BONE_MEMBER(Bone, setActive),
                                         JSB_SPINE_BONE_MEMBER(Bone, setC),
                                         JSB_SPINE_BONE_MEMBER(Bone, setWorldY),
                                         JSB_SPINE_BONE_MEMBER(Bone, setX),
                                         JSB_SPINE_BONE_MEMBER(Bone, setY),
                                         JSB_SPINE_BONE_MEMBER(Bone, setAX),
                                         JSB_SPINE_BONE_MEMBER(Bone, setAY),
                                         JSB_SPINE_BONE_MEMBER(Bone, isActive),
                                         JSB_SPINE_BONE_MEMBER(Bone, getAY),
                                         JSB_SPINE_BONE_MEMBER(Bone, rotateWorld),
                                         JSB_SPINE_BONE_MEMBER(Bone, getParent),
                                         JSB_SPINE_BONE_MEMBER(Bone, getAppliedRotation),
                                         JSB_SPINE_BONE_MEMBER(Bone, updateWorldTransform),
                                         JSB_SPINE_BONE_MEMBER(Bone, getWorldY),
                                         JSB_SPINE_BONE_MEMBER(Bone, getWorldX),
                                         JSB_SPINE_BONE_MEMBER(Bone, getSkeleton),
                                     },
                                     {
                                         JSB_SPINE_BONE_MEMBER(Bone, isYDown),
                                         JSB_SPINE_BONE_MEMBER(Bone, setYDown),
                                     }},
                                    &jsb_spine_Bone_class, &jsb_spine_Bone_proto);
}

// Registers BoneData the same way as Bone, with the same null constructor and finalizer fields.
// getTransformMode and setTransformMode enter the table like the other members, but their wrappers
// call the free functions above rather than members, and that is where the transform-mode range
// check applies. A script therefore sees one uniform method list, even though two entries are
// routed through extra code.
bool js_register_keel_spine_BoneData(se::Object* ns) {
    // Only six fields are given here, against Bone's seven: the static-method list is left out,
    // since BoneData has no SE_BIND_STATIC bindings. The trailing pointers are BoneData's own
    // class and prototype.
    return jsb_spine_register<BoneData>(ns,
                                        {"BoneData",
                                         nullptr,
                                         nullptr,
                                         nullptr,
                                         {},
                                         {
                                             JSB_SPINE_BONE_MEMBER(BoneData, getX),
                                             JSB_SPINE_BONE_MEMBER(BoneData, getY),
                                             JSB_SPINE_BONE_MEMBER(BoneData, getRotation),
                                             JSB_SPINE_BONE_MEMBER(BoneData, isSkinRequired),
                                             JSB_SPINE_BONE_MEMBER(BoneData, getIndex),
                                             JSB_SPINE_BONE_MEMBER(BoneData, getScaleY),
                                             JSB_SPINE_BONE_MEMBER(BoneData, getScaleX),
                                             JSB_SPINE_BONE_MEMBER(BoneData, getLength),
                                             JSB_SPINE_BONE_MEMBER(BoneData, getName),
                                             JSB_SPINE_BONE_MEMBER(BoneData, setLength),
                                             JSB_SPINE_BONE_MEMBER(BoneData, setRotation),
                                             JSB_SPINE_BONE_MEMBER(BoneData, setShearX),
                                             JSB_SPINE_BONE_MEMBER(BoneData, setShearY),
                                             JSB_SPINE_BONE_MEMBER(BoneData, setScaleY),
                                             JSB_SPINE_BONE_MEMBER(BoneData, setScaleX),
                                             JSB_SPINE_BONE_MEMBER(BoneData, getShearX),
                                             JSB_SPINE_BONE_MEMBER(BoneData, getShearY),
                                             JSB_SPINE_BONE_MEMBER(BoneData, setX),
                                             JSB_SPINE_BONE_MEMBER(BoneData, setY),
                                             JSB_SPINE_BONE_MEMBER(BoneData, setSkinRequired),
                                             JSB_SPINE_BONE_MEMBER(BoneData, getParent),
                                             JSB_SPINE_BONE_MEMBER(BoneData, getTransformMode),
                                             JSB_SPINE_BONE_MEMBER(BoneData, setTransformMode),
                                         }},
                                        &jsb_spine_BoneData_class, &jsb_spine_BoneData_proto);
}

#undef JSB_SPINE_BONE_MEMBER
