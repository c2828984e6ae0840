// "Attachment", "VertexAttachment", "BoundingBoxAttachment",
// "ClippingAttachment", "Timeline" and "AttachmentTimeline" from the
// scripts: classes by kind, copies owned by their script objects, counts
// the scripts cannot drive below the runtime's, and key frames, slot
// indexes, lengths and targets the runtime would read out of range refused.

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "SpineRuntimeBindingTest.h"
#include "editor-support/spine-support/KeelExtension.h"
#include "scripting/js-bindings/manual/jsb_spine_manual.h"

namespace keeltest {
namespace {

// Before each test, publishes the data's region, mesh, clipping and bounding-box attachments and
// its one-timeline animation "swap" as script globals, and binds the script variable timeline to
// that single timeline. Tests then check class-by-kind answers, pointer arguments, copies and
// reference counts, vertex lengths, and attachment-timeline frames and slot indexes against native
// reads through the fixture's skeleton and state. FreedAddresses wraps the runtime's dispose
// callback for the test that must see which copies are freed. It still forwards every free to
// jsb_spine_object_freed, so wrappers learn of frees in the same way as without it.
class SpineAttachmentBindings : public SpineRuntimeBindingTest {
protected:
    void SetUp() override {
        SpineRuntimeBindingTest::SetUp();
        publish("region", attachmentOf("blue", "blue"));
        publish("mesh", attachmentOf("mesh", "mesh"));
        publish("clip", attachmentOf("clip", "clip"));
        publish("box", attachmentOf("box", "box"));
        // swap must have exactly one timeline, because SetUp and every timeline test reach it as
        // getTimelines()[0].
        swap = skeletonData->findAnimation("swap");
        ASSERT_NE(swap, nullptr);
        ASSERT_EQ(swap->getTimelines().size(), 1u);
        publish("swap", swap);
        eval("var timeline = swap.getTimelines()[0];");
    }

