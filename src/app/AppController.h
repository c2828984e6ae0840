#pragma once

// The app's controller on the Linux desktop: the launch steps (services,
// the application object, the first start) and the lifecycle calls, passed
// on to the engine and to the service classes of "project.json".

#include <cstdint>
#include <memory>
#include <string>

#include "app/LaunchOptions.h"
#include "app/Settings.h"

class AppDelegate;

namespace keel {

class AppController {
public:
    AppController(LaunchOptions options, Settings settings);
    ~AppController();

    // False, with the reason, when the app cannot run (no GL context).
    bool didFinishLaunching(std::string* error);

    void applicationWillResignActive();
    void applicationDidBecomeActive();
    void applicationDidEnterBackground();
    void applicationWillEnterForeground();
    // Tells the services first, then deletes the application.
    void applicationWillTerminate();

    // A change of state from outside (signals, window focus, the scripted
    // lifecycle): when the app is not in that state already, the resign
    // pair (will resign active, did enter background) or the activation
    // pair (will enter foreground, did become active). Asking for the state
    // the app is in does nothing: the scripts hear only changes.
    void setActive(bool active);
    bool isActive() const { return _active; }

    // Opens a URL for the scripts; an empty text does nothing.
    static void openURL(const std::string& url);

    // Signs the local player in; each outcome of the sign-in reaches the
    // scripts that asked through window.IOSBridge.onLoginResult.
    static void loginGameCenter();
    // Calls window.IOSBridge.onLoginResult(success, playerId) for the scripts
    // of that engine run.
    static void sendGCLoginResult(bool success, const std::string& playerId, uint32_t generation);

    AppDelegate* getApplication() const { return _application; }

private:
    void scheduleLifecycleSteps();

    LaunchOptions _options;
    Settings _settings;
    AppDelegate* _application = nullptr;
    // The tracking-consent prompt waits for the first activation.
    bool _trackingObserverPending = false;
    bool _active = false;
};

} // namespace keel
