// The window on an X server of its own (Xvfb): the events of other clients'
// windows that other code on keel's connection watches stay where Xlib's
// filters find them, while the window still notes its own windows'
// destructions.

#include <gtest/gtest.h>

#include <X11/Xlib.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "platform/linux/x11/X11InputMethod.h"
#include "platform/linux/x11/X11ServerWait.h"
#include "platform/linux/x11/X11Window.h"

// Xlib's own registration of an event filter, as its input-method client
// makes one for its server's window.
extern "C" void _XRegisterFilterByType(Display* display, Window window, int startType, int endType,
                                       Bool (*filter)(Display*, Window, XEvent*, XPointer), XPointer clientData);

namespace {

// An X server for one test, and DISPLAY naming it.
class XServer {
public:
    XServer() {
        int displayPipe[2];
        if (pipe(displayPipe) != 0) {
            return;
        }
        _pid = fork();
        if (_pid == 0) {
            close(displayPipe[0]);
            const std::string fd = std::to_string(displayPipe[1]);
            freopen("/dev/null", "w", stderr);
            execlp("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-screen", "0", "320x240x24", "-nolisten", "tcp",
                   static_cast<char*>(nullptr));
            _exit(127);
        }
        close(displayPipe[1]);
        // Xvfb writes its display number once it takes connections.
        char number[16] = {};
        ssize_t length = 0;
        while (_pid > 0 && length < static_cast<ssize_t>(sizeof number - 1)) {
            const ssize_t got = read(displayPipe[0], number + length, sizeof number - 1 - length);
            if (got <= 0 || number[length + got - 1] == '\n') {
                length += got > 0 ? got : 0;
                break;
            }
            length += got;
        }
        close(displayPipe[0]);
        if (length > 0) {
            _display = ":" + std::string(number, strcspn(number, "\n"));
            setenv("DISPLAY", _display.c_str(), 1);
        }
    }
    ~XServer() {
        if (_pid <= 0) {
            return;
        }
        if (!_paused) {
            kill(_pid, SIGTERM);
            waitpid(_pid, nullptr, 0);
            return;
        }
        // Ended while stopped, so that a connection still being opened to
        // it fails instead of meeting its end half made; it leaves its lock
        // and socket behind.
        kill(_pid, SIGKILL);
        waitpid(_pid, nullptr, 0);
        const std::string number = _display.substr(1);
        unlink(("/tmp/.X" + number + "-lock").c_str());
        unlink(("/tmp/.X11-unix/X" + number).c_str());
    }
    bool started() const { return !_display.empty(); }
    const std::string& display() const { return _display; }
    // A stopped server answers no one, a new connection included.
    void pause() {
        kill(_pid, SIGSTOP);
        _paused = true;
    }

private:
    pid_t _pid = -1;
    bool _paused = false;
    std::string _display;
};

struct FilterSeen {
    Window window = None;
    int destructions = 0;
};

Bool noteFilteredDestruction(Display* /*display*/, Window /*window*/, XEvent* event, XPointer rawSeen) {
    auto* seen = reinterpret_cast<FilterSeen*>(rawSeen);
    if (event->type == DestroyNotify && event->xdestroywindow.window == seen->window) {
        ++seen->destructions;
    }
    return True;
}

class X11WindowTest : public testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(_server.started()) << "Xvfb did not start";
        _window.reset(keel::X11Window::create(64, 48, "Keel - window test"));
        ASSERT_NE(_window, nullptr);
        _other = XOpenDisplay(nullptr);
        ASSERT_NE(_other, nullptr);
    }
    void TearDown() override {
        if (_other != nullptr) {
            XCloseDisplay(_other);
        }
        _window.reset();
    }

    Display* keelConnection() { return static_cast<Display*>(_window->nativeDisplay()); }

    // Another client's window that keel's connection watches, then its
    // destruction, queued on keel's connection.
    Window watchAndDestroyOtherClientsWindow() {
        const Window theirs = XCreateSimpleWindow(_other, DefaultRootWindow(_other), 0, 0, 1, 1, 0, 0, 0);
        XSync(_other, False);
        XSelectInput(keelConnection(), theirs, StructureNotifyMask);
        XSync(keelConnection(), False);
        XDestroyWindow(_other, theirs);
        XSync(_other, False);
        return theirs;
    }

    XServer _server;
    std::unique_ptr<keel::X11Window> _window;
    Display* _other = nullptr;
};

TEST_F(X11WindowTest, AnotherClientsDestructionStaysQueuedThroughTheWindowsOwnChecks) {
    const Window theirs = watchAndDestroyOtherClientsWindow();
    // What the window does before a box is drawn and before each frame: a
    // round trip, and its own windows' destructions taken from the queue.
    EXPECT_TRUE(_window->confirmAlive());
    const uint32_t black[4] = {};
    _window->presentFrame(black, 2, 2);
    std::vector<Window> destroyed;
    _window->setEventFilter([&](void* rawEvent) {
        const auto* event = static_cast<XEvent*>(rawEvent);
        if (event->type == DestroyNotify) {
            destroyed.push_back(event->xdestroywindow.window);
        }
        return false;
    });
    _window->processEvents();
    EXPECT_EQ(destroyed, std::vector<Window>{theirs});
    EXPECT_TRUE(_window->isAlive());
}

