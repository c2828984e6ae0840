// Effects, variants, the program library and the renderers: constructor
// forms, per-pass defaults, the records getters hand out, object identity,
// refused null and foreign objects, and the library's lifetime.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>

#include "EffectsBindingTest.h"
#include "renderer/core/EffectVariant.h"
#include "renderer/core/ForwardRenderer.h"
#include "scripting/js-bindings/manual/jsb_conversions.h"
#include "scripting/js-bindings/manual/jsb_conversions_renderer.h"

namespace keeltest {
namespace {

using keel::renderer::BaseRenderer;
using keel::renderer::Effect;
using keel::renderer::EffectVariant;
using keel::renderer::Pass;
using keel::renderer::ProgramLib;
using keel::renderer::Technique;
using testing::HasSubstr;

// Two passes with a colour property and a define, as an effect asset has them.
const char* const kTwoPasses = R"([{_passes: [0, 1].map(function (i) { return {
    _programName: 'unlit', _stage: i ? 'transparent' : 'opaque',
    _properties: {color: {name: 'color', type: 16, value: new Float32Array([1, 0.5, 0.25, i])}},
    _defines: {USE_TINT: true},
    _cullMode: 1028, _blend: true, _blendEq: 32775, _blendSrc: 770, _blendDst: 771,
    _blendAlphaEq: 32775, _blendSrcAlpha: 770, _blendDstAlpha: 771, _blendColor: 5,
    _depthTest: true, _depthWrite: true, _depthFunc: 515,
    _stencilFuncFront: 514, _stencilRefFront: 1, _stencilMaskFront: 7, _stencilFailOpFront: 7681,
    _stencilZFailOpFront: 7681, _stencilZPassOpFront: 7681, _stencilWriteMaskFront: 7,
    _stencilFuncBack: 514, _stencilRefBack: 1, _stencilMaskBack: 7, _stencilFailOpBack: 7681,
    _stencilZFailOpBack: 7681, _stencilZPassOpBack: 7681, _stencilWriteMaskBack: 7}; })}])";

// This fixture adds a two-pass Effect bound to the script global "effect". `_effect` keeps its raw
// pointer so tests can read pass state natively.
class EffectBindings : public EffectsBindingTest {
protected:
    void SetUp() override {
        EffectsBindingTest::SetUp();
        // An effect the way the hand-written `init` builds one, owned by the
        // script object "effect".
        keel::RefVector<Technique> techniques;
        // The script array from kTwoPasses becomes one native Technique with two passes; they
        // differ only in stage and in the last colour component.
        ASSERT_TRUE(seval_to_EffectAsset(eval(kTwoPasses), &techniques));
        auto* effect = new Effect();
        effect->init(techniques);
        se::Value value;
        // Binding comes before release(), so the script object holds the effect before the
        // reference from `new` is given up.
        ASSERT_TRUE(native_ptr_to_seval(effect, &value));
        effect->release();
        engine()->getGlobalObject()->setProperty("effect", value);
        // Only the raw address is kept. Tests that drop `effect` use it afterwards only as a map
        // key.
        _effect = effect;
    }

    Effect* _effect = nullptr;
};

TEST_F(EffectBindings, VariantConstructorFormsAndCtorHook) {
    // The hook is installed on the prototype before any construction, so every constructor call
    // below is counted.
    eval("var ctorCalls = 0; renderer.EffectVariant.prototype._ctor = function () { ++ctorCalls; };");
    // Each row gives the constructor form, whether `v` should end up with a native, and the
    // expected error text, or null for success.
    const struct {
        const char* code;
        bool bound;
        const char* message;
    } cases[] = {
        {"new renderer.EffectVariant()", true, nullptr},
        {"new renderer.EffectVariant(effect)", true, nullptr},
        {"new renderer.EffectVariant(null)", true, nullptr},
        {"new renderer.EffectVariant(effect, 1)", false, "wrong number of arguments: 2\n"},
        {"new renderer.EffectVariant(5)", false, "wrong number of arguments: 1\n"},
        {"new renderer.EffectVariant(new renderer.Light())", false, "wrong number of arguments: 1\n"},
    };
    int calls = 0;
    for (const auto& c : cases) {
        const std::string err = errorsOf(std::string("var v = ") + c.code);
        // The hook runs once per construction whether the arguments are accepted or not. So after
        // row four, which is refused, ctorCalls is 4.
        EXPECT_EQ(eval("ctorCalls").toInt32(), ++calls) << c.code;
        // A refused form still assigns `v` an object, but one with no native. Its getEffect
        // reaches the wrapper and reports an invalid native.
        EXPECT_EQ(nativeOf<EffectVariant>("v") != nullptr, c.bound) << c.code;
        if (c.message != nullptr) {
            // A single argument that is neither null nor an Effect, such as 5 or a Light, matches
            // no form and is reported as a wrong count of 1.
            EXPECT_THAT(err, HasSubstr(c.message)) << c.code;
            EXPECT_THAT(err, HasSubstr("Failed to invoke js_renderer_EffectVariant_constructor")) << c.code;
            EXPECT_THAT(errorsOf("v.getEffect()"), HasSubstr(invalidNative("js_renderer_EffectVariant_getEffect")));
        } else {
            EXPECT_EQ(err, "") << c.code;
        }
    }
}

