// The debug geometry a skeleton renderer writes for the scripts: a float
// array rewound every frame, records in draw order, a terminating 0.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "SkeletonFrameFixture.h"
#include "editor-support/middleware/IOTypedArray.h"
#include "scripting/support/EngineFixture.h"

namespace keeltest {
namespace {

class SkeletonDebugData : public EngineTest, public FrameScene {
protected:
    void SetUp() override {
        EngineTest::SetUp();
        setUpScene();
    }
    void TearDown() override {
        tearDownScene();
        EngineTest::TearDown();
    }

    // The floats written this frame.
    std::vector<float> debugFloats(spine::SkeletonRenderer* renderer) {
        keel::middleware::IOTypedArray* buffer = renderer->getDebugBuffer();
        const auto* floats = reinterpret_cast<const float*>(buffer->getBuffer());
        return std::vector<float>(floats, floats + buffer->getCurPos() / 4);
    }
};

TEST_F(SkeletonDebugData, RegionsMeshesAndBonesInDrawOrderThenZero) {
    spine::SkeletonRenderer* renderer =
        make(skeletonJson(R"({"name": "a", "bone": "root", "attachment": "q"}, {"name": "m", "bone": "root", "attachment": "m"})",
                          "\"a\": {" + regionJson("q", "white", 0, 0, 2, 4) + "}, \"m\": {" +
                              squareMeshJson("m", "white", 2, 2, 6, 6) + "}"));
    EXPECT_EQ(renderer->getDebugData(), nullptr);
    frame();
    EXPECT_EQ(renderer->getDebugData(), nullptr);
    renderer->setDebugSlotsEnabled(true);
    renderer->setDebugMeshEnabled(true);
    renderer->setDebugBonesEnabled(true);
    // Written in skeleton space even when batching.
    renderer->setBatchEnabled(true);
    keel::Mat4 world;
    keel::Mat4::createTranslation(keel::Vec3(100, 0, 0), &world);
    node->setWorldMatrix(world);
    frame();
    ASSERT_NE(renderer->getDebugData(), nullptr);
    EXPECT_TRUE(renderer->getDebugData()->isTypedArray());
    const std::vector<float> expected = {
        // The region's corners: bottom-right, bottom-left, upper-left, upper-right.
        1, 8, 1, -2, -1, -2, -1, 2, 1, 2,
        // The mesh's triangles 0 1 2, 2 3 0.
        2, 12, 2, 2, 6, 2, 6, 6, 6, 6, 2, 6, 2, 2,
        // Bones: root from (0, 0), length 0; hand from (8, 0) up 4.
        3, 8, 0, 0, 0, 0, 8, 0, 8, 4,
        0};
    const std::vector<float> floats = debugFloats(renderer);
    ASSERT_EQ(floats.size(), expected.size());
    for (size_t i = 0; i < expected.size(); ++i) {
        EXPECT_NEAR(floats[i], expected[i], 1e-5f) << i;
    }
    // Rewound every frame: the same data again, and only the 0 once the
    // flags are off.
    frame();
    EXPECT_EQ(debugFloats(renderer).size(), expected.size());
    renderer->setDebugSlotsEnabled(false);
    renderer->setDebugMeshEnabled(false);
    renderer->setDebugBonesEnabled(false);
    for (int i = 0; i < 3; ++i) {
        frame();
    }
    EXPECT_EQ(debugFloats(renderer), std::vector<float>{0});
    // Unscheduling zeroes the whole array.
    renderer->onDisable();
    const auto* bytes = renderer->getDebugBuffer()->getBuffer();
    EXPECT_EQ(std::vector<uint8_t>(bytes, bytes + 40), std::vector<uint8_t>(40, 0));
}

TEST_F(SkeletonDebugData, DataTooLargeIsDroppedForTheFrameWithTwoLines) {
    // One mesh of 51,201 indices: 2 + 102,402 floats, past the 409,600 bytes.
    std::string triangles;
    for (int i = 0; i < 17067; ++i) {
        triangles += std::string(i ? "," : "") + "0,1,2";
    }
    const std::string mesh = R"("m": {"type": "mesh", "path": "white", "uvs": [0, 1, 1, 1, 1, 0], "triangles": [)" +
                             triangles + R"(], "vertices": [0, 0, 4, 0, 4, 4], "hull": 3})";
    spine::SkeletonRenderer* renderer =
        make(skeletonJson(R"({"name": "m", "bone": "root", "attachment": "m"})", "\"m\": {" + mesh + "}"));
    renderer->setDebugMeshEnabled(true);
    const CapturedOutput output = captureOutput([this] { frame(); });
    EXPECT_EQ(output.out,
              "Spine debug data is too large, debug buffer has no space to put in it!!!!!!!!!!\n"
              "You can adjust MAX_DEBUG_BUFFER_SIZE macro\n");
    EXPECT_EQ(debugFloats(renderer), std::vector<float>{0});
    // The geometry itself is drawn.
    EXPECT_EQ(ia(0)->getCount(), 51201);
}

} // namespace
} // namespace keeltest
