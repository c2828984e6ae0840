#include "platform/linux/MainLoop.h"

#include <GLES3/gl3.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "base/AutoreleasePool.h"
#include "base/EventDispatcher.h"
#include "base/Log.h"
#include "base/PoolManager.h"
#include "base/Scheduler.h"
#include "platform/Application.h"
#include "platform/Device.h"
#include "platform/linux/DeviceLinux.h"
#include "platform/linux/KLEAGLView.h"
#include "platform/linux/LinuxLifecycle.h"
#include "platform/linux/RunLoop.h"
#include "renderer/gfx/GLStateCache.h"
#include "scripting/js-bindings/jswrapper/SeApi.h"

namespace keel {

namespace {

// The view of the start under way.
KLEAGLView* s_startingView = nullptr;

// Nothing can be drawn: start-up ends with the reason instead of running blind.
void endStartUp(const std::string& reason) {
    fprintf(stderr, "keel: cannot start: %s\n", reason.c_str());
    RunLoop::main().quit(1);
}

// The last registration step of a start whose view was still being set up
// (V8 came up and the modules registered meanwhile): waits for the view.
// One nothing can be drawn into ends start-up with the reason, and no game
// script runs.
bool finishStartingView(se::Object* /*global*/) {
    KLEAGLView* view = s_startingView;
    if (view != nullptr && !view->getFailure().empty()) {
        endStartUp(view->getFailure());
        return false;
    }
    glDepthMask(GL_TRUE);
    return true;
}

// Publishes the view size in points to the scripts at every start (the
// first registration callback).
bool updateScriptWindowSize(se::Object* /*global*/) {
    Application* application = Application::getInstance();
    const int ratio = std::max(Device::getDevicePixelRatio(), 1);
    const Vec2& size = application->getViewSize();
    char script[200];
    snprintf(script, sizeof(script), "window.innerWidth = %d; window.innerHeight = %d;",
             static_cast<int>(size.x / static_cast<float>(ratio)), static_cast<int>(size.y / static_cast<float>(ratio)));
    se::ScriptEngine::getInstance()->evalString(script);
    KLEAGLView* view = s_startingView;
    if (view != nullptr && view->isSettingUp()) {
        // Waiting for the view here would hold up every registration: the
        // start waits after them instead.
        se::ScriptEngine::getInstance()->addRegisterCallback(finishStartingView);
    } else {
        glDepthMask(GL_TRUE);
    }
    return true;
}

// Lets a stop request end the scripts of this start when they keep the loop
// from taking it; the isolate is withdrawn before the cleanup disposes it.
void publishScriptIsolate() {
    LinuxLifecycle::instance().setScriptIsolate(se::ScriptEngine::getInstance()->_getIsolate());
    se::ScriptEngine::getInstance()->addBeforeCleanupHook(
        [] { LinuxLifecycle::instance().setScriptIsolate(nullptr); });
}

} // namespace

MainLoop::MainLoop(Application* application)
    : _systemVersion(static_cast<float>(atof(application->getSystemVersion().c_str()))),
      _application(application),
      _scheduler(Application::getScheduler()) {
    _lastRotation = Device::getDeviceRotation();
}

MainLoop::~MainLoop() {
    stopMainLoop();
}

void MainLoop::firstStart(KLEAGLView* view) {
    // A view still being set up lays itself out: the first start goes on (V8
    // comes up and the modules register meanwhile) and waits for it after the
    // registrations (finishStartingView). Scripts to clean up first need GL now.
    if (!view->isSettingUp() || se::ScriptEngine::getInstance()->isValid()) {
        if (!view->getFailure().empty()) {
            endStartUp(view->getFailure());
            return;
        }
        if (!view->isReady()) {
            RunLoop::main().dispatchAsync([this, view] { firstStart(view); });
            return;
        }
    }
    s_startingView = view;
    std::shared_ptr<Scheduler> scheduler = _scheduler;
    scheduler->removeAllFunctionsToBePerformedInKeelThread();
    scheduler->unscheduleAll();
    se::ScriptEngine::getInstance()->cleanup();
    PoolManager::getInstance()->getCurrentPool()->clear();
    EventDispatcher::init();
    glcache::reset();
    se::ScriptEngine::getInstance()->addRegisterCallback(updateScriptWindowSize);
    se::ScriptEngine::getInstance()->addAfterInitHook(publishScriptIsolate);
    _hasPreviousFrame = false;
    const bool launched = _application->applicationDidFinishLaunching();
    s_startingView = nullptr;
    if (launched) {
        startMainLoop();
    }
}

void MainLoop::startMainLoop() {
    stopMainLoop();
    RunLoop::main().startDisplayLink(_fps, [this] { doCaller(); });
}

void MainLoop::stopMainLoop() {
    RunLoop::main().stopDisplayLink();
}

void MainLoop::setPreferredFPS(int fps) {
    if (fps < 0) {
        // Refused: a link without a rate would never call again.
        keel::log("setPreferredFramesPerSecond: %d is not a frame rate; the rate stays %d", fps, _fps);
        return;
    }
    // As on the display link: 0 asks for the display's own rate.
    _fps = fps == 0 ? kDefaultFPS : fps;
    startMainLoop();
}

void MainLoop::doCaller() {
    ++_ticks;
    if (_tickObserver) {
        _tickObserver(_ticks);
    }
    if (!_isAppActive) {
        return;
    }
    KLEAGLView* view = _application->getView();
    if (!view->isCurrentContext()) {
        glFlush();
        view->makeCurrent();
    }
    const Clock::time_point frameStart = Clock::now();
    const float step =
        _hasPreviousFrame
            ? static_cast<float>(
                  std::chrono::duration_cast<std::chrono::microseconds>(frameStart - _lastFrameStart).count()) /
                  1000000.0f
            : 0.0f;
    _lastFrameStart = frameStart;
    _hasPreviousFrame = true;
    _lastStep = step;

    _scheduler->update(step);
    EventDispatcher::dispatchTickEvent(step);
    view->swapBuffers();
    PoolManager::getInstance()->getCurrentPool()->clear();
    // Finalizers of collected script objects and V8's own upkeep.
    se::ScriptEngine::getInstance()->pumpMessageLoop();

    ++_activeFrames;
    if (_frameLimit != 0 && _activeFrames >= _frameLimit) {
        _application->end();
    }
}

void MainLoop::appDidBecomeActive() {
    if (!_isAppActive) {
        _hasPreviousFrame = false;
    }
    _isAppActive = true;
}

void MainLoop::appDidBecomeInactive() {
    _isAppActive = false;
}

void MainLoop::statusBarOrientationChanged() {
    // The physical orientation, from the one source the device queries read.
    const int rotation = DeviceLinux::rotationForDeviceOrientation(DeviceLinux::getDeviceOrientation());
    if (rotation != _lastRotation) {
        EventDispatcher::dispatchOrientationChangeEvent(rotation);
        _lastRotation = rotation;
    }
    KLEAGLView* view = _application->getView();
    const float scale = view->getContentScaleFactor();
    const int width = static_cast<int>(view->getWidth() * scale);
    const int height = static_cast<int>(view->getHeight() * scale);
    _application->updateViewSize(static_cast<float>(width), static_cast<float>(height));
    EventDispatcher::dispatchResizeEvent(width, height);
}

} // namespace keel