TEST_F(EffectBindings, GetEffectGivesTheScriptObjectOrNull) {
    eval("var own = new renderer.EffectNative(); var v = new renderer.EffectVariant(own);"
         "var bare = new renderer.EffectVariant();");
    // getEffect hands back the same script object that was passed in, and the same one on every
    // call.
    EXPECT_TRUE(eval("v.getEffect() === own && v.getEffect() === v.getEffect()").toBoolean());
    EXPECT_TRUE(eval("bare.getEffect() === null").toBoolean());
    eval("bare.setEffect(effect)");
    EXPECT_TRUE(eval("bare.getEffect() === effect").toBoolean());
    // setEffect on a bare variant also takes the effect's two passes.
    EXPECT_EQ(nativeOf<EffectVariant>("bare")->getPasses().size(), 2u);
}

TEST_F(EffectBindings, NullAndForeignObjectsNeverReachTheNativeSide) {
    // `v` wraps the fixture effect, and `other` is an empty effect to copy into.
    eval("var v = new renderer.EffectVariant(effect); var other = new renderer.EffectNative();");
    const struct {
        const char* call;
        const char* wrapper;
    } refused[] = {
        {"other.copy(null)", "js_renderer_Effect_copy"},
        {"other.copy(undefined)", "js_renderer_Effect_copy"},
        {"other.copy(v)", "js_renderer_Effect_copy"},
        {"other.copy({})", "js_renderer_Effect_copy"},
        {"v.setEffect(null)", "js_renderer_EffectVariant_setEffect"},
        {"v.setEffect(v)", "js_renderer_EffectVariant_setEffect"},
        {"v.copy(null)", "js_renderer_EffectVariant_copy"},
        {"v.copy(effect)", "js_renderer_EffectVariant_copy"},
        {"v.updateHash('h')", "js_renderer_EffectVariant_updateHash"},
        {"effect.switchTechnique('first')", "js_renderer_Effect_switchTechnique"},
    };
    for (const auto& c : refused) {
        // copy refuses null and undefined, unlike the setters that read null as "none". Numeric
        // parameters refuse strings.
        EXPECT_THAT(errorsOf(c.call), HasSubstr(badArguments(c.wrapper))) << c.call;
    }
    // After the refusals `other` is still empty, and `v` still has the fixture effect and its two
    // passes.
    EXPECT_TRUE(nativeOf<Effect>("other")->getTechniques().empty());
    EXPECT_EQ(nativeOf<EffectVariant>("v")->getEffect(), _effect);
    EXPECT_EQ(nativeOf<EffectVariant>("v")->getPasses().size(), 2u);
    // A method of one class on the other's object.
    EXPECT_THAT(errorsOf("renderer.EffectNative.prototype.clear.call(v)"),
                HasSubstr(invalidNative("js_renderer_Effect_clear")));
    // The accepted forms: copy takes the effect's two passes, and updateHash takes a number.
    EXPECT_EQ(errorsOf("other.copy(effect); v.updateHash(7)"), "");
    EXPECT_EQ(nativeOf<Effect>("other")->getPasses().size(), 2u);
    EXPECT_EQ(nativeOf<EffectVariant>("v")->getHash(), 7);
}

