// Stage bits, technique parameters and techniques.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstring>

#include "renderer/core/Config.h"
#include "renderer/core/Pass.h"
#include "renderer/core/Technique.h"
#include "support/RendererTest.h"

namespace keeltest {
namespace {

using keel::renderer::Config;
using keel::renderer::Pass;
using keel::renderer::Technique;
using Parameter = Technique::Parameter;
using Type = Parameter::Type;
using testing::HasSubstr;

// The registry is shared by the whole process, so the test counts from whatever is already
// registered.
TEST(RendererConfig, StageBitsAreDistinctAndLimited) {
    // The registry is process-wide: names of this test only.
    const uint32_t before = Config::getStageCount();
    ASSERT_TRUE(Config::addStage("cfg-opaque"));
    ASSERT_TRUE(Config::addStage("cfg-transparent"));
    // Adding a registered name again succeeds without taking a new bit, so the count grows by two
    // only.
    ASSERT_TRUE(Config::addStage("cfg-opaque"));
    EXPECT_EQ(Config::getStageCount(), before + 2);
    const int opaque = Config::getStageID("cfg-opaque");
    const int transparent = Config::getStageID("cfg-transparent");
    // Stages take bits in order of registration: the stage registered when the count is n gets 1
    // << n.
    EXPECT_EQ(static_cast<uint32_t>(opaque), 1u << before);
    EXPECT_EQ(static_cast<uint32_t>(transparent), 1u << (before + 1));
    // Unknown names add no bit to the combined mask.
    EXPECT_EQ(Config::getStageIDs({"cfg-opaque", "cfg-unknown", "cfg-transparent"}),
              static_cast<uint32_t>(opaque | transparent));
    EXPECT_EQ(Config::getStageID("cfg-unknown"), -1);

    // Once every bit is taken a new name is refused: no two stages share a bit.
    for (uint32_t i = Config::getStageCount(); i < Config::kMaxStages; ++i) {
        ASSERT_TRUE(Config::addStage("cfg-fill-" + std::to_string(i)));
    }
    const std::string output = captureStdout([] { EXPECT_FALSE(Config::addStage("cfg-one-too-many")); });
    EXPECT_THAT(output, HasSubstr("cfg-one-too-many"));
    EXPECT_EQ(Config::getStageID("cfg-one-too-many"), -1);
    // The name built from index 31 took bit 31, the top bit of the 32-bit mask.
    EXPECT_EQ(Config::getStageIDs({"cfg-fill-31"}), 0x80000000u);
}

TEST(RendererParameter, ComponentsAndDefaultValuesByType) {
    // Per type: the component count and the default value a parameter of count 1 holds, each
    // component 4 bytes.
    const struct {
        Type type;
        uint8_t elements;
        std::vector<float> value;
    } cases[] = {
        {Type::UNKNOWN, 0, {}},
        {Type::INT, 1, {0}},
        {Type::INT4, 4, {0, 0, 0, 0}},
        {Type::FLOAT3, 3, {0, 0, 0}},
        {Type::MAT2, 4, {0, 0, 0, 0}},
        {Type::MAT3, 9, std::vector<float>(9, 0)},
        {Type::MAT4, 16, std::vector<float>(16, 0)},
        {Type::TEXTURE_2D, 0, {}},
        {Type::TEXTURE_CUBE, 0, {}},
        {Type::COLOR3, 3, {0, 0, 0}},
        {Type::COLOR4, 4, {0, 0, 0, 1}},
        {static_cast<Type>(42), 0, {}},
    };
    for (const auto& c : cases) {
        const int code = static_cast<int>(c.type);
        EXPECT_EQ(Parameter::getElements(c.type), c.elements) << code;
        const Parameter parameter("p", c.type);
        EXPECT_EQ(parameter.getCount(), 1) << code;
        EXPECT_EQ(parameter.getBytes(), c.value.size() * 4) << code;
        // Types without number components hold no value at all, not an empty buffer.
        if (c.value.empty()) {
            EXPECT_EQ(parameter.getValue(), nullptr) << code;
            continue;
        }
        ASSERT_NE(parameter.getValue(), nullptr) << code;
        EXPECT_EQ(0, std::memcmp(parameter.getValue(), c.value.data(), c.value.size() * 4)) << code;
    }
    EXPECT_TRUE(Parameter::isTexture(Type::TEXTURE_2D));
    EXPECT_TRUE(Parameter::isTexture(Type::TEXTURE_CUBE));
    EXPECT_FALSE(Parameter::isTexture(Type::MAT4));
}

TEST(RendererParameter, TheNumberConstructors) {
    const int ints[8] = {1, 2, 3, 4, 5, 6, 7, 8};
    // Four ints per element and a count of 2: 4 × 2 × 4 = 32 bytes.
    const Parameter int4("i", Type::INT4, ints, 2);
    EXPECT_EQ(int4.getBytes(), 32u);
    EXPECT_EQ(int4.getCount(), 2);
    EXPECT_EQ(0, std::memcmp(int4.getValue(), ints, 32));

    // A null source leaves the parameter without storage even with a count of 3.
    const Parameter noValues("f", Type::FLOAT4, static_cast<const float*>(nullptr), 3);
    EXPECT_EQ(noValues.getBytes(), 0u);
    EXPECT_EQ(noValues.getValue(), nullptr);
    const Parameter noInts("i", Type::INT2, static_cast<const int*>(nullptr), 3);
    EXPECT_EQ(noInts.getBytes(), 0u) << "no value, no size";

    const float floats[9] = {1, 2, 3, 4, 5, 6, 7, 8, 9};
    // MAT3 has 9 floats, 36 bytes.
    const Parameter mat3("m", Type::MAT3, floats, 1);
    EXPECT_EQ(mat3.getBytes(), 36u);

    std::string output = captureStdout([&] {
        // An int source for a float type logs a warning and stores nothing, but the type stays as
        // given.
        const Parameter wrong("w", Type::FLOAT, ints, 1);
        EXPECT_EQ(wrong.getValue(), nullptr);
        EXPECT_EQ(wrong.getType(), Type::FLOAT);
    });
    EXPECT_THAT(output, HasSubstr("W/renderer (139): This constructor only supports INT/INT2/INT3/INT4."));
    output = captureStdout([&] {
        const Parameter wrong("w", Type::INT3, floats, 1);
        EXPECT_EQ(wrong.getValue(), nullptr);
    });
    EXPECT_THAT(output, HasSubstr("W/renderer (191): This constructor only supports "
                                  "FLAOT/FLOAT2/FLOAT3/FLOAT4/MAT2/MAT3/MAT4/COLOR3/COLOR4."));
    output = captureStdout([] {
        // setValue on a FLOAT parameter only logs a debug message naming the type's code.
        Parameter number("n", Type::FLOAT);
        number.setValue(nullptr);
    });
    EXPECT_THAT(output, HasSubstr("D/renderer (412): Not support Parameter::setValue with type : 13"));

    // Copies own their numbers.
    Parameter copy = int4;
    EXPECT_NE(copy.getValue(), int4.getValue());
    EXPECT_EQ(0, std::memcmp(copy.getValue(), ints, 32));
    const Parameter& same = copy;
    // Through a reference, so the assignment is to itself.
    copy = same;
    EXPECT_EQ(0, std::memcmp(copy.getValue(), ints, 32)) << "self-assignment keeps the value";
}

class RendererParameterTextures : public RendererTest {};

TEST_F(RendererParameterTextures, TexturesAreSharedByReference) {
    auto* a = makeTexture(1, 1, {1, 2, 3, 4});
    auto* b = makeTexture(1, 1, {1, 2, 3, 4});
    const int base = a->getReferenceCount();
    {
        // Each parameter holding a texture adds one reference to it.
        Parameter single("t", Type::TEXTURE_2D, a);
        EXPECT_EQ(a->getReferenceCount(), base + 1);
        Parameter copy = single;
        EXPECT_EQ(a->getReferenceCount(), base + 2);
        EXPECT_EQ(copy.getTexture(), a);
        // A null entry counts in the parameter's count but takes no reference: a and b each gain
        // one.
        Parameter list("t", Type::TEXTURE_2D, std::vector<keel::renderer::Texture*>{a, nullptr, b});
        EXPECT_EQ(list.getCount(), 3);
        EXPECT_EQ(a->getReferenceCount(), base + 3);
        // listCopy adds one more to a and one to b, so a is at base + 4 here.
        Parameter listCopy(list);
        EXPECT_EQ(listCopy.getTextureArray(), (std::vector<keel::renderer::Texture*>{a, nullptr, b}));
        EXPECT_EQ(b->getReferenceCount(), base + 2);
        // Setting the texture it holds changes nothing; another replaces it.
        single.setTexture(a);
        EXPECT_EQ(a->getReferenceCount(), base + 4);
        // Replacing a with b moves one reference from a to b.
        single.setValue(b);
        EXPECT_EQ(a->getReferenceCount(), base + 3);
        EXPECT_EQ(single.getTexture(), b);
        // Assigning a parameter over the one that holds the only other reference.
        copy = listCopy;
        EXPECT_EQ(copy.getCount(), 3);
    }
    // Once all parameters are gone every reference they took is released.
    EXPECT_EQ(a->getReferenceCount(), base);
    EXPECT_EQ(b->getReferenceCount(), base);
}

TEST(RendererTechnique, CopyMakesNewPassesWithTheSameContentAndId) {
    keel::RefVector<Pass> passes;
    auto* pass = new Pass("unlit", Pass::PropertyMap{}, keel::ValueMap{{"A", keel::Value(1)}});
    pass->setStage("opaque");
    pass->setCullMode(0);
    passes.pushBack(pass);
    pass->release();
    auto* technique = new Technique("t", passes);
    // Held by the vector and by the technique.
    EXPECT_EQ(pass->getReferenceCount(), 2);
    auto* copy = new Technique();
    // A default-built technique has id 0.
    EXPECT_EQ(copy->getId(), 0u);
    copy->copy(*technique);
    EXPECT_EQ(copy->getId(), technique->getId());
    ASSERT_EQ(copy->getPasses().size(), 1u);
    const Pass* copied = copy->getPasses()[0];
    // The copy builds new pass objects carrying the same program, stage, states and defines.
    EXPECT_NE(copied, pass);
    EXPECT_EQ(copied->getProgramName(), "unlit");
    EXPECT_EQ(copied->getStage(), "opaque");
    EXPECT_EQ(copied->getState(Pass::CULL_MODE), 0);
    EXPECT_EQ(copied->getDefinesHash(), pass->getDefinesHash());
    auto* next = new Technique("u", passes);
    // The copy took no id of its own: the next new technique gets the id after the original's.
    EXPECT_EQ(next->getId(), technique->getId() + 1);
    next->release();
    copy->release();
    technique->release();
}

} // namespace
} // namespace keeltest
