// The renderer's effect records as scripts describe them.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstring>
#include <memory>

#include "EngineFixture.h"
#include "renderer/gfx/Texture.h"
#include "scripting/js-bindings/manual/JSBClassType.h"
#include "scripting/js-bindings/manual/jsb_conversions_renderer.h"

namespace keeltest {
namespace {

using keel::renderer::Effect;
using keel::renderer::Pass;
using keel::renderer::ProgramLib;
using keel::renderer::Technique;
using keel::renderer::Texture;
using keel::renderer::Texture2D;
using Parameter = Technique::Parameter;
using Type = Parameter::Type;
using testing::HasSubstr;

// The register callback in SetUp captures nothing, so the script class it creates is kept here for
// texture() to build objects from.
se::Class* s_textureClass = nullptr;

// A pass description with every state key, as the scripts write one.
const char* const kPass = R"({
    _programName: 'unlit', _stage: 'transparent',
    _properties: {color: {name: 'color', type: 16, value: new Float32Array([1, 0.5, 0.25, 1])}},
    _defines: {USE_TINT: true, COUNT: 3},
    _cullMode: 1028, _blend: true, _blendEq: 32774, _blendSrc: 1, _blendDst: 771,
    _blendAlphaEq: 32774, _blendSrcAlpha: 1, _blendDstAlpha: 0, _blendColor: 4294967295,
    _depthTest: true, _depthWrite: false, _depthFunc: 515,
    _stencilFuncFront: 514, _stencilRefFront: 1, _stencilMaskFront: 511, _stencilFailOpFront: 7680,
    _stencilZFailOpFront: 7680, _stencilZPassOpFront: 7681, _stencilWriteMaskFront: 255,
    _stencilFuncBack: 519, _stencilRefBack: 0, _stencilMaskBack: 255, _stencilFailOpBack: 7680,
    _stencilZFailOpBack: 7680, _stencilZPassOpBack: 7680, _stencilWriteMaskBack: 255})";

class RendererConversions : public EngineTest {
protected:
    // The callback is queued after prepareStart and before start, so the TestTexture class is
    // installed before any test script runs. registerClass ties the native Texture type to that
    // class, which lets the converters map a Texture native to it.
    void SetUp() override {
        prepareStart();
        engine()->addRegisterCallback([](se::Object* global) {
            s_textureClass = se::Class::create("TestTexture", global, nullptr, nullptr);
            s_textureClass->install();
            JSBClassType::registerClass<Texture>(s_textureClass);
            return true;
        });
        ASSERT_TRUE(engine()->start());
    }
    void TearDown() override {
        // Effects may hold script arrays: let them go while the engine runs.
        _effects.clear();
        // Each pair is unbound with clearPrivateData before the native is released, so the script
        // object never points at a freed texture. decRef then drops the test's reference to the
        // script object.
        for (auto& bound : _textures) {
            bound.first->clearPrivateData();
            bound.first->decRef();
            bound.second->release();
        }
        _textures.clear();
        // Runs last, so the effects and textures above are dropped while the engine is still
        // running.
        EngineTest::TearDown();
    }
    // A script texture object (global `name`) over a native texture.
    Texture* texture(const char* name) {
        // The native is allocated here and released in TearDown; the script object only carries it
        // as private data.
        auto* native = new Texture2D();
        se::Object* object = se::Object::createObjectWithClass(s_textureClass);
        object->setPrivateData(native);
        // TechniqueParametersByType refuses an object that has this property but no native behind
        // it, so the property alone does not make an object a texture.
        object->setProperty("updateSubImage", se::Value(1));
        engine()->getGlobalObject()->setProperty(name, se::Value(object));
        // Kept in creation order, so tests pick natives as _textures[0] and _textures[1] by the
        // order in which they called texture().
        _textures.emplace_back(object, native);
        return native;
    }
    // The first pass of a one-technique asset.
    keel::RefVector<Technique> asset(const std::string& passes) {
        keel::RefVector<Technique> techniques;
        // This uses EXPECT_TRUE because gtest's fatal assertions only work in functions returning
        // void. The script wraps the given pass descriptions in one technique inside a one-element
        // array.
        EXPECT_TRUE(seval_to_EffectAsset(eval("[{_passes: [" + passes + "]}]"), &techniques));
        return techniques;
    }
    // An effect of one technique made from the pass descriptions.
    Effect* effect(const std::string& passes) {
        // The effect is kept with the Release deleter, so clearing _effects in TearDown drops it
        // through release() rather than delete.
        auto* made = new Effect();
        made->init(asset(passes));
        _effects.emplace_back(made);
        return made;
    }

