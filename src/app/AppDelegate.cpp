#include "app/AppDelegate.h"

#include <cstdio>

#include "audio/AudioEngine.h"
#include "base/EventDispatcher.h"
#include "base/Log.h"
#include "editor-support/spine-support/KeelExtension.h"
#include "extensions/assets-manager/CommitRegistry.h"
#include "platform/AtomicFile.h"
#include "platform/FileUtils.h"
#include "platform/linux/KLEAGLView.h"
#include "scripting/js-bindings/jswrapper/SeApi.h"
#include "scripting/js-bindings/manual/JSBClassType.h"
#include "scripting/js-bindings/manual/jsb_module_loader.h"
#include "scripting/js-bindings/manual/jsb_module_register.h"

AppDelegate::AppDelegate(int width, int height, std::string xxteaKey)
    : Application("Keel Game", width, height), _xxteaKey(std::move(xxteaKey)) {
    // Before anything of the skeletal runtime is made: every allocation and
    // free of it goes through the engine's extension from the first on.
    spine::KeelExtension::install();
}

AppDelegate::~AppDelegate() {
    keel::AudioEngine::end();
}

bool AppDelegate::applicationDidFinishLaunching() {
    se::ScriptEngine* engine = se::ScriptEngine::getInstance();
    jsb_set_xxtea_key(_xxteaKey);
    jsb_init_file_operation_delegate();
    engine->setExceptionCallback([](const char* location, const char* message, const char* stack) {
        keel::log("\nUncaught Exception:\n - location :  %s\n - msg : %s\n - detail : \n      %s\n", location, message,
                  stack);
    });
    jsb_register_all_modules();
    // Saves that a kill or a crash cut short are rolled back (those written
    // in place) and their temporary files removed before any script reads
    // its files: the game reads each file whole, old or new.
    keel::repairCutSaves();
    // A hot-update commit that a crash cut short is finished or undone
    // before any script reads its folder: the game never boots on a mix of
    // two versions.
    const std::string writablePath = keel::FileUtils::getInstance()->getWritablePath();
    keel::extension::CommitRegistry(writablePath).recoverAll();
    engine->start();
    if (!getView()->getFailure().empty()) {
        // The view could not be set up (the start said why and ends the app):
        // no game script runs.
        return false;
    }
    {
        v8::HandleScope handleScope(engine->_getIsolate());
        // A failing entry script leaves the app running: errors are reported
        // where they happen and the frames go on. One a stop request cut
        // short did not fail; and once the app is ending, the next entry
        // does not run.
        for (const char* entry : {"jsb-adapter/jsb-builtin.js", "main.js"}) {
            if (jsb_run_script(entry)) {
                continue;
            }
            if (!engine->wasLastScriptTerminated()) {
                fprintf(stderr, "keel: %s failed to run; the game goes on without it\n", entry);
                fflush(stderr);
            }
            if (isEnding()) {
                break;
            }
        }
    }
    engine->addAfterCleanupHook([] { JSBClassType::destroy(); });
    return true;
}

void AppDelegate::applicationDidEnterBackground() {
    keel::EventDispatcher::dispatchEnterBackgroundEvent();
}

void AppDelegate::applicationWillEnterForeground() {
    keel::EventDispatcher::dispatchEnterForegroundEvent();
}
