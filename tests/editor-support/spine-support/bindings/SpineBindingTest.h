#pragma once

// The spine module in the live test app: every module registered as the
// app shell does. The scripts get a skeleton of the tests' own as JSON text
// (`skeletonJson`: bones root and hand; slot "blue" with a region, slot
// "mesh" with a mesh; animations "a" and "b"), its atlas text (`atlasText`,
// pages white.png, blue.png, black.png) and `pageTextures()`, which makes
// one middleware texture per page with the texture indices 3, 4 and 5.

#include <gtest/gtest.h>

#include <string>

#include "../SkeletonTestSupport.h"
#include "base/AutoreleasePool.h"
#include "base/PoolManager.h"
#include "editor-support/spine-support/SkeletonAnimation.h"
#include "editor-support/spine-support/SkeletonDataMgr.h"
#include "editor-support/spine/Attachment.h"
#include "editor-support/spine/SkeletonData.h"
#include "editor-support/spine/Skin.h"
#include "platform/app/TestApp.h"
#include "scripting/js-bindings/jswrapper/SeApi.h"
#include "scripting/js-bindings/manual/jsb_conversions.h"

namespace keeltest {

class SpineBindingTest : public AppTest {
protected:
    void SetUp() override {
        AppTest::SetUp();
        defineFixtures();
    }

    // The globals above, for the running scripts (again after a restart).
    static void defineFixtures() {
        se::Object* global = se::ScriptEngine::getInstance()->getGlobalObject();
        global->setProperty("skeletonJson", se::Value(testSkeletonJson()));
        global->setProperty("atlasText", se::Value(std::string(kPagesAtlas)));
        eval("function pageTextures() {"
             "  var textures = {};"
             "  ['white.png', 'blue.png', 'black.png'].forEach(function (name, i) {"
             "    var texture = new middleware.Texture2D();"
             "    texture.setRealTextureIndex(3 + i);"
             "    textures[name] = texture;"
             "  });"
             "  return textures;"
             "}");
    }

    static std::string testSkeletonJson() {
        const std::string slots = R"({"name": "blue", "bone": "root", "attachment": "blue"},
                                     {"name": "mesh", "bone": "hand", "attachment": "mesh"})";
        const std::string attachments = "\"blue\": {" + regionJson("blue", "blue", -10, 10, 8, 8) + "}, \"mesh\": {" +
                                        squareMeshJson("mesh", "white", 2, 2, 10, 10) + "}";
        const std::string animations =
            R"("a": {"bones": {"hand": {"rotate": [{"angle": 0}, {"time": 1, "angle": 90}]}}},
               "b": {"bones": {"hand": {"rotate": [{"angle": 0}, {"time": 1, "angle": -90}]}}})";
        return skeletonJson(slots, attachments, animations);
    }

    // Loads the test skeleton under `uuid` from the scripts; its data's
    // script object is the global `name`.
    static void loadData(const char* uuid, const char* name = "data") {
        eval(std::string("var ") + name + " = spine.initSkeletonData('" + uuid +
             "', skeletonJson, atlasText, pageTextures(), 1);");
    }

    // Loads `json` under `uuid` from the scripts, which get it as the global
    // `jsonName`; its data's script object is the global `data`. The data.
    static spine::SkeletonData* loadDataFromJson(const char* uuid, const char* jsonName, const std::string& json) {
        setGlobal(jsonName, se::Value(json));
        eval(std::string("var data = spine.initSkeletonData('") + uuid + "', " + jsonName +
             ", atlasText, pageTextures(), 1);");
        return nativeOf<spine::SkeletonData>("data");
    }

    // A skeleton animation the scripts make of the data under `uuid`, as the
    // global `name`.
    static spine::SkeletonAnimation* newScriptAnimation(const char* uuid, const char* name = "anim") {
        eval(std::string("var ") + name + " = new spine.SkeletonAnimation(); spine.initSkeletonRenderer(" + name +
             ", '" + uuid + "');");
        return nativeOf<spine::SkeletonAnimation>(name);
    }

    static spine::Attachment* defaultSkinAttachment(spine::SkeletonData* data, const char* slot, const char* name) {
        return data->getDefaultSkin()->getAttachment(static_cast<size_t>(data->findSlotIndex(slot)), name);
    }

    static void setGlobal(const char* name, const se::Value& value) {
        se::ScriptEngine::getInstance()->getGlobalObject()->setProperty(name, value);
    }

    // The script object of a runtime object as the global `name`, through
    // the module's own converter.
    template <typename T>
    static void publish(const char* name, T* native) {
        se::Value value;
        ASSERT_TRUE(native_ptr_to_seval(native, &value)) << name;
        setGlobal(name, value);
    }

    // A refused call: undefined, with `message` and the failure report's
    // `header` on stderr.
    static void expectFailedCall(const std::string& code, const std::string& message, const std::string& header) {
        se::Value result;
        const std::string err = stderrOf(code, &result);
        EXPECT_NE(err.find(message), std::string::npos) << code << "\n" << err;
        EXPECT_NE(err.find(header), std::string::npos) << code << "\n" << err;
        EXPECT_TRUE(result.isUndefined()) << code;
    }

    template <typename T>
    static T* nativeOf(const std::string& code) {
        const se::Value value = eval(code);
        return value.isObject() ? static_cast<T*>(value.toObject()->getPrivateData()) : nullptr;
    }

    // The wrapper a script value has now, kept by a reference of its own
    // (unbound, a script object gets a new wrapper when it next crosses).
    class HeldWrapper {
    public:
        explicit HeldWrapper(const std::string& code) {
            const se::Value value = eval(code);
            if (value.isObject()) {
                _object = value.toObject();
                _object->incRef();
            }
        }
        ~HeldWrapper() {
            if (_object != nullptr) {
                _object->decRef();
            }
        }
        HeldWrapper(const HeldWrapper&) = delete;
        HeldWrapper& operator=(const HeldWrapper&) = delete;

        uint32_t roots() const { return _object != nullptr ? _object->getRootCount() : 0; }
        void* native() const { return _object != nullptr ? _object->getPrivateData() : nullptr; }

    private:
        se::Object* _object = nullptr;
    };

    // A full collection whose finalizers have run, then a drain of the
    // autorelease pool (where finalizers leave their releases).
    static void collectAndDrain() {
        se::ScriptEngine* engine = se::ScriptEngine::getInstance();
        engine->evalString("__jsb_gc__()");
        engine->pumpMessageLoop();
        keel::PoolManager::getInstance()->getCurrentPool()->clear();
    }

    static spine::SkeletonDataMgr* dataManager() { return spine::SkeletonDataMgr::getInstance(); }
};

} // namespace keeltest
