// jsb.AssetsManager, jsb.EventAssetsManager and jsb.Manifest in a live app:
// wrapper shapes and messages, the three callbacks, and what keeps a manager
// alive (and what does not).

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "TestApp.h"
#include "extensions/assets-manager/AssetsManagerEx.h"
#include "platform/FileUtils.h"
#include "scripting/js-bindings/manual/jsb_extension_callbacks.h"
#include "support/LocalHttpServer.h"

namespace keeltest {
namespace {

using keel::extension::AssetsManagerEx;
using keel::extension::ManifestAsset;

// Drives the assets manager script bindings against a live app, a temporary folder and a local
// HTTP server. SetUp writes a local manifest at version 1.0 whose remote manifest, served by the
// server, announces version 1.1 with one one-byte asset, so an update has exactly one file to
// fetch. SetUp also defines the script globals game, store and codes that the tests share. Tests
// read results and error text through eval and call, and steer garbage collection through collect.
// writeText creates any missing parent folders and truncates an existing file.
void writeText(const std::string& path, const std::string& text) {
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    std::ofstream(path, std::ios::binary | std::ios::trunc) << text;
}

class AssetsManagerBinding : public AppTest {
protected:
    void SetUp() override {
        AppTest::SetUp();
        // mkdtemp replaces the trailing X's in place, so pattern names the new folder after the
        // call.
        char pattern[] = "/tmp/keel-assets-binding-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        folder = pattern;
        // Saved before any test can change the search paths, so TearDown can put them back and no
        // test leaks its paths into the next.
        savedSearchPaths = keel::FileUtils::getInstance()->getSearchPaths();
        ASSERT_TRUE(server.start());
        // The local manifest points at the server's remote manifest, whose higher version makes
        // update() download a.txt from packageUrl into store.
        writeText(folder + "/game/project.manifest",
                  "{\"version\": \"1.0\", \"remoteManifestUrl\": \"" + server.url("/project.manifest") + "\"}");
        server.setRoute("/project.manifest",
                        HttpRoute::withBody("{\"version\": \"1.1\", \"packageUrl\": \"" + server.url("/pkg") +
                                            "\", \"assets\": {\"a.txt\": {\"size\": 1}}}"));
        server.setRoute("/pkg/a.txt", HttpRoute::withBody("a"));
        // Script globals used by the tests: game is the local manifest path, store the storage
        // folder, and codes collects event codes.
        eval("var game = '" + folder + "/game/project.manifest'; var store = '" + folder + "/store';"
             "var codes = [];");
    }
    void TearDown() override {
        // Drops the script references and collects while the server is still running, so managers
        // a test left behind lose their script holders first.
        eval("am = undefined; codes = undefined; jsb.garbageCollect();");
        server.stop();
        keel::FileUtils::getInstance()->setSearchPaths(savedSearchPaths);
        std::error_code ignored;
        std::filesystem::remove_all(folder, ignored);
    }

    // The native manager bound to a script value, held by the test too.
    AssetsManagerEx* retainedManager(const std::string& expression) {
        se::Value value = eval(expression);
        // The expression must yield a bound AssetsManager object, whose private data is the native
        // manager.
        auto* manager = static_cast<AssetsManagerEx*>(value.toObject()->getPrivateData());
        // Adds the test's own reference, which the caller must balance with release().
        manager->retain();
        return manager;
    }
    // Collects on the script side and in the engine, then runs the loop's pending calls once, so
    // work queued for a later frame also happens before the test checks.
    void collect() {
        eval("jsb.garbageCollect();");
        se::ScriptEngine::getInstance()->garbageCollect();
        loop()->doCaller();
    }

