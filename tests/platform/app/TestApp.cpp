#include "TestApp.h"

#include "platform/linux/KLEAGLView.h"
#include "platform/linux/LinuxAppConfig.h"

namespace keeltest {

TestApp* AppTest::app = nullptr;

void AppTest::SetUpTestSuite() {
    if (app == nullptr) {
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
