// The spine module's conversions: the type words, runtime vectors and
// strings, arrays of attachments, classes by dynamic type, and the
// lifetimes of the three kinds of script object (runtime objects rooted
// until the runtime frees them, views unbound with their owner, managers
// neither owned nor rooted).

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <string>
#include <utility>

#include "SpineBindingTest.h"
#include "editor-support/spine-support/SkeletonAnimation.h"
#include "editor-support/spine-support/SkeletonDataInfo.h"
#include "editor-support/spine/Animation.h"
#include "editor-support/spine/AnimationState.h"
#include "editor-support/spine/Bone.h"
#include "editor-support/spine/BoneData.h"
#include "editor-support/spine/Atlas.h"
#include "editor-support/spine/MeshAttachment.h"
#include "editor-support/spine/RegionAttachment.h"
#include "editor-support/spine/Skeleton.h"
#include "editor-support/spine/SkeletonData.h"
#include "editor-support/spine/Skin.h"
#include "editor-support/spine/Slot.h"
#include "editor-support/spine/SlotData.h"
#include "scripting/js-bindings/auto/jsb_keel_spine_auto.hpp"
#include "scripting/js-bindings/manual/jsb_bind.h"
#include "scripting/js-bindings/manual/jsb_conversions.h"
#include "scripting/js-bindings/manual/jsb_conversions_spine.h"

namespace keeltest {
namespace {

// Evaluates the code and runs the module's argument converter into a value-initialised T. Returns
// the success flag with whatever value the converter left, which the cases below expect to be zero
// or default after a refusal.
template <typename T>
std::pair<bool, T> convertScript(const std::string& code) {
    T value{};
    const bool ok = jsb::ArgConverter<T>::convert(AppTest::eval(code), &value);
    return {ok, value};
}

// Runtime getters that hand out references, bound as the module binds them.
const spine::BoneData& constDataOf(spine::Bone* bone) { return bone->getData(); }
// These bindings are only attached to the prototypes inside
// ReferenceResultsAreTheObjectsScriptObjects.
SE_BIND_METHOD(js_test_Bone_getSkeleton, spine::Bone, getSkeleton)
SE_BIND_METHOD(js_test_Bone_getData, spine::Bone, getData)
SE_BIND_METHOD_FN(js_test_Bone_constData, constDataOf)
SE_BIND_METHOD(js_test_Slot_getBone, spine::Slot, getBone)
SE_BIND_METHOD(js_test_Slot_getData, spine::Slot, getData)

class SpineConversions : public SpineBindingTest {
protected:
    // Loads the "conversions" data, published as the global "data". Then it looks up the region
    // and mesh attachments of the default skin by slot index.
    void SetUp() override {
        SpineBindingTest::SetUp();
        loadData("conversions");
        data = nativeOf<spine::SkeletonData>("data");
        ASSERT_NE(data, nullptr);
        skin = data->getDefaultSkin();
        region = skin->getAttachment(static_cast<size_t>(data->findSlotIndex("blue")), "blue");
        mesh = skin->getAttachment(static_cast<size_t>(data->findSlotIndex("mesh")), "mesh");
        ASSERT_NE(region, nullptr);
        ASSERT_NE(mesh, nullptr);
    }

