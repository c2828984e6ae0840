// Loaded skeleton data and its skins: "SkeletonData" and "Skin".

#define JSB_SOURCE_FILE JSB_KEEL_SPINE_AUTO_SOURCE

#include "scripting/js-bindings/auto/jsb_keel_spine_auto_common.hpp"

#include <cstdint>

#include "editor-support/spine/Animation.h"
#include "editor-support/spine/Attachment.h"
#include "editor-support/spine/BoneData.h"
#include "editor-support/spine/ConstraintData.h"
#include "editor-support/spine/EventData.h"
#include "editor-support/spine/IkConstraintData.h"
#include "editor-support/spine/PathConstraintData.h"
#include "editor-support/spine/SkeletonData.h"
#include "editor-support/spine/Skin.h"
#include "editor-support/spine/SlotData.h"
#include "editor-support/spine/TransformConstraintData.h"

using spine::SkeletonData;
using spine::Skin;

namespace {

// A script array handed to a find function of the skin, with its elements
// converted as the function takes them; the function appends what it finds
// to the same array.
template <typename Vec>
struct FoundList {
    // The script array itself, kept so that found entries can be written back into it. It stays
    // null when the argument is not an object, and the conversion then fails.
    se::Object* array = nullptr;
    // The array's current elements, converted to Vec. The find functions append after them, so the
    // first new entry sits at the index equal to the element count before the call.
    Vec values;
};
using NameList = FoundList<spine::Vector<spine::String>>;
using AttachmentList = FoundList<spine::Vector<spine::Attachment*>>;

} // namespace

namespace jsb {
// Lets a FoundList be a parameter of a bound function: one script value fills both fields, the
// object handle and its converted contents.
template <typename Vec>
struct ArgConverter<FoundList<Vec>> {
    static bool convert(const se::Value& v, FoundList<Vec>* out) {
        // Undefined, a number or a string leaves array null.
        out->array = v.isObject() ? v.toObject() : nullptr;
        // Short-circuits: element conversion runs only for an object, and a failed element
        // conversion fails the whole argument.
        return out->array != nullptr && ArgConverter<Vec>::convert(v, &out->values);
    }
};
} // namespace jsb

