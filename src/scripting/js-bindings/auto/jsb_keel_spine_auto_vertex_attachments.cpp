// "Attachment", "VertexAttachment", "BoundingBoxAttachment" and
// "ClippingAttachment", and the two timeline roots "Timeline" and
// "AttachmentTimeline".
//
// Copies the scripts make belong to their script objects until something
// else holds them too; "dereference" takes back only what "reference" gave.
// What the runtime would read out of range is refused with the wrapper's
// " : Error processing arguments": a key frame past the timeline's frames, a
// negative slot index, a world vertices length beyond the attachment's
// vertex data, a missing copy target.

#define JSB_SOURCE_FILE JSB_KEEL_SPINE_AUTO_SOURCE

#include "scripting/js-bindings/auto/jsb_keel_spine_auto_common.hpp"

#include <cstdint>

#include "editor-support/spine/Attachment.h"
#include "editor-support/spine/AttachmentTimeline.h"
#include "editor-support/spine/BoundingBoxAttachment.h"
#include "editor-support/spine/ClippingAttachment.h"
#include "editor-support/spine/SlotData.h"
#include "editor-support/spine/Timeline.h"
#include "editor-support/spine/VertexAttachment.h"
#include "scripting/js-bindings/auto/jsb_keel_spine_auto_checked.hpp"

using jsb::Checked;
using spine::Attachment;
using spine::AttachmentTimeline;
using spine::BoundingBoxAttachment;
using spine::ClippingAttachment;
using spine::Timeline;
using spine::VertexAttachment;

namespace {

// Shared by the copy member of Attachment, BoundingBoxAttachment and ClippingAttachment. The
// runtime's copy() result is wrapped in OwnedCopy, so the script side receives it as an owned copy
// rather than a borrowed pointer.
jsb::OwnedCopy<Attachment> copyOf(Attachment* attachment) { return {attachment->copy()}; }

// Records one script-side reference on the attachment. Dereference can later remove only
// references recorded this way.
void reference(Attachment* attachment) { jsb_spine_add_script_reference(attachment); }

// Accepted only when there was a script reference to drop. For example, after two reference calls,
// two dereference calls are accepted and a third is refused.
Checked<void> dereference(Attachment* attachment) {
    // jsb_spine_drop_script_reference reports whether it removed one. A false result becomes
    // refused(), which the wrapper reports as an argument error.
    return jsb_spine_drop_script_reference(attachment) ? jsb::accepted() : jsb::refused();
}

// The world values the attachment's vertex data gives: two per vertex.
size_t worldValuesOf(VertexAttachment* attachment) {
    // Taken by reference, not copied, so the loop below reads the attachment's own bone table.
    spine::Vector<size_t>& bones = attachment->getBones();
    // An empty bone table means the vertex data is counted directly, two values per vertex, from
    // the vertices alone.
    if (bones.size() == 0) {
        // Dividing by 2 and then multiplying by 2 drops a trailing odd value: 7 stored floats give
        // 6 world values, and 8 give 8.
        return attachment->getVertices().size() / 2 * 2;
    }
    // In the weighted case, the bone table is walked entry by entry, adding two values for each
    // vertex found.
    size_t values = 0;
    // The entry at v holds a count, and the next bones[v] entries belong to it, so the step skips
    // them. With bones {2, 0, 1, 1, 3}, v=0 reads 2 and moves to 3, then v=3 reads 1 and moves to
    // 5, which ends the loop. Two vertices give 4 values.
    for (size_t v = 0; v < bones.size(); v += bones[v] + 1) {
        values += 2;
    }
    return values;
}

// The runtime's size_t length is narrowed to uint32_t for the script side.
uint32_t getWorldVerticesLength(VertexAttachment* attachment) {
    return static_cast<uint32_t>(attachment->getWorldVerticesLength());
}

// The length arrives as a signed 64-bit value, so a negative script number can be seen and refused
// here.
Checked<void> setWorldVerticesLength(VertexAttachment* attachment, int64_t length) {
    // The accepted range is 0 up to worldValuesOf; in the weighted example above, 0 to 4 pass and
    // 5 is refused. The cast to uint64_t is reached only after length is known to be non-negative,
    // so the comparison with size_t is unsigned on both sides.
    if (length < 0 || static_cast<uint64_t>(length) > worldValuesOf(attachment)) {
        return jsb::refused();
    }
    // The value is at most worldValuesOf, which is itself a size_t, so the cast to size_t leaves
    // it unchanged.
    attachment->setWorldVerticesLength(static_cast<size_t>(length));
    return jsb::accepted();
}

// The target is a Required argument. The helper only forwards to the runtime's copyTo and returns
// nothing, so no result reaches the script.
void copyTo(VertexAttachment* attachment, jsb::Required<VertexAttachment> target) {
    attachment->copyTo(target.ptr);
}

// Narrowed to uint32_t for scripts. The matching setter, setSlotIndex, goes through
// SpineCheckedIndex instead.
uint32_t getSlotIndex(AttachmentTimeline* timeline) { return static_cast<uint32_t>(timeline->getSlotIndex()); }

// The frame count is likewise narrowed to uint32_t.
uint32_t getFrameCount(AttachmentTimeline* timeline) { return static_cast<uint32_t>(timeline->getFrameCount()); }

// Attachment
SE_BIND_METHOD(js_keel_spine_Attachment_getRefCount, Attachment, getRefCount)
SE_BIND_METHOD_FN(js_keel_spine_Attachment_reference, reference)
SE_BIND_METHOD(js_keel_spine_Attachment_getName, Attachment, getName)
SE_BIND_METHOD_FN(js_keel_spine_Attachment_dereference, dereference)
SE_BIND_METHOD_FN(js_keel_spine_Attachment_copy, copyOf)

// VertexAttachment
SE_BIND_METHOD(js_keel_spine_VertexAttachment_getVertices, VertexAttachment, getVertices)
SE_BIND_METHOD(js_keel_spine_VertexAttachment_getDeformAttachment, VertexAttachment, getDeformAttachment)
SE_BIND_METHOD(js_keel_spine_VertexAttachment_getId, VertexAttachment, getId)
SE_BIND_METHOD_FN(js_keel_spine_VertexAttachment_copyTo, copyTo)
SE_BIND_METHOD(js_keel_spine_VertexAttachment_setDeformAttachment, VertexAttachment, setDeformAttachment)
SE_BIND_METHOD_FN(js_keel_spine_VertexAttachment_getWorldVerticesLength, getWorldVerticesLength)
SE_BIND_METHOD_FN(js_keel_spine_VertexAttachment_setWorldVerticesLength, setWorldVerticesLength)

// BoundingBoxAttachment, ClippingAttachment
SE_BIND_METHOD_FN(js_keel_spine_BoundingBoxAttachment_copy, copyOf)
SE_BIND_METHOD(js_keel_spine_ClippingAttachment_setEndSlot, ClippingAttachment, setEndSlot)
SE_BIND_METHOD_FN(js_keel_spine_ClippingAttachment_copy, copyOf)
SE_BIND_METHOD(js_keel_spine_ClippingAttachment_getEndSlot, ClippingAttachment, getEndSlot)

// Timeline, AttachmentTimeline
SE_BIND_METHOD(js_keel_spine_Timeline_getPropertyId, Timeline, getPropertyId)
SE_BIND_METHOD(js_keel_spine_AttachmentTimeline_getAttachmentNames, AttachmentTimeline, getAttachmentNames)
SE_BIND_METHOD_FN(js_keel_spine_AttachmentTimeline_setSlotIndex, jsb::SpineCheckedIndex<&AttachmentTimeline::setSlotIndex>::call)
SE_BIND_METHOD(js_keel_spine_AttachmentTimeline_getPropertyId, AttachmentTimeline, getPropertyId)
SE_BIND_METHOD_FN(js_keel_spine_AttachmentTimeline_setFrame, jsb::SpineCheckedFrame<&AttachmentTimeline::setFrame>::call)
SE_BIND_METHOD_FN(js_keel_spine_AttachmentTimeline_getSlotIndex, getSlotIndex)
SE_BIND_METHOD_FN(js_keel_spine_AttachmentTimeline_getFrameCount, getFrameCount)
SE_BIND_METHOD(js_keel_spine_AttachmentTimeline_getFrames, AttachmentTimeline, getFrames)

} // namespace

