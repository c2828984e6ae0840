// Passes: state inheritance, stages, properties and defines; effects and
// variants with their pass-index rules.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "renderer/core/Effect.h"
#include "renderer/core/EffectVariant.h"
#include "renderer/core/Pass.h"
#include "support/RendererTest.h"

namespace keeltest {
namespace {

using keel::Value;
using keel::renderer::Effect;
using keel::renderer::EffectVariant;
using keel::renderer::Pass;
using keel::renderer::Technique;
using Parameter = Technique::Parameter;
using Type = Parameter::Type;
using testing::HasSubstr;

// A pass held by a reference of the test.
struct Held {
    // Takes over the reference of the pass it is given and releases it when the Held goes away.
    explicit Held(Pass* p) : pass(p) {}
    ~Held() { pass->release(); }
    Pass* operator->() const { return pass; }
    Pass* pass;
};

TEST(RendererPass, StatesComeFromThePassItsAncestorsOrTheDefaults) {
    // A three-level chain: child inherits from root, grandchild from child.
    Held root(new Pass("p", nullptr));
    Held child(new Pass("p", root.pass));
    Held grandchild(new Pass("p", child.pass));
    root->setDepth(1, 0, GL_LEQUAL);
    child->setCullMode(0);
    // Each lookup walks up the chain to the first pass that set the state and falls back to the
    // default when none has.
    const struct {
        Pass* pass;
        int index;
        int32_t expected;
    } cases[] = {
        {root.pass, Pass::CULL_MODE, GL_BACK},
        {child.pass, Pass::CULL_MODE, 0},
        {grandchild.pass, Pass::CULL_MODE, 0},
        {grandchild.pass, Pass::DEPTH_TEST, 1},
        {grandchild.pass, Pass::DEPTH_FUNC, GL_LEQUAL},
        {grandchild.pass, Pass::STENCIL_TEST, 2},
        {grandchild.pass, Pass::BLEND_SRC, GL_SRC_ALPHA},
        {grandchild.pass, Pass::BLEND_COLOR, -1},
        {grandchild.pass, Pass::STENCIL_FUNC_BACK, GL_ALWAYS},
        {grandchild.pass, Pass::STENCIL_WRITE_MASK_BACK, 0xFF},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.pass->getState(c.index), c.expected) << "state " << c.index;
    }
    // A pass without a parent answers every state index with the default.
    for (int i = 0; i < Pass::STATE_COUNT; ++i) {
        // The temporary Held releases its pass at the end of this statement.
        EXPECT_EQ(Held(new Pass("q", nullptr))->getState(i), Pass::getDefaultState(i));
    }

    // Every value a pass stores is its own, 0xFFFFFFFF and -1 included.
    root->setBlend(1, GL_FUNC_ADD, GL_ONE, GL_ZERO, GL_FUNC_ADD, GL_ONE, GL_ZERO, 0x336699FF);
    child->setBlend(1, GL_FUNC_ADD, GL_ONE, GL_ZERO, GL_FUNC_ADD, GL_ONE, GL_ZERO, 0xFFFFFFFF);
    EXPECT_EQ(static_cast<uint32_t>(grandchild->getState(Pass::BLEND_COLOR)), 0xFFFFFFFFu);
    // Clearing the child's value lets grandchild inherit root's value again.
    child->clearState(Pass::BLEND_COLOR);
    EXPECT_EQ(static_cast<uint32_t>(grandchild->getState(Pass::BLEND_COLOR)), 0x336699FFu);