    std::string folder;
    std::vector<std::string> savedSearchPaths;
    LocalHttpServer server;
};

// All seven typeof results must be 'function', so the constructors, the static create and three
// prototype methods are exposed.
TEST_F(AssetsManagerBinding, ClassesAreOnJsb) {
    EXPECT_EQ(eval("[typeof jsb.AssetsManager, typeof jsb.AssetsManager.create, typeof jsb.EventAssetsManager,"
                   " typeof jsb.Manifest, typeof jsb.AssetsManager.prototype.setVerifyCallback,"
                   " typeof jsb.Manifest.prototype.getSearchPaths,"
                   " typeof jsb.EventAssetsManager.prototype.getCURLMCode].join()")
                  .toString(),
              "function,function,function,function,function,function,function");
}

TEST_F(AssetsManagerBinding, ManifestFromTextAndItsCountError) {
    EXPECT_EQ(eval("var m = new jsb.Manifest('{\"version\": \"2.0\", \"packageUrl\": \"http://h/p\","
                   " \"searchPaths\": [\"res\"]}', '/r/');"
                   "[m.isLoaded(), m.getVersion(), m.getPackageUrl(), m.getSearchPaths().join('|'),"
                   " new jsb.Manifest().isLoaded(), new jsb.Manifest('{}', '/r/').isLoaded()].join()")
                  .toString(),
              "true,2.0,http://h/p/,/r/|/r/res/,false,false");
    // Three arguments match no constructor form, and the error names the generated binding file
    // and the count.
    const Call wrong = call("var bad = new jsb.Manifest(1, 2, 3);");
    EXPECT_NE(wrong.err.find("[ERROR] (scripting/js-bindings/auto/jsb_keel_extension_auto, "), std::string::npos)
        << wrong.err;
    EXPECT_NE(wrong.err.find("): wrong number of arguments: 3\n"), std::string::npos) << wrong.err;
    EXPECT_NE(wrong.err.find("Failed to invoke js_extension_Manifest_constructor"), std::string::npos) << wrong.err;
    // bad was declared, but its constructor failed, so it has no native object and a method call
    // reports that.
    const Call unbound = call("bad.getVersion()");
    EXPECT_NE(unbound.err.find("js_extension_Manifest_getVersion : Invalid Native Object"), std::string::npos)
        << unbound.err;
}

TEST_F(AssetsManagerBinding, ArgumentsOfAnotherClassAreRefused) {
    // A manager built from an empty manifest path is enough to act as the receiver for these
    // argument checks.
    eval("var am = new jsb.AssetsManager('', store);");
    // An EventAssetsManager where a Manifest is expected is rejected as an argument error, not
    // converted.
    const Call wrongClass = call("am.loadRemoteManifest(new jsb.EventAssetsManager('e', null, 1))");
    EXPECT_NE(wrongClass.err.find("js_extension_AssetsManagerEx_loadRemoteManifest : Error processing arguments"),
              std::string::npos)
        << wrongClass.err;
    // With a number first, no form accepts the two arguments, and the error reports only their
    // count.
    const Call number = call("am.loadLocalManifest(5, store)");
    EXPECT_NE(number.err.find("): wrong number of arguments: 2\n"), std::string::npos) << number.err;
    const Call create = call("jsb.AssetsManager.create(game, store, 3)");
    EXPECT_NE(create.err.find("wrong number of arguments: 3, was expecting 2"), std::string::npos) << create.err;
    // Each create call returns a fresh wrapper, and a new manager reports state 1 before any work.
    EXPECT_TRUE(eval("var c1 = jsb.AssetsManager.create(game, store), c2 = jsb.AssetsManager.create(game, store);"
                     "c1 !== c2 && c1 instanceof jsb.AssetsManager && c1.getState() === 1")
                    .toBoolean());
    // An event built from script keeps the manager and the code 7 it was given. The unset asset id
    // and message read as empty, and the curl code reads as 0.
    EXPECT_EQ(eval("var e = new jsb.EventAssetsManager('e', am, 7);"
                   "[e.getEventCode(), e.getAssetId(), e.getMessage(), e.getCURLECode(),"
                   " e.getAssetsManagerEx() === am].join()")
                  .toString(),
              "7,,,0,true");
}

// A version-compare function's result as the manager sees it.
TEST_F(AssetsManagerBinding, CompareFunctionResults) {
    // expected is the int the manager receives, and reported is whether the conversion error is
    // printed. Numbers and booleans are truncated toward zero (2.9 gives 2, -0.5 gives 0, true
    // gives 1). undefined, a thrown error and a string all give 0 and print the error.
    const struct {
        const char* body;
        int expected;
        bool reported;
    } cases[] = {
        {"return 2.9;", 2, false}, {"return -0.5;", 0, false}, {"return true;", 1, false},
        {"return -3;", -3, false}, {"return undefined;", 0, true}, {"throw new Error('no');", 0, true},
        {"return '1';", 0, true},
    };
    eval("var owner = new jsb.AssetsManager('', store);");
    for (const auto& c : cases) {
        // A fresh function for each case, so each handle is built from the owner and this function
        // alone.
        se::Value function = eval(std::string("(function (a, b) { ") + c.body + " })");
        se::Value owner = eval("owner");
        const auto handle = jsb_assets_manager_compare_handle(owner.toObject(), function);
        ASSERT_TRUE(handle != nullptr);
        // Flushing before capture starts and before it ends keeps earlier output out of the
        // captured text and buffered output in it.
        fflush(stderr);
        testing::internal::CaptureStderr();
        const int result = handle("1.0", "2.0");
        fflush(stderr);
        const std::string err = testing::internal::GetCapturedStderr();
        EXPECT_EQ(result, c.expected) << c.body;
        EXPECT_EQ(err.find("lambda function : Error processing return value with type int") != std::string::npos,
                  c.reported)
            << c.body << err;
    }
    // A value that is not a function yields no handle at all, rather than a handle that fails when
    // called.
    se::Value notAFunction = eval("5");
    EXPECT_TRUE(jsb_assets_manager_compare_handle(eval("owner").toObject(), notAFunction) == nullptr);
}

TEST_F(AssetsManagerBinding, VerifyFunctionResults) {
    // accepted follows the JavaScript truthiness of the returned value: 1, 'x', {} and 0.5 accept,
    // while 0, null, undefined and NaN reject. A thrown error also rejects.
    const struct {
        const char* body;
        bool accepted;
    } cases[] = {
        {"return 1;", true},    {"return 'x';", true},   {"return {};", true},   {"return 0.5;", true},
        {"return 0;", false},   {"return '';", false},   {"return null;", false}, {"return;", false},
        {"throw new Error('no');", false}, {"return NaN;", false},
    };
    eval("var owner = new jsb.AssetsManager('', store); var seen = '';");
    ManifestAsset asset;
    asset.md5 = "abc";
    asset.path = "res/a.png";
    asset.size = 12;
    for (const auto& c : cases) {
        // The function records what it was given: the full path, the asset's fields and whether
        // this is the owner.
        se::Value function =
            eval(std::string("(function (path, asset) { seen = [path, asset.md5, asset.path, asset.compressed,"
                             " asset.size, asset.downloadState, this === owner].join(); ") +
                 c.body + " })");
        const auto verify = jsb_assets_manager_verify_callback(eval("owner").toObject(), function);
        ASSERT_TRUE(verify != nullptr);
        fflush(stderr);
        testing::internal::CaptureStderr();
        EXPECT_EQ(verify("/s/res/a.png", asset), c.accepted) << c.body;
        fflush(stderr);
        // The captured output is thrown away; capturing only keeps the report from the throwing
        // case out of the test log.
        testing::internal::GetCapturedStderr();
        // Each case, the throwing one too, records before returning, so the same line is expected
        // every time, with compressed false and downloadState 3.
        EXPECT_EQ(eval("seen").toString(), "/s/res/a.png,abc,res/a.png,false,12,3,true");
    }
}

TEST_F(AssetsManagerBinding, EventsReachTheScriptAsObjectsOfTheirOwn) {
    // A full update against the local server. Events arrive while frames run, and the test waits
    // until code 8 has been seen.
    eval("var am = new jsb.AssetsManager(game, store); var events = [];"
         "am.setEventCallback(function (e) { events.push(e); codes.push(e.getEventCode()); });"
         "am.update();");
    ASSERT_TRUE(frameUntil("codes.indexOf(8) >= 0"));
    // Every event is an EventAssetsManager pointing back at am, and two events are never the same
    // wrapper.
    EXPECT_TRUE(eval("events.every(function (e) { return e instanceof jsb.EventAssetsManager &&"
                     " e.getAssetsManagerEx() === am; }) && events[0] !== events[1]")
                    .toBoolean());
    // Code 5 may repeat any number of times, so it is filtered out before the exact sequence is
    // compared.
    EXPECT_EQ(eval("codes.filter(function (c) { return c !== 5; }).join()").toString(), "3,6,8");
    EXPECT_EQ(eval("am.getState()").toInt32(), 12);
    // After the update the local manifest wrapper is the same object on each call and holds
    // version 1.1, and no remote manifest is kept.
    EXPECT_TRUE(eval("am.getLocalManifest() === am.getLocalManifest() && am.getLocalManifest().getVersion() === '1.1'"
                     " && am.getRemoteManifest() === null")
                    .toBoolean());
    // The last event reports the single file as fully done.
    EXPECT_EQ(eval("events[events.length - 1].getPercentByFile()").toNumber(), 1.0);
    // Kept beyond the manager, an event answers nothing of it.
    eval("var kept = events[0]; events = null; am = null;");
    // Collected twice before the check. The kept event then answers null and zeros rather than
    // reading the collected manager.
    collect();
    collect();
    EXPECT_TRUE(eval("kept.getAssetsManagerEx() === null && kept.getTotalFiles() === 0 && kept.getPercent() === 0")
                    .toBoolean());
}

TEST_F(AssetsManagerBinding, ClearingTheEventCallbackIsSilent) {
    // Replacing the callback drops the earlier one, so 'first' never appears, even after a full
    // update.
    eval("var am = new jsb.AssetsManager(game, store);"
         "am.setEventCallback(function (e) { codes.push('first'); });"
         "am.setEventCallback(function (e) { codes.push(e.getEventCode()); });");
    // Passing null clears the callback without printing anything.
    EXPECT_EQ(call("am.setEventCallback(null);").err, "");
    eval("am.setEventCallback(function (e) { codes.push(e.getEventCode()); }); am.update();");
    ASSERT_TRUE(frameUntil("codes.indexOf(8) >= 0"));
    EXPECT_EQ(eval("codes.indexOf('first')").toInt32(), -1);
    // No argument at all is an argument-count error, unlike an explicit null.
    const Call count = call("am.setEventCallback()");
    EXPECT_NE(count.err.find("wrong number of arguments: 0, was expecting 1"), std::string::npos) << count.err;
}

// The usual callback closes over its manager: once the scripts let both go
// (and nothing is in flight), the manager goes too.
TEST_F(AssetsManagerBinding, ACallbackThatCapturesItsManagerDoesNotKeepIt) {
    // Each of the three callbacks refers to am by closure.
    eval("var am = new jsb.AssetsManager(game, store);"
         "am.setEventCallback(function (e) { codes.push(am.getState()); });"
         "am.setVerifyCallback(function () { return am !== null; });"
         "am.setVersionCompareHandle(function () { return am ? 0 : 1; });");
    AssetsManagerEx* manager = retainedManager("am");
    // Two references: the binding's and the one retainedManager added.
    EXPECT_EQ(manager->getReferenceCount(), 2);
    eval("am = null;");
    collect();
    collect();
    EXPECT_EQ(manager->getReferenceCount(), 1); // only the test's
    // Balances the retain from retainedManager.
    manager->release();
}

// While a transfer runs the manager stays, even when no script holds it.
TEST_F(AssetsManagerBinding, AManagerIsKeptWhileItWorks) {
    // holdUntilReleased makes the server keep the a.txt request open, so the download is in flight
    // while collection runs.
    HttpRoute held = HttpRoute::withBody("a");
    held.holdUntilReleased = true;
    server.setRoute("/pkg/a.txt", held);
    // am lives only inside the function, so once the function returns no script variable refers to
    // the manager.
    eval("(function () { var am = new jsb.AssetsManager(game, store);"
         "  am.setEventCallback(function (e) { codes.push(e.getEventCode()); }); am.update(); })();");
    // Frames run until the held request reaches the server, and the next assertion checks that it
    // did.
    frameUntil([this] { return server.heldRequests() >= 1; });
    ASSERT_EQ(server.heldRequests(), 1);
    collect();
    collect();
    // Once the request finishes, the update still completes and writes a.txt into store, which
    // shows that collection left the working manager alone.
    server.releaseHeld();
    ASSERT_TRUE(frameUntil("codes.indexOf(8) >= 0"));
    EXPECT_TRUE(std::filesystem::exists(folder + "/store/a.txt"));
}

// rootsOf counts the roots held on am's object: none while idle, one from update() until code 8
// arrives, then none again.
TEST_F(AssetsManagerBinding, RootedOnlyWhileBusy) {
    HttpRoute held = HttpRoute::withBody("a");
    held.holdUntilReleased = true;
    server.setRoute("/pkg/a.txt", held);
    eval("var am = new jsb.AssetsManager(game, store);"
         "am.setEventCallback(function (e) { codes.push(e.getEventCode()); });");
    EXPECT_EQ(rootsOf("am"), 0u);
    eval("am.update();");
    EXPECT_EQ(rootsOf("am"), 1u);
    frameUntil([this] { return server.heldRequests() >= 1; });
    EXPECT_EQ(rootsOf("am"), 1u);
    server.releaseHeld();
    ASSERT_TRUE(frameUntil("codes.indexOf(8) >= 0"));
    EXPECT_EQ(rootsOf("am"), 0u);
}

} // namespace
} // namespace keeltest
