/*
 * Exercises the global script bindings through the test app. The tests cover the order in which
 * every module registers, cleanup and re-registration after a restart, and platform and locale
 * queries. They also check the exact text that argument errors print to standard error, and calls
 * that reach the application, its run loop and the process exit. Each test drives scripts through
 * AppTest's eval, call and callWithOutput. Some tests change LinuxAppConfig or environment
 * variables, which they set back or overwrite on each pass.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "TestApp.h"
#include "platform/linux/LinuxAppConfig.h"
#include "scripting/js-bindings/manual/JSBClassType.h"
#include "scripting/js-bindings/manual/jsb_global.h"

namespace keeltest {
namespace {

// What a script call printed, and its result as text.
class Globals : public AppTest {};

TEST_F(Globals, ModulesRegisterInOrderAndAgainAfterARestart) {
    // The names are the register functions, listed in the order they run.
    const std::vector<const char*> names = jsb_registered_module_names();
    EXPECT_EQ(std::vector<std::string>(names.begin(), names.end()),
              (std::vector<std::string>{"jsb_register_global_variables", "JSB_register_opengl", "register_all_engine",
                                        "register_all_keel_manual", "register_platform_bindings", "register_all_network",
                                        "register_all_network_manual", "register_xmlhttprequest_class",
                                        "register_all_extension", "register_all_gfx",
                                        "register_all_gfx_manual", "register_all_renderer",
                                        "register_all_renderer_manual", "register_javascript_objc_bridge",
                                        "register_all_audioengine", "register_all_keel_editor_support",
                                        "register_all_keel_spine", "register_all_spine_manual",
                                        "register_all_keel_particle"}));
    // The class type registry exists while the engine runs.
    EXPECT_TRUE(JSBClassType::exists());
    // jsb.marker is a probe. After the restart it is gone, which shows that `jsb` is a new object.
    eval("jsb.marker = 1; var oldGl = __gl;");
    EXPECT_EQ(eval("typeof jsb.garbageCollect + typeof require + typeof requireModule + (__gl instanceof "
                   "WebGLRenderingContext)")
                  .toString(),
              "functionfunctionfunctiontrue");
    // cleanup tears down the engine directly, outside any restart.
    se::ScriptEngine::getInstance()->cleanup();
    // The registry goes with the cleanup; the records too.
    EXPECT_FALSE(JSBClassType::exists());
    EXPECT_EQ(jsbObj, nullptr);
    EXPECT_EQ(glObj, nullptr);
    // Restarting runs every register function again, so the functions and __gl come back while the
    // marker does not.
    restartAndWait();
    EXPECT_EQ(eval("typeof jsb.marker + ':' + typeof jsb.garbageCollect + ':' + typeof __gl").toString(),
              "undefined:function:object");
}

TEST_F(Globals, AnExistingJsbObjectIsExtended) {
    // A preset `jsb` holding `mine` exists before registration. The bindings add openURL to it
    // rather than replacing it.
    ASSERT_TRUE(restartWithPresetObject("jsb"));
    EXPECT_EQ(eval("jsb.mine && typeof jsb.openURL").toString(), "function");
}

TEST_F(Globals, PlatformQueries) {
    // The platform number follows LinuxAppConfig: it is 4 by default and 5 once padIdiom is set.
    EXPECT_EQ(eval("__getPlatform()").toInt32(), 4);
    keel::LinuxAppConfig::current().padIdiom = true;
    EXPECT_EQ(eval("__getPlatform()").toInt32(), 5);
    keel::LinuxAppConfig::current().padIdiom = false;
    // __getOS reports iOS, and __getOSVersion reports the configured systemVersion. The version is
    // cleared afterwards, so later evals see it empty.
    keel::LinuxAppConfig::current().systemVersion = "15.6";
    EXPECT_EQ(eval("__getOS() + ' ' + __getOSVersion()").toString(), "iOS 15.6");
    keel::LinuxAppConfig::current().systemVersion.clear();
    // These three calls return nothing to the script.
    EXPECT_EQ(eval("typeof __getVersion() + typeof __cleanScript() + typeof jsb.openDebugView()").toString(),
              "undefinedundefinedundefined");
}

TEST_F(Globals, LanguagesFromTheLocale) {
    const struct {
        const char* language;
        const char* lang;
        const char* name;
        const char* code;
    } cases[] = {
        {"", "nl_NL.UTF-8", "du", "nl-NL"}, {"nb_NO", "C", "no", "nb-NO"}, {"", "sv_SE.UTF-8", "en", "sv-SE"},
        {"pt_BR:en", "", "pt", "pt-BR"},    {"", "C", "en", "en"},         {"", "bg_BG", "bg", "bg-BG"},
        {"zh_CN@pinyin", "", "zh", "zh-CN"},
    };
    // Only LANGUAGE and LANG vary, because LC_ALL and LC_MESSAGES are unset on each pass so they
    // cannot decide the locale. An empty LANGUAGE falls through to LANG, the first entry of a list
    // such as pt_BR:en wins, an @ modifier is dropped, and LANG=C gives en. The name and the code
    // can differ: nl gives du, nb gives no and sv gives en, while the codes stay nl-NL, nb-NO and
    // sv-SE.
    for (const auto& c : cases) {
        setenv("LANGUAGE", c.language, 1);
        unsetenv("LC_ALL");
        unsetenv("LC_MESSAGES");
        setenv("LANG", c.lang, 1);
        EXPECT_EQ(eval("__getCurrentLanguage() + ' ' + __getCurrentLanguageCode()").toString(),
                  std::string(c.name) + " " + c.code)
            << c.language << "/" << c.lang;
    }
}

TEST_F(Globals, PerformanceNowIsSmallAndMonotonic) {
    const double first = eval("performance.now()").toNumber();
    EXPECT_GE(first, 0.0);
    // The value is under a minute, so the clock counts from a recent start rather than from the
    // epoch.
    EXPECT_LT(first, 60000.0);
    EXPECT_TRUE(eval("var a = performance.now(), b = performance.now(); b >= a").toBoolean());
}

TEST_F(Globals, ObjectValidity) {
    // Only an object bound to a native instance counts as valid. Plain objects, null and numbers
    // do not.
    EXPECT_EQ(eval("[__isObjectValid(new test.Counter(1)), __isObjectValid({}), __isObjectValid(null),"
                   " __isObjectValid(3)].join()")
                  .toString(),
              "true,false,false,false");
    // callWithOutput captures standard error in full, so the file and line in the message are
    // compared exactly.
    const Call noArgument = callWithOutput("__isObjectValid()");
    EXPECT_EQ(noArgument.result.toStringForce(), "undefined");
    EXPECT_EQ(noArgument.err,
              "[ERROR] (scripting/js-bindings/manual/jsb_global, 678): Invalid number of arguments: 0. Expecting: 1\n"
              "[ERROR] Failed to invoke JSB_isObjectValid, location: scripting/js-bindings/manual/jsb_global:681\n");
}

TEST_F(Globals, JsbFunctionsCheckTheirArguments) {
    // Each case is a call and the exact standard error it produces. A conversion failure prints
    // its message without a trailing newline, so the invoke line follows on the same line.
    const struct {
        const char* code;
        const char* err;
    } cases[] = {
        {"jsb.setDebugViewText(1)",
         "[ERROR] (scripting/js-bindings/manual/jsb_global, 1062): wrong number of arguments: 1, was expecting 2\n"
         "[ERROR] Failed to invoke js_setDebugViewText, location: scripting/js-bindings/manual/jsb_global:1065\n"},
        {"jsb.setDebugViewText('x', 'text')",
         "jsb: ERROR: File scripting/js-bindings/manual/jsb_global: Line: 1049, Function: js_setDebugViewText\n"
         "Convert arg0 index failed![ERROR] Failed to invoke js_setDebugViewText, location: "
         "scripting/js-bindings/manual/jsb_global:1065\n"},
        {"jsb.setDebugViewText(0, 'text')", ""},
        {"jsb.openURL()",
         "[ERROR] (scripting/js-bindings/manual/jsb_global, 1098): wrong number of arguments: 0, was expecting 1\n"
         "[ERROR] Failed to invoke JSB_openURL, location: scripting/js-bindings/manual/jsb_global:1101\n"},
        {"jsb.copyTextToClipboard()",
         "[ERROR] (scripting/js-bindings/manual/jsb_global, 1116): wrong number of arguments: 0, was expecting 1\n"
         "[ERROR] Failed to invoke JSB_copyTextToClipboard, location: scripting/js-bindings/manual/jsb_global:1119\n"},
        {"jsb.setPreferredFramesPerSecond('30')",
         "jsb: ERROR: File scripting/js-bindings/manual/jsb_global: Line: 1129, Function: "
         "JSB_setPreferredFramesPerSecond\nfps is invalid![ERROR] Failed to invoke JSB_setPreferredFramesPerSecond, "
         "location: scripting/js-bindings/manual/jsb_global:1137\n"},
    };
    for (const auto& c : cases) {
        const Call result = callWithOutput(c.code);
        EXPECT_EQ(result.result.toStringForce(), "undefined") << c.code;
        EXPECT_EQ(result.err, c.err) << c.code;
    }
}

TEST_F(Globals, UrlsClipboardAndFrameRateReachTheApplication) {
    // Counting from the current total keeps URLs opened earlier out of the check.
    const size_t opened = app->getOpenedURLs().size();
    eval("jsb.openURL('https://example.com/a b'); jsb.openURL('file:///etc/passwd'); jsb.openURL('mailto:a@b.c');");
    // Three openURL calls add only two entries, and the first is kept exactly as given, space
    // included.
    ASSERT_EQ(app->getOpenedURLs().size(), opened + 2);
    EXPECT_EQ(app->getOpenedURLs()[opened], "https://example.com/a b");
    // A number is copied to the clipboard as its text.
    eval("jsb.copyTextToClipboard(42)");
    EXPECT_EQ(app->getClipboardText(), "42");
    eval("jsb.setPreferredFramesPerSecond(30)");
    EXPECT_EQ(loop()->getPreferredFPS(), 30);
    // A boolean converts to 1 frame per second.
    eval("jsb.setPreferredFramesPerSecond(true)");
    EXPECT_EQ(loop()->getPreferredFPS(), 1);
    eval("jsb.setPreferredFramesPerSecond(60)");
    loop()->stopMainLoop();
}

TEST_F(Globals, NativePointerMapDump) {
    // One object of each test class is kept alive in `keep`, so all three appear in the map.
    eval("var keep = [new test.SubCounter(1), new test.Counter(2), new test.Plain()];");
    const Call dump = callWithOutput("jsb.dumpNativePtrToSeObjectMap()");
    // Each entry starts on its own line with the class name and a hex address. The dump lists
    // Counter before Plain before SubCounter, an order other than the one in which they were
    // created.
    const size_t counter = dump.out.find("\nCounter: 0x");
    const size_t plain = dump.out.find("\nPlain: 0x");
    const size_t sub = dump.out.find("\nSubCounter: 0x");
    ASSERT_NE(counter, std::string::npos) << dump.out;
    EXPECT_LT(counter, plain);
    EXPECT_LT(plain, sub);
    // rfind from position 0 checks that the dump begins with the total line.
    EXPECT_EQ(dump.out.rfind(">>> total: ", 0), 0u);
    EXPECT_NE(dump.out.find(", nonRefMap: 1, Dump (native -> jsobj) map end\n"), std::string::npos) << dump.out;
}

TEST_F(Globals, ExtendPropertyComesFromKlClass) {
    // Without a global kl.Class there is nothing to copy, so the call fails.
    EXPECT_FALSE(jsb_set_extend_property("test", "Counter"));
    eval("var kl = {Class: {extend: function() { return 'extended'; }}};");
    EXPECT_FALSE(jsb_set_extend_property("test", "Missing"));
    // With kl defined, a missing class still fails, and an existing class gets kl.Class.extend as
    // its extend.
    EXPECT_TRUE(jsb_set_extend_property("test", "Counter"));
    EXPECT_EQ(eval("test.Counter.extend()").toString(), "extended");
}

TEST_F(Globals, RestartVMRunsTheEntryScriptsAgain) {
    eval("var before = 1;");
    const int launches = app->launches;
    // launches counts the runs of the entry scripts.
    eval("__restartVM()");
    // The call returns first; the restart happens on the next turn.
    EXPECT_EQ(app->launches, launches);
    // The deferred restart gets up to five turns of the main run loop to happen.
    for (int turn = 0; turn < 5 && app->launches == launches; ++turn) {
        keel::RunLoop::main().runOnce();
    }
    EXPECT_EQ(app->launches, launches + 1);
    // The restart ran the scripts in a fresh context, so globals set before it are gone.
    EXPECT_EQ(eval("typeof before").toString(), "undefined");
    loop()->stopMainLoop();
}

TEST_F(Globals, CloseEndsTheProcessWithStatusZero) {
    // The threadsafe style runs the statement in a fresh run of the test binary, so the app and
    // loop in the child start from their own state.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // In the child, the start script's gameTick calls close(). The run loop then returns a status,
    // the app is deleted, and the process exits with that status, which must be 0; nothing is
    // required on standard error.
    EXPECT_EXIT(
        {
            app->startScript = "function gameTick() { close(); }";
            restartAndWait();
            loop()->startMainLoop();
            const int status = keel::RunLoop::main().run();
            delete app;
            std::exit(status);
        },
        testing::ExitedWithCode(0), "");
}

} // namespace
} // namespace keeltest
