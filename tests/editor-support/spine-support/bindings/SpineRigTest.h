#pragma once

// A rig for the skeleton classes' bindings: bones root, hand, tip (on hand)
// and goal; slots "blue" (a region), "mesh" (a mesh on hand) and "box" (a
// bounding box); the transform constraint "follow" (tip towards goal); the
// skins "default" and "armor" (which needs tip and follow and shows "plate"
// in slot blue); animation "a" with a transform-constraint and a two-colour
// timeline. The scripts get its data as `data` and a posed skeleton of the
// test's own as `sk`.

#include <memory>
#include <string>

#include "SpineBindingTest.h"
#include "editor-support/spine/Skeleton.h"
#include "editor-support/spine/SkeletonData.h"

namespace keeltest {

class SpineRigTest : public SpineBindingTest {
protected:
    void SetUp() override {
        SpineBindingTest::SetUp();
        data = loadDataFromJson("rig", "rigJson", rigJson());
        ASSERT_NE(data, nullptr);
        skeleton.reset(new spine::Skeleton(data));
        skeleton->updateWorldTransform();
        publish("sk", skeleton.get());
    }

    void TearDown() override {
        skeleton.reset();
        SpineBindingTest::TearDown();
    }

    static std::string rigJson() {
        return R"({"skeleton": {"spine": "3.8.99"},
  "bones": [{"name": "root"}, {"name": "hand", "parent": "root", "x": 8, "rotation": 90, "length": 4},
            {"name": "tip", "parent": "hand", "x": 4}, {"name": "goal", "parent": "root", "x": -5}],
  "slots": [{"name": "blue", "bone": "root", "attachment": "blue"},
            {"name": "mesh", "bone": "hand", "attachment": "mesh"},
            {"name": "box", "bone": "root", "attachment": "box"}],
  "transform": [{"name": "follow", "bones": ["tip"], "target": "goal", "rotateMix": 0.5, "translateMix": 1,
                 "scaleMix": 0, "shearMix": 0, "x": 2}],
  "skins": [{"name": "default", "attachments": {"blue": {)" +
               regionJson("blue", "blue", -10, 10, 8, 8) + R"(}, "mesh": {)" +
               squareMeshJson("mesh", "white", 2, 2, 10, 10) + R"(},
               "box": {"box": {"type": "boundingbox", "vertexCount": 4, "vertices": [-4, -4, 4, -4, 4, 4, -4, 4]}}}},
            {"name": "armor", "bones": ["tip"], "transform": ["follow"],
             "attachments": {"blue": {)" +
               regionJson("plate", "black", 0, 0, 4, 4) + R"(}}}],
  "animations": {"a": {
    "slots": {"blue": {"twoColor": [{"light": "ffffffff", "dark": "000000"},
                                    {"time": 1, "light": "ff0000ff", "dark": "00ff00"}]}},
    "transform": {"follow": [{"rotateMix": 0.2}, {"time": 1, "rotateMix": 0.8}]}}}})";
    }

    // The whole report of a refused call: the message after the header and
    // the trailer, for `wrapper`.
    static void expectReport(const std::string& code, const std::string& wrapper, const std::string& message) {
        expectFailedCall(code, message, "[ERROR] Failed to invoke " + wrapper + ",");
    }

    spine::SkeletonData* data = nullptr;
    std::unique_ptr<spine::Skeleton> skeleton;
};

} // namespace keeltest