// A member of the table under its script name.
#define JSB_SPINE_ATTACHMENT_MEMBER(Class, name)                                                               \
    { #name, _SE(js_keel_spine_##Class##_##name) }

// Attachment is the root of the attachment classes, with nullptr as its parent.
// JSB_SPINE_ATTACHMENT_MEMBER turns each name into the pair of script name and
// js_keel_spine_<Class>_<name> callback. Each table entry must therefore match a name bound above.
bool js_register_keel_spine_Attachment(se::Object* ns) {
    // Attachment must be registered before VertexAttachment, whose call reads
    // jsb_spine_Attachment_proto by value as its parent.
    return jsb_spine_register<Attachment>(ns,
                                          {"Attachment",
                                           nullptr,
                                           nullptr,
                                           nullptr,
                                           {},
                                           {
                                               JSB_SPINE_ATTACHMENT_MEMBER(Attachment, getRefCount),
                                               JSB_SPINE_ATTACHMENT_MEMBER(Attachment, reference),
                                               JSB_SPINE_ATTACHMENT_MEMBER(Attachment, getName),
                                               JSB_SPINE_ATTACHMENT_MEMBER(Attachment, dereference),
                                               JSB_SPINE_ATTACHMENT_MEMBER(Attachment, copy),
                                           }},
                                          &jsb_spine_Attachment_class, &jsb_spine_Attachment_proto);
}

// VertexAttachment sits under Attachment. Its getWorldVerticesLength and setWorldVerticesLength
// entries are the narrowing and range-checked helpers above, not the runtime members.
bool js_register_keel_spine_VertexAttachment(se::Object* ns) {
    // This must run before the bounding box and clipping registrations, which read
    // jsb_spine_VertexAttachment_proto by value.
    return jsb_spine_register<VertexAttachment>(
        ns,
        {"VertexAttachment",
         jsb_spine_Attachment_proto,
         nullptr,
         nullptr,
         {},
         {
             JSB_SPINE_ATTACHMENT_MEMBER(VertexAttachment, getVertices),
             JSB_SPINE_ATTACHMENT_MEMBER(VertexAttachment, getDeformAttachment),
             JSB_SPINE_ATTACHMENT_MEMBER(VertexAttachment, getId),
             JSB_SPINE_ATTACHMENT_MEMBER(VertexAttachment, copyTo),
             JSB_SPINE_ATTACHMENT_MEMBER(VertexAttachment, setDeformAttachment),
             JSB_SPINE_ATTACHMENT_MEMBER(VertexAttachment, getWorldVerticesLength),
             JSB_SPINE_ATTACHMENT_MEMBER(VertexAttachment, setWorldVerticesLength),
         }},
        &jsb_spine_VertexAttachment_class, &jsb_spine_VertexAttachment_proto);
}

// BoundingBoxAttachment adds only copy, backed by the same copyOf helper that Attachment uses.
bool js_register_keel_spine_BoundingBoxAttachment(se::Object* ns) {
    return jsb_spine_register<BoundingBoxAttachment>(ns,
                                                     {"BoundingBoxAttachment",
                                                      jsb_spine_VertexAttachment_proto,
                                                      nullptr,
                                                      nullptr,
                                                      {},
                                                      {
                                                          JSB_SPINE_ATTACHMENT_MEMBER(BoundingBoxAttachment, copy),
                                                      }},
                                                     &jsb_spine_BoundingBoxAttachment_class,
                                                     &jsb_spine_BoundingBoxAttachment_proto);
}

// ClippingAttachment adds its end slot getter and setter, bound straight to the runtime, plus copy
// through copyOf.
bool js_register_keel_spine_ClippingAttachment(se::Object* ns) {
    return jsb_spine_register<ClippingAttachment>(ns,
                                                  {"ClippingAttachment",
                                                   jsb_spine_VertexAttachment_proto,
                                                   nullptr,
                                                   nullptr,
                                                   {},
                                                   {
                                                       JSB_SPINE_ATTACHMENT_MEMBER(ClippingAttachment, setEndSlot),
                                                       JSB_SPINE_ATTACHMENT_MEMBER(ClippingAttachment, copy),
                                                       JSB_SPINE_ATTACHMENT_MEMBER(ClippingAttachment, getEndSlot),
                                                   }},
                                                  &jsb_spine_ClippingAttachment_class,
                                                  &jsb_spine_ClippingAttachment_proto);
}

// Timeline is a root with nullptr as its parent. CurveTimeline, EventTimeline, DrawOrderTimeline
// and AttachmentTimeline name its prototype as their parent, so it has to be registered before any
// of them.
bool js_register_keel_spine_Timeline(se::Object* ns) {
    return jsb_spine_register<Timeline>(ns,
                                        {"Timeline",
                                         nullptr,
                                         nullptr,
                                         nullptr,
                                         {},
                                         {
                                             JSB_SPINE_ATTACHMENT_MEMBER(Timeline, getPropertyId),
                                         }},
                                        &jsb_spine_Timeline_class, &jsb_spine_Timeline_proto);
}

// AttachmentTimeline lists getPropertyId again in its own table, bound to AttachmentTimeline's
// member rather than Timeline's. Its slot index and frame setters are the checked wrappers, and
// its slot index and frame count getters are the uint32_t helpers above.
bool js_register_keel_spine_AttachmentTimeline(se::Object* ns) {
    return jsb_spine_register<AttachmentTimeline>(
        ns,
        {"AttachmentTimeline",
         jsb_spine_Timeline_proto,
         nullptr,
         nullptr,
         {},
         {
             JSB_SPINE_ATTACHMENT_MEMBER(AttachmentTimeline, getAttachmentNames),
             JSB_SPINE_ATTACHMENT_MEMBER(AttachmentTimeline, setSlotIndex),
             JSB_SPINE_ATTACHMENT_MEMBER(AttachmentTimeline, getPropertyId),
             JSB_SPINE_ATTACHMENT_MEMBER(AttachmentTimeline, setFrame),
             JSB_SPINE_ATTACHMENT_MEMBER(AttachmentTimeline, getSlotIndex),
             JSB_SPINE_ATTACHMENT_MEMBER(AttachmentTimeline, getFrameCount),
             JSB_SPINE_ATTACHMENT_MEMBER(AttachmentTimeline, getFrames),
         }},
        &jsb_spine_AttachmentTimeline_class, &jsb_spine_AttachmentTimeline_proto);
}

#undef JSB_SPINE_ATTACHMENT_MEMBER
