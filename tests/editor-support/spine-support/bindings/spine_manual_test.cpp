// The hand-written functions of the "spine" object: skeleton data loaded
// once per uuid from JSON text or a binary file, its uses counted, renderers
// pointed at it, the failures and their messages, and a restart that leaves
// the data manager empty.

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "SpineBindingTest.h"
#include "editor-support/middleware/Texture2D.h"
#include "editor-support/spine-support/SkeletonAnimation.h"
#include "editor-support/spine-support/SkeletonDataInfo.h"
#include "editor-support/spine/Skeleton.h"
#include "editor-support/spine/SkeletonData.h"

namespace keeltest {
namespace {

using keel::middleware::Texture2D;

// The bindings put this path into their error messages along with positions inside it, so the
// expected messages below change whenever that source is edited.
const std::string kSource = "scripting/js-bindings/manual/jsb_spine_manual";

class SpineManual : public SpineBindingTest {
protected:
    void SetUp() override {
        SpineBindingTest::SetUp();
        // mkdtemp fills in the Xs in place, so pattern holds the created folder's name afterwards;
        // if it fails, the ASSERT ends SetUp early.
        char pattern[] = "/tmp/keel-spine-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        folder = pattern;
        // One texture the test watches: the scripts' reference only.
        eval("var watched = new middleware.Texture2D(); watched.setRealTextureIndex(9);"
             "function texturesWith(extra) { var t = pageTextures(); for (var k in extra) t[k] = extra[k]; return t; }");
        watched = nativeOf<Texture2D>("watched");
        ASSERT_NE(watched, nullptr);
        // The test's own reference keeps the texture alive through collections; together with the
        // script's reference it makes 2, the count each test expects back once loads and failures
        // have let go.
        watched->retain();
        // Each destroyed data reports texture indices here, so an empty vector means no data went
        // away.
        dataManager()->setDestroyCallback([this](int32_t index) { reported.push_back(index); });
    }
    void TearDown() override {
        // The callback captures this, so it is cleared before the fixture goes; release() balances
        // the retain() in SetUp.
        dataManager()->setDestroyCallback(nullptr);
        watched->release();
        std::error_code ignored;
        // This overload of remove_all reports errors through ignored rather than throwing, so a
        // folder that is already gone doesn't fail TearDown.
        std::filesystem::remove_all(folder, ignored);
    }

    std::string writeFile(const char* name, const std::vector<unsigned char>& bytes) const {
        const std::string path = folder + "/" + name;
        // The stream is a temporary, so the file is flushed and closed by the end of this
        // statement; write errors are not checked.
        std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                                     static_cast<std::streamsize>(bytes.size()));
        return path;
    }