    std::vector<std::pair<se::Object*, Texture*>> _textures;
    // Deleter for the reference-counted Effect: it calls release(), so the count, not unique_ptr,
    // decides when the effect is freed.
    struct Release {
        void operator()(Effect* e) const { e->release(); }
    };
    std::vector<std::unique_ptr<Effect, Release>> _effects;
};

TEST_F(RendererConversions, AnEffectAssetBecomesTechniquesAndPasses) {
    keel::RefVector<Technique> techniques;
    // Both the 7 inside _passes and the trailing 3 are non-objects; the size checks below show
    // both are dropped while the conversion still succeeds.
    ASSERT_TRUE(seval_to_EffectAsset(eval(std::string("[{_name: 't', _passes: [") + kPass + ", 7]}, 3]"), &techniques));
    ASSERT_EQ(techniques.size(), 1u) << "elements that are not objects are skipped";
    ASSERT_EQ(techniques[0]->getPasses().size(), 1u);
    const Pass* pass = techniques[0]->getPasses()[0];
    EXPECT_EQ(pass->getProgramName(), "unlit");
    EXPECT_EQ(pass->getStage(), "transparent");
    EXPECT_EQ(pass->getState(Pass::CULL_MODE), 1028);
    EXPECT_EQ(pass->getState(Pass::BLEND), 1);
    // _blendColor is 4294967295, with all 32 bits set. The state is read back as a signed value,
    // so it is cast to uint32_t before comparing with 0xFFFFFFFF.
    EXPECT_EQ(static_cast<uint32_t>(pass->getState(Pass::BLEND_COLOR)), 0xFFFFFFFFu);
    EXPECT_EQ(pass->getState(Pass::DEPTH_FUNC), 515);
    // kPass has no _stencilTest key, yet the state reads 1, so the converter sets this state
    // itself.
    EXPECT_EQ(pass->getState(Pass::STENCIL_TEST), 1);
    // 511 is 0x1FF; keeping the low 8 bits leaves 0xFF, which is 255.
    EXPECT_EQ(pass->getState(Pass::STENCIL_MASK_FRONT), 255) << "masks keep 8 bits";
    EXPECT_EQ(pass->getState(Pass::STENCIL_ZPASS_OP_FRONT), 7681);
    EXPECT_EQ(pass->getDefine("COUNT")->asInt(), 3);
    EXPECT_TRUE(pass->getDefine("USE_TINT")->asBool());
    const Parameter* color = pass->getProperty("color");
    ASSERT_NE(color, nullptr);
    // Type code 16 in the description comes back as FLOAT4. Index 1 of the Float32Array [1, 0.5,
    // 0.25, 1] is 0.5.
    EXPECT_EQ(color->getType(), Type::FLOAT4);
    EXPECT_EQ(static_cast<const float*>(color->getValue())[1], 0.5f);
    // One reference each, held by the lists.
    EXPECT_EQ(techniques[0]->getPasses()[0]->getReferenceCount(), 1);
}