TEST_F(X11WindowTest, ADestructionAnotherProgramClaimsForAWatchedWindowReachesNoXlibFilter) {
    // Another client's window, watched on keel's connection through Xlib's filters.
    FilterSeen seen;
    seen.window = XCreateSimpleWindow(_other, DefaultRootWindow(_other), 0, 0, 1, 1, 0, 0, 0);
    XSync(_other, False);
    XSelectInput(keelConnection(), seen.window, StructureNotifyMask);
    _XRegisterFilterByType(keelConnection(), seen.window, DestroyNotify, DestroyNotify, noteFilteredDestruction,
                           reinterpret_cast<XPointer>(&seen));
    XSync(keelConnection(), False);
    // Any program may send it a DestroyNotify of its own making.
    XEvent claim{};
    claim.xdestroywindow.type = DestroyNotify;
    claim.xdestroywindow.event = seen.window;
    claim.xdestroywindow.window = seen.window;
    XSendEvent(_other, seen.window, False, StructureNotifyMask, &claim);
    XSync(_other, False);
    XSync(keelConnection(), False);
    keel::X11Window* window = _window.get();
    _window->setEventFilter([window](void* event) { return keel::X11InputMethod::filter(window, event); });
    _window->processEvents();
    EXPECT_EQ(seen.destructions, 0);
    // The server's own destruction still does.
    XDestroyWindow(_other, seen.window);
    XSync(_other, False);
    XSync(keelConnection(), False);
    _window->processEvents();
    EXPECT_EQ(seen.destructions, 1);
}

// A pause from a signal waits for the window's events the X server sent
// before it (keys typed before it): the mark comes after them.
TEST_F(X11WindowTest, TheMarkIsHandledAfterTheEventsSentBeforeIt) {
    XEvent key{};
    key.xkey.type = KeyPress;
    key.xkey.window = _window->windowId();
    key.xkey.keycode = 38;
    XSendEvent(_other, _window->windowId(), False, KeyPressMask, &key);
    XSync(_other, False);
    EXPECT_FALSE(_window->hasEventsBeforeMark());
    _window->markEvents();
    EXPECT_TRUE(_window->hasEventsBeforeMark());
    std::vector<int> seen;
    _window->setEventFilter([&seen](void* rawEvent) {
        const int type = static_cast<XEvent*>(rawEvent)->type;
        if (type == KeyPress || type == ClientMessage) {
            seen.push_back(type);
        }
        return false;
    });
    XSync(keelConnection(), False);
    _window->processEvents();
    EXPECT_FALSE(_window->hasEventsBeforeMark());
    EXPECT_EQ((std::vector<int>{KeyPress, ClientMessage}), seen);
}

TEST(X11ServerWaitTest, OpeningADisplayThatDoesNotAnswerIsGivenUpWhenTheWaitIsBroken) {
    XServer server;
    ASSERT_TRUE(server.started()) << "Xvfb did not start";
    server.pause();
    // A stop request the loop cannot answer, as the stop watchdog makes it.
    std::thread breaker([] {
        while (keel::X11ServerWait::heldSince() == keel::X11ServerWait::Clock::time_point()) {
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        // The opening waits on the server for as long as it is stopped.
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        EXPECT_TRUE(keel::X11ServerWait::breakWait(keel::X11ServerWait::heldSince(), "the loop did not answer"));
    });
    testing::internal::CaptureStderr();
    void* display = keel::X11ServerWait::openDisplay();
    breaker.join();
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(display, nullptr);
    EXPECT_EQ(err, "keel: the display " + server.display() +
                       " does not answer while the app opens it: the loop did not answer\n");
    EXPECT_EQ(keel::X11ServerWait::heldSince(), keel::X11ServerWait::Clock::time_point());
    // Nothing else to break.
    EXPECT_FALSE(keel::X11ServerWait::breakWait(keel::X11ServerWait::Clock::now(), "again"));
}

bool startNoThread(std::thread*, std::function<void()>) {
    return false;
}

// Opened on a thread of its own, or here when none can be had (the process
// has no thread left): the app gets its display either way, and is in no
// wait after.
TEST(X11ServerWaitTest, TheDisplayOpensWithOrWithoutAThreadToOpenItOn) {
    XServer server;
    ASSERT_TRUE(server.started()) << "Xvfb did not start";
    // Xvfb resets when its last client leaves, and refuses connections
    // meanwhile: one stays open across both openings.
    Display* staying = XOpenDisplay(nullptr);
    ASSERT_NE(staying, nullptr);
    for (const keel::ThreadPool::ThreadStarter starter : {keel::ThreadPool::startSystemThread, startNoThread}) {
        SCOPED_TRACE(starter == startNoThread ? "no thread" : "a thread");
        testing::internal::CaptureStderr();
        auto* display = static_cast<Display*>(keel::X11ServerWait::openDisplay(starter));
        EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
        ASSERT_NE(display, nullptr);
        EXPECT_EQ(std::string(DisplayString(display)), server.display());
        EXPECT_EQ(keel::X11ServerWait::heldSince(), keel::X11ServerWait::Clock::time_point());
        XCloseDisplay(display);
    }
    XCloseDisplay(staying);
}

} // namespace
