#pragma once

// The main thread's loop on Linux: the main dispatch queue, the display-link
// timer (a steady-clock period, sleeping between frames), and the window's
// events. run() returns when quit() was asked for, after the task or frame
// that asked for it has returned.

#include <poll.h>

#include <chrono>
#include <cstdint>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace keel {

class RunLoop {
public:
    using Clock = std::chrono::steady_clock;

    static RunLoop& main();

    // Queues a task for the main thread; safe from any thread.
    void dispatchAsync(std::function<void()> task);

    // Calls `frame` every 1/fps seconds until stopped; replaces a running link.
    void startDisplayLink(int fps, std::function<void()> frame);
    void stopDisplayLink();
    bool isDisplayLinkRunning() const { return _linkRunning; }

    // Something the loop polls each turn (window events). Returns true when it
    // handled anything.
    void setEventSource(std::function<bool()> poll, int fileDescriptor);
    // More descriptors whose input ends a wait, for the event source to read
    // (another connection to the display); -1 is none.
    void watchDescriptor(int fileDescriptor);
    void unwatchDescriptor(int fileDescriptor);

    // Called at the start of every turn (signal flags are looked at there).
    void setTurnHandler(std::function<void()> handler) { _turnHandler = std::move(handler); }
    // Ends the current wait. Async-signal-safe: a signal handler may call it.
    void wakeUp();

    int run();
    // Ends run() after the current task or frame, with this status; run()
    // may be called again afterwards.
    void quit(int status);
    bool isQuitting() const { return _quit; }

    // Runs what is queued now and a due frame, without waiting: for tests
    // that step the loop themselves.
    void runOnce();

private:
    RunLoop();
    void runQueuedTasks();
    void runDueFrame();
    void waitForWork();

    std::mutex _mutex;
    std::vector<std::function<void()>> _tasks;
    // Written by dispatchAsync and quit from any thread to end a wait.
    int _wakeFd = -1;
    std::thread::id _loopThread;

    bool _linkRunning = false;
    Clock::duration _period{};
    Clock::time_point _nextFrame;
    std::function<void()> _frame;

    std::function<bool()> _pollEvents;
    std::function<void()> _turnHandler;
    int _eventFd = -1;
    std::vector<int> _watchedFds;
    std::vector<pollfd> _pollFds;

    bool _quit = false;
    int _exitStatus = 0;
};

} // namespace keel