TEST_F(RendererConversions, APassDescriptionMissingAStateIsRefused) {
    const struct {
        const char* change;
        const char* key;
    } cases[] = {
        {"delete d._depthFunc", "_depthFunc"},
        {"delete d._stencilWriteMaskBack", "_stencilWriteMaskBack"},
        {"d._cullMode = 'back'", "_cullMode"},
        {"d._blend = undefined", "_blend"},
    };
    for (const auto& c : cases) {
        keel::RefVector<Technique> techniques;
        // d is a global copy of kPass. Each case removes one state key or gives it a value of the
        // wrong kind, then wraps d as the only pass.
        const se::Value description = eval(std::string("var d = ") + kPass + "; " + c.change + "; [{_passes: [d]}]");
        const CapturedOutput output =
            captureOutput([&] { EXPECT_FALSE(seval_to_EffectAsset(description, &techniques)) << c.key; });
        // The error names the offending key in double quotes, so each case checks that the right
        // key was reported.
        EXPECT_THAT(output.err, HasSubstr(std::string("\"") + c.key + "\"")) << c.key;
        EXPECT_THAT(output.err, HasSubstr("Effect Technique Create Failed!"));
        EXPECT_TRUE(techniques.empty());
    }
    // A Number serves as a switch.
    keel::RefVector<Technique> techniques;
    // A Number is accepted where a boolean state is expected, unlike the undefined in the fourth
    // case above, and 0 reads back as 0.
    EXPECT_TRUE(seval_to_EffectAsset(eval(std::string("var d = ") + kPass + "; d._depthTest = 0; [{_passes: [d]}]"),
                                     &techniques));
    EXPECT_EQ(techniques[0]->getPasses()[0]->getState(Pass::DEPTH_TEST), 0);

    const CapturedOutput output = captureOutput([&] {
        keel::RefVector<Technique> none;
        // Refused here: a technique with no _passes, a top-level value that is not an array, and
        // an array whose length is 4294967295.
        EXPECT_FALSE(seval_to_EffectAsset(eval("[{_name: 'no passes'}]"), &none));
        EXPECT_FALSE(seval_to_EffectAsset(eval("({})"), &none));
        EXPECT_FALSE(seval_to_EffectAsset(eval("var a = []; a.length = 4294967295; a"), &none));
    });
    EXPECT_THAT(output.err, HasSubstr("Effect Technique Create Failed!"));
    EXPECT_THAT(output.err, HasSubstr("Convert Effect Asset Failed!"));
}