namespace {

// --- SkeletonData ---

// One of the data's own skins, or none: a skin of another data set could be
// freed while this data still names it.
jsb::Checked<> setDefaultSkin(SkeletonData* data, Skin* skin) {
    // A null skin passes the test and clears the default. A non-null skin must be in this data's
    // own skin list; for example, a skin found on another SkeletonData is refused and the current
    // default stays.
    if (skin != nullptr && !data->getSkins().contains(skin)) {
        return {false};
    }
    // Reached only with null or with a member of getSkins(), so through this call the data never
    // names a skin it does not hold.
    data->setDefaultSkin(skin);
    return {true};
}

// The SkeletonData getters, setters and finders call the members directly; only setDefaultSkin
// goes through the checked wrapper above.
SE_BIND_METHOD(js_keel_spine_SkeletonData_findEvent, SkeletonData, findEvent)
SE_BIND_METHOD(js_keel_spine_SkeletonData_findAnimation, SkeletonData, findAnimation)
SE_BIND_METHOD(js_keel_spine_SkeletonData_getX, SkeletonData, getX)
SE_BIND_METHOD(js_keel_spine_SkeletonData_findTransformConstraint, SkeletonData, findTransformConstraint)
SE_BIND_METHOD(js_keel_spine_SkeletonData_setFps, SkeletonData, setFps)
SE_BIND_METHOD(js_keel_spine_SkeletonData_findIkConstraint, SkeletonData, findIkConstraint)
SE_BIND_METHOD(js_keel_spine_SkeletonData_getFps, SkeletonData, getFps)
SE_BIND_METHOD(js_keel_spine_SkeletonData_getSkins, SkeletonData, getSkins)
SE_BIND_METHOD(js_keel_spine_SkeletonData_setWidth, SkeletonData, setWidth)
SE_BIND_METHOD(js_keel_spine_SkeletonData_setVersion, SkeletonData, setVersion)
SE_BIND_METHOD(js_keel_spine_SkeletonData_setHash, SkeletonData, setHash)
SE_BIND_METHOD(js_keel_spine_SkeletonData_findBoneIndex, SkeletonData, findBoneIndex)
SE_BIND_METHOD(js_keel_spine_SkeletonData_getDefaultSkin, SkeletonData, getDefaultSkin)
SE_BIND_METHOD(js_keel_spine_SkeletonData_getHeight, SkeletonData, getHeight)
SE_BIND_METHOD_FN(js_keel_spine_SkeletonData_setDefaultSkin, setDefaultSkin)
SE_BIND_METHOD(js_keel_spine_SkeletonData_getHash, SkeletonData, getHash)
SE_BIND_METHOD(js_keel_spine_SkeletonData_getAnimations, SkeletonData, getAnimations)
SE_BIND_METHOD(js_keel_spine_SkeletonData_setImagesPath, SkeletonData, setImagesPath)
SE_BIND_METHOD(js_keel_spine_SkeletonData_getIkConstraints, SkeletonData, getIkConstraints)
SE_BIND_METHOD(js_keel_spine_SkeletonData_getImagesPath, SkeletonData, getImagesPath)
SE_BIND_METHOD(js_keel_spine_SkeletonData_getEvents, SkeletonData, getEvents)
SE_BIND_METHOD(js_keel_spine_SkeletonData_findBone, SkeletonData, findBone)
SE_BIND_METHOD(js_keel_spine_SkeletonData_setName, SkeletonData, setName)
SE_BIND_METHOD(js_keel_spine_SkeletonData_getPathConstraints, SkeletonData, getPathConstraints)
SE_BIND_METHOD(js_keel_spine_SkeletonData_getAudioPath, SkeletonData, getAudioPath)
SE_BIND_METHOD(js_keel_spine_SkeletonData_getVersion, SkeletonData, getVersion)
SE_BIND_METHOD(js_keel_spine_SkeletonData_setX, SkeletonData, setX)
SE_BIND_METHOD(js_keel_spine_SkeletonData_setY, SkeletonData, setY)
SE_BIND_METHOD(js_keel_spine_SkeletonData_setHeight, SkeletonData, setHeight)
SE_BIND_METHOD(js_keel_spine_SkeletonData_getWidth, SkeletonData, getWidth)
SE_BIND_METHOD(js_keel_spine_SkeletonData_getSlots, SkeletonData, getSlots)
SE_BIND_METHOD(js_keel_spine_SkeletonData_findSkin, SkeletonData, findSkin)
SE_BIND_METHOD(js_keel_spine_SkeletonData_getY, SkeletonData, getY)
SE_BIND_METHOD(js_keel_spine_SkeletonData_getBones, SkeletonData, getBones)
SE_BIND_METHOD(js_keel_spine_SkeletonData_findPathConstraintIndex, SkeletonData, findPathConstraintIndex)
SE_BIND_METHOD(js_keel_spine_SkeletonData_findSlotIndex, SkeletonData, findSlotIndex)
SE_BIND_METHOD(js_keel_spine_SkeletonData_getTransformConstraints, SkeletonData, getTransformConstraints)
SE_BIND_METHOD(js_keel_spine_SkeletonData_findSlot, SkeletonData, findSlot)
SE_BIND_METHOD(js_keel_spine_SkeletonData_setAudioPath, SkeletonData, setAudioPath)
SE_BIND_METHOD(js_keel_spine_SkeletonData_findPathConstraint, SkeletonData, findPathConstraint)
SE_BIND_METHOD(js_keel_spine_SkeletonData_getName, SkeletonData, getName)

// --- Skin ---

// Slot indexes cross as 64-bit integers. One below 0 or past the slots of
// the skin's data (or past any skeleton's, for a skin of no data) names no
// slot: nothing is found there, and nothing may be put there, since the
// skin's table would grow to it.
bool isSlotOf(const Skin* skin, int64_t slotIndex) {
    // Negative indexes stop here, before the unsigned cast below; for example, -1 is refused
    // directly rather than compared as a huge unsigned value.
    if (slotIndex < 0) {
        return false;
    }
    SkeletonData* data = skin->getSkeletonData();
    // The bound comes from the owning data when there is one. With 5 slots the limit is 5, so
    // indexes 0 to 4 pass and 5 does not. A skin without data falls back to Skin::MaxSlotIndex.
    const size_t limit = data != nullptr ? data->getSlots().size() : Skin::MaxSlotIndex;
    // The cast cannot change the value, since slotIndex is at least 0 here. The comparison is
    // strictly less-than, so the limit itself is out of range.
    return static_cast<uint64_t>(slotIndex) < limit;
}

// The names found for the slot go to the end of the script's array, which
// is also the result.
se::Value findNamesForSlot(Skin* skin, int64_t slotIndex, NameList list) {
    // The elements the script passed in occupy indexes 0 to known - 1 of both values and the
    // array; only later ones are new. For example, an array ["a"] and a found name "b" give known
    // 1, and only index 1 is written.
    const size_t known = list.values.size();
    // An index outside the range skips the search, so the loop writes nothing and the array comes
    // back as it was passed.
    if (isSlotOf(skin, slotIndex)) {
        skin->findNamesForSlot(static_cast<size_t>(slotIndex), list.values);
    }
    for (size_t i = known; i < list.values.size(); ++i) {
        se::Value name;
        // Each new name is converted to a script string before it is stored.
        spine_String_to_seval(list.values[i], &name);
        list.array->setArrayElement(static_cast<uint32_t>(i), name);
    }
    // The object returned is the one the script passed, so the caller may use either the argument
    // or the result.
    return se::Value(list.array);
}

// As findNamesForSlot, with the attachments' script objects.
se::Value findAttachmentsForSlot(Skin* skin, int64_t slotIndex, AttachmentList list) {
    // Same counting as findNamesForSlot: known marks where the found attachments start.
    const size_t known = list.values.size();
    if (isSlotOf(skin, slotIndex)) {
        skin->findAttachmentsForSlot(static_cast<size_t>(slotIndex), list.values);
    }
    for (size_t i = known; i < list.values.size(); ++i) {
        se::Value attachment;
        // Attachments go to script as their native objects, through native_ptr_to_seval, rather
        // than as strings.
        native_ptr_to_seval(list.values[i], &attachment);
        list.array->setArrayElement(static_cast<uint32_t>(i), attachment);
    }
    return se::Value(list.array);
}

void removeAttachment(Skin* skin, int64_t slotIndex, const spine::String& name) {
    // An out-of-range index removes nothing and reports nothing; the call just returns.
    if (isSlotOf(skin, slotIndex)) {
        skin->removeAttachment(static_cast<size_t>(slotIndex), name);
    }
}

spine::Attachment* getAttachment(Skin* skin, int64_t slotIndex, const spine::String& name) {
    // Null covers both an out-of-range index and whatever the skin itself returns when nothing is
    // stored under the name.
    return isSlotOf(skin, slotIndex) ? skin->getAttachment(static_cast<size_t>(slotIndex), name) : nullptr;
}

// An attachment (none is refused) under a slot of the skin's data.
jsb::Checked<> setAttachment(Skin* skin, int64_t slotIndex, const spine::String& name,
                            jsb::Required<spine::Attachment> attachment) {
    // A refused index leaves the skin untouched and reports false. Only indexes that pass isSlotOf
    // reach the member, so the table never grows past the limit isSlotOf sets.
    if (!isSlotOf(skin, slotIndex)) {
        return {false};
    }
    // The name and the attachment pass through unchanged; the slot index is narrowed to size_t
    // only after the range test.
    skin->setAttachment(static_cast<size_t>(slotIndex), name, attachment.ptr);
    return {true};
}

// Another skin of the same skeleton data; none is refused.
jsb::Checked<> addSkin(Skin* skin, jsb::Required<Skin> other) { return {skin->addSkin(other.ptr)}; }
// As with addSkin, the wrapper adds only the Required check. The member's own bool becomes the
// Checked result, so a refusal by copySkin is reported the same way as a refusal by this code.
jsb::Checked<> copySkin(Skin* skin, jsb::Required<Skin> other) { return {skin->copySkin(other.ptr)}; }

// The slot-index methods bind the range-checked free functions above instead of the Skin members,
// which take size_t; getConstraints, getBones and getName call the members directly.
SE_BIND_METHOD_FN(js_keel_spine_Skin_findNamesForSlot, findNamesForSlot)
SE_BIND_METHOD(js_keel_spine_Skin_getConstraints, Skin, getConstraints)
SE_BIND_METHOD_FN(js_keel_spine_Skin_removeAttachment, removeAttachment)
SE_BIND_METHOD(js_keel_spine_Skin_getBones, Skin, getBones)
SE_BIND_METHOD(js_keel_spine_Skin_getName, Skin, getName)
SE_BIND_METHOD_FN(js_keel_spine_Skin_getAttachment, getAttachment)
SE_BIND_METHOD_FN(js_keel_spine_Skin_addSkin, addSkin)
SE_BIND_METHOD_FN(js_keel_spine_Skin_setAttachment, setAttachment)
SE_BIND_METHOD_FN(js_keel_spine_Skin_copySkin, copySkin)
SE_BIND_METHOD_FN(js_keel_spine_Skin_findAttachmentsForSlot, findAttachmentsForSlot)

} // namespace

