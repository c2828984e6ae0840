// The middleware manager and texture record as the scripts reach them.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>

#include "EngineFixture.h"
#include "editor-support/middleware/MiddlewareManager.h"
#include "editor-support/middleware/Texture2D.h"
#include "scripting/js-bindings/auto/jsb_gfx_auto.hpp"
#include "scripting/js-bindings/auto/jsb_keel_editor_support_auto.hpp"

namespace keeltest {
namespace {

using keel::middleware::MiddlewareManager;
using keel::middleware::Texture2D;
using testing::HasSubstr;
using testing::Not;

// Registers the gfx classes as well as the editor-support ones, since the texture tests pass
// gfx.Texture2D and gfx.VertexBuffer objects to middleware.Texture2D. Start must succeed before
// any eval.
class MiddlewareBindings : public EngineTest {
protected:
    void SetUp() override {
        prepareStart();
        engine()->addRegisterCallback(register_all_gfx);
        engine()->addRegisterCallback(register_all_keel_editor_support);
        ASSERT_TRUE(engine()->start());
    }
};

// Both getInstance calls return one script object that wraps the native singleton. Collecting that
// object leaves the singleton in place, and a later getInstance wraps it again, so update and
// render print nothing.
TEST_F(MiddlewareBindings, GetInstanceIsOneObjectAndItsCollectionLeavesTheManager) {
    EXPECT_TRUE(eval("var mm = middleware.MiddlewareManager; var a = mm.getInstance(); a === mm.getInstance()")
                    .toBoolean());
    MiddlewareManager* instance = nativeOf<MiddlewareManager>("a");
    EXPECT_EQ(instance, MiddlewareManager::getInstance());
    eval("a = null");
    collectGarbage();
    EXPECT_EQ(MiddlewareManager::getInstance(), instance);
    EXPECT_EQ(errorsOf("mm.getInstance().update(0); mm.getInstance().render(0);"), "");
    EXPECT_EQ(nativeOf<MiddlewareManager>("mm.getInstance()"), instance);
}

// A manager made by a script constructor is a separate native. It is listed in
// se::NonRefNativePtrCreatedByCtorMap while its object lives, and collecting the object removes
// the entry.
TEST_F(MiddlewareBindings, ANewManagerIsSeparateAndGoesWithItsObject) {
    MiddlewareManager* made = nativeOf<MiddlewareManager>("var m = new middleware.MiddlewareManager(); m");
    ASSERT_NE(made, nullptr);
    EXPECT_NE(made, MiddlewareManager::getInstance());
    EXPECT_NE(se::NonRefNativePtrCreatedByCtorMap::find(made), se::NonRefNativePtrCreatedByCtorMap::end());
    eval("m.update(0.5); m = null");
    collectGarbage();
    EXPECT_EQ(se::NonRefNativePtrCreatedByCtorMap::find(made), se::NonRefNativePtrCreatedByCtorMap::end());
}

// destroyInstance unbinds the object a script still holds, so calls on it report an invalid
// native. The next getInstance returns a new object for the new singleton.
TEST_F(MiddlewareBindings, DestroyInstanceUnbindsTheObjectAScriptKept) {
    eval("var kept = middleware.MiddlewareManager.getInstance(); middleware.MiddlewareManager.destroyInstance();");
    EXPECT_THAT(errorsOf("kept.render(0)"),
                HasSubstr("js_keel_editor_support_MiddlewareManager_render : Invalid Native Object"));
    EXPECT_FALSE(eval("kept === middleware.MiddlewareManager.getInstance()").toBoolean());
    EXPECT_EQ(nativeOf<MiddlewareManager>("middleware.MiddlewareManager.getInstance()"),
              MiddlewareManager::getInstance());
}

TEST_F(MiddlewareBindings, GenerateModuleIDCountsOnFromTheNativeCounter) {
    const uint32_t before = MiddlewareManager::generateModuleID();
    // The native call above advances the shared counter, so the script call must return the
    // following value. The test expects 255 to wrap to 1: before 7 expects 8, and before 255
    // expects 1.
    const uint32_t next = before == 255 ? 1 : before + 1;
    EXPECT_EQ(eval("middleware.MiddlewareManager.generateModuleID()").toUint32(), next);
}

TEST_F(MiddlewareBindings, NativeTextureIsNullThenTheSameScriptObject) {
    // getNativeTexture stays null until a texture is set, then returns the very object passed in.
    EXPECT_TRUE(eval("var t = new middleware.Texture2D(); t.getNativeTexture() === null").toBoolean());
    EXPECT_TRUE(eval("var g = new gfx.Texture2D(); t.setNativeTexture(g); t.getNativeTexture() === g").toBoolean());
    auto* gpuTexture = nativeOf<keel::renderer::Texture2D>("g");
    EXPECT_EQ(nativeOf<Texture2D>("t")->getNativeTexture(), gpuTexture);
    // Once that object is gone, the record's texture gets a new one of its own class.
    eval("g = null");
    // Only the script object g is collected; the native texture stays with the record, as the
    // pointer check below shows. getNativeTexture therefore makes one new gfx.Texture2D object for
    // it and returns that same object on the next call.
    collectGarbage();
    EXPECT_TRUE(eval("var again = t.getNativeTexture(); again instanceof gfx.Texture2D && again === "
                     "t.getNativeTexture()")
                    .toBoolean());
    EXPECT_EQ(nativeOf<keel::renderer::Texture2D>("again"), gpuTexture);
    // Null clears the texture without a message.
    EXPECT_EQ(errorsOf("t.setNativeTexture(null)"), "");
    EXPECT_TRUE(eval("t.getNativeTexture() === null").toBoolean());
}

// Each rejected argument prints the wrapper's argument error and leaves the texture set earlier
// unchanged. The rejected arguments are another class's bound object, a plain object and a number.
TEST_F(MiddlewareBindings, AnObjectOfAnotherClassIsNoRendererTexture) {
    eval("var t = new middleware.Texture2D(); var g = new gfx.Texture2D(); t.setNativeTexture(g);");
    for (const char* wrong : {"new middleware.Texture2D()", "new gfx.VertexBuffer()", "{}", "7"}) {
        EXPECT_THAT(errorsOf(std::string("t.setNativeTexture(") + wrong + ")"),
                    HasSubstr("js_keel_editor_support_Texture2D_setNativeTexture : Error processing arguments"))
            << wrong;
        EXPECT_TRUE(eval("t.getNativeTexture() === g").toBoolean()) << wrong;
    }
}

TEST_F(MiddlewareBindings, TexParamCallbackGetsFiveNumbersAndANonFunctionClearsIt) {
    eval("var t = new middleware.Texture2D(); t.setRealTextureIndex(3); var seen = null;"
         "t.setTexParamCallback(function (i, min, mag, s, w) { seen = [this === t, i, min, mag, s, w].join(); });");
    Texture2D* texture = nativeOf<Texture2D>("t");
    texture->setTexParameters({9729, 9728, 33071, 10497});
    EXPECT_EQ(eval("seen").toString(), "true,3,9729,9728,33071,10497");
    // A non-function clears the callback without a message, so the next setTexParameters leaves
    // seen null.
    EXPECT_EQ(errorsOf("seen = null; t.setTexParamCallback(42);"), "");
    texture->setTexParameters({1, 2, 3, 4});
    EXPECT_TRUE(eval("seen === null").toBoolean());
}

TEST_F(MiddlewareBindings, ARecordKeptAcrossARestartCallsNoScriptOfTheEndedRun) {
    eval("var t = new middleware.Texture2D(); var calls = 0; t.setTexParamCallback(function () { ++calls; });");
    Texture2D* texture = nativeOf<Texture2D>("t");
    // retain keeps the native record alive through cleanup. After SetUp starts a new run,
    // setTexParameters must return normally without calling the ended run's callback, and typeof
    // calls shows that the new global never had that variable.
    texture->retain(); // as an atlas page holds it
    engine()->cleanup();
    SetUp();
    texture->setTexParameters({1, 2, 3, 4});
    EXPECT_EQ(eval("typeof calls").toString(), "undefined");
    texture->release();
}

TEST_F(MiddlewareBindings, SetTexParametersNeverConvertsAndCountsAreChecked) {
    eval("var t = new middleware.Texture2D(); t.setPixelsWide(64); t.setPixelsHigh(32);");
    // An object, a number and null are all rejected; each prints the file line, the argument error
    // and the failed-invoke line.
    for (const char* argument : {"{minFilter: 1}", "1", "null"}) {
        const std::string err = errorsOf(std::string("t.setTexParameters(") + argument + ")");
        EXPECT_THAT(err, HasSubstr("jsb: ERROR: File scripting/js-bindings/auto/jsb_keel_editor_support_auto: Line: "));
        EXPECT_THAT(err, HasSubstr("js_keel_editor_support_Texture2D_setTexParameters : Error processing arguments"));
        EXPECT_THAT(err, HasSubstr("[ERROR] Failed to invoke js_keel_editor_support_Texture2D_setTexParameters, "
                                   "location: scripting/js-bindings/auto/jsb_keel_editor_support_auto:"));
    }
    const struct {
        const char* call;
        const char* message;
    } counts[] = {
        {"t.setPixelsWide()", "wrong number of arguments: 0, was expecting 1"},
        {"t.setTexParameters()", "wrong number of arguments: 0, was expecting 1"},
        {"t.setTexParamCallback()", "wrong number of arguments: 0, was expecting 1"},
        {"t.getPixelsHigh(1)", "wrong number of arguments: 1, was expecting 0"},
        {"t.getNativeTexture(1, 2)", "wrong number of arguments: 2, was expecting 0"},
        {"middleware.MiddlewareManager.getInstance().update()", "wrong number of arguments: 0, was expecting 1"},
        {"middleware.MiddlewareManager.generateModuleID(1)", "wrong number of arguments: 1, was expecting 0"},
    };
    for (const auto& c : counts) {
        const std::string err = errorsOf(c.call);
        // Every count error starts with the file-and-line prefix of the editor-support bindings.
        EXPECT_THAT(err, HasSubstr("[ERROR] (scripting/js-bindings/auto/jsb_keel_editor_support_auto, ")) << c.call;
        EXPECT_THAT(err, HasSubstr(c.message)) << c.call;
    }
    EXPECT_EQ(eval("t.getPixelsWide() + 'x' + t.getPixelsHigh()").toString(), "64x32");
    // A method called on an object with no native reports an invalid native object.
    EXPECT_THAT(errorsOf("t.getPixelsWide.call({})"),
                HasSubstr("js_keel_editor_support_Texture2D_getPixelsWide : Invalid Native Object"));
}

} // namespace
} // namespace keeltest
