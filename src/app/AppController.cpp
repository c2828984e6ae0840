/*
 * Drives the application's lifecycle. didFinishLaunching configures the analytics, attribution and
 * service sandboxes, registers the bridge classes, builds and starts the AppDelegate, and makes
 * the app active. Pause, resume and terminate then come either from outside or from the launch
 * options' lifecycle steps, which the main loop's tick observer posts to the main run loop.
 * setActive pairs the foreground and active handlers, or the resign and background ones, and
 * ignores a request for the state _active already records.
 */
#include "app/AppController.h"

#include "app/AppDelegate.h"
#include "app/BridgeClasses.h"
#include "app/SDKWrapper.h"
#include "base/Log.h"
#include "platform/linux/KLEAGLView.h"
#include "platform/linux/MainLoop.h"
#include "platform/linux/RunLoop.h"
#include "platform/linux/services/PlatformServices.h"
#include "platform/linux/services/ServiceSandboxes.h"

namespace keel {

namespace {
// The attribution service knows this game by this name.
constexpr const char* kAttributionAppName = "corvidmarch";
} // namespace

AppController::AppController(LaunchOptions options, Settings settings)
    : _options(std::move(options)), _settings(std::move(settings)) {}

AppController::~AppController() {
    delete _application;
}

bool AppController::didFinishLaunching(std::string* error) {
    AnalyticsSandbox& analytics = AnalyticsSandbox::instance();
    // Configured only when no default app exists yet.
    if (!analytics.hasDefaultApp()) {
        analytics.configure();
    }
    keel::log("[Analytics] default app configured");
    keel::log("[Analytics] app name: %s", analytics.appName().c_str());
    keel::log("[Analytics] bundle identifier: %s", analytics.bundleIdentifier().c_str());
    AttributionSandbox::instance().start(kAttributionAppName, _settings.attributionToken);
    configureServiceSandboxes(_settings.services);
    registerBridgeClasses();
    // The tracking-consent request waits for the first activation.
    _trackingObserverPending = true;

    SDKWrapper::getInstance()->applicationDidFinishLaunching();

    _application = new AppDelegate(_options.width, _options.height, _settings.xxteaKey);
    // A view set up in the background reports at the first start instead.
    KLEAGLView* view = _application->getView();
    // Only a set-up that has finished with a failure message stops the launch; error must be
    // non-null and receives that message.
    if (!view->isSettingUp() && !view->getFailure().empty()) {
        *error = view->getFailure();
        return false;
    }
    _application->setMultitouch(true);
    MainLoop* loop = _application->getMainLoop();
    loop->setFrameLimit(_options.frames);
    scheduleLifecycleSteps();
    _application->start();
    // A launched app becomes active at once, before its first start.
    applicationDidBecomeActive();
    return true;
}

void AppController::scheduleLifecycleSteps() {
    // With no steps, no tick observer is installed.
    if (_options.lifecycle.empty()) {
        return;
    }
    _application->getMainLoop()->setTickObserver([this](unsigned tick) {
        // Each step whose tick matches the one just finished posts its own event.
        for (const LaunchOptions::LifecycleStep& step : _options.lifecycle) {
            if (step.tick != tick) {
                continue;
            }
            // After the tick that reached it, as an event from outside would come.
            const LaunchOptions::LifecycleEvent event = step.event;
            RunLoop::main().dispatchAsync([this, event] {
                switch (event) {
                case LaunchOptions::LifecycleEvent::Pause:
                    setActive(false);
                    break;
                case LaunchOptions::LifecycleEvent::Resume:
                    setActive(true);
                    break;
                case LaunchOptions::LifecycleEvent::Terminate:
                    // Only quits the main run loop with status 0; applicationWillTerminate is not
                    // called here.
                    RunLoop::main().quit(0);
                    break;
                }
            });
        }
    });
}

void AppController::setActive(bool active) {
    // Repeating the current state does nothing, so a second pause does not resign again.
    if (active == _active) {
        return;
    }
    if (active) {
        applicationWillEnterForeground();
        applicationDidBecomeActive();
    } else {
        applicationWillResignActive();
        applicationDidEnterBackground();
    }
}

void AppController::applicationWillResignActive() {
    _active = false;
    _application->getMainLoop()->appDidBecomeInactive();
    _application->applicationDidEnterBackground();
    SDKWrapper::getInstance()->applicationWillResignActive();
}

void AppController::applicationDidBecomeActive() {
    // Asks once, on the first activation, and only while the status is undetermined.
    if (_trackingObserverPending) {
        TrackingConsentSandbox& tracking = TrackingConsentSandbox::instance();
        if (tracking.status() == TrackingConsentSandbox::Status::NotDetermined) {
            tracking.requestAuthorization();
        }
        _trackingObserverPending = false;
    }
    _active = true;
    _application->getMainLoop()->appDidBecomeActive();
    _application->applicationWillEnterForeground();
    SDKWrapper::getInstance()->applicationDidBecomeActive();
}

void AppController::applicationDidEnterBackground() {
    _application->getView()->setInBackground(true);
    SDKWrapper::getInstance()->applicationDidEnterBackground();
}

void AppController::applicationWillEnterForeground() {
    _application->getView()->setInBackground(false);
    SDKWrapper::getInstance()->applicationWillEnterForeground();
}

void AppController::applicationWillTerminate() {
    SDKWrapper::getInstance()->applicationWillTerminate();
    delete _application;
    // Nulled so the destructor's delete does not free the delegate a second time.
    _application = nullptr;
}

void AppController::openURL(const std::string& url) {
    // Empty URLs, and calls made while no application instance exists, are ignored.
    if (!url.empty() && Application::getInstance() != nullptr) {
        Application::getInstance()->openURL(url);
    }
}

} // namespace keel
