// The slots of a posed skeleton and their setup data: "Slot" and
// "SlotData".

#define JSB_SOURCE_FILE JSB_KEEL_SPINE_AUTO_SOURCE

#include "scripting/js-bindings/auto/jsb_keel_spine_auto_common.hpp"

#include "editor-support/spine/Attachment.h"
#include "editor-support/spine/Bone.h"
#include "editor-support/spine/BoneData.h"
#include "editor-support/spine/Color.h"
#include "editor-support/spine/Skeleton.h"
#include "editor-support/spine/Slot.h"
#include "editor-support/spine/SlotData.h"

using spine::Slot;
using spine::SlotData;

namespace {

// Slot and SlotData colors are not bound with a plain SE_BIND_METHOD. Each of these four helpers
// returns a jsb::OwnedView built by viewOf from the getter named in its template argument, and
// SE_BIND_METHOD_FN binds the helper below.
jsb::OwnedView<spine::Color> slotColor(Slot* slot) { return jsb::viewOf<&Slot::getColor>(slot); }
// Nothing here consults hasDarkColor, so getDarkColor answers with a view whether or not the slot
// uses a dark color.
jsb::OwnedView<spine::Color> slotDarkColor(Slot* slot) { return jsb::viewOf<&Slot::getDarkColor>(slot); }
// The SlotData pair views the setup colors kept on the slot's data, while the Slot pair above
// views the colors of the posed slot.
jsb::OwnedView<spine::Color> slotDataColor(SlotData* data) { return jsb::viewOf<&SlotData::getColor>(data); }
// Built the same way as slotDarkColor, but from the SlotData getter.
jsb::OwnedView<spine::Color> slotDataDarkColor(SlotData* data) {
    return jsb::viewOf<&SlotData::getDarkColor>(data);
}

// The Slot wrappers come first, then the SlotData wrappers. Each name appears again with _SE in
// the matching registration function below, so renaming one means renaming both.
SE_BIND_METHOD(js_keel_spine_Slot_getBone, Slot, getBone)
SE_BIND_METHOD(js_keel_spine_Slot_setAttachmentTime, Slot, setAttachmentTime)
SE_BIND_METHOD_FN(js_keel_spine_Slot_getDarkColor, slotDarkColor)
SE_BIND_METHOD_FN(js_keel_spine_Slot_getColor, slotColor)
SE_BIND_METHOD(js_keel_spine_Slot_setToSetupPose, Slot, setToSetupPose)
SE_BIND_METHOD(js_keel_spine_Slot_getAttachment, Slot, getAttachment)
SE_BIND_METHOD(js_keel_spine_Slot_getAttachmentTime, Slot, getAttachmentTime)
SE_BIND_METHOD(js_keel_spine_Slot_setAttachment, Slot, setAttachment)
SE_BIND_METHOD(js_keel_spine_Slot_hasDarkColor, Slot, hasDarkColor)
SE_BIND_METHOD(js_keel_spine_Slot_getDeform, Slot, getDeform)
SE_BIND_METHOD(js_keel_spine_Slot_getSkeleton, Slot, getSkeleton)
SE_BIND_METHOD(js_keel_spine_Slot_getData, Slot, getData)

SE_BIND_METHOD(js_keel_spine_SlotData_getIndex, SlotData, getIndex)
SE_BIND_METHOD_FN(js_keel_spine_SlotData_getDarkColor, slotDataDarkColor)
SE_BIND_METHOD(js_keel_spine_SlotData_getAttachmentName, SlotData, getAttachmentName)
SE_BIND_METHOD_FN(js_keel_spine_SlotData_getColor, slotDataColor)
SE_BIND_METHOD(js_keel_spine_SlotData_getName, SlotData, getName)
// Blend modes cross as plain numbers and are stored as given; the renderer
// draws one it does not know as normal.
SE_BIND_METHOD(js_keel_spine_SlotData_setBlendMode, SlotData, setBlendMode)
SE_BIND_METHOD(js_keel_spine_SlotData_getBlendMode, SlotData, getBlendMode)
SE_BIND_METHOD(js_keel_spine_SlotData_hasDarkColor, SlotData, hasDarkColor)
SE_BIND_METHOD(js_keel_spine_SlotData_setHasDarkColor, SlotData, setHasDarkColor)
SE_BIND_METHOD(js_keel_spine_SlotData_setAttachmentName, SlotData, setAttachmentName)
SE_BIND_METHOD(js_keel_spine_SlotData_getBoneData, SlotData, getBoneData)

} // namespace

