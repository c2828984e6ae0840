// Path constraint modes that scripts set outside their enums.

#include "support/SpineFixtures.h"

#include <gtest/gtest.h>

#include <string>

using namespace spine;
using namespace spine_test;

namespace {

// Two bones along a straight path; every mode at the files' default.
const char kChainOnPath[] = R"({"bones": [{"name": "root"},
    {"name": "a", "parent": "root", "rotation": 45, "length": 10},
    {"name": "b", "parent": "a", "x": 10, "rotation": 30, "length": 10}],
  "slots": [{"name": "rail", "bone": "root", "attachment": "rail"}],
  "skins": [{"name": "default", "attachments": {"rail": {"rail": {"type": "path", "constantSpeed": false,
    "vertexCount": 6, "vertices": [-10, 0, 0, 0, 10, 0, 20, 0, 30, 0, 40, 0], "lengths": [30, 60]}}}}],
  "path": [{"name": "follow", "target": "rail", "bones": ["a", "b"], "position": 0.1, "spacing": 2}]})";

// Loads the same skeleton twice, gives one copy's path constraint mode values that match no
// enumerator, and requires both copies to pose alike.
TEST(PathConstraintModes, ValuesOutsideTheEnumsActAsTheFileDefaults) {
    LoadedSkeleton expected = loadJson(kChainOnPath);
    LoadedSkeleton odd = loadJson(kChainOnPath);
    ASSERT_TRUE(expected.skeleton) << expected.error;
    ASSERT_TRUE(odd.skeleton) << odd.error;
    PathConstraintData* data = odd.data->findPathConstraint("follow");
    ASSERT_NE(nullptr, data);
    // None of these values names an enumerator; the solver has to treat each as the default that
    // the JSON left in place on the expected copy.
    data->setPositionMode(static_cast<PositionMode>(7));
    data->setSpacingMode(static_cast<SpacingMode>(0xffffffffu));
    data->setRotateMode(static_cast<RotateMode>(5));
    EXPECT_EQ(5u, static_cast<unsigned int>(data->getRotateMode()));  // stored as given
    // Both skeletons start from setup, so only the modes differ between them.
    for (Skeleton* skeleton : {expected.skeleton.get(), odd.skeleton.get()}) {
        skeleton->setToSetupPose();
        skeleton->updateWorldTransform();
    }
    for (const char* name : {"a", "b"}) {
        Bone* want = expected.skeleton->findBone(name);
        Bone* got = odd.skeleton->findBone(name);
        // World position and the first matrix column fix each bone's placement and its rotation
        // along the rail.
        EXPECT_NEAR(want->getWorldX(), got->getWorldX(), 1e-4) << name;
        EXPECT_NEAR(want->getWorldY(), got->getWorldY(), 1e-4) << name;
        EXPECT_NEAR(want->getA(), got->getA(), 1e-4) << name;
        EXPECT_NEAR(want->getC(), got->getC(), 1e-4) << name;
    }
}

} // namespace