// Calls without arguments give each pass the defaults.
TEST_F(EffectBindings, StateSettersDefaultOnEveryPass) {
    // Each row runs its call again and checks one state on every pass. A bare setBlend() resets
    // all eight blend states, so a row does not depend on the ones before it.
    const struct {
        const char* call;
        Pass::State state;
        int32_t expected;
    } cases[] = {
        {"setBlend()", Pass::BLEND, 0},
        {"setBlend()", Pass::BLEND_EQ, 0x8006},
        {"setBlend()", Pass::BLEND_SRC, 1},
        {"setBlend()", Pass::BLEND_DST, 0},
        {"setBlend()", Pass::BLEND_ALPHA_EQ, 0x8006},
        {"setBlend()", Pass::BLEND_SRC_ALPHA, 1},
        {"setBlend()", Pass::BLEND_DST_ALPHA, 0},
        {"setBlend()", Pass::BLEND_COLOR, -1},
        {"setBlend(true)", Pass::BLEND, 1},
        {"setBlend(true)", Pass::BLEND_SRC, 1},
        // The switches are script booleans: any value reads as one.
        {"setBlend({})", Pass::BLEND, 1},
        {"setDepth('yes', 0)", Pass::DEPTH_TEST, 1},
        {"setDepth('yes', 0)", Pass::DEPTH_WRITE, 0},
        {"setStencil()", Pass::STENCIL_FUNC_FRONT, 0x207},
        {"setStencil()", Pass::STENCIL_REF_FRONT, 0},
        {"setStencil()", Pass::STENCIL_MASK_FRONT, 0xFF},
        {"setStencil()", Pass::STENCIL_FAIL_OP_FRONT, 0x1E00},
        {"setStencil()", Pass::STENCIL_ZFAIL_OP_FRONT, 0x1E00},
        {"setStencil()", Pass::STENCIL_ZPASS_OP_BACK, 0x1E00},
        {"setStencil()", Pass::STENCIL_WRITE_MASK_BACK, 0xFF},
        {"setDepth()", Pass::DEPTH_TEST, 0},
        {"setDepth()", Pass::DEPTH_WRITE, 0},
        {"setDepth()", Pass::DEPTH_FUNC, 0x201},
        {"setCullMode(1029)", Pass::CULL_MODE, 1029},
        {"setStencilTest(true)", Pass::STENCIL_TEST, 1},
        {"setStencilTest('')", Pass::STENCIL_TEST, 0},
    };
    for (const auto& c : cases) {
        // Without a pass index, the setter writes every pass.
        EXPECT_EQ(errorsOf(std::string("effect.") + c.call), "") << c.call;
        for (Pass* pass : _effect->getPasses()) {
            EXPECT_EQ(pass->getState(c.state), c.expected) << c.call << " state " << c.state;
        }
    }
    // A pass index picks one pass.
    eval("effect.setDepth(true, true, 515, 1)");
    // Pass 0 still shows the 0 left by the earlier setDepth() row. Only pass 1, named by the
    // trailing index, was changed.
    EXPECT_EQ(_effect->getPasses()[0]->getState(Pass::DEPTH_TEST), 0);
    EXPECT_EQ(_effect->getPasses()[1]->getState(Pass::DEPTH_TEST), 1);
    // setBlend takes at most nine arguments, eight blend values and a pass index, so ten are
    // refused.
    EXPECT_THAT(errorsOf("effect.setBlend(true, 1, 1, 1, 1, 1, 1, 1, -1, 0)"), HasSubstr(countMessage(10, 9)));
}

