#pragma once

// A skeleton for the runtime classes' bindings, loaded through
// spine.initSkeletonData: bones root, upper, lower and target; slots
// "blue" (region), "mesh" (mesh "mesh" and its linked mesh "linked"),
// "rail" (path) and "point"; IK constraint "limb" (upper and lower to
// target) and path constraint "follow" (lower along rail); events "hit"
// and "step" (with audio); animation "a" with one timeline of every curve
// kind, a draw order and three events. A live skeleton of it is made per
// test. Runtime objects reach the scripts as globals through the module's
// own converter (what the skeleton and skin lookups hand out).

#include <string>

#include "SpineBindingTest.h"
#include "editor-support/spine/spine.h"

namespace keeltest {

class SpineRuntimeFixture : public SpineBindingTest {
protected:
    void SetUp() override {
        SpineBindingTest::SetUp();
        data = loadDataFromJson("runtime", "runtimeJson", runtimeJson());
        ASSERT_NE(data, nullptr);
        skeleton = new spine::Skeleton(data);
        skeleton->updateWorldTransform();
    }

    void TearDown() override {
        delete skeleton;
        SpineBindingTest::TearDown();
    }

    static std::string runtimeJson() {
        return R"({"skeleton": {"spine": "3.8.99"},
  "bones": [{"name": "root"}, {"name": "upper", "parent": "root", "length": 10},
            {"name": "lower", "parent": "upper", "x": 10, "length": 10},
            {"name": "target", "parent": "root", "x": 12, "y": 5}],
  "slots": [{"name": "blue", "bone": "root", "attachment": "blue"},
            {"name": "mesh", "bone": "upper", "attachment": "mesh"},
            {"name": "rail", "bone": "root", "attachment": "rail"},
            {"name": "point", "bone": "root", "attachment": "point"}],
  "ik": [{"name": "limb", "order": 0, "bones": ["upper", "lower"], "target": "target"}],
  "path": [{"name": "follow", "order": 1, "target": "rail", "bones": ["lower"], "position": 0.25}],
  "skins": [{"name": "default", "attachments": {
    "blue": {"blue": {"path": "blue", "x": -10, "y": 10, "width": 8, "height": 8}},
    "mesh": {"mesh": {"type": "mesh", "path": "white", "uvs": [0, 1, 1, 1, 1, 0, 0, 0],
                      "triangles": [0, 1, 2, 2, 3, 0], "vertices": [2, 2, 10, 2, 10, 10, 2, 10], "hull": 4},
             "linked": {"type": "linkedmesh", "path": "black", "parent": "mesh"}},
    "rail": {"rail": {"type": "path", "vertexCount": 6, "vertices": [-10, 0, 0, 0, 10, 0, 20, 0, 30, 0, 40, 0],
                      "lengths": [30, 60]}},
    "point": {"point": {"type": "point", "x": 3, "y": 4, "rotation": 30}}}}],
  "events": {"hit": {"int": 7, "float": 0.5, "string": "boom"}, "step": {"audio": "step.ogg", "volume": 0.8}},
  "animations": {"a": {
    "bones": {"upper": {"rotate": [{"angle": 0}, {"time": 0.5, "angle": 45, "curve": "stepped"}, {"time": 1, "angle": 90}],
                        "translate": [{"x": 1, "y": 2}, {"time": 1, "x": 5, "y": 6}],
                        "scale": [{"x": 1}, {"time": 1, "x": 2}],
                        "shear": [{"x": 0}, {"time": 1, "x": 10}]}},
    "slots": {"blue": {"color": [{"color": "ffffffff", "curve": 0.25, "c2": 0, "c3": 0.75, "c4": 1},
                                 {"time": 1, "color": "ff0000ff"}]}},
    "ik": {"limb": [{"mix": 1}, {"time": 1, "mix": 0.5, "softness": 2}]},
    "path": {"follow": {"position": [{"position": 0}, {"time": 1, "position": 0.5}],
                        "spacing": [{"spacing": 0}, {"time": 1, "spacing": 1}],
                        "mix": [{"rotateMix": 1}, {"time": 1, "rotateMix": 0}]}},
    "deform": {"default": {"mesh": {"mesh": [{"time": 0}, {"time": 1, "vertices": [1, 1]}]}}},
    "drawOrder": [{"time": 0.5, "offsets": [{"slot": "blue", "offset": 1}]}, {"time": 1}],
    "events": [{"time": 0.25, "name": "hit"}, {"time": 0.5, "name": "hit", "int": 8},
               {"time": 0.75, "name": "step", "string": "second"}]}}})";
    }

    spine::Attachment* attachment(const char* slot, const char* key) const {
        return defaultSkinAttachment(data, slot, key);
    }

    // The animation's timeline of runtime class T.
    template <typename T>
    T* timeline() const {
        for (spine::Timeline* each : data->findAnimation("a")->getTimelines()) {
            if (each->getRTTI().isExactly(T::rtti)) {
                return static_cast<T*>(each);
            }
        }
        return nullptr;
    }

    // The script text of a value, as JSON.
    static std::string json(const std::string& code) { return eval("JSON.stringify(" + code + ")").toString(); }

    // A script call's result as JSON ("undefined" for none).
    static std::string readBack(const se::Value& result) {
        if (result.isUndefined()) {
            return "undefined";
        }
        setGlobal("readBackValue", result);
        return json("readBackValue");
    }

    spine::SkeletonData* data = nullptr;
    spine::Skeleton* skeleton = nullptr;
};

} // namespace keeltest