    // None of these pointers is owned by the fixture; they all point into the loaded skeleton
    // data.
    spine::SkeletonData* data = nullptr;
    spine::Skin* skin = nullptr;
    spine::Attachment* region = nullptr;
    spine::Attachment* mesh = nullptr;
};

TEST_F(SpineConversions, TypeWordsConvertAsTheFamilySays) {
    struct IntCase {
        const char* code;
        bool ok;
        int32_t value;
    };
    // int32 conversion truncates toward zero, turns NaN into 0, saturates (1e10 becomes INT32_MAX)
    // and takes booleans. It refuses strings, null and objects.
    const IntCase ints[] = {{"3.9", true, 3},        {"-3.9", true, -3},  {"NaN", true, 0},
                            {"1e10", true, INT32_MAX}, {"-1e10", true, INT32_MIN}, {"true", true, 1},
                            {"'1'", false, 0},        {"null", false, 0},  {"({})", false, 0}};
    for (const IntCase& c : ints) {
        EXPECT_EQ(convertScript<int32_t>(c.code), std::make_pair(c.ok, c.value)) << c.code;
    }
    // uint32 conversion saturates at both ends, so -1 becomes 0 and 1e10 becomes UINT32_MAX.
    EXPECT_EQ(convertScript<uint32_t>("-1"), std::make_pair(true, 0u));
    EXPECT_EQ(convertScript<uint32_t>("1e10"), std::make_pair(true, UINT32_MAX));
    EXPECT_EQ(convertScript<uint32_t>("false"), std::make_pair(true, 0u));
    // Modes cross as unsigned numbers and are kept as given, named or not.
    struct ModeCase {
        const char* code;
        bool ok;
        uint32_t value;
    };
    // The mode 7 has no named blend mode but still round-trips. A refused '2' leaves the
    // value-initialised 0, and that 0 is what gets stored and read back.
    const ModeCase modes[] = {{"2", true, 2},       {"7", true, 7},          {"-1", true, 0},
                              {"true", true, 1},    {"1e10", true, UINT32_MAX}, {"'2'", false, 0}};
    spine::SlotData* slotData = data->findSlot("blue");
    ASSERT_NE(slotData, nullptr);
    for (const ModeCase& c : modes) {
        const auto [ok, mode] = convertScript<spine::BlendMode>(c.code);
        EXPECT_EQ(ok, c.ok) << c.code;
        slotData->setBlendMode(mode);
        se::Value back;
        // The result converter returns the stored mode to script as a number, so the test checks
        // the whole round trip.
        ASSERT_TRUE(jsb::ResultConverter<spine::BlendMode>::convert(slotData->getBlendMode(), &back));
        EXPECT_EQ(back.toNumber(), c.value) << c.code;
    }
    // Restores the data's blend mode, because the loop left it at the last case's value.
    slotData->setBlendMode(spine::BlendMode_Normal);

    // Longs take numbers only.
    EXPECT_EQ(convertScript<int64_t>("true"), std::make_pair(false, int64_t{0}));
    // int64 conversion refuses booleans, unlike int32, but still truncates (-2.9 becomes -2) and
    // saturates at the int64 maximum.
    EXPECT_EQ(convertScript<int64_t>("-2.9"), std::make_pair(true, int64_t{-2}));
    EXPECT_EQ(convertScript<int64_t>("1e300"), std::make_pair(true, std::numeric_limits<int64_t>::max()));

    // float conversion refuses NaN, strings and booleans, but accepts Infinity.
    EXPECT_EQ(convertScript<float>("NaN").first, false);
    EXPECT_EQ(convertScript<float>("'1'").first, false);
    EXPECT_EQ(convertScript<float>("true").first, false);
    EXPECT_EQ(convertScript<float>("0.1"), std::make_pair(true, 0.1f));
    EXPECT_TRUE(std::isinf(convertScript<float>("Infinity").second));

    struct BoolCase {
        const char* code;
        bool value;
    };
    // bool conversion never fails. These cases show that it does not follow script truthiness:
    // 'false' gives true and 0.5 gives false, while -1 gives true.
    const BoolCase bools[] = {{"'false'", true}, {"0.5", false}, {"''", false},     {"({})", true},
                              {"null", false},   {"undefined", false}, {"-1", true}};
    for (const BoolCase& c : bools) {
        EXPECT_EQ(convertScript<bool>(c.code), std::make_pair(true, c.value)) << c.code;
    }

    struct TextCase {
        const char* code;
        const char* text;
    };
    // std::string and spine::String must give the same text. Numbers use 17 significant digits,
    // 1e21 becomes "1e+21", and undefined and null become their names.
    const TextCase texts[] = {{"0.1", "0.10000000000000001"}, {"5", "5"},         {"undefined", "undefined"},
                              {"null", "null"},               {"true", "true"},   {"'abc'", "abc"},
                              {"1e21", "1e+21"}};
    for (const TextCase& c : texts) {
        EXPECT_EQ(convertScript<std::string>(c.code), std::make_pair(true, std::string(c.text))) << c.code;
        const auto runtime = convertScript<spine::String>(c.code);
        EXPECT_TRUE(runtime.first) << c.code;
        EXPECT_STREQ(runtime.second.buffer(), c.text) << c.code;
    }

    se::Value text;
    // A default-constructed spine::String is returned to script as null, not as a string.
    ASSERT_TRUE(jsb::ResultConverter<spine::String>::convert(spine::String(), &text));
    EXPECT_TRUE(text.isNull());
    ASSERT_TRUE(jsb::ResultConverter<spine::String>::convert(spine::String("hand"), &text));
    EXPECT_EQ(text.toString(), "hand");
}

// Each vector conversion builds a new array, but the elements are the existing script objects of
// the bone data.
TEST_F(SpineConversions, VectorsBecomeNewArraysOfTheSameObjects) {
    se::Value bones;
    ASSERT_TRUE(spine_Vector_to_seval(data->getBones(), &bones));
    setGlobal("bones", bones);
    ASSERT_TRUE(spine_Vector_to_seval(data->getBones(), &bones));
    setGlobal("bonesAgain", bones);
    EXPECT_TRUE(eval("bones.length === 2 && bones !== bonesAgain && bones[0] === bonesAgain[0] && "
                     "bones[1] === bonesAgain[1] && bones[0] instanceof spine.BoneData")
                    .toBoolean());

    // A null entry becomes null in the array. A repeated pointer maps to one script object.
    spine::Vector<spine::Attachment*> attachments;
    attachments.add(mesh);
    attachments.add(nullptr);
    attachments.add(mesh);
    se::Value array;
    ASSERT_TRUE(jsb::ResultConverter<spine::Vector<spine::Attachment*>>::convert(attachments, &array));
    setGlobal("attachments", array);
    EXPECT_TRUE(eval("attachments.length === 3 && attachments[1] === null && attachments[0] === attachments[2]")
                    .toBoolean());

    // -0.1f is read back as the double value of the float, not as the literal -0.1.
    spine::Vector<float> floats;
    floats.add(1.5f);
    floats.add(-0.1f);
    ASSERT_TRUE(spine_Vector_to_seval(floats, &array));
    setGlobal("floats", array);
    EXPECT_EQ(eval("floats.length").toNumber(), 2);
    EXPECT_EQ(eval("floats[1]").toNumber(), static_cast<double>(-0.1f));
    // 65535 checks that the full unsigned short range survives.
    spine::Vector<unsigned short> shorts;
    shorts.add(65535);
    ASSERT_TRUE(spine_Vector_to_seval(shorts, &array));
    setGlobal("shorts", array);
    EXPECT_EQ(eval("shorts[0]").toNumber(), 65535);
    // An empty vector still gives an array, not null or undefined.
    ASSERT_TRUE(spine_Vector_to_seval(spine::Vector<float>(), &array));
    setGlobal("none", array);
    EXPECT_TRUE(eval("Array.isArray(none) && none.length === 0").toBoolean());
}

TEST_F(SpineConversions, ObjectsGetTheClassOfTheirOwnType) {
    publish("mesh", mesh);
    publish("region", region);
    se::Value value;
    spine::Animation* animation = data->findAnimation("a");
    // The first timeline of animation "a" must get the class of its dynamic type, not its declared
    // one.
    ASSERT_TRUE(native_ptr_to_seval(animation->getTimelines()[0], &value));
    setGlobal("timeline", value);
    EXPECT_TRUE(eval("mesh instanceof spine.MeshAttachment && mesh instanceof spine.VertexAttachment && "
                     "region instanceof spine.RegionAttachment && !(region instanceof spine.VertexAttachment) && "
                     "timeline instanceof spine.RotateTimeline && timeline instanceof spine.CurveTimeline")
                    .toBoolean());

    // A runtime object without a class of its own or of its type is none.
    spine::SkeletonDataInfo* record = dataManager()->retainRecordByUUID("conversions");
    spine::Atlas* atlas = record->getAtlas();
    record->release();
    // The missing-class message goes to stdout, so it is captured there.
    testing::internal::CaptureStdout();
    // The value is cleared first, so a null result shows that the converter set it. Conversion
    // still reports success.
    value.setUndefined();
    EXPECT_TRUE(native_ptr_to_seval(atlas, &value));
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_TRUE(value.isNull());
    EXPECT_NE(out.find("no script class for the native type N5spine5AtlasE"), std::string::npos) << out;
}

TEST_F(SpineConversions, ReferenceResultsAreTheObjectsScriptObjects) {
    // The test bindings are attached to the module's prototypes so scripts can call them on the
    // bone and slot objects.
    jsb_spine_Bone_proto->defineFunction("testSkeleton", _SE(js_test_Bone_getSkeleton));
    jsb_spine_Bone_proto->defineFunction("testData", _SE(js_test_Bone_getData));
    jsb_spine_Bone_proto->defineFunction("testConstData", _SE(js_test_Bone_constData));
    jsb_spine_Slot_proto->defineFunction("testBone", _SE(js_test_Slot_getBone));
    jsb_spine_Slot_proto->defineFunction("testData", _SE(js_test_Slot_getData));
    auto* skeleton = new spine::Skeleton(data);
    spine::Bone* hand = skeleton->findBone("hand");
    spine::Slot* slot = skeleton->findSlot("mesh");
    ASSERT_NE(hand, nullptr);
    ASSERT_NE(slot, nullptr);
    se::Value value;
    ASSERT_TRUE(native_ptr_to_seval(skeleton, &value));
    setGlobal("skeleton", value);
    ASSERT_TRUE(native_ptr_to_seval(hand, &value));
    setGlobal("hand", value);
    ASSERT_TRUE(native_ptr_to_seval(slot, &value));
    setGlobal("slot", value);
    // After this, only the globals hold the script objects.
    value.setUndefined();

    // An empty stderr shows that all five reference results converted without error.
    EXPECT_EQ(stderrOf("var results = [hand.testSkeleton(), hand.testData(), hand.testConstData(), "
                       "slot.testBone(), slot.testData()];"),
              "");
    // The const-reference and non-const-reference data results must be one object. The bone
    // returned by the slot must be the published hand.
    EXPECT_TRUE(eval("results[0] === skeleton && results[1] instanceof spine.BoneData && results[2] === results[1] "
                     "&& results[3] === hand && results[4] instanceof spine.SlotData")
                    .toBoolean());
    EXPECT_EQ(nativeOf<spine::BoneData>("results[1]"), &hand->getData());
    EXPECT_EQ(nativeOf<spine::SlotData>("results[4]"), &slot->getData());
    // The skeleton's own objects go with it; the data's stay.
    delete skeleton;
    // After the skeleton is deleted, its script object and its bones' script objects have no
    // native. The bone data belongs to the skeleton data, so it stays bound.
    EXPECT_EQ(nativeOf<spine::Skeleton>("results[0]"), nullptr);
    EXPECT_EQ(nativeOf<spine::Bone>("hand"), nullptr);
    EXPECT_NE(nativeOf<spine::BoneData>("results[1]"), nullptr);
}

TEST_F(SpineConversions, AttachmentArraysTakeAttachmentsOnly) {
    publish("mesh", mesh);
    publish("region", region);
    eval("var anim = new spine.SkeletonAnimation();");
    struct Case {
        const char* code;
        bool ok;
        std::vector<spine::Attachment*> attachments;
    };
    // Objects that are not attachments, such as {}, become null entries, and an array-like object
    // with a length is accepted. Numbers, null elements, objects of other bound classes and
    // non-arrays are refused.
    const Case cases[] = {
        {"[]", true, {}},
        {"[mesh, region]", true, {mesh, region}},
        {"[{}, mesh]", true, {nullptr, mesh}},
        {"({length: 1, 0: region})", true, {region}},
        {"[1]", false, {}},
        {"[mesh, null]", false, {}},
        {"[anim]", false, {}},
        {"5", false, {}},
        {"null", false, {}},
        {"({})", false, {}},
    };
    for (const Case& c : cases) {
        spine::Vector<spine::Attachment*> out;
        // The output is prefilled so the checks show that it is rebuilt. After a refusal it is
        // left empty.
        out.add(region); // filled anew either way
        EXPECT_EQ(jsb::ArgConverter<spine::Vector<spine::Attachment*>>::convert(eval(c.code), &out), c.ok) << c.code;
        ASSERT_EQ(out.size(), c.attachments.size()) << c.code;
        for (size_t i = 0; i < out.size(); ++i) {
            EXPECT_EQ(out[i], c.attachments[i]) << c.code << " at " << i;
        }
    }
    spine::Vector<spine::String> names;
    EXPECT_TRUE(jsb::ArgConverter<spine::Vector<spine::String>>::convert(eval("['a', 'bc']"), &names));
    ASSERT_EQ(names.size(), 2u);
    EXPECT_STREQ(names[1].buffer(), "bc");
    // A non-string element makes the whole conversion fail, and names is left empty.
    EXPECT_FALSE(jsb::ArgConverter<spine::Vector<spine::String>>::convert(eval("['a', 2]"), &names));
    EXPECT_EQ(names.size(), 0u);
}

TEST_F(SpineConversions, RuntimeObjectsStayRootedUntilTheRuntimeFreesThem) {
    EXPECT_EQ(rootsOf("data"), 1u);
    se::Value again;
    // Converting the same native pointer again returns the same rooted object.
    ASSERT_TRUE(native_ptr_to_seval(data, &again));
    setGlobal("again", again);
    EXPECT_TRUE(eval("again === data").toBoolean());
    // Collections leave it bound.
    collectAndDrain();
    EXPECT_EQ(nativeOf<spine::SkeletonData>("data"), data);

    // An entry replaced on its track is freed once the mix ends, and its
    // object unbound; the new entry keeps its own.
    eval("var anim = new spine.SkeletonAnimation(); spine.initSkeletonRenderer(anim, 'conversions');"
         "var first = anim.setAnimation(0, 'a', true); var second = anim.setAnimation(0, 'b', true);");
    EXPECT_EQ(rootsOf("first"), 1u);
    // The HeldWrapper keeps the first entry's script object available, so its native and root
    // count can be read after the runtime frees the entry.
    const HeldWrapper first("first");
    auto* animation = nativeOf<spine::SkeletonAnimation>("anim");
    // Two updates of 0.1 are expected to end the mix from the first entry to the second. The first
    // entry is then freed.
    animation->update(0.1f);
    animation->update(0.1f);
    EXPECT_EQ(first.native(), nullptr);
    EXPECT_EQ(first.roots(), 0u);
    EXPECT_NE(nativeOf<spine::TrackEntry>("second"), nullptr);

    // The data goes when its last use does.
    const HeldWrapper heldData("data");
    // The animation is collected first, so that disposing the data releases its last use.
    eval("anim = null;");
    collectAndDrain();
    eval("spine.disposeSkeletonData('conversions');");
    EXPECT_FALSE(dataManager()->hasSkeletonData("conversions"));
    EXPECT_EQ(heldData.native(), nullptr);
    EXPECT_EQ(heldData.roots(), 0u);
    // No binding entry is left for the freed data's pointer.
    EXPECT_EQ(se::NativePtrToObjectMap::find(data), se::NativePtrToObjectMap::end());
}

TEST_F(SpineConversions, FreesDuringACollectionUnbindAtOnceAndLetGoAfterIt) {
    auto* skeleton = new spine::Skeleton(data);
    se::Value value;
    ASSERT_TRUE(native_ptr_to_seval(skeleton, &value));
    setGlobal("skeleton", value);
    value.setUndefined();
    EXPECT_EQ(rootsOf("skeleton"), 1u);
    const HeldWrapper held("skeleton");
    se::ScriptEngine* engine = se::ScriptEngine::getInstance();
    // Marks the engine as collecting while the skeleton is deleted. The unbind must happen at
    // once, but the root's release must wait.
    engine->_setGarbageCollecting(true);
    delete skeleton;
    engine->_setGarbageCollecting(false);
    // No call reaches the freed skeleton; its root goes at the drain.
    EXPECT_EQ(held.native(), nullptr);
    EXPECT_EQ(nativeOf<spine::Skeleton>("skeleton"), nullptr);
    EXPECT_EQ(held.roots(), 1u);
    // Clearing the current autorelease pool is the drain that finally lets go of the root.
    keel::PoolManager::getInstance()->getCurrentPool()->clear();
    EXPECT_EQ(held.roots(), 0u);
}

TEST_F(SpineConversions, ViewsGoWithTheirOwner) {
    auto* skeleton = new spine::Skeleton(data);
    se::Value value;
    // viewOf and native_view_to_seval, given the same colour and owner, must produce one script
    // object.
    ASSERT_TRUE(jsb::ResultConverter<jsb::OwnedView<spine::Color>>::convert(
        jsb::viewOf<&spine::Skeleton::getColor>(skeleton), &value));
    setGlobal("color", value);
    ASSERT_TRUE(native_view_to_seval(&skeleton->getColor(), skeleton, &value));
    setGlobal("colorAgain", value);
    value.setUndefined();
    EXPECT_TRUE(eval("color === colorAgain && color instanceof spine.Color").toBoolean());
    EXPECT_EQ(nativeOf<spine::Color>("color"), &skeleton->getColor());

    const HeldWrapper color("color");
    // The view holds one root while its owner is alive. Deleting the owner must unbind the view
    // and drop that root.
    EXPECT_EQ(color.roots(), 1u);
    delete skeleton;
    EXPECT_EQ(color.native(), nullptr);
    EXPECT_EQ(color.roots(), 0u);
}

TEST_F(SpineConversions, ManagersAreNeitherOwnedNorRooted) {
    spine::SkeletonDataMgr* manager = dataManager();
    se::Value value;
    ASSERT_TRUE(native_ptr_to_seval(manager, &value));
    setGlobal("manager", value);
    ASSERT_TRUE(native_ptr_to_seval(manager, &value));
    setGlobal("managerAgain", value);
    value.setUndefined();
    // The process-wide manager converts to one script object every time, and that object is never
    // rooted.
    EXPECT_TRUE(eval("manager === managerAgain && manager instanceof spine.SkeletonDataMgr").toBoolean());
    EXPECT_EQ(rootsOf("manager"), 0u);
    eval("manager = managerAgain = null; var made = new spine.SkeletonDataMgr();");
    auto* made = nativeOf<spine::SkeletonDataMgr>("made");
    ASSERT_NE(made, nullptr);
    EXPECT_NE(made, manager);
    // A manager created from script is recorded in this map. That entry must be gone after
    // collection, while the process-wide manager and its loaded data stay.
    EXPECT_NE(se::NonRefNativePtrCreatedByCtorMap::find(made), se::NonRefNativePtrCreatedByCtorMap::end());
    eval("made = null;");
    collectAndDrain();
    // The script-made manager is deleted (the leak check sees it), the
    // process-wide one stays.
    EXPECT_EQ(se::NonRefNativePtrCreatedByCtorMap::find(made), se::NonRefNativePtrCreatedByCtorMap::end());
    EXPECT_EQ(dataManager(), manager);
    EXPECT_TRUE(manager->hasSkeletonData("conversions"));
}

} // namespace
} // namespace keeltest
