// keel [options] [GAME_DIR]: runs a game folder (the bundled sample without one).

#include <sys/stat.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "app/AppController.h"
#include "app/AppDelegate.h"
#include "app/LaunchOptions.h"
#include "app/Screenshot.h"
#include "app/ServiceClass.h"
#include "app/Settings.h"
#include "platform/FileUtils.h"
#include "platform/linux/DeviceLinux.h"
#include "platform/linux/FileUtilsLinux.h"
#include "platform/linux/HeapSettings.h"
#include "platform/linux/KLEAGLView.h"
#include "platform/linux/LinuxAppConfig.h"
#include "platform/linux/LinuxLifecycle.h"
#include "platform/linux/RunLoop.h"
#include "platform/linux/network/DownloaderCurl.h"

#ifndef KEEL_VERSION
#define KEEL_VERSION "0.0.0"
#endif
#ifndef KEEL_SAMPLE_GAME_DIR
#define KEEL_SAMPLE_GAME_DIR "samples/sample-game"
#endif

namespace {

int fail(const std::string& reason) {
    fprintf(stderr, "keel: %s\n", reason.c_str());
    return 1;
}

bool isDirectory(const std::string& path) {
    struct stat info {};
    return stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

std::string gameName(const std::string& gameDir) {
    std::string trimmed = gameDir;
    while (trimmed.size() > 1 && trimmed.back() == '/') {
        trimmed.pop_back();
    }
    const size_t slash = trimmed.find_last_of('/');
    return slash == std::string::npos ? trimmed : trimmed.substr(slash + 1);
}

std::string defaultDataDir(const std::string& gameDir) {
    const char* dataHome = getenv("XDG_DATA_HOME");
    std::string base = dataHome != nullptr && dataHome[0] != '\0'
                           ? std::string(dataHome)
                           : std::string(getenv("HOME") != nullptr ? getenv("HOME") : ".") + "/.local/share";
    return base + "/keel/" + gameName(gameDir) + "/";
}

} // namespace

int main(int argc, char** argv) {
    // Before any thread starts, so that all of them inherit it: the
    // lifecycle signals wait for the stop watchdog's thread to read them
    // (see LinuxLifecycle.h).
    keel::LinuxLifecycle::blockSignalsInThreadsToCome();
    // Likewise for every thread: a write to a socket or pipe whose reader
    // went (the X server, a closed output) fails with EPIPE where it is made
    // instead of ending the process unannounced.
    signal(SIGPIPE, SIG_IGN);
    // Likewise a write past the file-size limit (ulimit -f) fails with EFBIG
    // and is reported as the failed write it is.
    signal(SIGXFSZ, SIG_IGN);
    // Before anything sizeable is allocated.
    keel::applyHeapSettings();
    keel::LaunchOptions options;
    std::string error;
    if (!keel::LaunchOptions::parse(argc, argv, &options, &error)) {
        fprintf(stderr, "keel: %s\n%s", error.c_str(), keel::LaunchOptions::usage().c_str());
        return 2;
    }
    if (options.help) {
        printf("%s", keel::LaunchOptions::usage().c_str());
        return 0;
    }
    if (options.version) {
        printf("keel %s\n", KEEL_VERSION);
        return 0;
    }
    std::string screenshotPath;
    if (!keel::keepOutputForScreenshot(options.screenshot, &screenshotPath, &error)) {
        return fail("screenshot: " + error);
    }
    if (options.gameDir.empty()) {
        options.gameDir = KEEL_SAMPLE_GAME_DIR;
    }
    if (!isDirectory(options.gameDir)) {
        return fail("no game folder at " + options.gameDir);
    }
    keel::Settings settings;
    if (!keel::Settings::load(options.settingsPath, &settings, &error)) {
        return fail(error);
    }

    keel::FileUtilsLinux::setBundlePath(options.gameDir);
    keel::FileUtilsLinux::setDocumentsPath(options.dataDir.empty() ? defaultDataDir(options.gameDir)
                                                                    : options.dataDir);
    keel::network::DownloaderCurl::setDocumentsDirectory(keel::FileUtils::getInstance()->getWritablePath());
    keel::LinuxAppConfig& config = keel::LinuxAppConfig::current();
    const char* display = getenv("DISPLAY");
    config.headless = options.headless || display == nullptr || display[0] == '\0';
    config.contentScale = static_cast<float>(options.scale);
    config.padIdiom = settings.padIdiom;
    config.systemVersion = settings.systemVersion;
    config.windowTitle = "Keel - " + gameName(options.gameDir);
    keel::DeviceLinux::setRotation(settings.rotation);
    keel::DeviceLinux::configure(settings.device);
    keel::registerBuiltinServiceClasses();

    keel::AppController controller(options, settings);
    keel::LinuxLifecycle& lifecycle = keel::LinuxLifecycle::instance();
    lifecycle.setHandler([&controller, &lifecycle](keel::LinuxLifecycle::Event event) {
        switch (event) {
        case keel::LinuxLifecycle::Event::ResignActive:
            controller.setActive(false);
            break;
        case keel::LinuxLifecycle::Event::BecomeActive:
            controller.setActive(true);
            break;
        case keel::LinuxLifecycle::Event::Terminate:
            keel::RunLoop::main().quit(lifecycle.stopExitStatus());
            break;
        }
    });
    // Whatever holds the main thread (a write into a pipe nobody reads, the
    // GL driver's teardown), a stop ends the app in time.
    lifecycle.setForcedEnd(keel::StopWatchdog::processEnd());
    // Before the launch: while the GL driver loads, no thread can start (the
    // dynamic loader holds them up), and the stop watchdog is one. Signals
    // that come meanwhile wait for the loop.
    lifecycle.installSignalHandlers();
    if (!controller.didFinishLaunching(&error)) {
        lifecycle.stopWatchdog();
        lifecycle.setHandler(nullptr);
        return fail("cannot start: " + error);
    }

    const int status = keel::RunLoop::main().run();
    // However the loop ended (the game's close(), its frame limit, a display
    // lost), a pause or resume sent before is heard before the end; while
    // no stop was taken by the loop, a handler stuck in it is still the
    // stop watchdog's to end.
    lifecycle.deliverAskedActivity();
    // From here the app ends: nothing may stop a script of the teardown (a
    // wait on the display may still be cut).
    lifecycle.stopWatchdog();
    lifecycle.setHandler(nullptr);

    int exitStatus = status;
    if (!options.screenshot.empty()) {
        std::vector<uint8_t> rgba;
        int width = 0;
        int height = 0;
        KLEAGLView* view = controller.getApplication()->getView();
        if (!view->readPixels(&rgba, &width, &height) ||
            !keel::writePngFile(screenshotPath, options.screenshot, rgba, width, height, &error)) {
            fprintf(stderr, "keel: screenshot: %s\n", error.empty() ? "no frame was presented" : error.c_str());
            exitStatus = exitStatus != 0 ? exitStatus : 1;
        }
    }
    controller.applicationWillTerminate();
    lifecycle.endWatchdog();
    // A teardown that waited on the display until the watchdog cut it ends
    // as a stop the app could not answer.
    return exitStatus != 0 ? exitStatus : lifecycle.stopExitStatus();
}
