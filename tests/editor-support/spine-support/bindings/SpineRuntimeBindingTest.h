#pragma once

// The runtime classes as the scripts see them, over a skeleton the tests
// write: bones root and hand; slots "blue" (a region), "mesh" (a mesh),
// "clip" (a clipping rectangle ending at "mesh") and "box" (a triangle
// bounding box), in that order; animations "a" and "b" (hand rotations) and
// "swap" (an attachment timeline on "box", keys at 0 and 0.5). It is loaded
// with spine.initSkeletonData as `data` and shown by the skeleton animation
// `anim`; `state`, `skeleton`, `root` and `hand` are its animation state,
// skeleton and bones.

#include <gtest/gtest.h>

#include <string>

#include "SpineBindingTest.h"
#include "editor-support/spine-support/SkeletonAnimation.h"
#include "editor-support/spine/spine.h"

namespace keeltest {

class SpineRuntimeBindingTest : public SpineBindingTest {
protected:
    void SetUp() override {
        SpineBindingTest::SetUp();
        loadRuntimeSkeleton();
    }

    // Again after a restart.
    void loadRuntimeSkeleton() {
        defineFixtures();
        loadDataFromJson("runtime", "runtimeJson", fixtureJson());
        animation = newScriptAnimation("runtime");
        ASSERT_NE(animation, nullptr);
        state = animation->getState();
        skeleton = animation->getSkeleton();
        ASSERT_NE(state, nullptr);
        ASSERT_NE(skeleton, nullptr);
        skeletonData = skeleton->getData();
        publish("state", state);
        publish("skeleton", skeleton);
        publish("root", skeleton->findBone("root"));
        publish("hand", skeleton->findBone("hand"));
    }

    static std::string fixtureJson() {
        const std::string slots = R"({"name": "blue", "bone": "root", "attachment": "blue"},
                                     {"name": "mesh", "bone": "hand", "attachment": "mesh"},
                                     {"name": "clip", "bone": "root", "attachment": "clip"},
                                     {"name": "box", "bone": "root", "attachment": "box"})";
        const std::string attachments =
            "\"blue\": {" + regionJson("blue", "blue", -10, 10, 8, 8) + "}, \"mesh\": {" +
            squareMeshJson("mesh", "white", 2, 2, 10, 10) + "}, \"clip\": {" +
            clipRectJson("clip", "mesh", -4, -4, 4, 4) +
            R"(}, "box": {"box": {"type": "boundingbox", "vertexCount": 3, "vertices": [0, 0, 6, 0, 0, 6]}})";
        const std::string animations =
            R"("a": {"bones": {"hand": {"rotate": [{"angle": 0}, {"time": 1, "angle": 90}]}}},
               "b": {"bones": {"hand": {"rotate": [{"angle": 0}, {"time": 1, "angle": -90}]}}},
               "swap": {"slots": {"box": {"attachment": [{"name": "box"}, {"time": 0.5, "name": null}]}}})";
        return skeletonJson(slots, attachments, animations);
    }

    spine::Attachment* attachmentOf(const char* slot, const char* name) const {
        return defaultSkinAttachment(skeletonData, slot, name);
    }

    // A refused call: its wrapper's message and the trailer, and undefined.
    static void expectRefused(const std::string& code, const std::string& message) {
        expectFailedCall(code, message, "[ERROR] Failed to invoke js_keel_spine_");
    }

    // A call that is taken without a message; its result.
    static se::Value quiet(const std::string& code) {
        se::Value result;
        const std::string err = stderrOf(code, &result);
        EXPECT_EQ(err, "") << code;
        return result;
    }

    // A call, the message it is refused with (null: taken quietly), and what
    // holds afterwards.
    struct CallCase {
        const char* code;
        const char* message;
        const char* after;
    };

    template <size_t N>
    static void expectCalls(const CallCase (&cases)[N]) {
        for (const CallCase& c : cases) {
            if (c.message != nullptr) {
                expectRefused(c.code, c.message);
            } else {
                quiet(c.code);
            }
            EXPECT_TRUE(eval(c.after).toBoolean()) << c.code << " then " << c.after;
        }
    }

    spine::SkeletonAnimation* animation = nullptr;
    spine::AnimationState* state = nullptr;
    spine::Skeleton* skeleton = nullptr;
    spine::SkeletonData* skeletonData = nullptr;
};

} // namespace keeltest