// SkeletonData is registered with no parent, constructor or finalizer, unlike the renderer
// classes. Its table's script names match the member names in the callbacks they point to.
bool js_register_keel_spine_SkeletonData(se::Object* ns) {
    return jsb_spine_register<SkeletonData>(
        ns,
        {"SkeletonData",
         nullptr,
         nullptr,
         nullptr,
         {},
         {
             {"findEvent", _SE(js_keel_spine_SkeletonData_findEvent)},
             {"findAnimation", _SE(js_keel_spine_SkeletonData_findAnimation)},
             {"getX", _SE(js_keel_spine_SkeletonData_getX)},
             {"findTransformConstraint", _SE(js_keel_spine_SkeletonData_findTransformConstraint)},
             {"setFps", _SE(js_keel_spine_SkeletonData_setFps)},
             {"findIkConstraint", _SE(js_keel_spine_SkeletonData_findIkConstraint)},
             {"getFps", _SE(js_keel_spine_SkeletonData_getFps)},
             {"getSkins", _SE(js_keel_spine_SkeletonData_getSkins)},
             {"setWidth", _SE(js_keel_spine_SkeletonData_setWidth)},
             {"setVersion", _SE(js_keel_spine_SkeletonData_setVersion)},
             {"setHash", _SE(js_keel_spine_SkeletonData_setHash)},
             {"findBoneIndex", _SE(js_keel_spine_SkeletonData_findBoneIndex)},
             {"getDefaultSkin", _SE(js_keel_spine_SkeletonData_getDefaultSkin)},
             {"getHeight", _SE(js_keel_spine_SkeletonData_getHeight)},
             {"setDefaultSkin", _SE(js_keel_spine_SkeletonData_setDefaultSkin)},
             {"getHash", _SE(js_keel_spine_SkeletonData_getHash)},
             {"getAnimations", _SE(js_keel_spine_SkeletonData_getAnimations)},
             {"setImagesPath", _SE(js_keel_spine_SkeletonData_setImagesPath)},
             {"getIkConstraints", _SE(js_keel_spine_SkeletonData_getIkConstraints)},
             {"getImagesPath", _SE(js_keel_spine_SkeletonData_getImagesPath)},
             {"getEvents", _SE(js_keel_spine_SkeletonData_getEvents)},
             {"findBone", _SE(js_keel_spine_SkeletonData_findBone)},
             {"setName", _SE(js_keel_spine_SkeletonData_setName)},
             {"getPathConstraints", _SE(js_keel_spine_SkeletonData_getPathConstraints)},
             {"getAudioPath", _SE(js_keel_spine_SkeletonData_getAudioPath)},
             {"getVersion", _SE(js_keel_spine_SkeletonData_getVersion)},
             {"setX", _SE(js_keel_spine_SkeletonData_setX)},
             {"setY", _SE(js_keel_spine_SkeletonData_setY)},
             {"setHeight", _SE(js_keel_spine_SkeletonData_setHeight)},
             {"getWidth", _SE(js_keel_spine_SkeletonData_getWidth)},
             {"getSlots", _SE(js_keel_spine_SkeletonData_getSlots)},
             {"findSkin", _SE(js_keel_spine_SkeletonData_findSkin)},
             {"getY", _SE(js_keel_spine_SkeletonData_getY)},
             {"getBones", _SE(js_keel_spine_SkeletonData_getBones)},
             {"findPathConstraintIndex", _SE(js_keel_spine_SkeletonData_findPathConstraintIndex)},
             {"findSlotIndex", _SE(js_keel_spine_SkeletonData_findSlotIndex)},
             {"getTransformConstraints", _SE(js_keel_spine_SkeletonData_getTransformConstraints)},
             {"findSlot", _SE(js_keel_spine_SkeletonData_findSlot)},
             {"setAudioPath", _SE(js_keel_spine_SkeletonData_setAudioPath)},
             {"findPathConstraint", _SE(js_keel_spine_SkeletonData_findPathConstraint)},
             {"getName", _SE(js_keel_spine_SkeletonData_getName)},
         }},
        &jsb_spine_SkeletonData_class, &jsb_spine_SkeletonData_proto);
}