    // One stencil face turns the test on and leaves the other inherited.
    root->setStencilTest(0);
    // Setting the front face also sets the child's own stencil test to 1; the back face stays
    // unset and resolves to its default, since no pass in the chain sets it.
    child->setStencilFront(GL_EQUAL, 3, 0x0F, GL_ZERO, GL_KEEP, GL_REPLACE, 0x01);
    EXPECT_EQ(child->getState(Pass::STENCIL_TEST), 1);
    EXPECT_EQ(child->getState(Pass::STENCIL_FUNC_FRONT), GL_EQUAL);
    EXPECT_FALSE(child->hasOwnState(Pass::STENCIL_FUNC_BACK));
    EXPECT_EQ(child->getState(Pass::STENCIL_FUNC_BACK), GL_ALWAYS);
    EXPECT_EQ(root->getState(Pass::STENCIL_TEST), 0);
}

TEST(RendererPass, StagesPropertiesAndDefinesFollowTheChain) {
    const float red[4] = {1, 0, 0, 1};
    Pass::PropertyMap properties;
    // Properties are keyed by std::hash of the name, the same key the name lookups use.
    properties.emplace(std::hash<std::string>{}("color"), Parameter("color", Type::COLOR4, red, 1));
    Held root(new Pass("p", properties, {{"A", Value(1)}}));
    Held child(new Pass("p", root.pass));
    // No pass in the chain has a stage, so the answer is empty.
    EXPECT_EQ(child->getStage(), "");
    root->setStage("transparent");
    EXPECT_EQ(child->getStage(), "transparent");
    child->setStage("opaque");
    EXPECT_EQ(child->getStage(), "opaque");

    ASSERT_NE(child->getProperty("color"), nullptr);
    // An inherited property is the parent's own parameter object, not a copy.
    EXPECT_EQ(child->getProperty("color"), root->getProperty("color"));
    const float green[4] = {0, 1, 0, 1};
    // Setting on the child stores a parameter in the child only; root keeps red.
    child->setProperty("color", Parameter("color", Type::COLOR4, green, 1));
    EXPECT_NE(child->getProperty("color"), root->getProperty("color"));
    EXPECT_EQ(static_cast<const float*>(root->getProperty("color")->getValue())[0], 1.0f);
    EXPECT_EQ(child->getProperty("missing"), nullptr);
    // A raw value for a name nobody has changes nothing.
    child->setProperty("missing", static_cast<void*>(nullptr));
    EXPECT_EQ(child->getProperty("missing"), nullptr);

    ASSERT_NE(child->getDefine("A"), nullptr);
    EXPECT_EQ(child->getDefine("A")->asInt(), 1);
    const size_t hash = root->getDefinesHash();
    root->define("A", Value(1));
    EXPECT_EQ(root->getDefinesHash(), hash) << "an equal define changes nothing";
    root->define("A", Value(2));
    EXPECT_NE(root->getDefinesHash(), hash);

    // Defines are told apart by their names and values, not by the text
    // they run together into.
    EXPECT_NE(Pass::hashDefines({{"A", Value(11)}}), Pass::hashDefines({{"A1", Value(1)}}));
    EXPECT_EQ(Pass::hashDefines({{"A", Value(true)}}), Pass::hashDefines({{"A", Value(true)}}));
    EXPECT_NE(Pass::hashDefines({{"A", Value(true)}}), Pass::hashDefines({{"A", Value(false)}}));

    // The chain's define maps, root first, each hash folded in.
    size_t running = 7;
    std::vector<const Pass::DefineMap*> maps;
    child->define("B", Value(true));
    child->extractDefines(running, maps);
    ASSERT_EQ(maps.size(), 2u);
    EXPECT_EQ(maps[0], &root->getDefines());
    EXPECT_EQ(maps[1], &child->getDefines());
    EXPECT_NE(running, 7u);
}

TEST(RendererPass, ACopyKeepsTheParentAliveAndInherits) {
    auto* root = new Pass("p", nullptr);
    root->setCullMode(GL_FRONT);
    auto* child = new Pass("p", root);
    auto* copy = new Pass();
    // The copy takes the child's parent and program name.
    copy->copy(*child);
    EXPECT_EQ(copy->getParent(), root);
    EXPECT_EQ(copy->getProgramName(), "p");
    // The parent goes with its last child, never before.
    root->release();
    child->release();
    EXPECT_EQ(copy->getState(Pass::CULL_MODE), GL_FRONT);
    copy->release();
}

class RendererPassTextures : public RendererTest {};

TEST_F(RendererPassTextures, AnAlphaAtlasTextureSwitchesItsDefine) {
    // Root has a TEXTURE_2D parameter without a texture.
    Held root(new Pass("p",
                       Pass::PropertyMap{{std::hash<std::string>{}("texture"), Parameter("texture", Type::TEXTURE_2D)}},
                       keel::ValueMap{}));
    Held child(new Pass("p", root.pass));
    auto* atlas = makeTexture(1, 1, {0, 0, 0, 0});
    atlas->setAlphaAtlas(true);
    auto* plain = makeTexture(1, 1, {0, 0, 0, 0});
    // An ordinary texture before any atlas: no define.
    child->setProperty("texture", static_cast<void*>(plain));
    EXPECT_EQ(child->getDefine("KL_USE_ALPHA_ATLAS_texture"), nullptr);
    EXPECT_EQ(child->getProperty("texture")->getTexture(), plain);
    EXPECT_EQ(root->getProperty("texture")->getTexture(), nullptr) << "the parent keeps its own";
    child->setProperty("texture", static_cast<void*>(atlas));
    ASSERT_NE(child->getDefine("KL_USE_ALPHA_ATLAS_texture"), nullptr);
    EXPECT_TRUE(child->getDefine("KL_USE_ALPHA_ATLAS_texture")->asBool());
    // Once the define exists, a plain texture sets it false instead of removing it.
    child->setProperty("texture", static_cast<void*>(plain));
    ASSERT_NE(child->getDefine("KL_USE_ALPHA_ATLAS_texture"), nullptr);
    EXPECT_FALSE(child->getDefine("KL_USE_ALPHA_ATLAS_texture")->asBool());
}

// An effect of one technique with two passes.
Effect* twoPassEffect() {
    keel::RefVector<Pass> passes;
    for (const char* stage : {"opaque", "transparent"}) {
        const float value[4] = {stage[0] == 'o' ? 1.0f : 2.0f, 0, 0, 0};
        auto* pass =
            new Pass("p", Pass::PropertyMap{{std::hash<std::string>{}("v"), Parameter("v", Type::FLOAT4, value, 1)}},
                     keel::ValueMap{});
        pass->setStage(stage);
        passes.pushBack(pass);
        pass->release();
    }
    keel::RefVector<Technique> techniques;
    auto* technique = new Technique("t", passes);
    techniques.pushBack(technique);
    technique->release();
    auto* effect = new Effect();
    effect->init(techniques);
    return effect;
}

TEST(RendererEffect, PassIndicesSelectAllOneOrNone) {
    Effect* effect = twoPassEffect();
    // Each operation with the start of the message a bad pass index makes it log.
    const struct {
        const char* message;
        std::function<void(int)> call;
    } operations[] = {
        {"D/renderer (43): EffectBase::getDefine error passIdx", [&](int i) { effect->getDefine("A", i); }},
        {"D/renderer (66): EffectBase::define error passIdx", [&](int i) { effect->define("A", Value(1), i); }},
        {"D/renderer (86): EffectBase::getProperty error passIdx", [&](int i) { effect->getProperty("v", i); }},
        {"D/renderer (109): EffectBase::setProperty error passIdx",
         [&](int i) { effect->setProperty("v", Parameter("v", Type::FLOAT), i); }},
        {"D/renderer (129): EffectBase::setProperty error passIdx",
         [&](int i) { effect->setProperty("none", static_cast<void*>(nullptr), i); }},
        {"D/renderer (149): EffectBase::setCullMode error passIdx", [&](int i) { effect->setCullMode(0, i); }},
        {"D/renderer (167): EffectBase::setBlend error passIdx",
         [&](int i) { effect->setBlend(1, 1, 1, 1, 1, 1, 1, 1, i); }},
        {"D/renderer (185): EffectBase::setStencilTest error passIdx", [&](int i) { effect->setStencilTest(0, i); }},
        {"D/renderer (203): EffectBase::setStencil error passIdx",
         [&](int i) { effect->setStencil(1, 1, 1, 1, 1, 1, 1, i); }},
        {"D/renderer (222): EffectBase::setDepth error passIdx", [&](int i) { effect->setDepth(1, 1, 1, i); }},
    };
    for (const auto& operation : operations) {
        // With two passes, 2 is one past the last index; -1 means every pass, 0 and 1 a single
        // pass.
        for (int bad : {2, 5, -2}) {
            const std::string output = captureStdout([&] { operation.call(bad); });
            // The message ends with the bad index in brackets, for instance " [5]".
            EXPECT_THAT(output, HasSubstr(std::string(operation.message) + " [" + std::to_string(bad) + "]"));
        }
        for (int good : {-1, 0, 1}) {
            EXPECT_EQ(captureStdout([&] { operation.call(good); }), "") << operation.message;
        }
    }
    // Bad indices changed nothing: the last good calls are what the passes hold.
    Effect* fresh = twoPassEffect();
    captureStdout([&] {
        fresh->setCullMode(0, 2);
        fresh->define("Z", Value(1), -5);
    });
    // GL_BACK is the default cull mode, so the call with index 2 reached no pass.
    EXPECT_EQ(fresh->getPasses()[0]->getState(Pass::CULL_MODE), GL_BACK);
    EXPECT_EQ(fresh->getDefine("Z"), nullptr);

    // Getters with -1 answer from the first pass that has it.
    EXPECT_EQ(static_cast<const float*>(fresh->getProperty("v")->getValue())[0], 1.0f);
    EXPECT_EQ(static_cast<const float*>(fresh->getProperty("v", 1)->getValue())[0], 2.0f);
    // With no index the setter reaches every pass and both stencil faces.
    fresh->setStencil(GL_EQUAL, 1, 0xFF, GL_KEEP, GL_KEEP, GL_KEEP, 0x0F);
    for (Pass* pass : fresh->getPasses()) {
        EXPECT_EQ(pass->getState(Pass::STENCIL_TEST), 1);
        EXPECT_EQ(pass->getState(Pass::STENCIL_FUNC_FRONT), GL_EQUAL);
        EXPECT_EQ(pass->getState(Pass::STENCIL_FUNC_BACK), GL_EQUAL);
        EXPECT_EQ(pass->getState(Pass::STENCIL_WRITE_MASK_BACK), 0x0F);
    }
    fresh->release();
    effect->release();
}

TEST(RendererEffect, TechniquesSwitchCopyAndClear) {
    Effect* effect = twoPassEffect();
    Technique* active = effect->getActiveTechnique();
    // The effect has a single technique, so 3, 1 and -1 are all out of range and the active
    // technique stays.
    for (int index : {3, 1, -1}) {
        effect->switchTechnique(index);
        EXPECT_EQ(effect->getActiveTechnique(), active) << index;
    }
    // Copying appends; the first technique of the whole list is active.
    Effect* other = twoPassEffect();
    // other already had one technique; the copy appends effect's, making two.
    other->copy(*effect);
    ASSERT_EQ(other->getTechniques().size(), 2u);
    EXPECT_EQ(other->getActiveTechnique(), other->getTechniques()[0]);
    // The appended technique has pass objects of its own.
    EXPECT_NE(other->getTechniques()[1]->getPasses()[0], effect->getPasses()[0]);
    other->switchTechnique(1);
    EXPECT_EQ(other->getActiveTechnique(), other->getTechniques()[1]);

    // Cleared, the effect has no passes to hand out.
    effect->clear();
    EXPECT_EQ(effect->getActiveTechnique(), nullptr);
    EXPECT_TRUE(effect->getPasses().empty());
    // With no passes left this call has nothing to change.
    effect->setCullMode(0);
    effect->init(keel::RefVector<Technique>());
    EXPECT_TRUE(effect->getPasses().empty());
    other->release();
    effect->release();
}

TEST(RendererEffect, AVariantInheritsUntilItOverrides) {
    Effect* effect = twoPassEffect();
    // The variant builds one pass per effect pass, each with the effect's pass as its parent.
    auto* variant = new EffectVariant(effect);
    ASSERT_EQ(variant->getPasses().size(), 2u);
    EXPECT_EQ(variant->getPasses()[0]->getParent(), effect->getPasses()[0]);
    EXPECT_EQ(variant->getPasses()[1]->getStage(), "transparent");
    // Both reach the same parameter object in the effect's first pass.
    EXPECT_EQ(variant->getProperty("v"), effect->getProperty("v"));

    const float value[4] = {9, 0, 0, 0};
    // The property goes to pass 0 only; setDepth with no index reaches every variant pass, and the
    // effect's passes keep GL_LESS.
    variant->setProperty("v", Parameter("v", Type::FLOAT4, value, 1), 0);
    variant->setDepth(1, 1, GL_ALWAYS);
    EXPECT_EQ(static_cast<const float*>(variant->getProperty("v")->getValue())[0], 9.0f);
    EXPECT_EQ(static_cast<const float*>(effect->getProperty("v")->getValue())[0], 1.0f);
    EXPECT_EQ(effect->getPasses()[0]->getState(Pass::DEPTH_FUNC), GL_LESS);

    auto* copy = new EffectVariant();
    // A copied variant does not take this hash: it starts from 0.
    variant->updateHash(12.5);
    copy->copy(*variant);
    EXPECT_EQ(copy->getEffect(), effect);
    EXPECT_EQ(copy->getHash(), 0.0);
    // The copy's passes hang on the effect's passes, not on the variant's, yet keep the variant's
    // own states.
    EXPECT_EQ(copy->getPasses()[0]->getParent(), effect->getPasses()[0]);
    EXPECT_EQ(copy->getPasses()[0]->getState(Pass::DEPTH_FUNC), GL_ALWAYS);

    // The variants keep the effect and its passes: the scripts may let the
    // effect go first, or give it other techniques.
    effect->clear();
    effect->release();
    EXPECT_EQ(variant->getPasses()[1]->getStage(), "transparent");
    EXPECT_EQ(static_cast<const float*>(copy->getProperty("v", 1)->getValue())[0], 2.0f);
    copy->release();
    variant->release();
}

} // namespace
} // namespace keeltest