    // Native pointer to the "swap" animation that SetUp looks up.
    spine::Animation* swap = nullptr;
};

// Frees of runtime objects, seen on their way to the bindings.
class FreedAddresses {
public:
    // Installs a dispose callback that records each freed address and then passes it on to the
    // bindings.
    FreedAddresses() {
        _freed = &_addresses;
        // The lambda captures nothing, so it reaches this instance's list through the static
        // pointer, and only one instance can record at a time.
        spine::setObjectDisposeCallback([](void* address) {
            _freed->push_back(address);
            jsb_spine_object_freed(address);
        });
    }
    // Puts back a callback that only forwards, so frees after the test still reach the bindings
    // but are no longer recorded through the cleared pointer.
    ~FreedAddresses() {
        spine::setObjectDisposeCallback([](void* address) { jsb_spine_object_freed(address); });
        _freed = nullptr;
    }
    // Linear search over every address recorded since construction.
    bool freed(const void* address) const {
        return std::find(_addresses.begin(), _addresses.end(), address) != _addresses.end();
    }

private:
    std::vector<void*> _addresses;
    // Set to the live instance's list while an instance exists, and null otherwise.
    static inline std::vector<void*>* _freed = nullptr;
};

TEST_F(SpineAttachmentBindings, AttachmentsAnswerAsTheirKind) {
    // Each string must evaluate to true. The vertex checks show that getVertices returns a new
    // array on every call, with 6 values for the box and 8 for the clip.
    const char* const truths[] = {
        ("box instanceof spine.BoundingBoxAttachment && box instanceof spine.VertexAttachment && "
         "box instanceof spine.Attachment"),
        "clip instanceof spine.ClippingAttachment && clip instanceof spine.VertexAttachment",
        "box.getName() === 'box' && clip.getName() === 'clip'",
        "JSON.stringify(box.getVertices()) === '[0,0,6,0,0,6]' && box.getWorldVerticesLength() === 6",
        "clip.getVertices().length === 8 && clip.getVertices() !== clip.getVertices()",
        "box.getDeformAttachment() === box && mesh.getDeformAttachment() === mesh",
        "typeof box.getId() === 'number' && box.getId() !== clip.getId() && box.getId() % 2048 === 0",
        "clip.getEndSlot() instanceof spine.SlotData && clip.getEndSlot() === clip.getEndSlot()",
        // Its skin's reference and its slot's.
        "box.getRefCount() === 2",
    };
    for (const char* truth : truths) {
        EXPECT_TRUE(quiet(truth).toBoolean()) << truth;
    }
    // The end slot is the mesh slot's data.
    EXPECT_EQ(nativeOf<spine::SlotData>("clip.getEndSlot()"), &skeleton->findSlot("mesh")->getData());
}

TEST_F(SpineAttachmentBindings, PointerArgumentsMustBeObjectsOfTheirClass) {
    // Refused cases keep the previous deform attachment or end slot. Null is accepted and clears
    // the value, and an attachment may name itself as its deform attachment.
    const CallCase cases[] = {
        {"box.setDeformAttachment(hand)", "js_keel_spine_VertexAttachment_setDeformAttachment : Error processing arguments",
         "box.getDeformAttachment() === box"},
        {"box.setDeformAttachment(region)",
         "js_keel_spine_VertexAttachment_setDeformAttachment : Error processing arguments",
         "box.getDeformAttachment() === box"},
        {"box.setDeformAttachment(clip)", nullptr, "box.getDeformAttachment() === clip"},
        {"box.setDeformAttachment(null)", nullptr, "box.getDeformAttachment() === null"},
        {"box.setDeformAttachment(box)", nullptr, "box.getDeformAttachment() === box"},
        {"clip.setEndSlot('mesh')", "js_keel_spine_ClippingAttachment_setEndSlot : Error processing arguments",
         "clip.getEndSlot() !== null"},
        {"clip.setEndSlot(hand.getData())", "js_keel_spine_ClippingAttachment_setEndSlot : Error processing arguments",
         "clip.getEndSlot() !== null"},
        {"clip.setEndSlot(null)", nullptr, "clip.getEndSlot() === null"},
        {"box.copyTo(null)", "js_keel_spine_VertexAttachment_copyTo : Error processing arguments",
         "box.getVertices().length === 6"},
        {"box.copyTo(region)", "js_keel_spine_VertexAttachment_copyTo : Error processing arguments",
         "box.getVertices().length === 6"},
        {"box.copyTo({})", "js_keel_spine_VertexAttachment_copyTo : Error processing arguments",
         "box.getVertices().length === 6"},
    };
    expectCalls(cases);
}

// Copies must come back as new script objects of the original's class, and each copy must be owned
// by its script object unless a skin or slot also takes it.
TEST_F(SpineAttachmentBindings, CopiesAreNewObjectsOfTheirKindOwnedByTheScripts) {
    // Recording starts here, so only frees made during this test are checked.
    FreedAddresses freed;
    eval("var copy = box.copy(); var again = box.copy();");
    const char* const truths[] = {
        "copy instanceof spine.BoundingBoxAttachment && copy !== again && copy !== box",
        "JSON.stringify(copy.getVertices()) === JSON.stringify(box.getVertices())",
        "copy.getId() !== box.getId() && copy.getName() === 'box'",
        "clip.copy() instanceof spine.ClippingAttachment && clip.copy().getEndSlot() === clip.getEndSlot()",
        "mesh.copy() instanceof spine.MeshAttachment",
        // Reached through the base class's function as well.
        "spine.Attachment.prototype.copy.call(box) instanceof spine.BoundingBoxAttachment",
    };
    for (const char* truth : truths) {
        EXPECT_TRUE(quiet(truth).toBoolean()) << truth;
    }
    // Copied onto another: vertices and length, not the id.
    eval("var id = copy.getId(); clip.copyTo(copy);");
    // copyTo gives copy the clip's 8 vertex values and world-vertices length but keeps the id it
    // had.
    EXPECT_TRUE(quiet("copy.getVertices().length === 8 && copy.getWorldVerticesLength() === 8 && "
                      "copy.getId() === id")
                    .toBoolean());

    // A skin or a slot that takes a copy keeps it past its script object;
    // the others go with theirs.
    eval("var dropped = box.copy();");
    auto* kept = nativeOf<spine::Attachment>("copy");
    auto* shown = nativeOf<spine::Attachment>("again");
    auto* dropped = nativeOf<spine::Attachment>("dropped");
    ASSERT_NE(kept, nullptr);
    ASSERT_NE(shown, nullptr);
    ASSERT_NE(dropped, nullptr);
    auto* skin = new spine::Skin("scripted");
    skin->setAttachment(0, "kept", kept);
    // The copy's script owner holds one reference and the skin a second, giving a count of 2.
    EXPECT_EQ(kept->getRefCount(), 2);
    spine::Slot* slot = skeleton->findSlot("box");
    slot->setAttachment(shown);
    eval("copy = again = dropped = null;");
    // Only dropped is released here. kept and shown fall back to the one reference held by the
    // skin or slot.
    collectAndDrain();
    EXPECT_TRUE(freed.freed(dropped));
    EXPECT_FALSE(freed.freed(kept));
    EXPECT_FALSE(freed.freed(shown));
    EXPECT_EQ(kept->getRefCount(), 1);
    EXPECT_EQ(shown->getRefCount(), 1);
    delete skin;
    // Deleting the skin drops the last reference to kept, so it is freed only now.
    EXPECT_TRUE(freed.freed(kept));
    slot->setAttachment(nullptr);
    // Likewise, emptying the slot frees shown.
    EXPECT_TRUE(freed.freed(shown));
    // The data's own attachments stay.
    EXPECT_EQ(nativeOf<spine::Attachment>("box"), attachmentOf("box", "box"));
}

TEST_F(SpineAttachmentBindings, ScriptsTakeBackOnlyTheReferencesTheyAdded) {
    // The count field is the value getRefCount must return after the step.
    struct Step {
        const char* code;
        bool refused;
        int count; // afterwards
    };
    // The skin's and the slot's references are not the scripts'.
    const Step steps[] = {
        {"box.dereference()", true, 2},  {"box.reference()", false, 3},  {"box.reference()", false, 4},
        {"box.dereference()", false, 3}, {"box.dereference()", false, 2}, {"box.dereference()", true, 2},
    };
    for (const Step& step : steps) {
        if (step.refused) {
            expectRefused(step.code, "js_keel_spine_Attachment_dereference : Error processing arguments");
        } else {
            quiet(step.code);
        }
        EXPECT_EQ(quiet("box.getRefCount()").toNumber(), step.count) << step.code;
    }
    // The owner's reference on a copy is not the scripts' either.
    eval("var copy = box.copy();");
    // The 1 is the owner's reference, which scripts may not remove.
    EXPECT_EQ(quiet("copy.getRefCount()").toNumber(), 1);
    expectRefused("copy.dereference()", "js_keel_spine_Attachment_dereference : Error processing arguments");
    EXPECT_EQ(quiet("copy.getRefCount()").toNumber(), 1);
}

TEST_F(SpineAttachmentBindings, WorldVerticesLengthStaysWithinTheVertexData) {
    struct Case {
        const char* value;
        bool taken;
        double length; // afterwards
    };
    // Worked sequence: 5.9 truncates to 5. A value of 8 is more than the box's 6 vertex values and
    // is refused, as are negative, huge and string values. Every refusal leaves the length at 5.
    const Case cases[] = {
        {"4", true, 4},   {"0", true, 0},    {"6", true, 6},          {"5.9", true, 5},
        {"8", false, 5},  {"-2", false, 5},  {"1e12", false, 5},       {"'6'", false, 5},
    };
    for (const Case& c : cases) {
        const std::string code = std::string("box.setWorldVerticesLength(") + c.value + ")";
        if (c.taken) {
            quiet(code);
        } else {
            expectRefused(code, "js_keel_spine_VertexAttachment_setWorldVerticesLength : Error processing arguments");
        }
        EXPECT_EQ(quiet("box.getWorldVerticesLength()").toNumber(), c.length) << code;
    }
}

TEST_F(SpineAttachmentBindings, AttachmentTimelinesKeepTheirFramesInRange) {
    // (4 << 24) + 3 = 67108867: the attachment kind sits above bit 24, and the slot index sits
    // below it.
    const int32_t slotId = (4 << 24) + 3; // attachment timelines, slot "box"
    EXPECT_TRUE(quiet("timeline instanceof spine.AttachmentTimeline && timeline instanceof spine.Timeline").toBoolean());
    EXPECT_EQ(quiet("timeline.getSlotIndex()").toNumber(), 3);
    EXPECT_EQ(quiet("timeline.getPropertyId()").toNumber(), slotId);
    // Calling through the base class's function must give the same id.
    EXPECT_EQ(quiet("spine.Timeline.prototype.getPropertyId.call(timeline)").toNumber(), slotId);
    EXPECT_TRUE(quiet("swap.hasTimeline(timeline.getPropertyId())").toBoolean());
    // The data gives two frames, at 0 and 0.5, naming "box" and then no attachment.
    EXPECT_EQ(quiet("JSON.stringify(timeline.getFrames()) + JSON.stringify(timeline.getAttachmentNames())")
                  .toString(),
              "[0,0.5][\"box\",null]");

    struct Case {
        const char* code;
        bool taken;
        const char* names; // afterwards
    };
    // Frame index true converts to 1 and name 2.5 converts to "2.5". Index 2 is past the two
    // frames, and -1, NaN and '0' are refused, each leaving the names as they were.
    const Case cases[] = {
        {"timeline.setFrame(1, 0.75, null)", true, "[\"box\",\"null\"]"},
        {"timeline.setFrame(0, 0, '')", true, "[\"\",\"null\"]"},
        {"timeline.setFrame(true, 1, 2.5)", true, "[\"\",\"2.5\"]"},
        {"timeline.setFrame(2, 1, 'box')", false, "[\"\",\"2.5\"]"},
        {"timeline.setFrame(-1, 1, 'box')", false, "[\"\",\"2.5\"]"},
        {"timeline.setFrame(0, NaN, 'box')", false, "[\"\",\"2.5\"]"},
        {"timeline.setFrame('0', 1, 'box')", false, "[\"\",\"2.5\"]"},
    };
    for (const Case& c : cases) {
        if (c.taken) {
            quiet(c.code);
        } else {
            expectRefused(c.code, "js_keel_spine_AttachmentTimeline_setFrame : Error processing arguments");
        }
        EXPECT_EQ(quiet("JSON.stringify(timeline.getAttachmentNames())").toString(), c.names) << c.code;
    }
    // getFrames returns a new array on every call, and its length matches the frame count and the
    // list of names.
    EXPECT_TRUE(quiet("var frames = timeline.getFrames(); frames.length === timeline.getFrameCount() && "
                      "frames.length === timeline.getAttachmentNames().length && frames[1] === 1 && "
                      "frames !== timeline.getFrames()")
                    .toBoolean());
    expectRefused("timeline.setFrame(0, 1)", "): wrong number of arguments: 2, was expecting 3\n");

    // Slot indexes: never negative, never into the kind's bits of the id.
    quiet("timeline.setSlotIndex(1)");
    // Slot index 1 gives (4 << 24) + 1 = 67108865, so the kind's bits are unchanged.
    EXPECT_EQ(quiet("timeline.getPropertyId()").toNumber(), (4 << 24) + 1);
    // 16777216 is 1 << 24, the first index that would spill into the kind's bits.
    for (const char* code : {"timeline.setSlotIndex(-1)", "timeline.setSlotIndex(16777216)",
                             "timeline.setSlotIndex('2')"}) {
        expectRefused(code, "js_keel_spine_AttachmentTimeline_setSlotIndex : Error processing arguments");
        EXPECT_EQ(quiet("timeline.getSlotIndex()").toNumber(), 1) << code;
    }
    // A slot the skeleton lacks is skipped when the timeline is applied.
    quiet("timeline.setSlotIndex(40)");
    // At 0.75 both frames have passed, so the timeline is applied with slot index 40.
    eval("state.setAnimation(0, swap, false);");
    animation->update(0.75f);
}

TEST_F(SpineAttachmentBindings, AttachmentsOfFreedDataAnswerNothing) {
    // Dropping anim releases the renderer's hold, so the dispose below can free the data, and
    // held, timeline and swap are left pointing at freed objects.
    eval("anim = null; var held = box;");
    collectAndDrain();
    eval("spine.disposeSkeletonData('runtime');");
    collectAndDrain();
    // Every call on an object of the freed data must be refused as an invalid native object.
    expectRefused("held.getVertices()", "js_keel_spine_VertexAttachment_getVertices : Invalid Native Object");
    expectRefused("held.getName()", "js_keel_spine_Attachment_getName : Invalid Native Object");
    expectRefused("timeline.getPropertyId()", "js_keel_spine_AttachmentTimeline_getPropertyId : Invalid Native Object");
    expectRefused("swap.getDuration()", "js_keel_spine_Animation_getDuration : Invalid Native Object");
}

} // namespace
} // namespace keeltest
