/*
 * Launches one AppController over a temporary game folder and checks how it sets up the platform
 * services, sizes the application, runs the entry scripts and passes lifecycle calls to scripts
 * and service classes. The fixture builds the folder, registers the two service classes and
 * launches once for the whole suite. Every test then shares that controller, the script engine and
 * g_calls, and each test clears g_calls before the calls it counts. The cases depend on running in
 * the order written: the last one ends the application, so a case placed after it would meet a
 * torn-down application.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "app/AppController.h"
#include "app/AppDelegate.h"
#include "app/SDKWrapper.h"
#include "app/ServiceClass.h"
#include "platform/FileUtils.h"
#include "platform/linux/FileUtilsLinux.h"
#include "platform/linux/LinuxAppConfig.h"
#include "platform/linux/RunLoop.h"
#include "platform/linux/services/PlatformServices.h"
#include "scripting/js-bindings/jswrapper/SeApi.h"

namespace {

// The names of the service callbacks heard, in the order they came. Both services write here, and
// each test clears it before the calls it checks.
std::vector<std::string> g_calls;

// Hears only one of the six calls.
class ActiveOnlyService : public keel::ServiceClass {
public:
    void applicationDidBecomeActive() override { g_calls.push_back("active"); }
    std::string describe() const override { return "<ActiveOnlyService>"; }
};

// Hears when the app ends, and whether the application still existed then.
class TerminateService : public keel::ServiceClass {
public:
    // Records whether Application::getInstance() was still set when the call came. This lets the
    // last test tell that services hear the end before teardown.
    void applicationWillTerminate() override {
        g_calls.push_back(keel::Application::getInstance() != nullptr ? "terminate before teardown"
                                                                       : "terminate after teardown");
    }
    std::string describe() const override { return "<TerminateService>"; }
};

// One launch for the whole program: V8 starts once per process.
class AppShell : public testing::Test {
protected:
    static void SetUpTestSuite() {
        // Each test process has a folder of its own: ctest runs them side by side.
        std::string folder = (std::filesystem::temp_directory_path() / "keel-shell-XXXXXX").string();
        // mkdtemp replaces the X's in place, so folder holds the path it created.
        ASSERT_NE(mkdtemp(folder.data()), nullptr);
        game = folder;
        std::filesystem::create_directories(game / "jsb-adapter");
        std::ofstream(game / "jsb-adapter" / "jsb-builtin.js") << "var adapter = true;";
        // main.js counts its own runs in the global started, so a later test can check that it ran
        // exactly once.
        std::ofstream(game / "main.js") << "var started = (typeof started === 'number' ? started : 0) + 1;";
        // t.Missing has no registered class. The launch test expects only the two registered
        // services, in the order listed here.
        std::ofstream(game / "project.json")
            << R"({"serviceClassPath": ["t.ActiveOnlyService", "t.Missing", "t.TerminateService"]})";
        keel::FileUtilsLinux::setBundlePath(game.string());
        keel::FileUtilsLinux::setDocumentsPath((game / "data").string()); // local storage goes there
        keel::FileUtils::setDelegate(nullptr);
        // Registered before launch, because launch builds the services from the list in
        // project.json.
        keel::ServiceClassRegistry::instance().registerClass(
            "ActiveOnlyService", [] { return std::make_unique<ActiveOnlyService>(); });
        keel::ServiceClassRegistry::instance().registerClass(
            "TerminateService", [] { return std::make_unique<TerminateService>(); });

        keel::LaunchOptions options;
        // The logical size times 3, which gives the 1170 by 2532 view size the launch test
        // expects.
        options.width = 390 * 3;
        options.height = 844 * 3;
        keel::Settings settings;
        settings.attributionToken = "0123456789abcdef0123456789abcdef";
        controller = new keel::AppController(options, settings);
        std::string error;
        // Launch failure stops the suite setup, and the error text is shown.
        ASSERT_TRUE(controller->didFinishLaunching(&error)) << error;
    }
    static void TearDownTestSuite() {
        // Runs after the last test has already sent applicationWillTerminate.
        delete controller;
        std::filesystem::remove_all(game);
    }

    static std::filesystem::path game;
    static keel::AppController* controller;
};

std::filesystem::path AppShell::game;
keel::AppController* AppShell::controller = nullptr;

TEST_F(AppShell, LaunchConfiguresTheServicesAndSizesTheApplication) {
    EXPECT_TRUE(keel::AnalyticsSandbox::instance().hasDefaultApp());
    const keel::AttributionSandbox& attribution = keel::AttributionSandbox::instance();
    EXPECT_TRUE(attribution.isStarted());
    EXPECT_EQ(attribution.appName(), "corvidmarch");
    EXPECT_TRUE(attribution.tokenEquals("0123456789abcdef0123456789abcdef"));
    EXPECT_EQ(controller->getApplication()->getViewSize().x, 1170);
    EXPECT_EQ(controller->getApplication()->getViewSize().y, 2532);

    const auto& services = keel::SDKWrapper::getInstance()->getSdkClasses();
    ASSERT_EQ(services.size(), 2u);
    EXPECT_EQ(services[0]->describe(), "<ActiveOnlyService>");
    EXPECT_EQ(services[1]->describe(), "<TerminateService>");
}

TEST_F(AppShell, TrackingConsentIsAskedOnlyAtTheFirstActivation) {
    keel::TrackingConsentSandbox& tracking = keel::TrackingConsentSandbox::instance();
    // Launch has already made one request, and the resign then become-active cycle below must not
    // add a second one.
    EXPECT_EQ(tracking.requestCount(), 1);
    controller->applicationWillResignActive();
    controller->applicationDidBecomeActive();
    EXPECT_EQ(tracking.requestCount(), 1);
}

TEST_F(AppShell, ServicesHearOnlyWhatTheyImplement) {
    g_calls.clear();
    controller->applicationWillResignActive();
    controller->applicationDidEnterBackground();
    controller->applicationWillEnterForeground();
    controller->applicationDidBecomeActive();
    EXPECT_EQ(g_calls, std::vector<std::string>{"active"});
}

TEST_F(AppShell, OnlyChangesOfStateReachTheScriptsAndServices) {
    // The script engine may become valid only after some run-loop turns. Up to five turns are
    // pumped before the assertion gives up.
    for (int turn = 0; turn < 5 && !se::ScriptEngine::getInstance()->isValid(); ++turn) {
        keel::RunLoop::main().runOnce();
    }
    ASSERT_TRUE(se::ScriptEngine::getInstance()->isValid());
    ASSERT_TRUE(se::ScriptEngine::getInstance()->evalString(
        "var heard = []; jsb.onPause = function () { heard.push('pause'); };"
        "jsb.onResume = function () { heard.push('resume'); };"));
    // Starts from a known active state, and the clear below drops anything this call caused.
    // Tracing the sequence: true makes no change, false pauses, the second false makes no change,
    // true resumes, and the last true makes no change.
    controller->setActive(true);
    ASSERT_TRUE(controller->isActive());
    g_calls.clear();
    // Resume while active, pause twice, resume twice: one pause and one resume.
    for (bool active : {true, false, false, true, true}) {
        controller->setActive(active);
        EXPECT_EQ(controller->isActive(), active);
    }
    se::Value heard;
    ASSERT_TRUE(se::ScriptEngine::getInstance()->evalString("heard.join()", -1, &heard));
    EXPECT_EQ(heard.toString(), "pause,resume");
    // Of the five calls, only the single resume reaches ActiveOnlyService.
    EXPECT_EQ(g_calls, std::vector<std::string>{"active"});
}

TEST_F(AppShell, StartsTheEntryScriptsAndTellsServicesBeforeTeardown) {
    // The turns let the loop run the entry scripts. started must still be 1, so main.js ran once
    // for the whole suite, not once per turn or per test.
    for (int turn = 0; turn < 5; ++turn) {
        keel::RunLoop::main().runOnce();
    }
    se::Value started;
    se::ScriptEngine::getInstance()->getGlobalObject()->getProperty("started", &started);
    EXPECT_EQ(started.toInt32(), 1);
    g_calls.clear();
    controller->applicationWillTerminate();
    // TerminateService saw the application still alive when it was called.
    EXPECT_EQ(g_calls, std::vector<std::string>{"terminate before teardown"});
    // After applicationWillTerminate, the application instance is gone.
    EXPECT_EQ(keel::Application::getInstance(), nullptr);
}

} // namespace
