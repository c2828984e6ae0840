// The spine module's registration and its binding family: every class under
// its native type with its script parent, "Skeleton" twice, the namespace
// object, the wrappers' messages and argument conversions, and the
// constructors' forms.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "SpineBindingTest.h"
#include "editor-support/spine-support/SkeletonAnimation.h"
#include "editor-support/spine-support/SkeletonRenderer.h"
#include "editor-support/spine/AnimationState.h"
#include "editor-support/spine/Skeleton.h"
#include "scripting/js-bindings/auto/jsb_keel_spine_auto.hpp"
#include "scripting/js-bindings/manual/JSBClassType.h"
#include "scripting/js-bindings/manual/jsb_conversions.h"
#include "scripting/js-bindings/manual/jsb_module_register.h"

namespace keeltest {
namespace {

// Checks that the spine module registers each class in kClasses under its mangled native type key,
// with its script name and parent prototype, both at start and after a restart. It also checks
// that the `spine` namespace object exposes those classes, whether it is replaced or reused, that
// the wrappers print the binding family's error messages, that arguments convert as their declared
// types say, and which constructor form is picked. expectEveryClassRegistered walks the table in
// order, finds each class through classOf and typeKey, and compares it with the prototype reached
// from script using isObject. The fixture's SetUp leaves a SkeletonAnimation in the global `anim`
// and the renderer's constructor in `Renderer` for every test.
struct ClassCase {
    const char* native; // class name in namespace spine
    // The name the class is registered under in script; it differs from `native` only for
    // SkeletonRenderer, which is registered as "Skeleton", the same script name as the runtime
    // Skeleton.
    const char* script;
    const char* parent; // the native class of the script parent, or null
};

// In the order of registration.
const ClassCase kClasses[] = {
    {"Slot", "Slot", nullptr},
    {"AttachUtilBase", "AttachUtilBase", nullptr},
    {"RealTimeAttachUtil", "RealTimeAttachUtil", "AttachUtilBase"},
    {"ConstraintData", "ConstraintData", nullptr},
    {"Polygon", "Polygon", nullptr},
    {"SkeletonCacheAnimation", "SkeletonCacheAnimation", nullptr},
    {"Attachment", "Attachment", nullptr},
    {"VertexAttachment", "VertexAttachment", "Attachment"},
    {"SkeletonDataMgr", "SkeletonDataMgr", nullptr},
    {"VertexEffect", "VertexEffect", nullptr},
    {"JitterVertexEffect", "JitterVertexEffect", "VertexEffect"},
    {"SkeletonCacheMgr", "SkeletonCacheMgr", nullptr},
    {"Timeline", "Timeline", nullptr},
    {"CurveTimeline", "CurveTimeline", "Timeline"},
    {"IkConstraintTimeline", "IkConstraintTimeline", "CurveTimeline"},
    {"SkeletonRenderer", "Skeleton", nullptr},
    {"Animation", "Animation", nullptr},
    {"MeshAttachment", "MeshAttachment", "VertexAttachment"},
    {"TranslateTimeline", "TranslateTimeline", "CurveTimeline"},
    {"ShearTimeline", "ShearTimeline", "TranslateTimeline"},
    {"AttachmentTimeline", "AttachmentTimeline", "Timeline"},
    {"PathConstraintMixTimeline", "PathConstraintMixTimeline", "CurveTimeline"},
    {"PathConstraintPositionTimeline", "PathConstraintPositionTimeline", "CurveTimeline"},
    {"PathConstraintSpacingTimeline", "PathConstraintSpacingTimeline", "PathConstraintPositionTimeline"},
    {"SkeletonAnimation", "SkeletonAnimation", "SkeletonRenderer"},
    {"IkConstraintData", "IkConstraintData", "ConstraintData"},
    {"SwirlVertexEffect", "SwirlVertexEffect", "VertexEffect"},
    {"AnimationStateData", "AnimationStateData", nullptr},
    {"PointAttachment", "PointAttachment", "Attachment"},
    {"AnimationState", "AnimationState", nullptr},
    {"TrackEntry", "TrackEntry", nullptr},
    {"BoneData", "BoneData", nullptr},
    {"ScaleTimeline", "ScaleTimeline", "TranslateTimeline"},
    {"SkeletonData", "SkeletonData", nullptr},
    {"PathAttachment", "PathAttachment", "VertexAttachment"},
    {"TransformConstraint", "TransformConstraint", nullptr},
    {"BoundingBoxAttachment", "BoundingBoxAttachment", "VertexAttachment"},
    {"ClippingAttachment", "ClippingAttachment", "VertexAttachment"},
    {"DeformTimeline", "DeformTimeline", "CurveTimeline"},
    {"SkeletonBounds", "SkeletonBounds", nullptr},
    {"TransformConstraintData", "TransformConstraintData", "ConstraintData"},
    {"ColorTimeline", "ColorTimeline", "CurveTimeline"},
    {"PathConstraint", "PathConstraint", nullptr},
    {"TransformConstraintTimeline", "TransformConstraintTimeline", "CurveTimeline"},
    {"Bone", "Bone", nullptr},
    {"EventTimeline", "EventTimeline", "Timeline"},
    {"Skeleton", "Skeleton", nullptr},
    {"TwoColorTimeline", "TwoColorTimeline", "CurveTimeline"},
    {"Color", "Color", nullptr},
    {"DrawOrderTimeline", "DrawOrderTimeline", "Timeline"},
    {"RegionAttachment", "RegionAttachment", "Attachment"},
    {"IkConstraint", "IkConstraint", nullptr},
    {"RotateTimeline", "RotateTimeline", "CurveTimeline"},
    {"SlotData", "SlotData", nullptr},
    {"CacheModeAttachUtil", "CacheModeAttachUtil", "AttachUtilBase"},
    {"Skin", "Skin", nullptr},
    {"VertexEffectDelegate", "VertexEffectDelegate", nullptr},
    {"EventData", "EventData", nullptr},
    {"Event", "Event", nullptr},
    {"PathConstraintData", "PathConstraintData", "ConstraintData"},
};

// The mangled name of spine::<name>.
std::string typeKey(const char* name) { return "N5spine" + std::to_string(std::strlen(name)) + name + "E"; }

// Looks the class up by the key typeKey builds, so "Bone" is searched as "N5spine4BoneE" (prefix,
// length 4, name, closing "E"); callers assert the result is non-null before they use it.
se::Class* classOf(const char* native) { return JSBClassType::findClassByName(typeKey(native)); }

// Whether the script value is the object the wrapper stands for.
bool isObject(const se::Value& value, se::Object* object) {
    // Opens a V8 handle scope so the local handles made for the comparison are released when the
    // function returns.
    v8::HandleScope scope(se::ScriptEngine::getInstance()->_getIsolate());
    // StrictEquals compares object identity as script `===` does, so two wrappers of one JS object
    // match; a null object gives false instead of being dereferenced.
    return value.isObject() && object != nullptr && value.toObject()->_getJSObject()->StrictEquals(object->_getJSObject());
}

// Fixture over SpineBindingTest; each test starts with a running engine that has the spine module
// registered.
class SpineModule : public SpineBindingTest {
protected:
    void SetUp() override {
        // The base SetUp runs first so that the engine exists before any script is evaluated.
        SpineBindingTest::SetUp();
        // `spine.Skeleton` names the runtime skeleton, so the renderer's constructor can only be
        // reached through the prototype chain of SkeletonAnimation.
        eval("var anim = new spine.SkeletonAnimation();"
             "var Renderer = Object.getPrototypeOf(spine.SkeletonAnimation.prototype).constructor;");
    }