// Skin likewise has no parent, constructor or finalizer. Its slot-index entries reach the
// wrappers, so any index a script passes is range-checked before a Skin member sees it.
bool js_register_keel_spine_Skin(se::Object* ns) {
    return jsb_spine_register<Skin>(ns,
                                    {"Skin",
                                     nullptr,
                                     nullptr,
                                     nullptr,
                                     {},
                                     {
                                         {"findNamesForSlot", _SE(js_keel_spine_Skin_findNamesForSlot)},
                                         {"getConstraints", _SE(js_keel_spine_Skin_getConstraints)},
                                         {"removeAttachment", _SE(js_keel_spine_Skin_removeAttachment)},
                                         {"getBones", _SE(js_keel_spine_Skin_getBones)},
                                         {"getName", _SE(js_keel_spine_Skin_getName)},
                                         {"getAttachment", _SE(js_keel_spine_Skin_getAttachment)},
                                         {"addSkin", _SE(js_keel_spine_Skin_addSkin)},
                                         {"setAttachment", _SE(js_keel_spine_Skin_setAttachment)},
                                         {"copySkin", _SE(js_keel_spine_Skin_copySkin)},
                                         {"findAttachmentsForSlot", _SE(js_keel_spine_Skin_findAttachmentsForSlot)},
                                     }},
                                    &jsb_spine_Skin_class, &jsb_spine_Skin_proto);
}