TEST_F(RendererConversions, TechniqueParametersByType) {
    texture("t1");
    texture("t2");
    const struct {
        const char* description;
        Type type;
        uint8_t count;
        std::vector<float> floats;
    } cases[] = {
        {"({name: 'v', type: 16, value: new Float32Array([1, 2, 3, 4, 5, 6, 7, 8])})",
         Type::FLOAT4,
         2,
         {1, 2, 3, 4, 5, 6, 7, 8}},
        {"({name: 'f', type: 13, value: 0.5})", Type::FLOAT, 1, {0.5f}},
        {"({name: 'f', type: 13, size: 1, value: new Float32Array([7])})", Type::FLOAT, 1, {0}},
        // One Number for a vector: the first component, the rest zero.
        {"({name: 'v', type: 16, value: 3})", Type::FLOAT4, 1, {3, 0, 0, 0}},
        {"({name: 'm', type: 26, value: new Float32Array(32).buffer})", Type::MAT4, 2, std::vector<float>(32, 0)},
    };
    // Each row gives the expected type, element count and raw floats. The count is the float total
    // divided by the type's width: 8 floats as FLOAT4 give 2, and 32 floats as MAT4 also give 2.
    for (const auto& c : cases) {
        Parameter parameter;
        ASSERT_TRUE(seval_to_TechniqueParameter(eval(c.description), &parameter)) << c.description;
        EXPECT_EQ(parameter.getType(), c.type) << c.description;
        EXPECT_EQ(parameter.getCount(), c.count) << c.description;
        // getBytes is the float count times 4, e.g. 32 bytes for the 8 FLOAT4 components.
        ASSERT_EQ(parameter.getBytes(), c.floats.size() * 4) << c.description;
        EXPECT_EQ(0, std::memcmp(parameter.getValue(), c.floats.data(), c.floats.size() * 4)) << c.description;
    }
    Parameter ints;
    ASSERT_TRUE(seval_to_TechniqueParameter(eval("({name: 'i', type: 5, value: -2.7})"), &ints));
    // Type code 5 holds an int, and -2.7 is truncated toward zero to -2.
    EXPECT_EQ(*static_cast<const int*>(ints.getValue()), -2);

    Parameter textures;
    ASSERT_TRUE(seval_to_TechniqueParameter(eval("({name: 't', type: 29, value: [t1, t2]})"), &textures));
    // An array of two script textures gives a count of 2.
    EXPECT_EQ(textures.getCount(), 2);
    Parameter single;
    ASSERT_TRUE(seval_to_TechniqueParameter(eval("({name: 't', type: 29, size: 1, value: t2})"), &single));
    // With size 1, a single texture yields that native; _textures[1] is t2 by creation order.
    EXPECT_EQ(single.getTexture(), _textures[1].second);
    Parameter itself;
    // A texture script object given directly, with no description around it, becomes a TEXTURE_2D
    // parameter for its native.
    ASSERT_TRUE(seval_to_TechniqueParameter(eval("t1"), &itself));
    EXPECT_EQ(itself.getType(), Type::TEXTURE_2D);
    EXPECT_EQ(itself.getTexture(), _textures[0].second);
    // A texture type with numbers has no elements: no division by zero.
    Parameter numbersForTexture;
    ASSERT_TRUE(
        seval_to_TechniqueParameter(eval("({name: 't', type: 29, value: new Float32Array(4)})"), &numbersForTexture));
    EXPECT_EQ(numbersForTexture.getTexture(), nullptr);
    // An unknown type leaves the target as it was.
    Parameter kept("kept", Type::FLOAT);
    ASSERT_TRUE(seval_to_TechniqueParameter(eval("({name: 'x', type: 42, value: new Float32Array(4)})"), &kept));
    EXPECT_EQ(kept.getName(), "kept");

    const CapturedOutput output = captureOutput([&] {
        Parameter p;
        EXPECT_FALSE(seval_to_TechniqueParameter(eval("({type: 16, value: [1, 2]})"), &p));
        // More elements than a parameter counts are refused, not wrapped.
        EXPECT_FALSE(seval_to_TechniqueParameter(eval("({type: 16, value: new Float32Array(4 * 256)})"), &p));
        EXPECT_FALSE(seval_to_TechniqueParameter(eval("({type: 'x'})"), &p));
        // A bare Number is neither a description nor a texture.
        EXPECT_FALSE(seval_to_TechniqueParameter(se::Value(1), &p));
        // An object that claims to be a texture but is none.
        EXPECT_FALSE(seval_to_TechniqueParameter(eval("({updateSubImage: 1})"), &p));
    });
    // The messages are checked over all the refused calls together, not tied to single calls.
    EXPECT_THAT(output.err, HasSubstr("Convert Parameter val failed!"));
    EXPECT_THAT(output.err, HasSubstr("more than 255 elements"));
    EXPECT_THAT(output.err, HasSubstr("Convert Parameter type failed!"));
    EXPECT_THAT(output.err, HasSubstr("Convert parameter to TechniqueParameter failed!"));
}