    // Every class registered under its type key with its script name and
    // parent, and reachable from the namespace object.
    static void expectEveryClassRegistered() {
        for (const ClassCase& c : kClasses) {
            se::Class* cls = classOf(c.native);
            // ASSERT returns from this helper only, and it does so before the null `cls` would be
            // dereferenced below.
            ASSERT_NE(cls, nullptr) << c.native;
            EXPECT_EQ(cls->getName(), c.script) << c.native;
            if (c.parent == nullptr) {
                // A class without a script parent must have no parent prototype at all.
                EXPECT_EQ(cls->getParentProto(), nullptr) << c.native;
            } else {
                // The parent must itself be registered before its prototype can be compared.
                ASSERT_NE(classOf(c.parent), nullptr) << c.parent;
                // Both the prototype link and the class-level subclass relation are checked,
                // because either one could be set without the other.
                EXPECT_EQ(cls->getParentProto(), classOf(c.parent)->getProto()) << c.native;
                EXPECT_TRUE(cls->isSubclassOf(classOf(c.parent))) << c.native;
            }
            // SkeletonRenderer has no property of its own on the namespace, because
            // `spine.Skeleton` belongs to the runtime class; it is found as the prototype above
            // SkeletonAnimation's.
            const std::string onNamespace = std::strcmp(c.native, "SkeletonRenderer") == 0
                                                ? "Object.getPrototypeOf(spine.SkeletonAnimation.prototype)"
                                                : std::string("spine.") + c.script + ".prototype";
            // The prototype seen from script must be the very object the class registered, not
            // just an equal-looking one.
            EXPECT_TRUE(isObject(eval(onNamespace), cls->getProto())) << c.native;
        }
    }
};

TEST_F(SpineModule, RegistersEveryClassUnderItsTypeWithItsParentAgainAfterARestart) {
    expectEveryClassRegistered();
    // The table has 60 entries, and two of them share the script name "Skeleton", so they give one
    // key. Together with four further function properties of the namespace, this makes 60 - 1 + 4
    // = 63.
    EXPECT_EQ(eval("Object.keys(spine).filter(function (k) { return typeof spine[k] === 'function'; }).length")
                  .toNumber(),
              static_cast<double>(std::size(kClasses)) - 1 + 4);
    // The runtime's skeleton keeps the name; the renderer's class is the
    // parent of "SkeletonAnimation" only.
    EXPECT_TRUE(isObject(eval("spine.Skeleton.prototype"), classOf("Skeleton")->getProto()));
    // The two classes that share the name "Skeleton" keep distinct prototypes.
    EXPECT_FALSE(eval("spine.Skeleton.prototype === Renderer.prototype").toBoolean());
    // `anim` inherits from both levels of the chain.
    EXPECT_TRUE(eval("anim instanceof Renderer && anim instanceof spine.SkeletonAnimation").toBoolean());
    // The renderer's method is inherited by the animation, not copied onto its prototype.
    EXPECT_TRUE(eval("anim.bindNodeProxy === Renderer.prototype.bindNodeProxy").toBoolean());

    // After a restart, registration must come out the same, including the parent links.
    restartAndWait();
    expectEveryClassRegistered();
}

TEST_F(SpineModule, NamespaceObjectIsReusedOrReplaced) {
    se::ScriptEngine* engine = se::ScriptEngine::getInstance();
    // The engine is cleaned up so that the callback below is added before the modules register
    // again.
    engine->cleanup();
    // Presets `spine` to a non-object (the number 5); the checks after start show that the module
    // replaced it with a namespace object.
    engine->addRegisterCallback([](se::Object* global) { return global->setProperty("spine", se::Value(5)); });
    jsb_register_all_modules();
    ASSERT_TRUE(engine->start());
    EXPECT_EQ(eval("typeof spine.SkeletonAnimation").toString(), "function");
    EXPECT_EQ(eval("typeof spine.initSkeletonData").toString(), "function");

    // This time `spine` is preset to an object; the module keeps that object, so its own property
    // `mine` survives next to the classes.
    ASSERT_TRUE(restartWithPresetObject("spine"));
    EXPECT_EQ(eval("spine.mine").toNumber(), 7);
    EXPECT_EQ(eval("typeof spine.SkeletonAnimation").toString(), "function");
    // Restores the default engine state for the tests that follow.
    restartAndWait();
}

TEST_F(SpineModule, WrappersReportTheFamilysMessages) {
    struct Case {
        const char* code;
        const char* message;
        // Used for the cases where a failure must stop before a later check would have printed
        // something.
        const char* absent; // a text that must not be printed, or null
    };
    const Case cases[] = {
        {"spine.SkeletonAnimation.prototype.setAnimation.call({}, 0, 'a', true)",
         "js_keel_spine_SkeletonAnimation_setAnimation : Invalid Native Object", nullptr},
        // No native object: the count is not looked at.
        {"spine.SkeletonAnimation.prototype.setAnimation.call({})",
         "js_keel_spine_SkeletonAnimation_setAnimation : Invalid Native Object", "wrong number"},
        {"Renderer.prototype.bindNodeProxy.call(new spine.Skeleton(), null)",
         "js_keel_spine_SkeletonRenderer_bindNodeProxy : Invalid Native Object", nullptr},
        {"anim.setAnimation(0, 'a')", "): wrong number of arguments: 2, was expecting 3\n", nullptr},
        {"anim.setAnimation(0, 'a', true, 1)", "): wrong number of arguments: 4, was expecting 3\n", nullptr},
        {"anim.setAnimation('zero', 'a', true)", "js_keel_spine_SkeletonAnimation_setAnimation : Error processing arguments",
         nullptr},
        // Pointer arguments must be objects of their class.
        {"anim.bindNodeProxy(anim)", "js_keel_spine_SkeletonRenderer_bindNodeProxy : Error processing arguments", nullptr},
        {"anim.setEffect(5)", "js_keel_spine_SkeletonRenderer_setEffect : Error processing arguments", nullptr},
        // Several forms: the count alone.
        {"new Renderer(1, 2, 3, 4, 5)", "): wrong number of arguments: 5\n", "was expecting"},
        {"new Renderer('a.json', 'a.atlas', 'big')", "): wrong number of arguments: 3\n", "was expecting"},
        {"new Renderer(anim)", "): wrong number of arguments: 1\n", "was expecting"},
    };
    // Every message names this source file in its location part.
    const std::string source = "scripting/js-bindings/auto/jsb_keel_spine_auto";
    for (const Case& c : cases) {
        se::Value result;
        // Captures stderr while the code runs and keeps the call's result.
        const std::string err = stderrOf(c.code, &result);
        EXPECT_NE(err.find(c.message), std::string::npos) << c.code << "\n" << err;
        // Each failing wrapper also prints an "invoke" line after its own message.
        EXPECT_NE(err.find("[ERROR] Failed to invoke js_keel_spine_"), std::string::npos) << c.code << "\n" << err;
        EXPECT_NE(err.find(source), std::string::npos) << c.code << "\n" << err;
        if (c.absent != nullptr) {
            EXPECT_EQ(err.find(c.absent), std::string::npos) << c.code << "\n" << err;
        }
        // A failing method call gives undefined; a construction still returns an object, so its
        // result is not checked here.
        if (std::strncmp(c.code, "new ", 4) != 0) {
            EXPECT_TRUE(result.isUndefined()) << c.code;
        }
    }
    // The refused `bindNodeProxy(anim)` left the animation without a node proxy.
    EXPECT_EQ(nativeOf<spine::SkeletonAnimation>("anim")->getNodeProxy(), nullptr);
    // Two whole messages.
    EXPECT_THAT(stderrOf("anim.setAnimation(0, 'a')"),
                testing::MatchesRegex("\\[ERROR\\] \\(" + source +
                                      ", [0-9]+\\): wrong number of arguments: 2, was expecting 3\n"
                                      "\\[ERROR\\] Failed to invoke js_keel_spine_SkeletonAnimation_setAnimation, "
                                      "location: " +
                                      source + ":[0-9]+\n"));
    // An argument failure prints a header with file, line and function, then the message, then the
    // invoke line.
    EXPECT_THAT(stderrOf("anim.setEffect({})"),
                testing::MatchesRegex("jsb: ERROR: File " + source +
                                      ": Line: [0-9]+, Function: js_keel_spine_SkeletonRenderer_setEffect\n"
                                      "js_keel_spine_SkeletonRenderer_setEffect : Error processing arguments"
                                      "\\[ERROR\\] Failed to invoke js_keel_spine_SkeletonRenderer_setEffect, "
                                      "location: " +
                                      source + ":[0-9]+\n"));
}

TEST_F(SpineModule, ArgumentsConvertAsTheirTypeWordsSay) {
    // Loads the "words" data and gives `anim` a skeleton and an animation state, so setAnimation
    // can reach real tracks.
    loadData("words");
    eval("spine.initSkeletonRenderer(anim, 'words');");
    auto* animation = nativeOf<spine::SkeletonAnimation>("anim");
    ASSERT_NE(animation->getState(), nullptr);
    // int from true, std::string from a number, bool from the string "false".
    EXPECT_EQ(stderrOf("anim.setAnimation(true, 'a', 'false')"), "");
    // `true` became track 1, and the non-empty string "false" converted to a true loop flag.
    spine::TrackEntry* entry = animation->getState()->getCurrent(1);
    ASSERT_NE(entry, nullptr);
    EXPECT_TRUE(entry->getLoop());
    // Numbers become text as "%.17g" does it.
    const Call missing = callWithOutput("anim.setAnimation(0, 0.1, 0.5)");
    EXPECT_NE(missing.out.find("Spine: Animation not found: 0.10000000000000001"), std::string::npos) << missing.out;
    EXPECT_TRUE(missing.result.isNull());
    EXPECT_EQ(missing.err, "");
    // bool from 0.5 (its 32-bit truncation is 0).
    eval("anim.setAnimation(2, 'b', 0.5);");
    ASSERT_NE(animation->getState()->getCurrent(2), nullptr);
    EXPECT_FALSE(animation->getState()->getCurrent(2)->getLoop());
    // An int far beyond 32 bits saturates (the track is then refused with a log line).
    EXPECT_EQ(stderrOf("anim.setAnimation(1e10, 'a', true)"), "");
    // NaN converts to track 0, which is why "b" is found on track 0 below.
    EXPECT_EQ(stderrOf("anim.setAnimation(NaN, 'b', true)"), "");
    EXPECT_EQ(animation->getState()->getCurrent(0)->getAnimation()->getName().buffer(), std::string("b"));
}

TEST_F(SpineModule, ConstructorsTakeTheirFormsAndCallCtorOnlyWhenItIsAFunction) {
    loadData("forms");
    auto* data = nativeOf<spine::SkeletonData>("data");
    ASSERT_NE(data, nullptr);
    // One skeleton stays the test's, the other goes to the renderer that owns it.
    auto* skeleton = new spine::Skeleton(data);
    // This skeleton is passed with the owning flag, and the renderer's destroy frees it.
    auto* owned = new spine::Skeleton(data);
    se::Object* global = se::ScriptEngine::getInstance()->getGlobalObject();
    se::Value value;
    ASSERT_TRUE(native_ptr_to_seval(skeleton, &value));
    global->setProperty("sk", value);
    ASSERT_TRUE(native_ptr_to_seval(owned, &value));
    global->setProperty("owned", value);
    // Drops this local value so that only the globals keep the wrappers alive.
    value.setUndefined();
    // The hook records the argument count of every construction, so the calls made can be counted
    // and checked.
    eval("var calls = [];"
         "Renderer.prototype._ctor = function () { calls.push(arguments.length); };");

    struct Case {
        const char* code;
        // Whether a native renderer was attached to the script object; `skeleton` is the one it
        // must show.
        bool made;
        spine::Skeleton* skeleton;
    };
    const Case cases[] = {
        {"new Renderer()", true, nullptr},
        {"new Renderer(sk)", true, skeleton},
        {"new Renderer(sk, false, false, false)", true, skeleton},
        {"new Renderer(owned, true)", true, owned},
        {"new Renderer(null, true)", true, nullptr},
        // A file and an atlas that is none: made, without a skeleton.
        {"new Renderer('missing.json', null)", true, nullptr},
        {"new Renderer('missing.json', 'missing.atlas', 2)", true, nullptr},
        {"new Renderer(7)", false, nullptr},
        {"new Renderer(anim, true)", true, nullptr}, // the text forms take any first argument
        {"new Renderer(1, 2, 3, 4, 5)", false, nullptr},
    };
    // Watches the script object of `owned` so its native pointer and roots can be checked after
    // its renderer frees it.
    const HeldWrapper ownedObject("owned");
    int expectedCalls = 0;
    for (const Case& c : cases) {
        // `var r` keeps the latest object reachable until it is released below.
        const Call made = callWithOutput(std::string("var r = ") + c.code + "; r");
        ASSERT_TRUE(made.result.isObject()) << c.code;
        // The private data is null when no constructor form matched.
        auto* renderer = static_cast<spine::SkeletonRenderer*>(made.result.toObject()->getPrivateData());
        EXPECT_EQ(renderer != nullptr, c.made) << c.code << "\n" << made.err;
        if (renderer != nullptr) {
            EXPECT_EQ(renderer->getSkeleton(), c.skeleton) << c.code;
            // Each renderer has a reference count of 1 and is destroyed here, so the owning one
            // frees `owned` inside this loop.
            EXPECT_EQ(renderer->getReferenceCount(), 1) << c.code;
            renderer->destroy();
        }
        ++expectedCalls;
        // `_ctor` runs for every construction, including the ones that made no native object.
        EXPECT_EQ(eval("calls.length").toNumber(), expectedCalls) << c.code;
    }
    // The last case passed five arguments, and `_ctor` received all five.
    EXPECT_EQ(eval("calls[calls.length - 1]").toNumber(), 5);
    eval("r = null;");
    // The owning renderer's destroy freed its skeleton, and the script
    // object let go of it.
    EXPECT_EQ(ownedObject.native(), nullptr);
    EXPECT_EQ(ownedObject.roots(), 0u);
    // `sk` is still rooted once by its global.
    EXPECT_EQ(rootsOf("sk"), 1u);

    // "_ctor" that is not a function is not called.
    eval("Renderer.prototype._ctor = 5;");
    // With `_ctor` set to a number, construction still succeeds and prints nothing.
    const Call plain = call("new Renderer()");
    EXPECT_TRUE(plain.result.isObject());
    EXPECT_EQ(plain.err, "");
    // Removes the hook so that the later constructions run without it.
    eval("delete Renderer.prototype._ctor;");

    // The default constructors ignore their arguments.
    for (const char* code : {"new spine.SkeletonAnimation(1, 2)", "new spine.VertexEffectDelegate(1, 2, 3)",
                             "new spine.RealTimeAttachUtil('x')", "new spine.CacheModeAttachUtil()",
                             "new spine.SkeletonDataMgr(null)"}) {
        const Call made = call(code);
        ASSERT_TRUE(made.result.isObject()) << code;
        // Each of these constructions attaches a native object, whatever arguments it gets.
        EXPECT_NE(made.result.toObject()->getPrivateData(), nullptr) << code;
        EXPECT_EQ(made.err, "") << code;
    }
    // Renderers made here are gone, with everything they own, after a collection.
    eval("sk = null; owned = null;");
    // The collection releases everything the renderers made in this test, so `skeleton` is deleted
    // only after it.
    collectAndDrain();
    delete skeleton;
}

} // namespace
} // namespace keeltest
