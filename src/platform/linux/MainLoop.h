#pragma once

// Drives the frames: the first start of the scripts once the view is ready,
// then one frame per display-link tick (scheduler, "gameTick", presentation,
// pool drain). Tracks whether the app is active and turns orientation and
// size changes into the scripts' events.

#include <chrono>
#include <functional>
#include <memory>

class KLEAGLView;

namespace keel {

class Application;
class Scheduler;

class MainLoop {
public:
    // The display's own rate, used at creation and for a request of 0.
    static constexpr int kDefaultFPS = 60;

    explicit MainLoop(Application* application);
    ~MainLoop();

    void firstStart(KLEAGLView* view);
    void startMainLoop();
    void stopMainLoop();
    // Restarts the link at this rate; 0 means the default rate, a negative
    // rate is refused with a log line and the link keeps its rate.
    void setPreferredFPS(int fps);
    int getPreferredFPS() const { return _fps; }
    // One frame.
    void doCaller();

    void appDidBecomeActive();
    void appDidBecomeInactive();
    bool isAppActive() const { return _isAppActive; }
    // The device turned or the window changed size.
    void statusBarOrientationChanged();

    // Told the number of every display-link tick (active or not) before the
    // frame runs; scripted lifecycle changes hang off it.
    void setTickObserver(std::function<void(unsigned tick)> observer) { _tickObserver = std::move(observer); }

    // Ends the app after this many active frames (0: never).
    void setFrameLimit(unsigned frames) { _frameLimit = frames; }
    unsigned getActiveFrameCount() const { return _activeFrames; }
    // The step the last active frame gave the scheduler, in seconds.
    float getLastStep() const { return _lastStep; }

private:
    using Clock = std::chrono::steady_clock;

    int _fps = kDefaultFPS;
    float _systemVersion = 0;
    bool _isAppActive = true;
    int _lastRotation = 0;
    Application* _application;
    std::shared_ptr<Scheduler> _scheduler;

    // The step of the scheduler is the time between the starts of
    // consecutive active frames; the first frame after a start or after
    // becoming active again steps 0.
    Clock::time_point _lastFrameStart;
    bool _hasPreviousFrame = false;
    float _lastStep = 0;
    unsigned _frameLimit = 0;
    unsigned _ticks = 0;
    std::function<void(unsigned)> _tickObserver;
    unsigned _activeFrames = 0;
};

} // namespace keel