TEST_F(EffectBindings, PropertiesDefinesAndPassesAreCopiedValues) {
    // A missing property or define reads as null, with or without a pass index.
    EXPECT_TRUE(eval("effect.getProperty('nothing') === null").toBoolean());
    EXPECT_TRUE(eval("effect.getProperty('nothing', 1) === null").toBoolean());
    EXPECT_TRUE(eval("effect.getDefine('NOTHING') === null").toBoolean());
    // Pass 1's colour was built as [1, 0.5, 0.25, i] with i = 1, so the record ends in 1, and
    // count is 1.
    EXPECT_EQ(eval("var p = effect.getProperty('color', 1); [p.name, p.type, p.count, Array.from(p.value)].join()")
                  .toString(),
              "color,16,1,1,0.5,0.25,1");
    EXPECT_TRUE(eval("effect.getDefine('USE_TINT')").toBoolean());
    // The trailing 0 limits the define to pass 0, so pass 1 has no COUNT.
    eval("effect.define('COUNT', 3, 0)");
    EXPECT_EQ(eval("String(effect.getDefine('COUNT', 0))").toString(), "3");
    EXPECT_TRUE(eval("effect.getDefine('COUNT', 1) === null").toBoolean());
    // states[11] reads 515, the _depthFunc both passes were given, and value[3] is each pass's
    // index i.
    EXPECT_EQ(eval("var passes = effect.getPasses(); passes.map(function (p) {"
                   "  return [p.stage, p.program, p.states[11], p.defines.USE_TINT,"
                   "          p.properties.color.value[3]].join('/'); }).join()")
                  .toString(),
              "opaque/unlit/515/true/0,transparent/unlit/515/true/1");
    // getPasses takes no arguments.
    EXPECT_THAT(errorsOf("effect.getPasses(1)"), HasSubstr("wrong number of arguments: 1\n"));
    // The records stay readable after the effect let its passes go.
    eval("effect.clear()");
    // `p` and `passes` were read before clear(). They still hold 1 and "transparent" while the
    // effect now reports no passes, so the records are copies, not views of the native passes.
    EXPECT_EQ(eval("String([p.value[0], passes[1].stage, effect.getPasses().length])").toString(),
              "1,transparent,0");
}

// An effect whose parameter reads a script array: releasing it unroots that
// array, which happens in the finalizer pass after the collection.
TEST_F(EffectBindings, FinalizerReleasingBoundScriptArraysIsSafe) {
    eval("var tint = new Float32Array([0, 1, 0, 1]);");
    // The script array `tint` becomes the colour parameter's backing, so the effect holds on to
    // it.
    ASSERT_TRUE(seval_to_Effect_setProperty("color", eval("tint"), _effect, -1, true));
    eval("effect = null; tint = null;");
    // The first collection finalizes the effect, whose release unroots `tint`. The second runs
    // with `tint` already unrooted.
    collectGarbage();
    collectGarbage();
    // The effect's address no longer maps to a script object.
    EXPECT_EQ(se::NativePtrToObjectMap::find(_effect), se::NativePtrToObjectMap::end());
    // After those finalizers, a new effect can still be made and used without errors.
    EXPECT_EQ(errorsOf("new renderer.EffectNative().getPasses()"), "");
}

TEST_F(EffectBindings, ProgramLibConstructorChecksItsArguments) {
    const struct {
        const char* code;
        const char* message;
    } cases[] = {
        {"new renderer.ProgramLib()", "wrong number of arguments: 0, was expecting 2"},
        {"new renderer.ProgramLib(device)", "wrong number of arguments: 1, was expecting 2"},
        {"new renderer.ProgramLib(device, 'templates')", "js_renderer_ProgramLib_constructor : Error processing"},
        {"new renderer.ProgramLib(effect, [])", "js_renderer_ProgramLib_constructor : Error processing"},
    };
    // Every refused form leaves `lib` without a native, whether the count check or a conversion
    // failed.
    for (const auto& c : cases) {
        const std::string err = errorsOf(std::string("var lib = ") + c.code);
        EXPECT_THAT(err, HasSubstr(c.message)) << c.code;
        EXPECT_EQ(nativeOf<ProgramLib>("lib"), nullptr) << c.code;
    }
    // The accepted form is a device and an array of templates. define then adds a template called
    // 'b'.
    EXPECT_EQ(errorsOf("var lib = new renderer.ProgramLib(device, [{name: 'a', vert: 'v', frag: 'f', defines: []}]);"
                       "lib.define('b', 'v', 'f', [])"),
              "");
    auto* library = nativeOf<ProgramLib>("lib");
    ASSERT_NE(library, nullptr);
    // Templates are keyed by the std::hash of their name, so the check hashes "b" the same way.
    EXPECT_TRUE(library->hasTemplate(std::hash<std::string>()("b")));
    // define needs four arguments, so the call without defines is refused.
    EXPECT_THAT(errorsOf("lib.define('c', 'v', 'f')"), HasSubstr(countMessage(3, 4)));
    // Made by its constructor: deleted with its script object.
    EXPECT_NE(se::NonRefNativePtrCreatedByCtorMap::find(library), se::NonRefNativePtrCreatedByCtorMap::end());
    eval("lib = null");
    collectGarbage();
    // Collecting the script object removes the library from the constructor-made map, in line with
    // the comment above.
    EXPECT_EQ(se::NonRefNativePtrCreatedByCtorMap::find(library), se::NonRefNativePtrCreatedByCtorMap::end());
}

