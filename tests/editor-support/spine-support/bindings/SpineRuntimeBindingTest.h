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
#include "scripting/js-bindings/manual/jsb_conversions.h"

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
        se::ScriptEngine::getInstance()->getGlobalObject()->setProperty("runtimeJson", se::Value(fixtureJson()));
        eval("var data = spine.initSkeletonData('runtime', runtimeJson, atlasText, pageTextures(), 1);"
             "var anim = new spine.SkeletonAnimation(); spine.initSkeletonRenderer(anim, 'runtime');");
        animation = nativeOf<spine::SkeletonAnimation>("anim");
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

    // The script object of a runtime object as the global `name`.
    template <typename T>
    static void publish(const char* name, T* native) {
        se::Value value;
        ASSERT_TRUE(native_ptr_to_seval(native, &value));
        se::ScriptEngine::getInstance()->getGlobalObject()->setProperty(name, value);
    }

    spine::Attachment* attachmentOf(const char* slot, const char* name) const {
        return skeletonData->getDefaultSkin()->getAttachment(static_cast<size_t>(skeletonData->findSlotIndex(slot)),
                                                             name);
    }

    // A refused call: its wrapper's message and the trailer, and undefined.
    static void expectRefused(const std::string& code, const std::string& message) {
        se::Value result;
        const std::string err = stderrOf(code, &result);
        EXPECT_NE(err.find(message), std::string::npos) << code << "\n" << err;
        EXPECT_NE(err.find("[ERROR] Failed to invoke js_keel_spine_"), std::string::npos) << code << "\n" << err;
        EXPECT_TRUE(result.isUndefined()) << code;
    }

    // A call that is taken without a message; its result.
    static se::Value quiet(const std::string& code) {
        se::Value result;
        const std::string err = stderrOf(code, &result);
        EXPECT_EQ(err, "") << code;
        return result;
    }

    spine::SkeletonAnimation* animation = nullptr;
    spine::AnimationState* state = nullptr;
    spine::Skeleton* skeleton = nullptr;
    spine::SkeletonData* skeletonData = nullptr;
};

} // namespace keeltest
