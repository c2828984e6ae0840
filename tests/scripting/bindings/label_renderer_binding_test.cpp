// jsb.LabelRenderer: the class, its messages, the shared blocks "init" makes
// and binds (and makes anew on a second init, under AddressSanitizer), the
// published field tables, the stored component and the native's lifetime.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "EngineFixture.h"
#include "renderer/core/EffectVariant.h"
#include "renderer/label/LabelRenderer.h"
#include "scripting/js-bindings/auto/jsb_keel_auto.hpp"
#include "scripting/js-bindings/manual/jsb_global.h"
#include "scripting/js-bindings/manual/jsb_label_renderer_manual.h"

namespace keeltest {
namespace {

using keel::LabelRenderer;
using testing::HasSubstr;

const std::string kMono = "/usr/share/fonts/truetype/dejavu/DejaVuSansMono.ttf";

class LabelRendererBinding : public EngineTest {
protected:
    void SetUp() override {
        prepareStart();
        engine()->addRegisterCallback(jsb_register_global_variables);
        engine()->addRegisterCallback(register_all_engine);
        // The hand-written engine bindings' label steps, in their order.
        engine()->addRegisterCallback([](se::Object* global) {
            register_label_renderer_init();
            register_label_renderer_fields(global);
            return true;
        });
        ASSERT_TRUE(engine()->start());
    }