TEST_F(EffectBindings, RendererProgramLibIsOneObjectThatKeepsItsRenderer) {
    // ForwardRenderer's init takes five arguments: device, templates, null and two sizes.
    eval("var forward = new renderer.ForwardRenderer();"
         "var ok = forward.init(device, [], null, 16, 16);"
         "var lib = forward.getProgramLib();");
    // Repeated getProgramLib calls give the same script object.
    EXPECT_TRUE(eval("ok && lib === forward.getProgramLib()").toBoolean());
    auto* forward = nativeOf<BaseRenderer>("forward");
    ProgramLib* library = forward->getProgramLib();
    EXPECT_EQ(nativeOf<ProgramLib>("lib"), library);
    // Collecting the library's script object leaves the library alone.
    eval("lib = null");
    collectGarbage();
    // The library belongs to the renderer and is not in the constructor-made map, so collecting
    // its script object leaves it in place and still readable.
    EXPECT_EQ(forward->getProgramLib(), library);
    EXPECT_EQ(library->getCachedProgramCount(), 0u);
    EXPECT_EQ(se::NonRefNativePtrCreatedByCtorMap::find(library), se::NonRefNativePtrCreatedByCtorMap::end());
    // The library's script object keeps the renderer, and so the library.
    eval("lib = forward.getProgramLib(); forward = null;");
    collectGarbage();
    // With `forward` dropped, one reference still keeps the renderer alive, and define on the
    // library still works.
    EXPECT_EQ(forward->getReferenceCount(), 1);
    EXPECT_EQ(errorsOf("lib.define('kept', 'v', 'f', [])"), "");
    EXPECT_TRUE(library->hasTemplate(std::hash<std::string>()("kept")));
}

TEST_F(EffectBindings, ReplacedProgramLibLeavesNoBinding) {
    eval("var base = new renderer.Base(); base.init(device, []); var lib = base.getProgramLib();");
    ProgramLib* first = nativeOf<ProgramLib>("lib");
    ASSERT_NE(first, nullptr);
    // A second init replaces the renderer's library.
    EXPECT_TRUE(eval("base.init(device, [], null)").toBoolean());
    // The old library is gone: its script object no longer leads to it, and
    // nothing maps its address.
    EXPECT_THAT(errorsOf("lib.define('x', 'v', 'f', [])"), HasSubstr(invalidNative("js_renderer_ProgramLib_define")));
    // The old address is unmapped as well, so no later lookup of that address finds the old script
    // object.
    EXPECT_EQ(se::NativePtrToObjectMap::find(first), se::NativePtrToObjectMap::end());
    // The new library gets a new script object, which stays the same across calls.
    EXPECT_TRUE(eval("base.getProgramLib() !== lib && base.getProgramLib() === base.getProgramLib()").toBoolean());
    EXPECT_EQ(errorsOf("base.getProgramLib().define('y', 'v', 'f', [])"), "");
    eval("var forward = new renderer.ForwardRenderer(); forward.init(device, [], null, 8, 8);"
         "var flib = forward.getProgramLib(); forward.init(device, [], null, 8, 8);");
    // The five-argument init of ForwardRenderer replaces its library the same way.
    EXPECT_THAT(errorsOf("flib.define('x', 'v', 'f', [])"), HasSubstr(invalidNative("js_renderer_ProgramLib_define")));
    // Collecting afterwards runs the finalizers of the script objects that lost their library.
    collectGarbage();
}