// Installs Slot into ns with nullptr as the parent prototype, so Slot chains to no bound class.
// The class and prototype are stored in jsb_spine_Slot_class and jsb_spine_Slot_proto.
bool js_register_keel_spine_Slot(se::Object* ns) {
    // Each table entry pairs a script name with its wrapper. The names match the runtime's Slot
    // methods one for one, including getColor and getDarkColor, even though those two go through
    // helpers.
    return jsb_spine_register<Slot>(ns,
                                    {"Slot",
                                     nullptr,
                                     nullptr,
                                     nullptr,
                                     {},
                                     {
                                         {"getBone", _SE(js_keel_spine_Slot_getBone)},
                                         {"setAttachmentTime", _SE(js_keel_spine_Slot_setAttachmentTime)},
                                         {"getDarkColor", _SE(js_keel_spine_Slot_getDarkColor)},
                                         {"getColor", _SE(js_keel_spine_Slot_getColor)},
                                         {"setToSetupPose", _SE(js_keel_spine_Slot_setToSetupPose)},
                                         {"getAttachment", _SE(js_keel_spine_Slot_getAttachment)},
                                         {"getAttachmentTime", _SE(js_keel_spine_Slot_getAttachmentTime)},
                                         {"setAttachment", _SE(js_keel_spine_Slot_setAttachment)},
                                         {"hasDarkColor", _SE(js_keel_spine_Slot_hasDarkColor)},
                                         {"getDeform", _SE(js_keel_spine_Slot_getDeform)},
                                         {"getSkeleton", _SE(js_keel_spine_Slot_getSkeleton)},
                                         {"getData", _SE(js_keel_spine_Slot_getData)},
                                     }},
                                    &jsb_spine_Slot_class, &jsb_spine_Slot_proto);
}

// SlotData is installed the same way, also with no parent, into jsb_spine_SlotData_class and
// jsb_spine_SlotData_proto.
bool js_register_keel_spine_SlotData(se::Object* ns) {
    // The table lists the setters setBlendMode, setHasDarkColor and setAttachmentName alongside
    // the getters, so scripts can rewrite a slot's setup data as well as read it.
    return jsb_spine_register<SlotData>(ns,
                                        {"SlotData",
                                         nullptr,
                                         nullptr,
                                         nullptr,
                                         {},
                                         {
                                             {"getIndex", _SE(js_keel_spine_SlotData_getIndex)},
                                             {"getDarkColor", _SE(js_keel_spine_SlotData_getDarkColor)},
                                             {"getAttachmentName", _SE(js_keel_spine_SlotData_getAttachmentName)},
                                             {"getColor", _SE(js_keel_spine_SlotData_getColor)},
                                             {"getName", _SE(js_keel_spine_SlotData_getName)},
                                             {"setBlendMode", _SE(js_keel_spine_SlotData_setBlendMode)},
                                             {"getBlendMode", _SE(js_keel_spine_SlotData_getBlendMode)},
                                             {"hasDarkColor", _SE(js_keel_spine_SlotData_hasDarkColor)},
                                             {"setHasDarkColor", _SE(js_keel_spine_SlotData_setHasDarkColor)},
                                             {"setAttachmentName", _SE(js_keel_spine_SlotData_setAttachmentName)},
                                             {"getBoneData", _SE(js_keel_spine_SlotData_getBoneData)},
                                         }},
                                        &jsb_spine_SlotData_class, &jsb_spine_SlotData_proto);
}