    // The native renderer of a global script object.
    LabelRenderer* nativeOf(const char* name) {
        se::Value value = global(name);
        return value.isObject() ? static_cast<LabelRenderer*>(value.toObject()->getPrivateData()) : nullptr;
    }
};

TEST_F(LabelRendererBinding, InitMakesTheBlocksWithTheirInitialValues) {
    eval("var r = new jsb.LabelRenderer(); var component = {}; r.init(component);"
         "var cfg = new DataView(r._cfg); var layout = new DataView(r._layout);");
    EXPECT_EQ(eval("r._cfg.byteLength").toInt32(), 12);
    EXPECT_EQ(eval("r._layout.byteLength").toInt32(), 60);
    EXPECT_EQ(eval("cfg.getInt32(0, true)").toInt32(), -1);
    EXPECT_EQ(eval("cfg.getFloat32(4, true)").toFloat(), 20.0f);
    EXPECT_EQ(eval("cfg.getFloat32(8, true)").toFloat(), 0.0f);
    EXPECT_EQ(eval("layout.getFloat32(20, true)").toFloat(), 0.5f);
    EXPECT_EQ(eval("layout.getFloat32(24, true)").toFloat(), 0.5f);
    EXPECT_EQ(eval("layout.getInt32(36, true)").toInt32(), -1);
    // Every other byte is 0; valign and halign are 1.
    EXPECT_EQ(eval("var others = [];"
                   "for (var i = 0; i < 60; ++i) {"
                   "  if ((i >= 20 && i < 28) || (i >= 36 && i < 40)) continue;"
                   "  others.push(layout.getUint8(i));"
                   "}"
                   "others.join('')")
                  .toString(),
              std::string(20, '0') + std::string(8, '0') + std::string(16, '0') + "11" + "00");

    // The native side reads the very same bytes.
    LabelRenderer* renderer = nativeOf("r");
    ASSERT_NE(renderer, nullptr);
    EXPECT_TRUE(renderer->isBound());
    EXPECT_EQ(renderer->getUpdateFlags(), 0xFFFFFFFFu);
    eval("cfg.setInt32(0, 5, true)");
    EXPECT_EQ(renderer->getUpdateFlags(), 5u);
    EXPECT_TRUE(eval("r.getJsComponent() === component").toBoolean());
}

TEST_F(LabelRendererBinding, WrongCallsPrintTheirMessagesAndChangeNothing) {
    eval("var r = new jsb.LabelRenderer(); var plain = {};");
    struct Case {
        const char* code;
        const char* message;
    };
    const Case cases[] = {
        {"r.init()",
         "[ERROR] (scripting/js-bindings/manual/jsb_keel_manual, 669): wrong number of arguments: 0, was expecting 1\n"
         "[ERROR] Failed to invoke js_engine_LabelRenderer_init, location: "
         "scripting/js-bindings/manual/jsb_keel_manual:672\n"},
        {"r.init(5)", "wrong number of arguments: 1, was expecting 1"},
        {"jsb.LabelRenderer.prototype.init({})", "js_engine_LabelRenderer_init : Invalid Native Object"},
        {"r.setEffect(plain)", "js_engine_LabelRenderer_setEffect : Error processing arguments"},
        // A bound object of another class is not an effect or a node.
        {"r.setEffect(new jsb.LabelRenderer())", "js_engine_LabelRenderer_setEffect : Error processing arguments"},
        {"r.bindNodeProxy(new jsb.LabelRenderer())",
         "js_engine_LabelRenderer_bindNodeProxy : Error processing arguments"},
        {"r.setJsComponent(5)", "js_engine_LabelRenderer_setJsComponent : Error processing arguments"},
        {"r.render(1)", "wrong number of arguments: 1, was expecting 0"},
        {"r.getJsComponent(1)", "wrong number of arguments: 1, was expecting 0"},
        {"r.setEffect()", "wrong number of arguments: 0, was expecting 1"},
        {"jsb.LabelRenderer.prototype.render()", "js_engine_LabelRenderer_render : Invalid Native Object"},
    };
    for (const Case& c : cases) {
        EXPECT_THAT(errorsOf(c.code), HasSubstr(c.message)) << c.code;
    }
    EXPECT_TRUE(eval("r._cfg === undefined && r._layout === undefined").toBoolean());
    EXPECT_FALSE(nativeOf("r")->isBound());
    EXPECT_TRUE(eval("r.getJsComponent() === null").toBoolean());
    // Null and undefined are "none", without a message.
    EXPECT_EQ(errorsOf("r.setEffect(null); r.bindNodeProxy(undefined); r.setJsComponent(null); r.render()"), "");
}

TEST_F(LabelRendererBinding, TheComponentIsTheScriptObjectItselfAndIsKeptAlive) {
    eval("var r = new jsb.LabelRenderer();"
         "r.setJsComponent({name: 'first'});");
    collectGarbage();
    EXPECT_EQ(eval("r.getJsComponent().name").toString(), "first");
    eval("var second = {name: 'second'}; r.setJsComponent(second);");
    EXPECT_TRUE(eval("r.getJsComponent() === second").toBoolean());
    eval("r.setJsComponent(undefined)");
    EXPECT_TRUE(eval("r.getJsComponent() === null").toBoolean());
}

TEST_F(LabelRendererBinding, ASecondInitBindsNewBlocksAndTheOldOnesMayGo) {
    eval("var component = {node: {}};"
         "var r = new jsb.LabelRenderer(); r.init(component);"
         "r.string = 'Hello'; r.fontPath = '" + kMono + "';"
         "var oldCfg = r._cfg;"
         "r.init(component);"
         "var cfg = new DataView(r._cfg);");
    EXPECT_FALSE(eval("oldCfg === r._cfg").toBoolean());
    EXPECT_EQ(eval("cfg.getInt32(0, true)").toInt32(), -1);

    LabelRenderer* renderer = nativeOf("r");
    ASSERT_NE(renderer, nullptr);
    auto* effect = new keel::renderer::EffectVariant();
    eval("cfg.setInt32(0, 0, true); new DataView(oldCfg).setInt32(0, 0, true);");
    renderer->setEffect(effect);
    // The effect flag went into the new block only.
    EXPECT_EQ(eval("cfg.getInt32(0, true)").toInt32(), 4);
    EXPECT_EQ(eval("new DataView(oldCfg).getInt32(0, true)").toInt32(), 0);

    // The scripts drop and replace every buffer; the native keeps reading
    // the blocks it holds (AddressSanitizer sees any freed read).
    eval("oldCfg = null; r._cfg = new ArrayBuffer(1); r._layout = null;");
    collectGarbage();
    renderer->render();
    ASSERT_NE(renderer->getLayout(), nullptr);
    EXPECT_EQ(renderer->getUpdateFlags(), 0u);
    // Again, while a layout built on the blocks exists.
    eval("r.init(component); r._cfg = null; r._layout = null;");
    collectGarbage();
    renderer->render();
    EXPECT_EQ(renderer->getUpdateFlags(), 0u);
    renderer->setEffect(nullptr);
    effect->release();
}

// The content size call runs script inside a render: a script that binds
// new blocks or renders again from there leaves the running layout intact.
TEST_F(LabelRendererBinding, ScriptsRunInsideARenderMayInitAgain) {
    eval("var calls = 0;"
         "var r = new jsb.LabelRenderer();"
         "var component = {node: {setContentSize: function(w, h) {"
         "  if (++calls > 1) return;"
         "  r.render(); r.init(component); r._cfg = null; r._layout = null; }}};"
         "r.init(component); r.string = 'Hello'; r.fontPath = '" + kMono + "';");
    LabelRenderer* renderer = nativeOf("r");
    auto* effect = new keel::renderer::EffectVariant();
    renderer->setEffect(effect);
    renderer->render();
    collectGarbage();
    EXPECT_EQ(eval("calls").toInt32(), 1);
    // The init from inside dropped the layout; the next render builds it on
    // the new blocks.
    renderer->render();
    EXPECT_NE(renderer->getLayout(), nullptr);
    // Built (one call), then laid out again for the text flag (another).
    EXPECT_EQ(eval("calls").toInt32(), 3);
    renderer->setEffect(nullptr);
    effect->release();
}

TEST_F(LabelRendererBinding, FieldTablesDescribeBothBlocks) {
    EXPECT_TRUE(eval("jsb.__isLittleEndian__ === true").toBoolean());
    EXPECT_EQ(eval("JSON.stringify(jsb.LabelRenderer._cfgFields)").toString(),
              "{\"updateFlags\":{\"type\":\"int32\",\"offset\":0,\"size\":4},"
              "\"fontSize\":{\"type\":\"float\",\"offset\":4,\"size\":4},"
              "\"fontSizeRetina\":{\"type\":\"float\",\"offset\":8,\"size\":4}}");
    EXPECT_EQ(eval("Object.keys(jsb.LabelRenderer._layoutFields).join()").toString(),
              "lineHeight,outlineSize,spaceX,width,height,anchorX,anchorY,shadowX,shadowY,shadowBlur,"
              "shadowColor,color,outlineColor,wrap,bold,italic,underline,valign,halign,overflow");
    EXPECT_EQ(eval("JSON.stringify(jsb.LabelRenderer._layoutFields.overflow)").toString(),
              "{\"type\":\"int8\",\"offset\":58,\"size\":1}");
    EXPECT_EQ(eval("JSON.stringify(jsb.LabelRenderer._layoutFields.shadowColor)").toString(),
              "{\"type\":\"Color4B\",\"offset\":40,\"size\":4}");
}

TEST_F(LabelRendererBinding, CtorGivesAScriptMadeObjectOneRendererOnly) {
    eval("var args = null;"
         "function Sub() {}"
         "Sub.prototype = Object.create(jsb.LabelRenderer.prototype);"
         "Sub.prototype._ctor = function(a, b) { args = [a, b]; };"
         "var s = new Sub(); s.ctor(1, 2);");
    EXPECT_EQ(eval("args.join()").toString(), "1,2");
    EXPECT_TRUE(eval("s.getJsComponent() === null").toBoolean());
    LabelRenderer* first = nativeOf("s");
    ASSERT_NE(first, nullptr);
    // A second ctor would orphan the first renderer: refused.
    EXPECT_THAT(errorsOf("s.ctor()"), HasSubstr("Failed to invoke js_engine_LabelRenderer_ctor"));
    EXPECT_EQ(nativeOf("s"), first);
    // The class constructor calls "_ctor" with its arguments too.
    eval("jsb.LabelRenderer.prototype._ctor = function(a) { args = [a]; }; new jsb.LabelRenderer(7);"
         "delete jsb.LabelRenderer.prototype._ctor;");
    EXPECT_EQ(eval("args.join()").toString(), "7");
}

TEST_F(LabelRendererBinding, CollectingTheScriptObjectReleasesTheRenderer) {
    eval("var r = new jsb.LabelRenderer(); r.init({});");
    LabelRenderer* renderer = nativeOf("r");
    ASSERT_NE(renderer, nullptr);
    renderer->retain();
    EXPECT_EQ(renderer->getReferenceCount(), 2);
    eval("r = null;");
    collectGarbage();
    EXPECT_EQ(renderer->getReferenceCount(), 1);
    // The blocks it held are still there to read.
    EXPECT_EQ(renderer->getUpdateFlags(), 0xFFFFFFFFu);
    renderer->release();
}

} // namespace
} // namespace keeltest
