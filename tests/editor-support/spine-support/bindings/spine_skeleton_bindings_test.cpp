// The runtime's skeleton, its data, skins, slots and bounds as scripts see
// them: the overloads by what the arguments convert to, live colours and
// fresh lists, and the calls refused for objects of other data sets, null
// objects and slot indexes that name no slot.

#include <gtest/gtest.h>

#include <string>

#include "SpineRigTest.h"
#include "editor-support/spine/Bone.h"
#include "editor-support/spine/MeshAttachment.h"
#include "editor-support/spine/SkeletonBounds.h"
#include "editor-support/spine/Skin.h"
#include "editor-support/spine/Slot.h"
#include "editor-support/spine/SlotData.h"

namespace keeltest {
namespace {

// Tests that drive one shared rig through script strings and check both the script results and the
// native objects behind them. The SpineRigTest fixture supplies the script objects `sk` and `data`
// and their native counterparts `skeleton` and `data`, plus the helpers each test uses: `eval` for
// a result, `stderrOf` for the report text, `expectReport` for a refused call, and `loadData` for
// a second data set. Most tests walk a table of cases in order against the same rig. Each case's
// mutations carry into the next, so reordering a table changes what later rows see. After the
// refused calls, the native state is read to show it is unchanged.
class SpineSkeletonBindings : public SpineRigTest {};

TEST_F(SpineSkeletonBindings, GetAttachmentTakesASlotIndexOrASlotName) {
    // Setting 'armor' makes the first row find 'plate' in slot 0. The index 1 rows find 'mesh'
    // through the default skin.
    eval("sk.setSkin('armor');");
    struct Case {
        const char* code;
        const char* expected; // the attachment's name, or null for none
    };
    // The slot argument converts by its type: true becomes index 1, 1.7 truncates to 1, and a
    // string is a slot name. So '1' and null (as "null") name no slot and give null, not an error.
    const Case cases[] = {
        {"sk.getAttachment(0, 'plate')", "plate"},      // index 0 is "blue", in the skin
        {"sk.getAttachment(1, 'mesh')", "mesh"},        // from the default skin
        {"sk.getAttachment(true, 'mesh')", "mesh"},     // true is index 1
        {"sk.getAttachment(1.7, 'mesh')", "mesh"},      // truncated
        {"sk.getAttachment('mesh', 'mesh')", "mesh"},   // a slot name
        {"sk.getAttachment('1', 'mesh')", nullptr},     // no slot is named "1"
        {"sk.getAttachment(null, 'blue')", nullptr},    // nor "null"
        {"sk.getAttachment(-1, 'blue')", nullptr},
        {"sk.getAttachment(0, 'missing')", nullptr},
    };
    for (const Case& c : cases) {
        se::Value result;
        // A missing attachment must come back as a plain null with nothing written to stderr. Only
        // the argument counts below are reports.
        EXPECT_EQ(stderrOf(c.code, &result), "") << c.code;
        if (c.expected == nullptr) {
            EXPECT_TRUE(result.isNull()) << c.code;
        } else {
            ASSERT_TRUE(result.isObject()) << c.code;
            // The script object's private data is the native attachment, so the name is read from
            // the runtime itself rather than through the binding.
            auto* attachment = static_cast<spine::Attachment*>(result.toObject()->getPrivateData());
            EXPECT_EQ(std::string(attachment->getName().buffer()), c.expected) << c.code;
        }
    }
    // The class of the attachment's own type.
    EXPECT_TRUE(eval("sk.getAttachment(1, 'mesh') instanceof spine.MeshAttachment").toBoolean());
    // The reported count is the number of arguments the script passed, 1 here and 3 below.
    expectReport("sk.getAttachment('mesh')", "js_keel_spine_Skeleton_getAttachment",
                 "): wrong number of arguments: 1\n");
    expectReport("sk.getAttachment(1, 'a', 'b')", "js_keel_spine_Skeleton_getAttachment",
                 "): wrong number of arguments: 3\n");
}

TEST_F(SpineSkeletonBindings, SetSkinTakesASkinOfItsDataOrAName) {
    // A second data set, published as `otherData`, supplies a skin the skeleton's own data does
    // not own.
    loadData("other", "otherData");
    eval("var armor = data.findSkin('armor');");
    struct Case {
        const char* code;
        const char* skin;  // the skin afterwards, or null for none
        const char* error; // the report, or null for none
    };
    // Rows run in order and each checks the skin left behind. Values that are not skins convert to
    // names: 'missing', {} and 3 find nothing and clear the skin, which the next row then sets
    // again. The table returns to 'armor' before the refused rows, so keeping 'armor' shows that
    // nothing changed.
    const Case cases[] = {
        {"sk.setSkin(armor)", "armor", nullptr},
        {"sk.setSkin(null)", nullptr, nullptr},
        {"sk.setSkin('armor')", "armor", nullptr},
        {"sk.setSkin(undefined)", nullptr, nullptr},
        {"sk.setSkin(data.getDefaultSkin())", "default", nullptr},
        {"sk.setSkin('missing')", nullptr, nullptr},
        {"sk.setSkin('default')", "default", nullptr},
        {"sk.setSkin({})", nullptr, nullptr}, // the name "[object Object]"
        {"sk.setSkin('armor')", "armor", nullptr},
        {"sk.setSkin(3)", nullptr, nullptr},  // the name "3"
        {"sk.setSkin('armor')", "armor", nullptr},
        // A skin of another data set, and an object of another class, are
        // refused and the skin kept.
        {"sk.setSkin(otherData.getDefaultSkin())", "armor", "js_keel_spine_Skeleton_setSkin : Error processing arguments"},
        {"sk.setSkin(sk.getRootBone())", "armor", "): wrong number of arguments: 1\n"},
        {"sk.setSkin()", "armor", "): wrong number of arguments: 0\n"},
    };
    for (const Case& c : cases) {
        const std::string err = stderrOf(c.code);
        if (c.error == nullptr) {
            EXPECT_EQ(err, "") << c.code;
        } else {
            // Reports carry a wrapper prefix and a location, so only a distinctive part is
            // matched.
            EXPECT_NE(err.find(c.error), std::string::npos) << c.code << "\n" << err;
        }
        // The skin is read from the native skeleton so a binding that only cached the script value
        // would fail.
        spine::Skin* skin = skeleton->getSkin();
        if (c.skin == nullptr) {
            EXPECT_EQ(skin, nullptr) << c.code;
        } else {
            ASSERT_NE(skin, nullptr) << c.code;
            EXPECT_EQ(std::string(skin->getName().buffer()), c.skin) << c.code;
        }
    }
    // The skin set by name returns the same script object that `findSkin` gave, not a second
    // wrapper.
    EXPECT_TRUE(eval("sk.getSkin() === armor").toBoolean());
}

TEST_F(SpineSkeletonBindings, PrintUpdateCachePrintsOneLinePerEntryInUpdateOrder) {
    const Call printed = callWithOutput("sk.printUpdateCache()");
    EXPECT_EQ(printed.err, "");
    // One line per cache entry: four bones in update order (root, goal, hand, tip), then the
    // transform constraint named follow.
    EXPECT_EQ(printed.out, "bone root\nbone goal\nbone hand\nbone tip\ntransform constraint follow\n");
    // The update list in the same order, each entry as its own class.
    EXPECT_EQ(eval("sk.getUpdateCacheList().map(function (u) {"
                   "  return u instanceof spine.Bone ? 'bone' : u instanceof spine.TransformConstraint ? 'transform' : '?';"
                   "}).join(' ')")
                  .toString(),
              "bone bone bone bone transform");
    // The last entry, index 4, is the same script object that `findTransformConstraint` returns.
    EXPECT_TRUE(eval("sk.getUpdateCacheList()[4] === sk.findTransformConstraint('follow')").toBoolean());
    // Sorting again prints the same.
    EXPECT_EQ(callWithOutput("sk.updateCache(); sk.printUpdateCache()").out, printed.out);
}

TEST_F(SpineSkeletonBindings, PoseValuesListsAndLookups) {
    // Scale y reads negated while y points down; x as stored.
    eval("sk.setScaleX(2); sk.setScaleY(3);");
    // setYDown is a static setting shared by every skeleton, so it must be switched back off
    // before the test ends or later reads would see negated y scales.
    spine::Bone::setYDown(true);
    EXPECT_EQ(eval("sk.getScaleY()").toNumber(), -3);
    EXPECT_EQ(eval("sk.getScaleX()").toNumber(), 2);
    spine::Bone::setYDown(false);
    EXPECT_EQ(eval("sk.getScaleY()").toNumber(), 3);

    // A position half refused changes neither coordinate.
    eval("sk.setPosition(4, 5);");
    // 1 converts but 'x' does not, so the whole call is refused and x stays 4 rather than becoming
    // 1.
    expectReport("sk.setPosition(1, 'x')", "js_keel_spine_Skeleton_setPosition",
                 "js_keel_spine_Skeleton_setPosition : Error processing arguments");
    EXPECT_EQ(skeleton->getX(), 4);
    EXPECT_EQ(skeleton->getY(), 5);

    // The colour is a view on the skeleton's own, the same object each time.
    EXPECT_TRUE(eval("sk.getColor() === sk.getColor()").toBoolean());
    // nativeOf yields the pointer behind the script object. Matching the skeleton's own colour
    // address means writes through the script colour change the skeleton.
    EXPECT_EQ(nativeOf<spine::Color>("sk.getColor()"), &skeleton->getColor());

    // Fresh arrays of the same objects.
    EXPECT_TRUE(eval("var a = sk.getBones(), b = sk.getBones(); a !== b && a.length === 4 &&"
                     " a.every(function (x, i) { return x === b[i]; })")
                    .toBoolean());
    // getBones keeps data order, where tip is index 2, unlike the update order printed above where
    // it came fourth.
    EXPECT_TRUE(eval("sk.getRootBone() === sk.getBones()[0] && sk.findBone('tip') === sk.getBones()[2]").toBoolean());
    EXPECT_TRUE(eval("sk.getSlots().length === 3 && sk.getDrawOrder()[2] === sk.findSlot('box')").toBoolean());
    EXPECT_TRUE(eval("sk.getTransformConstraints()[0] === sk.findTransformConstraint('follow')").toBoolean());
    EXPECT_TRUE(eval("sk.getData() === data").toBoolean());
    EXPECT_EQ(stderrOf("sk.findBone('missing')"), "");
    // follow is a transform constraint, so the IK lookup by that name gives null and the IK and
    // path lists are empty.
    EXPECT_TRUE(eval("sk.findBone('missing') === null && sk.findBoneIndex('missing') === -1 &&"
                     " sk.findSlotIndex('box') === 2 && sk.findIkConstraint('follow') === null &&"
                     " sk.getIkConstraints().length === 0 && sk.getPathConstraints().length === 0")
                    .toBoolean());
    // Attachments by names; unknown names change nothing.
    eval("sk.setAttachment('blue', null); sk.setAttachment('nothing', 'blue');");
    // A null attachment name leaves the slot's 'blue' attachment in place, and an unknown slot
    // name does nothing. The empty string below is what clears it.
    EXPECT_EQ(skeleton->findSlot("blue")->getAttachment()->getName().buffer(), std::string("blue"));
    eval("sk.setAttachment('blue', '');");
    EXPECT_EQ(skeleton->findSlot("blue")->getAttachment(), nullptr);
    // Resetting to the setup pose brings back the attachment named in the slot data.
    eval("sk.setSlotsToSetupPose();");
    EXPECT_NE(skeleton->findSlot("blue")->getAttachment(), nullptr);
    expectReport("sk.setAttachment('hand')", "js_keel_spine_Skeleton_setAttachment",
                 "): wrong number of arguments: 1, was expecting 2\n");
}

TEST_F(SpineSkeletonBindings, BoundsTestAPointOrASegmentAgainstEveryPolygonOrOne) {
    auto bounds = std::make_unique<spine::SkeletonBounds>();
    // The update with true fills in a polygon for each bounding-box attachment. `publish` exposes
    // the pointer as `bounds`, while the unique_ptr keeps ownership for the whole test.
    bounds->update(*skeleton, true);
    publish("bounds", bounds.get());
    eval("var box = sk.getAttachment('box', 'box'); var polygon = bounds.getPolygon(box);");
    ASSERT_TRUE(eval("polygon instanceof spine.Polygon").toBoolean());
    struct Case {
        const char* code;
        const char* expected; // the result as JSON-ish text
    };
    // The overload is chosen by the arguments. Plain coordinates test every polygon and give the
    // hit attachment or null. A leading polygon tests only it and gives a boolean. The boxes span
    // 8 by 8.
    const Case cases[] = {
        {"bounds.containsPoint(1, 2) === box", "true"},
        {"bounds.containsPoint(40, 2)", "null"},
        {"bounds.containsPoint(polygon, 1, 2)", "true"},
        {"bounds.containsPoint(polygon, 40, 2)", "false"},
        {"bounds.intersectsSegment(-10, 0, 10, 0) === box", "true"},
        {"bounds.intersectsSegment(polygon, -10, 10, 10, 10)", "false"},
        {"bounds.aabbcontainsPoint(3, 3)", "true"},
        {"bounds.aabbintersectsSegment(-10, 9, 10, 9)", "false"},
        {"bounds.getWidth() + ',' + bounds.getHeight()", "8,8"},
        {"bounds.getPolygon(null)", "null"},
        {"bounds.getPolygon(polygon) === null", "error"}, // not an attachment
    };
    for (const Case& c : cases) {
        se::Value result;
        const std::string err = stderrOf(c.code, &result);
        // The sentinel "error" marks a row that must be refused, so its result is not compared.
        if (std::string(c.expected) == "error") {
            EXPECT_NE(err.find("Error processing arguments"), std::string::npos) << c.code << "\n" << err;
            continue;
        }
        EXPECT_EQ(err, "") << c.code;
        // Null results are written as the text "null" so they compare against the table.
        EXPECT_EQ(result.isNull() ? std::string("null") : result.toStringForce(), c.expected) << c.code;
    }
    // A form whose argument does not convert ends in the count alone: null
    // and foreign polygons are refused, never tested against.
    const struct {
        const char* code;
        const char* count;
    } refused[] = {
        {"bounds.containsPoint('a', 2)", "2"},          {"bounds.containsPoint({}, 1, 2)", "3"},
        {"bounds.containsPoint(null, 1, 2)", "3"},      {"bounds.containsPoint(box, 1, 2)", "3"},
        {"bounds.containsPoint(1)", "1"},               {"bounds.intersectsSegment(0, 0, 10, NaN)", "4"},
        {"bounds.intersectsSegment(undefined, 0, 0, 1, 1)", "5"},
    };
    for (const auto& c : refused) {
        // "bounds." is 7 characters, so index 7 is the method's first letter: 'c' picks
        // containsPoint and anything else picks intersectsSegment.
        expectReport(c.code, std::string("js_keel_spine_SkeletonBounds_") + (c.code[7] == 'c' ? "containsPoint" : "intersectsSegment"),
                     std::string("): wrong number of arguments: ") + c.count + "\n");
    }
    // The aabb forms have one fixed signature, so the report also names the expected count.
    expectReport("bounds.aabbcontainsPoint(1)", "js_keel_spine_SkeletonBounds_aabbcontainsPoint",
                 "): wrong number of arguments: 1, was expecting 2\n");
    // Called on the prototype, there is no native bounds object behind `this`.
    expectReport("spine.SkeletonBounds.prototype.getWidth()", "js_keel_spine_SkeletonBounds_getWidth",
                 "js_keel_spine_SkeletonBounds_getWidth : Invalid Native Object");
}

TEST_F(SpineSkeletonBindings, SkinEntriesAreSetReplacedAndRemovedUnderSlotsOfItsData) {
    eval("var armor = data.findSkin('armor'); var skin = data.getDefaultSkin();"
         "var region = skin.getAttachment(0, 'blue'); var mesh = skin.getAttachment(1, 'mesh');");
    struct Case {
        const char* code;
        const char* expected; // the result's text ("" for undefined)
    };
    // Rows run in order. 'sword' is set, replaced by the mesh, then removed, and a second remove
    // returns undefined without a report. The name 5 converts to '5'. Out-of-range indexes only
    // read as null here, while setting at them is refused below.
    const Case cases[] = {
        {"armor.getName()", "armor"},
        {"armor.getAttachment(0, 'plate') instanceof spine.RegionAttachment", "true"},
        {"armor.setAttachment(2, 'sword', region); armor.getAttachment(2, 'sword') === region", "true"},
        {"armor.setAttachment(2, 'sword', mesh); armor.getAttachment(2, 'sword') === mesh", "true"},
        {"armor.removeAttachment(2, 'sword'); armor.getAttachment(2, 'sword')", "null"},
        {"armor.removeAttachment(2, 'sword')", ""},
        {"armor.setAttachment(1, 5, mesh); armor.getAttachment(1, '5') === mesh", "true"},
        {"armor.getAttachment(-1, 'x')", "null"},
        {"armor.getAttachment(1e12, 'x')", "null"},
        {"armor.getBones().length === 1 && armor.getBones()[0] === data.findBone('tip')", "true"},
        {"armor.getConstraints()[0] instanceof spine.TransformConstraintData", "true"},
        {"armor.getBones() !== armor.getBones() && armor.getBones()[0] === armor.getBones()[0]", "true"},
    };
    for (const Case& c : cases) {
        se::Value result;
        EXPECT_EQ(stderrOf(c.code, &result), "") << c.code;
        // Undefined becomes "" and null becomes "null", so each kind of result has its own text.
        const std::string text = result.isUndefined() ? "" : result.isNull() ? "null" : result.toStringForce();
        EXPECT_EQ(text, c.expected) << c.code;
    }
    // Refused: a slot index that names no slot of the data (the table would
    // grow to it), a missing or foreign attachment, a boolean index.
    const struct {
        const char* code;
        const char* message;
    } refused[] = {
        {"armor.setAttachment(-1, 'x', region)", "js_keel_spine_Skin_setAttachment : Error processing arguments"},
        {"armor.setAttachment(3, 'x', region)", "js_keel_spine_Skin_setAttachment : Error processing arguments"},
        {"armor.setAttachment(4e9, 'x', region)", "js_keel_spine_Skin_setAttachment : Error processing arguments"},
        {"armor.setAttachment(0, 'x', null)", "js_keel_spine_Skin_setAttachment : Error processing arguments"},
        {"armor.setAttachment(0, 'x', armor)", "js_keel_spine_Skin_setAttachment : Error processing arguments"},
        {"armor.getAttachment(true, 'x')", "js_keel_spine_Skin_getAttachment : Error processing arguments"},
        {"armor.setAttachment(0, 'a')", "): wrong number of arguments: 2, was expecting 3\n"},
    };
    for (const auto& c : refused) {
        std::string wrapper = c.code;
        // "armor." is 6 characters. For "armor.setAttachment(" the '(' is at 19, so substr(6, 13)
        // gives "setAttachment" as the wrapper's suffix.
        wrapper = "js_keel_spine_Skin_" + wrapper.substr(6, wrapper.find('(') - 6);
        expectReport(c.code, wrapper, c.message);
    }
    spine::Skin* armor = data->findSkin("armor");
    // None of the refused rows left an 'x' entry under any of the data's three slots.
    for (size_t slot = 0; slot < 3; ++slot) {
        spine::Vector<spine::String> names;
        armor->findNamesForSlot(slot, names);
        EXPECT_FALSE(names.contains("x")) << slot;
    }
}

TEST_F(SpineSkeletonBindings, FindFunctionsAppendWhatTheSkinHoldsToTheScriptsArray) {
    // Slot 0 gains a second entry, 'second', that reuses the mesh attachment held under slot 1.
    eval("var skin = data.getDefaultSkin(); skin.setAttachment(0, 'second', skin.getAttachment(1, 'mesh'));");
    struct Case {
        const char* code;
        const char* expected;
    };
    // Results are appended after whatever the script's array holds, so ['a'] keeps 'a' first.
    // Indexes -1 and 9 append nothing and report nothing.
    const Case cases[] = {
        {"skin.findNamesForSlot(0, []).join()", "blue,second"},
        {"var names = ['a']; skin.findNamesForSlot(0, names); names.join()", "a,blue,second"},
        {"skin.findNamesForSlot(2, []).join()", "box"},
        {"skin.findNamesForSlot(-1, []).length", "0"},
        {"skin.findNamesForSlot(9, []).length", "0"},
        {"var found = skin.findAttachmentsForSlot(0, []);"
         " found.length === 2 && found[1] === skin.getAttachment(1, 'mesh') && found[1] instanceof spine.MeshAttachment",
         "true"},
        {"var held = [skin.getAttachment(2, 'box')]; skin.findAttachmentsForSlot(1, held);"
         " held.length === 2 && held[1] === skin.getAttachment(1, 'mesh')",
         "true"},
    };
    for (const Case& c : cases) {
        se::Value result;
        EXPECT_EQ(stderrOf(c.code, &result), "") << c.code;
        EXPECT_EQ(result.toStringForce(), c.expected) << c.code;
    }
    // Refused: an array holding a non-string for names, a non-array, a string index, and arrays
    // whose elements are not attachments. "skin." is 5 characters for the wrapper suffix.
    for (const char* code : {"skin.findNamesForSlot(0, [1])", "skin.findNamesForSlot(0, 'a')",
                             "skin.findNamesForSlot('0', [])", "skin.findAttachmentsForSlot(0, ['a'])",
                             "skin.findAttachmentsForSlot(0, [sk])"}) {
        std::string wrapper = code;
        wrapper = "js_keel_spine_Skin_" + wrapper.substr(5, wrapper.find('(') - 5);
        expectReport(code, wrapper, wrapper + " : Error processing arguments");
    }
}

TEST_F(SpineSkeletonBindings, AddAndCopySkinTakeSkinsOfTheSameDataOnly) {
    loadData("other", "otherData");
    eval("var armor = data.findSkin('armor'); var skin = data.getDefaultSkin();");
    spine::Skin* armor = data->findSkin("armor");
    spine::Skin* defaultSkin = data->getDefaultSkin();
    auto* mesh = static_cast<spine::MeshAttachment*>(defaultSkin->getAttachment(1, "mesh"));
    auto* region = defaultSkin->getAttachment(0, "blue");

    // copySkin must succeed without a report before its entries are checked.
    EXPECT_EQ(stderrOf("armor.copySkin(skin)"), "");
    // Meshes become linked meshes of the original; the rest are copies.
    auto* linked = armor->getAttachment(1, "mesh");
    ASSERT_NE(linked, nullptr);
    // The copy must be exactly a MeshAttachment, with the original mesh as its parent, rather than
    // the same pointer.
    ASSERT_TRUE(linked->getRTTI().isExactly(spine::MeshAttachment::rtti));
    EXPECT_NE(linked, mesh);
    EXPECT_EQ(static_cast<spine::MeshAttachment*>(linked)->getParentMesh(), mesh);
    // The region is copied, so armor's 'blue' is a different object from the default skin's.
    EXPECT_NE(armor->getAttachment(0, "blue"), region);
    EXPECT_TRUE(eval("armor.getAttachment(1, 'mesh') instanceof spine.MeshAttachment").toBoolean());

    // Adding shares the originals, and lists each bone once.
    EXPECT_EQ(stderrOf("skin.addSkin(armor); skin.addSkin(armor)"), "");
    EXPECT_EQ(defaultSkin->getAttachment(0, "plate"), armor->getAttachment(0, "plate"));
    EXPECT_TRUE(eval("skin.getBones().length === 1 && skin.getBones()[0] === data.findBone('tip')").toBoolean());
    EXPECT_EQ(eval("skin.getConstraints().length").toNumber(), 1);

    // Armor's entries are counted before the refused calls so the count after them shows that
    // nothing was added.
    const size_t entries = [&] {
        size_t n = 0;
        auto all = armor->getAttachments();
        while (all.hasNext()) {
            all.next();
            ++n;
        }
        return n;
    }();
    for (const char* code : {"armor.addSkin(null)", "armor.addSkin(undefined)", "armor.copySkin(null)",
                             "armor.addSkin(otherData.getDefaultSkin())", "armor.copySkin(otherData.getDefaultSkin())",
                             "armor.addSkin(sk)"}) {
        std::string wrapper = code;
        // "armor." is 6 characters, leaving "addSkin" or "copySkin" as the wrapper suffix.
        wrapper = "js_keel_spine_Skin_" + wrapper.substr(6, wrapper.find('(') - 6);
        expectReport(code, wrapper, wrapper + " : Error processing arguments");
    }
    size_t after = 0;
    for (auto all = armor->getAttachments(); all.hasNext(); all.next()) {
        ++after;
    }
    EXPECT_EQ(after, entries);
    // The refused adds also left armor's bone list at its single bone.
    EXPECT_EQ(armor->getBones().size(), 1u);
}

TEST_F(SpineSkeletonBindings, AnAttachmentASkinGivesUpLivesWhileASlotShowsIt) {
    eval("var skin = data.getDefaultSkin(); var slot = sk.findSlot('blue'); var shown = slot.getAttachment();");
    // HeldWrapper follows the script variable `shown`. native() gives its native pointer, which
    // reads null once the object is unbound.
    const HeldWrapper shown("shown");
    ASSERT_NE(shown.native(), nullptr);
    // Removing the entry from the skin while the slot still shows it must not free the attachment.
    eval("skin.removeAttachment(0, 'blue');");
    EXPECT_TRUE(eval("skin.getAttachment(0, 'blue') === null && slot.getAttachment() === shown").toBoolean());
    EXPECT_EQ(shown.native(), skeleton->findSlot("blue")->getAttachment());
    // Letting it go frees it; its script object is unbound and refused.
    eval("slot.setAttachment(null);");
    // Once the slot shows nothing, the attachment is gone and its script object no longer points
    // at it.
    EXPECT_EQ(shown.native(), nullptr);
    expectReport("slot.setAttachment(shown)", "js_keel_spine_Slot_setAttachment",
                 "js_keel_spine_Slot_setAttachment : Error processing arguments");
    // The refused call leaves the slot empty instead of showing a freed attachment.
    EXPECT_EQ(skeleton->findSlot("blue")->getAttachment(), nullptr);
}

TEST_F(SpineSkeletonBindings, SlotsShowAttachmentsWithTheirTimeDeformAndColours) {
    eval("var slot = sk.findSlot('mesh'); var mesh = slot.getAttachment();"
         "var region = sk.getAttachment(0, 'blue');");
    // One deform value is pushed natively so the script can be shown to read the live list.
    skeleton->findSlot("mesh")->getDeform().add(1);
    struct Case {
        const char* code;
        const char* expected;
    };
    // Rows run in order. Setting the attachment clears deform and starts its time at the
    // skeleton's time. The skeleton time of 5 becomes 5.5 after update(0.5), so the attachment
    // time reads 0.5. The setup pose restores 'mesh', and the slot colour differs from its data's
    // colour.
    const Case cases[] = {
        {"slot.getDeform().join()", "1"},
        {"slot.getDeform() !== slot.getDeform()", "true"},
        {"sk.setTime(5); slot.setAttachmentTime(2); slot.getAttachmentTime()", "2"},
        {"slot.setAttachment(region); slot.getAttachment() === region", "true"},
        {"slot.getAttachmentTime() + '/' + slot.getDeform().length", "0/0"},
        {"sk.update(0.5); slot.getAttachmentTime()", "0.5"},
        {"slot.setAttachment(null); slot.getAttachment()", "null"},
        {"slot.getColor() === slot.getColor() && slot.getColor() !== slot.getData().getColor()", "true"},
        {"slot.getBone() === sk.findBone('hand') && slot.getSkeleton() === sk", "true"},
        {"slot.getData() === data.findSlot('mesh') && slot.getData().getBoneData() === data.findBone('hand')", "true"},
        {"slot.setToSetupPose(); slot.getAttachment() === mesh", "true"},
        {"slot.hasDarkColor()", "false"},
    };
    for (const Case& c : cases) {
        se::Value result;
        EXPECT_EQ(stderrOf(c.code, &result), "") << c.code;
        EXPECT_EQ(result.isNull() ? std::string("null") : result.toStringForce(), c.expected) << c.code;
    }
    // These colours are views on the runtime's own colour fields, as with the skeleton's colour.
    EXPECT_EQ(nativeOf<spine::Color>("slot.getColor()"), &skeleton->findSlot("mesh")->getColor());
    EXPECT_EQ(nativeOf<spine::Color>("slot.getDarkColor()"), &skeleton->findSlot("mesh")->getDarkColor());
    EXPECT_EQ(nativeOf<spine::Color>("slot.getData().getColor()"), &data->findSlot("mesh")->getColor());
    expectReport("slot.setAttachment(sk)", "js_keel_spine_Slot_setAttachment",
                 "js_keel_spine_Slot_setAttachment : Error processing arguments");
    expectReport("slot.setAttachmentTime('x')", "js_keel_spine_Slot_setAttachmentTime",
                 "js_keel_spine_Slot_setAttachmentTime : Error processing arguments");
    // The refused calls leave the setup pose's 'mesh' attachment in place.
    EXPECT_EQ(skeleton->findSlot("mesh")->getAttachment()->getName().buffer(), std::string("mesh"));
}

TEST_F(SpineSkeletonBindings, SlotDataValuesConvertAsTheirWordsSay) {
    eval("var blue = data.findSlot('blue');");
    spine::SlotData* blue = data->findSlot("blue");
    struct BlendCase {
        const char* value;
        uint32_t stored;
    };
    // Blend modes convert numerically: -1 stores 0, true stores 1, 3.9 truncates to 3, and 7 is
    // stored as given.
    for (const BlendCase& c : {BlendCase{"2", 2}, BlendCase{"7", 7}, BlendCase{"-1", 0}, BlendCase{"true", 1},
                               BlendCase{"3.9", 3}}) {
        EXPECT_EQ(stderrOf(std::string("blue.setBlendMode(") + c.value + ")"), "") << c.value;
        EXPECT_EQ(static_cast<uint32_t>(blue->getBlendMode()), c.stored) << c.value;
        EXPECT_EQ(eval("blue.getBlendMode()").toNumber(), c.stored) << c.value;
    }
    expectReport("blue.setBlendMode('2')", "js_keel_spine_SlotData_setBlendMode",
                 "js_keel_spine_SlotData_setBlendMode : Error processing arguments");
    // The string '2' is refused, so the 3 from the last row stays.
    EXPECT_EQ(static_cast<uint32_t>(blue->getBlendMode()), 3u);

    struct FlagCase {
        const char* value;
        bool stored;
    };
    // Per this table, strings and objects set the flag by emptiness, while numbers go by their
    // integer part, so 0.5 stores false.
    for (const FlagCase& c : {FlagCase{"1", true}, FlagCase{"0", false}, FlagCase{"'x'", true},
                              FlagCase{"0.5", false}, FlagCase{"''", false}, FlagCase{"{}", true}}) {
        EXPECT_EQ(stderrOf(std::string("blue.setHasDarkColor(") + c.value + ")"), "") << c.value;
        EXPECT_EQ(blue->hasDarkColor(), c.stored) << c.value;
    }

    EXPECT_TRUE(eval("data.findSlot('box').getIndex() === 2 && blue.getName() === 'blue' &&"
                     " blue.getAttachmentName() === 'blue'")
                    .toBoolean());
    // Null is stored as the text "null", not as an empty name.
    eval("blue.setAttachmentName(null);");
    EXPECT_EQ(std::string(blue->getAttachmentName().buffer()), "null");
    eval("blue.setAttachmentName('');");
    EXPECT_EQ(eval("blue.getAttachmentName()").toString(), "");
    EXPECT_TRUE(eval("blue.getColor() === blue.getColor() && blue.getDarkColor() !== blue.getColor()").toBoolean());
    expectReport("blue.setAttachmentName()", "js_keel_spine_SlotData_setAttachmentName",
                 "): wrong number of arguments: 0, was expecting 1\n");
}

TEST_F(SpineSkeletonBindings, SkeletonDataFindsListsAndStrings) {
    loadData("other", "otherData");
    struct Case {
        const char* code;
        const char* expected;
    };
    // Lookups match names exactly, so 'Tip' misses. findSlot(2) searches for the name "2". A name
    // never set reads null. An embedded NUL cuts the name to "rig". The default skin ends as
    // armor, and the refused rows below must keep it.
    const Case cases[] = {
        {"data.findBone('tip') === data.getBones()[2] && data.findBoneIndex('tip')", "2"},
        {"data.findBone('Tip') === null && data.findBoneIndex('Tip')", "-1"},
        {"data.findBone(undefined)", "null"},
        {"data.findSlot(2)", "null"},
        {"data.findSlotIndex('box')", "2"},
        {"data.findSkin('armor') === data.getSkins()[1]", "true"},
        {"data.findTransformConstraint('follow') === data.getTransformConstraints()[0]", "true"},
        {"data.findAnimation('a') === data.getAnimations()[0]", "true"},
        {"data.findIkConstraint('follow') === null && data.findPathConstraint('x') === null", "true"},
        {"data.findPathConstraintIndex('x')", "-1"},
        {"data.findEvent('x') === null && data.getEvents().length + data.getIkConstraints().length"
         " + data.getPathConstraints().length",
         "0"},
        {"data.getSlots().map(function (s) { return s.getName(); }).join()", "blue,mesh,box"},
        {"data.getBones() !== data.getBones() && data.getBones()[0] === data.getBones()[0]", "true"},
        {"data.getName()", "null"},
        {"data.setName(''); data.getName()", ""},
        {"data.setName('rig\\u0000tail'); data.getName()", "rig"},
        {"data.setHash('h'); data.setVersion(1); data.setImagesPath('i'); data.setAudioPath('a');"
         " [data.getHash(), data.getVersion(), data.getImagesPath(), data.getAudioPath()].join()",
         "h,1,i,a"},
        {"data.setX(1); data.setY(2); data.setWidth(3); data.setHeight(4); data.setFps(30);"
         " [data.getX(), data.getY(), data.getWidth(), data.getHeight(), data.getFps()].join()",
         "1,2,3,4,30"},
        {"data.setDefaultSkin(null); data.getDefaultSkin()", "null"},
        {"data.setDefaultSkin(data.findSkin('armor')); data.getDefaultSkin().getName()", "armor"},
    };
    for (const Case& c : cases) {
        se::Value result;
        EXPECT_EQ(stderrOf(c.code, &result), "") << c.code;
        EXPECT_EQ(result.isNull() ? std::string("null") : result.toStringForce(), c.expected) << c.code;
    }
    // Another data set's skin is refused and the default kept.
    for (const char* code : {"data.setDefaultSkin(otherData.getDefaultSkin())", "data.setDefaultSkin(sk)",
                             "data.setFps('x')"}) {
        std::string wrapper = code;
        // "data." is 5 characters, leaving the method name for the "js_keel_spine_SkeletonData_"
        // wrapper.
        wrapper = "js_keel_spine_SkeletonData_" + wrapper.substr(5, wrapper.find('(') - 5);
        expectReport(code, wrapper, wrapper + " : Error processing arguments");
    }
    // The foreign skin and the non-skin were refused, so armor stays the default and the fps stays
    // 30 from the table.
    EXPECT_EQ(data->getDefaultSkin(), data->findSkin("armor"));
    EXPECT_EQ(data->getFps(), 30);
    expectReport("data.findBone()", "js_keel_spine_SkeletonData_findBone",
                 "): wrong number of arguments: 0, was expecting 1\n");
    // Extra arguments to a getter are refused with both counts in the report.
    expectReport("data.getX(1)", "js_keel_spine_SkeletonData_getX", "): wrong number of arguments: 1, was expecting 0\n");
}

} // namespace
} // namespace keeltest
