#include "TestApp.h"

#include <cstdlib>
#include <filesystem>
#include <string>

#include "platform/linux/FileUtilsLinux.h"
#include "platform/linux/KLEAGLView.h"
#include "platform/linux/LinuxAppConfig.h"

namespace keeltest {

TestApp* AppTest::app = nullptr;

namespace {

// The scripts' data folder (local storage, the writable path): one of this
// program's own, not the user's.
std::string s_dataDir;

} // namespace

void AppTest::SetUpTestSuite() {
    if (app == nullptr) {
        char pattern[] = "/tmp/keel-app-data-XXXXXX";
        if (mkdtemp(pattern) != nullptr) {
            s_dataDir = pattern;
            keel::FileUtilsLinux::setDocumentsPath(s_dataDir);
        }
        keel::LinuxAppConfig::current().contentScale = 2;
        app = new TestApp(200, 100);
    }
}

void AppTest::TearDownTestSuite() {
    // The application stays for the other suites of this program.
}

namespace {

// Ends the application, and V8 with it, when the whole program is done.
class AppEnvironment : public testing::Environment {
public:
    void TearDown() override {
        delete AppTest::app;
        AppTest::app = nullptr;
        if (!s_dataDir.empty()) {
            std::error_code ignored;
            std::filesystem::remove_all(s_dataDir, ignored);
        }
    }
};

testing::Environment* const kAppEnvironment = testing::AddGlobalTestEnvironment(new AppEnvironment());

} // namespace

void AppTest::SetUp() {
    ASSERT_TRUE(app->getView()->getFailure().empty()) << app->getView()->getFailure();
    restartAndWait();
}

void AppTest::restartAndWait() {
    const int before = app->launches;
    app->restart();
    for (int turn = 0; turn < 10 && app->launches == before; ++turn) {
        keel::RunLoop::main().runOnce();
    }
    ASSERT_EQ(app->launches, before + 1);
    app->getMainLoop()->stopMainLoop();
}

se::Value AppTest::eval(const std::string& code) {
    se::Value result;
    se::ScriptEngine::getInstance()->evalString(code.c_str(), -1, &result);
    return result;
}

} // namespace keeltest
