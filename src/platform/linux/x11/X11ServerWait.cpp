#include "platform/linux/x11/X11ServerWait.h"

#include <X11/Xlib.h>
#include <sys/socket.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/linux/ErrorLineWithoutWaiting.h"
#include "platform/linux/x11/X11ConnectionEnd.h"

namespace keel {

namespace {

// Written by the main thread alone. The start of the outermost wait is kept
// in nanoseconds of the steady clock, 0 for none: one word other threads
// read whole.
int s_depth = 0;
std::atomic<int64_t> s_heldSince{0};

// An opening of the display in progress, shared with its thread.
struct Opening {
    std::mutex mutex;
    std::condition_variable settled;
    Display* display = nullptr;
    bool done = false;
    bool givenUp = false;
    std::string displayName;
};

// What a wait can be broken by: the window's connection (cut once, with
// the others), or the opening under way.
std::mutex s_breakMutex;
X11ConnectionEnd* s_connection = nullptr;
std::vector<int> s_otherConnections;
bool s_connectionCut = false;
std::shared_ptr<Opening> s_opening;

// Openings given up: their threads may still get a connection, which is
// kept here, unused, until the process ends.
std::vector<std::shared_ptr<Opening>>& givenUpOpenings() {
    static auto* openings = new std::vector<std::shared_ptr<Opening>>();
    return *openings;
}

int64_t toNanoseconds(X11ServerWait::Clock::time_point time) {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(time.time_since_epoch()).count();
}

} // namespace

X11ServerWait::X11ServerWait() {
    if (s_depth++ == 0) {
        s_heldSince.store(std::max<int64_t>(1, toNanoseconds(Clock::now())));
    }
}

X11ServerWait::~X11ServerWait() {
    if (--s_depth == 0) {
        s_heldSince.store(0);
    }
}

X11ServerWait::Clock::time_point X11ServerWait::heldSince() {
    const int64_t since = s_heldSince.load();
    return since == 0 ? Clock::time_point() : Clock::time_point(std::chrono::nanoseconds(since));
}

bool X11ServerWait::breakWait(Clock::time_point since, const std::string& why) {
    std::lock_guard<std::mutex> lock(s_breakMutex);
    if (since == Clock::time_point() || heldSince() != since) {
        return false;
    }
    if (s_opening != nullptr) {
        {
            std::lock_guard<std::mutex> openingLock(s_opening->mutex);
            s_opening->givenUp = true;
        }
        givenUpOpenings().push_back(s_opening);
        s_opening->settled.notify_all();
        writeErrorLineWithoutWaiting("keel: the display %s does not answer while the app opens it: %s",
                                     s_opening->displayName.c_str(), why.c_str());
        return true;
    }
    if (s_connection == nullptr || s_connectionCut) {
        return false;
    }
    s_connectionCut = true;
    // The wait may be on any of them; the app ends with the window's.
    for (const int other : s_otherConnections) {
        shutdown(other, SHUT_RDWR);
    }
    s_connection->cut(why);
    return true;
}

void X11ServerWait::setCuttableConnection(X11ConnectionEnd* connection) {
    std::lock_guard<std::mutex> lock(s_breakMutex);
    s_connection = connection;
    s_connectionCut = false;
}

void X11ServerWait::addCuttableConnection(int connectionFd) {
    std::lock_guard<std::mutex> lock(s_breakMutex);
    s_otherConnections.push_back(connectionFd);
    if (s_connectionCut) {
        shutdown(connectionFd, SHUT_RDWR);
    }
}

void X11ServerWait::removeCuttableConnection(int connectionFd) {
    std::lock_guard<std::mutex> lock(s_breakMutex);
    s_otherConnections.erase(std::remove(s_otherConnections.begin(), s_otherConnections.end(), connectionFd),
                             s_otherConnections.end());
}

void* X11ServerWait::openDisplay(ThreadPool::ThreadStarter startThread) {
    auto opening = std::make_shared<Opening>();
    const char* name = XDisplayName(nullptr);
    opening->displayName = name != nullptr ? name : "";
    std::thread opener;
    const bool started = startThread != nullptr && startThread(&opener, [opening] {
        Display* opened = XOpenDisplay(nullptr);
        std::lock_guard<std::mutex> lock(opening->mutex);
        opening->display = opened;
        opening->done = true;
        opening->settled.notify_all();
    });
    if (!started) {
        // No thread to open it on (the process may have none left): opened
        // here, in a wait no stop request can give up.
        X11ServerWait waiting;
        return XOpenDisplay(nullptr);
    }
    opener.detach();
    {
        std::lock_guard<std::mutex> lock(s_breakMutex);
        s_opening = opening;
    }
    Display* display = nullptr;
    {
        X11ServerWait waiting;
        {
            std::unique_lock<std::mutex> lock(opening->mutex);
            opening->settled.wait(lock, [&] { return opening->done || opening->givenUp; });
        }
        // Settled with the breaker's lock held: a break that comes now is
        // either the one seen here or finds no opening to give up.
        std::lock_guard<std::mutex> breakLock(s_breakMutex);
        std::lock_guard<std::mutex> lock(opening->mutex);
        display = opening->givenUp ? nullptr : opening->display;
        s_opening.reset();
    }
    return display;
}

} // namespace keel
