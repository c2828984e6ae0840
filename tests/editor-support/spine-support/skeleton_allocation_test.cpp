// After warm-up a skeleton animation's frame (the middleware update and
// render), clipped or not, allocates nothing: engine allocations are counted through the
// global allocation functions of this test program, the runtime's through
// the frees its extension reports (a block made during the frame and freed
// again shows up there). Counted on the test's own thread.

#include <gtest/gtest.h>

#include <string>

#include "SkeletonFrameFixture.h"
#include "editor-support/spine-support/KeelExtension.h"
#include "support/counting/AllocationCounter.h"

namespace {

size_t g_runtimeFrees = 0;

void countFree(void*) {
    if (keeltest::isCountingAllocations()) {
        ++g_runtimeFrees;
    }
}

} // namespace

namespace keeltest {
namespace {

class SkeletonAllocation : public SkeletonFrame {};

TEST_F(SkeletonAllocation, AWarmFrameAllocatesNothing) {
    // Regions and a mesh on two pages and two blend modes, one of them
    // clipped, mixing two looping animations that move bones and colours.
    const std::string json = skeletonJson(
        R"({"name": "a", "bone": "hand", "attachment": "q"}, {"name": "clip", "bone": "root", "attachment": "c"},
           {"name": "m", "bone": "root", "attachment": "m", "blend": "additive"},
           {"name": "b", "bone": "root", "attachment": "q", "dark": "102030"})",
        "\"a\": {" + regionJson("q", "white", 0, 0, 4, 4) + "}, \"clip\": {" + clipRectJson("c", "m", -1, -1, 1, 1) +
            "}, \"m\": {" + squareMeshJson("m", "blue", -2, -2, 2, 2) + "}, \"b\": {" +
            regionJson("q", "blue", 4, 4, 2, 2) + "}",
        R"("a": {"bones": {"hand": {"rotate": [{"angle": 0}, {"time": 0.5, "angle": 90}]}},
                 "slots": {"b": {"color": [{"color": "ffffffff"}, {"time": 0.5, "color": "ff000080"}]}}},
           "b": {"bones": {"root": {"translate": [{"x": 0}, {"time": 0.25, "x": 5}]}}})");
    auto* animation = make<spine::SkeletonAnimation>(json);
    animation->setUseTint(true);
    animation->setMix("a", "b", 10);
    animation->setAnimation(0, "a", true);
    animation->setAnimation(0, "b", true);
    const auto step = [this] {
        manager()->update(0.05f);
        frame(0.05f);
    };
    // Counts what 20 frames make after 10 frames of warm-up.
    const auto count = [&step] {
        for (int i = 0; i < 10; ++i) {
            step();
        }
        g_runtimeFrees = 0;
        spine::setObjectDisposeCallback(countFree);
        startCountingAllocations();
        for (int i = 0; i < 20; ++i) {
            step();
        }
        const size_t allocations = stopCountingAllocations();
        spine::setObjectDisposeCallback(nullptr);
        return allocations;
    };
    // The clipper cuts the clipping polygon into pieces again every frame,
    // in storage it keeps.
    EXPECT_EQ(count(), 0u);
    EXPECT_EQ(g_runtimeFrees, 0u);
    EXPECT_EQ(iaCount(), 3u);
    animation->findSlot("clip")->setAttachment(nullptr);
    EXPECT_EQ(count(), 0u);
    EXPECT_EQ(g_runtimeFrees, 0u);
}

} // namespace
} // namespace keeltest