TEST_F(RendererConversions, PropertiesSetOnAnEffect) {
    texture("tex");
    const std::string vectorPass =
        std::string(kPass) + ", Object.assign(" + kPass +
        ", {_properties: {f: {name: 'f', type: 13, value: 1}, t: {name: 't', type: 29, size: 1}}})";
    // The second pass is kPass with its _properties replaced: it declares f (FLOAT) and t (a
    // texture of size 1 with no value) but no color. The first pass declares only color.
    Effect* e = effect(vectorPass);
    ASSERT_EQ(e->getPasses().size(), 2u);

    CapturedOutput output = captureOutput([&] {
        // Index -1 stands for every pass, as the texture call below shows. A bare Number for the
        // FLOAT4 color is refused here, though seval_to_TechniqueParameter accepts one for a
        // vector.
        EXPECT_FALSE(seval_to_Effect_setProperty("color", se::Value(3), e, -1, false));
        // With two passes, index 5 is past the end and -2 is below -1, so both are reported as out
        // of range.
        EXPECT_FALSE(seval_to_Effect_setProperty("color", eval("new Float32Array(4)"), e, 5, false));
        EXPECT_FALSE(seval_to_Effect_setProperty("color", eval("new Float32Array(4)"), e, -2, false));
        // t is a texture property, and the Number 4 is no texture.
        EXPECT_FALSE(seval_to_Effect_setProperty("t", se::Value(4), e, -1, false));
    });
    EXPECT_THAT(output.err, HasSubstr("Convert parameter to float array failed!"));
    EXPECT_THAT(output.err, HasSubstr("pass index 5 is out of range"));
    EXPECT_THAT(output.err, HasSubstr("pass index -2 is out of range"));

    // A FLOAT from a String is 0.
    ASSERT_TRUE(seval_to_Effect_setProperty("f", eval("'text'"), e, -1, false));
    // getProperty's second argument is the pass index; f lives in pass 1.
    EXPECT_EQ(*static_cast<const float*>(e->getProperty("f", 1)->getValue()), 0.0f);
    // A texture property changes in the passes that declare it only.
    ASSERT_TRUE(seval_to_Effect_setProperty("t", eval("tex"), e, -1, false));
    // Index -1 reached pass 1, which declares t, and left pass 0, which does not.
    EXPECT_EQ(e->getProperty("t", 1)->getTexture(), _textures[0].second);
    EXPECT_EQ(e->getPasses()[0]->getProperty("t"), nullptr);

    // Copied numbers stay as they were; bound ones follow the script.
    ASSERT_TRUE(seval_to_Effect_setProperty("color", eval("var c = new Float32Array([1, 2, 3, 4]); c"), e, 0, false));
    eval("c[0] = 9");
    EXPECT_EQ(static_cast<const float*>(e->getProperty("color", 0)->getValue())[0], 1.0f);
    // Passing true binds the script array: the parameter reads its values, so c[0] = 10 shows
    // through.
    ASSERT_TRUE(seval_to_Effect_setProperty("color", eval("c"), e, 0, true));
    eval("c[0] = 10");
    const Parameter* bound = e->getProperty("color", 0);
    EXPECT_EQ(static_cast<const float*>(bound->getValue())[0], 10.0f);
    // A copy reads the same script numbers.
    Parameter copy = *bound;
    eval("c[0] = 11");
    EXPECT_EQ(static_cast<const float*>(copy.getValue())[0], 11.0f);
    EXPECT_EQ(copy.getJSArray(), bound->getJSArray());
    EXPECT_TRUE(copy.getJSArray()->isRooted());
}

TEST_F(RendererConversions, ShaderTemplates) {
    std::vector<ProgramLib::Template> templates;
    const CapturedOutput output = captureOutput([&] {
        // ASSERT_TRUE inside the lambda returns only from the lambda; the size check after
        // captureOutput still guards the indexing below. The 3 and {id: 'x'} are dropped, which
        // leaves two templates: id 4 and the bare one, which needs no id, vert or frag.
        ASSERT_TRUE(seval_to_std_vector_ProgramLib_Template(
            eval("[{id: 4, name: 'unlit', vert: 'v', frag: 'f', defines: [{name: 'USE_TINT'}]}, 3, "
                 "{id: 'x'}, {name: 'bare'}]"),
            &templates));
        ProgramLib::Template t;
        EXPECT_FALSE(seval_to_ProgramLib_Template(eval("({defines: 5})"), &t));
        EXPECT_FALSE(seval_to_std_vector_ProgramLib_Template(se::Value(2), &templates));
    });
    ASSERT_EQ(templates.size(), 2u);
    EXPECT_EQ(templates[0].id, 4u);
    EXPECT_EQ(templates[0].frag, "f");
    ASSERT_EQ(templates[0].defines.size(), 1u);
    // Each define comes back as a value map keyed by field name.
    EXPECT_EQ(templates[0].defines[0].asValueMap().at("name").asString(), "USE_TINT");
    EXPECT_EQ(templates[1].name, "bare");
    EXPECT_THAT(output.err, HasSubstr("Convert parameter to ProgramLib Template failed!"));
    EXPECT_THAT(output.err, HasSubstr("Convert id failed!"));
    EXPECT_THAT(output.err, HasSubstr("Convert defines failed!"));
    EXPECT_THAT(output.err, HasSubstr("Convert parameter to vector of ProgramLib Template failed!"));
}

} // namespace
} // namespace keeltest