TEST_F(EffectBindings, RendererInitForms) {
    eval("var base = new renderer.Base(); var forward = new renderer.ForwardRenderer();");
    const struct {
        const char* code;
        const char* result;
        const char* message;
    } cases[] = {
        {"base.init(device, [])", "true", nullptr},
        {"base.init(device, [], null)", "true", nullptr},
        {"base.init(device)", nullptr, "wrong number of arguments: 1\n"},
        {"base.init(device, [], null, 1)", nullptr, "wrong number of arguments: 4\n"},
        {"base.init(5, [])", nullptr, "wrong number of arguments: 2\n"},
        {"base.init(device, [], device)", nullptr, "wrong number of arguments: 3\n"},
        {"forward.init(device, [], null, 16, 16)", "true", nullptr},
        {"forward.init(device, [], null, 16)", nullptr, "wrong number of arguments: 4, was expecting 5"},
        {"forward.init(device, [], null, 16, 'high')", nullptr,
         "js_renderer_ForwardRenderer_init : Error processing arguments"},
        {"forward.render(null)", "undefined", nullptr},
        {"forward.render(new renderer.Scene(), 0.5)", "undefined", nullptr},
        {"forward.render(base)", nullptr, "js_renderer_ForwardRenderer_render : Error processing arguments"},
        {"forward.renderCamera(null, new renderer.Scene())", "undefined", nullptr},
        {"forward.renderCamera(new renderer.Scene(), null)", nullptr,
         "js_renderer_ForwardRenderer_renderCamera : Error processing arguments"},
        {"renderer.ForwardRenderer.prototype.render.call(base, null)", nullptr,
         "js_renderer_ForwardRenderer_render : Invalid Native Object"},
    };
    for (const auto& c : cases) {
        se::Value result;
        // Each call is wrapped in String() so results compare as text. A refused call leaves the
        // result undefined, and so does render, so the error check tells them apart.
        const std::string err = captureOutput([&] { result = eval(std::string("String(") + c.code + ")"); }).err;
        EXPECT_EQ(result.toString(), c.result != nullptr ? c.result : "undefined") << c.code;
        if (c.result != nullptr) {
            EXPECT_EQ(err, "") << c.code;
        } else {
            EXPECT_THAT(err, HasSubstr(c.message)) << c.code;
        }
    }
    // After the successful inits, base has a library.
    EXPECT_NE(nativeOf<BaseRenderer>("base")->getProgramLib(), nullptr);
}

// The `ctor` method of extendable classes binds a native only to an object
// that has none and is not of another class.
TEST_F(EffectBindings, CtorMethodRefusesBoundAndForeignObjects) {
    eval("var sprite = new renderer.SimpleSprite2D(); var unbound;");
    // Two arguments fit no EffectVariant form, so `unbound` is an object with no native. Its
    // printed error is captured here, not checked.
    captureOutput([&] { eval("unbound = new renderer.EffectVariant(1, 2)"); });
    // The sprite's native address is kept to prove that no refused ctor call rebound it.
    void* before = nativeOf<void>("sprite");
    const struct {
        const char* code;
        const char* wrapper;
    } refused[] = {
        {"sprite.ctor()", "js_renderer_SimpleSprite2D_ctor"},
        {"renderer.MaskAssembler.prototype.ctor.call(sprite)", "js_renderer_MaskAssembler_ctor"},
        {"renderer.SimpleSprite2D.prototype.ctor.call(unbound)", "js_renderer_SimpleSprite2D_ctor"},
        {"renderer.SimpleSprite2D.prototype.ctor.call(effect)", "js_renderer_SimpleSprite2D_ctor"},
        {"renderer.SimpleSprite2D.prototype.ctor.call(undefined)", "js_renderer_SimpleSprite2D_ctor"},
    };
    for (const auto& c : refused) {
        // The refused receivers are an already-bound object, an object of a class outside that
        // prototype, an unbound object of another class, a bound object of another class, and
        // undefined.
        EXPECT_THAT(errorsOf(c.code), HasSubstr(std::string("Failed to invoke ") + c.wrapper)) << c.code;
    }
    EXPECT_EQ(nativeOf<void>("sprite"), before);
    EXPECT_EQ(nativeOf<void>("unbound"), nullptr);
    // The refused calls left every binding as it was.
    EXPECT_EQ(nativeOf<Effect>("effect"), _effect);
    // A plain object inheriting the prototype takes one.
    EXPECT_EQ(errorsOf("var plain = Object.create(renderer.SimpleSprite2D.prototype);"
                       "plain.ctor(); plain.ignoreWorldMatrix()"),
              "");
    // Object.create gives an object with no native, so `ctor` binds one, and a method on it then
    // runs without errors.
    EXPECT_NE(nativeOf<void>("plain"), nullptr);
}

} // namespace
} // namespace keeltest
