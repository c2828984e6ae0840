// A label layout tells the script node of its component the content size.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "EngineFixture.h"
#include "renderer/label/LabelLayout.h"

namespace keeltest {
namespace {

using keel::LabelLayout;
using keel::LabelLayoutBlock;

// The tests read this font from the system path, so it has to be installed.
const std::string kMono = "/usr/share/fonts/truetype/dejavu/DejaVuSansMono.ttf";

struct Owner : keel::LabelLayoutOwner {
    se::Object* component = nullptr;
    se::Object* getJsComponent() const override { return component; }
};

LabelLayoutBlock blockOf(uint8_t overflow, float width, float lineHeight) {
    auto bytes = std::make_shared<std::vector<uint8_t>>(LabelLayoutBlock::kSize, 0);
    // The first float is the line height and the fourth is the width.
    const float floats[] = {lineHeight, 0, 0, width, 50, 0.5f, 0.5f};
    std::memcpy(bytes->data(), floats, sizeof(floats));
    const int32_t noShadow = -1;
    std::memcpy(bytes->data() + 36, &noShadow, 4);
    (*bytes)[56] = 1;
    (*bytes)[57] = 1;
    (*bytes)[58] = overflow;
    // The shared_ptr travels with the block, so the bytes outlive this function.
    return LabelLayoutBlock(bytes->data(), bytes->size(), bytes);
}

class LabelContentSize : public EngineTest {
protected:
    void SetUp() override {
        prepareStart();
        ASSERT_TRUE(engine()->start());
    }
};

TEST_F(LabelContentSize, NoneAndResizeHeightTellTheNodeTheirSize) {
    eval("var calls = [];"
         "var component = {node: {setContentSize: function(w, h) { calls.push(w, h); }}};");
    se::Value component = global("component");
    Owner owner;
    owner.component = component.toObject();

    struct Case {
        uint8_t overflow;
        bool told;
        bool areaWidth;
    };
    // Overflows 0 and 3 tell the node its size, while 1 and 2 do not. For 3 the width is the area
    // width 123.7 cut to 123; for 0 it is the layout's widest line.
    for (const Case& c : std::vector<Case>{{0, true, false}, {3, true, true}, {1, false, false}, {2, false, false}}) {
        SCOPED_TRACE(int(c.overflow));
        eval("calls = [];");
        LabelLayout layout(&owner);
        ASSERT_TRUE(layout.init(kMono, "HH\nH", 20, 0, blockOf(c.overflow, 123.7f, 30)));
        const std::string calls = eval("calls.join(',')").toString();
        if (!c.told) {
            EXPECT_EQ(calls, "");
            continue;
        }
        const float width = c.areaWidth ? 123 : layout.getMaxLineWidth();
        // The height of 60 is two lines, from "HH\nH", times a line height of 30.
        EXPECT_EQ(calls, testing::PrintToString(width) + ",60");
    }
}

// Components without a node, nodes without the function, and a function
// that throws leave the layout as it is.
TEST_F(LabelContentSize, ComponentsThatCannotBeToldAreLeftAlone) {
    const char* const components[] = {
        "({})", "({node: 3})", "({node: {}})", "({node: {setContentSize: 5}})",
        "({node: {setContentSize: function() { throw new Error('no'); }}})"};
    for (const char* source : components) {
        SCOPED_TRACE(source);
        se::Value component = eval(std::string("var c = ") + source + "; c");
        Owner owner;
        owner.component = component.toObject();
        LabelLayout layout(&owner);
        // Any error the component throws is swallowed by captureOutput. Init still succeeds and
        // lays out the single line.
        captureOutput([&] { EXPECT_TRUE(layout.init(kMono, "H", 20, 0, blockOf(0, 0, 30))); });
        EXPECT_EQ(layout.getLines().size(), 1u);
    }
}

} // namespace
} // namespace keeltest