    std::string folder;
    Texture2D* watched = nullptr;
    std::vector<int32_t> reported;
};

TEST_F(SpineManual, DataLoadsOncePerUuidAndGoesWithItsLastUse) {
    loadData("once");
    ASSERT_TRUE(eval("data instanceof spine.SkeletonData").toBoolean());
    auto* data = nativeOf<spine::SkeletonData>("data");
    EXPECT_EQ(data->getBones().size(), 2u);

    // Known uuids only take another use: nothing is read again.
    const Call again = call("spine.initSkeletonData('once', '{ broken', 'no atlas', 5, 'no scale') === data");
    EXPECT_TRUE(again.result.toBoolean());
    EXPECT_EQ(again.err, "");
    EXPECT_TRUE(eval("spine.retainSkeletonData('once') === data").toBoolean());
    // The retained record is released at once; its three uses are the first load, the repeated
    // initSkeletonData and retainSkeletonData.
    spine::SkeletonDataInfo* record = dataManager()->retainRecordByUUID("once");
    EXPECT_EQ(record->getUUIDReferences(), 3);
    record->release();
    // retainSkeletonData never loads anything, so an unknown uuid gives undefined.
    EXPECT_TRUE(eval("spine.retainSkeletonData('other')").isUndefined());

    // The wrapper in data is watched here so that its native pointer and roots can be checked
    // after the last use has gone.
    const HeldWrapper held("data");
    // Two of the three uses are given back, so the data stays and nothing is reported.
    eval("spine.disposeSkeletonData('once'); spine.disposeSkeletonData('once');");
    EXPECT_TRUE(dataManager()->hasSkeletonData("once"));
    EXPECT_TRUE(reported.empty());
    // The third call gives back the last use; the fourth comes after the record is gone.
    eval("spine.disposeSkeletonData('once'); spine.disposeSkeletonData('once');");
    EXPECT_FALSE(dataManager()->hasSkeletonData("once"));
    // The textures' indices in the order of their page names.
    EXPECT_EQ(reported, (std::vector<int32_t>{5, 4, 3}));
    // Once the data was destroyed, its script wrapper holds no native pointer and no roots.
    EXPECT_EQ(held.native(), nullptr);
    EXPECT_EQ(held.roots(), 0u);
}

TEST_F(SpineManual, BinaryFilesLoadByTheirPath) {
    const std::string skel = writeFile("hero.skel", binarySkeleton());
    // Both files hold the same bytes, so the ".skel" and ".bin" endings are both read as binary;
    // each path also serves as its own uuid.
    const std::string bin = writeFile("hero.bin", binarySkeleton());
    for (const std::string& path : {skel, bin}) {
        const Call loaded =
            callWithOutput("spine.initSkeletonData('" + path + "', '" + path + "', atlasText, pageTextures(), 2)");
        ASSERT_TRUE(loaded.result.isObject()) << path << "\n" << loaded.out;
        auto* data = static_cast<spine::SkeletonData*>(loaded.result.toObject()->getPrivateData());
        ASSERT_NE(data, nullptr);
        EXPECT_EQ(data->getSlots().size(), 2u);
        // The scale reaches the reader.
        EXPECT_EQ(data->getBones()[1]->getX(), 16);
        EXPECT_EQ(loaded.err, "");
    }

    // The missing file fails without a script error: the call gives undefined and logs the reason.
    const Call missing = callWithOutput("spine.initSkeletonData('gone', 'missing.skel', atlasText, {w: watched}, 1)");
    EXPECT_TRUE(missing.result.isUndefined());
    EXPECT_EQ(missing.err, "");
    EXPECT_NE(missing.out.find("Spine: cannot read the skeleton data gone: cannot read the file missing.skel"),
              std::string::npos)
        << missing.out;
    EXPECT_FALSE(dataManager()->hasSkeletonData("gone"));
    // Back to 2 shows the failed load kept no reference to the texture it was given.
    EXPECT_EQ(watched->getReferenceCount(), 2);
}

TEST_F(SpineManual, UnreadableDataLogsTheReadersErrorAndKeepsNothing) {
    // 64 bytes that the binary reader must reject.
    writeFile("noise.skel", std::vector<unsigned char>(64, 0xEE));
    struct Case {
        std::string skeleton;
        std::string atlas;
        const char* logged;
    };
    // Cases, in order: JSON cut off partway through a bone, an atlas whose size is not a number,
    // and the noise file read as binary because its path ends in ".skel".
    const Case cases[] = {
        {"'{\"bones\": [{\"name\": 1'", "atlasText", "Spine: cannot read the skeleton data bad: "},
        {"skeletonJson", "'white.png\\nsize: many\\n'", "Spine: cannot read the atlas of the skeleton data bad: "},
        {"'" + folder + "/noise.skel'", "atlasText", "Spine: cannot read the skeleton data bad: "},
    };
    for (const Case& c : cases) {
        const Call failed = callWithOutput("spine.initSkeletonData('bad', " + c.skeleton + ", " + c.atlas +
                                           ", texturesWith({'white.png': watched}), 1)");
        EXPECT_TRUE(failed.result.isUndefined()) << c.skeleton;
        EXPECT_EQ(failed.err, "") << c.skeleton;
        const size_t at = failed.out.find(c.logged);
        ASSERT_NE(at, std::string::npos) << c.skeleton << "\n" << failed.out;
        // One line with the reader's own words after the colon.
        const std::string line = failed.out.substr(at, failed.out.find('\n', at) - at);
        // A line longer than the prefix shows the reader's own message follows the colon.
        EXPECT_GT(line.size(), std::string(c.logged).size()) << line;
        EXPECT_FALSE(dataManager()->hasSkeletonData("bad"));
        EXPECT_EQ(watched->getReferenceCount(), 2) << c.skeleton;
    }
    // None of the failed loads made any data, so nothing was destroyed.
    EXPECT_TRUE(reported.empty());
}

TEST_F(SpineManual, BadArgumentsReportTheirMessagesAndKeepNothing) {
    // anim is a native object of the wrong kind for the textures map and the right kind for
    // initSkeletonRenderer.
    eval("var anim = new spine.SkeletonAnimation();");
    struct Case {
        std::string code;
        std::string err;
    };
    // Builds the two lines of an argument-count failure, for example count(70, 4, 5, init, 160)
    // gives "[ERROR] (…jsb_spine_manual, 70): wrong number of arguments: 4, was expecting 5"
    // followed by the "Failed to invoke … :160" line.
    auto count = [](int line, int given, int expected, const char* function, int failureLine) {
        return "[ERROR] (" + kSource + ", " + std::to_string(line) + "): wrong number of arguments: " +
               std::to_string(given) + ", was expecting " + std::to_string(expected) + "\n[ERROR] Failed to invoke " +
               function + ", location: " + kSource + ":" + std::to_string(failureLine) + "\n";
    };
    // The message is joined to the "[ERROR] Failed to invoke" text with no newline between them,
    // because the bindings print it that way.
    auto failed = [](int line, const char* function, const char* message, int failureLine) {
        return "jsb: ERROR: File " + kSource + ": Line: " + std::to_string(line) + ", Function: " + function + "\n" +
               message + "[ERROR] Failed to invoke " + function + ", location: " + kSource + ":" +
               std::to_string(failureLine) + "\n";
    };
    const char* init = "js_register_spine_initSkeletonData";
    const char* invalidTextures = "js_register_spine_initSkeletonData: Invalid textures!";
    // The textures map fails as a number, as null, or when any value is a number, a plain object
    // or an animation; since watched comes first in some of these maps, the reference count check
    // also shows a partly converted map keeps nothing.
    const Case cases[] = {
        {"spine.initSkeletonData('t', skeletonJson, atlasText, {})", count(70, 4, 5, init, 160)},
        {"spine.initSkeletonData('t', skeletonJson, atlasText, 5, 1)", failed(97, init, invalidTextures, 160)},
        {"spine.initSkeletonData('t', skeletonJson, atlasText, null, 1)", failed(97, init, invalidTextures, 160)},
        {"spine.initSkeletonData('t', skeletonJson, atlasText, {a: watched, 'white.png': 5}, 1)",
         failed(97, init, invalidTextures, 160)},
        {"spine.initSkeletonData('t', skeletonJson, atlasText, {a: watched, 'white.png': {}}, 1)",
         failed(97, init, invalidTextures, 160)},
        {"spine.initSkeletonData('t', skeletonJson, atlasText, {a: watched, 'white.png': anim}, 1)",
         failed(97, init, invalidTextures, 160)},
        {"spine.initSkeletonData('t', skeletonJson, atlasText, {a: watched}, 'big')",
         failed(101, init, "js_register_spine_initSkeletonData: Invalid scale!", 160)},
        {"spine.disposeSkeletonData()", count(167, 0, 1, "js_register_spine_disposeSkeletonData", 182)},
        {"spine.initSkeletonRenderer(anim)", count(190, 1, 2, "js_register_spine_initSkeletonRenderer", 210)},
        {"spine.initSkeletonRenderer(watched, 't')",
         failed(197, "js_register_spine_initSkeletonRenderer",
                "js_register_spine_initSkeletonData: Converting SpineRenderer failed!", 210)},
        {"spine.retainSkeletonData('t', 1)", count(217, 2, 1, "js_register_spine_retainSkeletonData", 234)},
    };
    for (const Case& c : cases) {
        se::Value result;
        // stderrOf returns only what was written to stderr and stores the value of the script in
        // result.
        EXPECT_EQ(stderrOf(c.code, &result), c.err) << c.code;
        EXPECT_TRUE(result.isUndefined()) << c.code;
        EXPECT_FALSE(dataManager()->hasSkeletonData("t")) << c.code;
        // Whichever argument failed, no failure leaves a reference on the watched texture.
        EXPECT_EQ(watched->getReferenceCount(), 2) << c.code;
    }
}

TEST_F(SpineManual, RenderersShowDataByUuidAndLetGoOfWhatTheyShowedBefore) {
    // The second argument names the script global that holds each loaded data.
    loadData("first", "firstData");
    loadData("second", "secondData");
    eval("var anim = new spine.SkeletonAnimation();");
    auto* animation = nativeOf<spine::SkeletonAnimation>("anim");
    // An unknown uuid and a null renderer both fail silently and leave the renderer without a
    // skeleton.
    EXPECT_EQ(stderrOf("spine.initSkeletonRenderer(anim, 'unknown'); spine.initSkeletonRenderer(null, 'first');"), "");
    EXPECT_EQ(animation->getSkeleton(), nullptr);

    eval("spine.initSkeletonRenderer(anim, 'first');");
    ASSERT_NE(animation->getSkeleton(), nullptr);
    EXPECT_EQ(animation->getSkeleton()->getData(), nativeOf<spine::SkeletonData>("firstData"));
    // The scripts let go; the renderer still holds the data.
    eval("spine.disposeSkeletonData('first');");
    EXPECT_NE(nativeOf<spine::SkeletonData>("firstData"), nullptr);
    EXPECT_TRUE(reported.empty());

    const HeldWrapper firstData("firstData");
    // Pointing the renderer at "second" drops the last use of "first", so its data is destroyed
    // and reports its three indices.
    eval("spine.initSkeletonRenderer(anim, 'second');");
    EXPECT_EQ(animation->getSkeleton()->getData(), nativeOf<spine::SkeletonData>("secondData"));
    EXPECT_EQ(firstData.native(), nullptr);
    EXPECT_EQ(reported, (std::vector<int32_t>{5, 4, 3}));
    // An unknown uuid leaves what it shows.
    eval("spine.initSkeletonRenderer(anim, 'unknown');");
    EXPECT_EQ(animation->getSkeleton()->getData(), nativeOf<spine::SkeletonData>("secondData"));
}

TEST_F(SpineManual, ARestartLeavesTheDataManagerEmpty) {
    // kept holds watched through its atlas page and its renderer, while loose uses only the plain
    // page textures, so the restart must let go of data still in use and of data nothing uses.
    eval("var kept = spine.initSkeletonData('kept', skeletonJson, atlasText, texturesWith({'white.png': watched}), 1);"
         "var anim = new spine.SkeletonAnimation(); spine.initSkeletonRenderer(anim, 'kept');"
         "var loose = spine.initSkeletonData('loose', skeletonJson, atlasText, pageTextures(), 1);");
    // The test's, the scripts', the atlas page's and the mesh attachment's.
    EXPECT_EQ(watched->getReferenceCount(), 4);
    // Cleared so that destructions during the restart don't call into the fixture's vector.
    dataManager()->setDestroyCallback(nullptr);

    restartAndWait();
    defineFixtures();
    // Not even the data shown by a live renderer keeps its record through a restart.
    EXPECT_EQ(dataManager()->getRecordCount(), 0u);
    EXPECT_FALSE(dataManager()->hasSkeletonData("kept"));
    EXPECT_TRUE(eval("spine.retainSkeletonData('kept')").isUndefined());
    // Only the test's own reference is left.
    EXPECT_EQ(watched->getReferenceCount(), 1);
    // After the restart the uuid is unknown again, so this call loads new data rather than taking
    // another use.
    eval("var again = spine.initSkeletonData('kept', skeletonJson, atlasText, pageTextures(), 1);");
    EXPECT_TRUE(eval("again instanceof spine.SkeletonData").toBoolean());
}

} // namespace
} // namespace keeltest
