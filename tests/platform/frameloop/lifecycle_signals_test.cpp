#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <functional>
#include <vector>

#include "platform/linux/LinuxLifecycle.h"
#include "platform/linux/RunLoop.h"

namespace keeltest {
namespace {

using Event = keel::LinuxLifecycle::Event;

constexpr int kSignals[] = {SIGUSR1, SIGUSR2, SIGTERM, SIGINT};

// Real signals through the installed handlers; raise() runs the handler
// before it returns, so several signals land between two turns of the loop.
class LifecycleSignals : public testing::Test {
protected:
    void SetUp() override {
        for (size_t i = 0; i < std::size(kSignals); ++i) {
            sigaction(kSignals[i], nullptr, &_previous[i]);
        }
        keel::LinuxLifecycle& lifecycle = keel::LinuxLifecycle::instance();
        lifecycle.setHandler([this](Event event) { delivered.push_back(event); });
        lifecycle.installSignalHandlers();
    }
    void TearDown() override {
        keel::LinuxLifecycle::instance().setActivityHold({});
        keel::LinuxLifecycle::instance().setHandler(nullptr);
        keel::RunLoop::main().setTurnHandler(nullptr);
        for (size_t i = 0; i < std::size(kSignals); ++i) {
            sigaction(kSignals[i], &_previous[i], nullptr);
        }
    }

    // The events one turn of the loop delivers.
    std::vector<Event> turn() {
        delivered.clear();
        keel::RunLoop::main().runOnce();
        return delivered;
    }

    std::vector<Event> delivered;

private:
    struct sigaction _previous[std::size(kSignals)] {};
};

TEST_F(LifecycleSignals, LastActivitySignalBeforeATurnIsTheStateDelivered) {
    const struct {
        std::vector<int> signals;
        std::vector<Event> expected;
    } cases[] = {
        {{SIGUSR2, SIGUSR1}, {Event::ResignActive}},
        {{SIGUSR1, SIGUSR2}, {Event::BecomeActive}},
        {{SIGUSR1, SIGUSR1, SIGUSR2, SIGUSR1}, {Event::ResignActive}},
        {{}, {}},
    };
    for (const auto& each : cases) {
        for (int number : each.signals) {
            raise(number);
        }
        EXPECT_EQ(turn(), each.expected) << "after " << each.signals.size() << " signals";
    }
    // Delivered once: the next turn has nothing.
    raise(SIGUSR2);
    turn();
    EXPECT_EQ(turn(), std::vector<Event>{});
}

// Signals that wait together, read from the signal descriptor at once as
// the watchdog's thread reads them: the kernel keeps no order between them,
// so a pause that waits with a stop comes before it (it came before the
// stop was taken), a resume that waits with a stop is not taken (it may
// have come after it, and would hide a pause not heard yet), and a pause
// and a resume with no stop come pause first. Each row lists the reads,
// each of the signals that wait together for it.
TEST_F(LifecycleSignals, SignalsThatWaitTogetherAreTakenPauseBeforeTheStopAndNoResumeWithIt) {
    const struct {
        std::vector<std::vector<int>> reads;
        std::vector<Event> expected;
    } cases[] = {
        {{{SIGUSR1, SIGUSR2}}, {Event::BecomeActive}},
        {{{SIGUSR2, SIGUSR1}}, {Event::BecomeActive}},
        {{{SIGUSR1, SIGTERM}}, {Event::ResignActive, Event::Terminate}},
        {{{SIGTERM, SIGUSR1}}, {Event::ResignActive, Event::Terminate}},
        {{{SIGUSR1, SIGINT}}, {Event::ResignActive, Event::Terminate}},
        {{{SIGUSR2, SIGUSR1, SIGINT}}, {Event::ResignActive, Event::Terminate}},
        {{{SIGUSR1, SIGUSR2, SIGTERM}}, {Event::ResignActive, Event::Terminate}},
        {{{SIGUSR2, SIGINT}}, {Event::Terminate}},
        {{{SIGINT, SIGTERM}}, {Event::Terminate}},
        // A pause taken on its own, not heard yet when a stop and a resume
        // wait together: the pause is heard before the end.
        {{{SIGUSR1}, {SIGTERM, SIGUSR2}}, {Event::ResignActive, Event::Terminate}},
        // A resume read before the stop came in the order the kernel kept.
        {{{SIGUSR1}, {SIGUSR2}, {SIGTERM}}, {Event::BecomeActive, Event::Terminate}},
    };
    sigset_t lifecycleSignals;
    sigemptyset(&lifecycleSignals);
    for (int number : kSignals) {
        sigaddset(&lifecycleSignals, number);
    }
    keel::LinuxLifecycle& lifecycle = keel::LinuxLifecycle::instance();
    for (const auto& each : cases) {
        lifecycle.installSignalHandlers();
        // Blocked here, as on every thread of keel: they wait for this
        // thread until it reads them.
        sigset_t previous;
        pthread_sigmask(SIG_BLOCK, &lifecycleSignals, &previous);
        for (const std::vector<int>& read : each.reads) {
            for (int number : read) {
                raise(number);
            }
            lifecycle.takeWaitingSignals();
        }
        pthread_sigmask(SIG_SETMASK, &previous, nullptr);
        EXPECT_EQ(turn(), each.expected) << testing::PrintToString(each.reads);
        // Back to active for the next row.
        raise(SIGUSR2);
        turn();
    }
}

// The loop delivers what the handlers asked for in the order they ran: a
// pause that came after a stop is not heard, nor taken for one before it.
TEST_F(LifecycleSignals, APauseAfterTheStopIsNotHeard) {
    raise(SIGTERM);
    raise(SIGUSR1);
    EXPECT_EQ(turn(), std::vector<Event>{Event::Terminate});
    // Taken by the next app run of this process: not a stop's.
    keel::LinuxLifecycle::instance().installSignalHandlers();
    EXPECT_EQ(turn(), std::vector<Event>{Event::ResignActive});
    raise(SIGUSR2);
    EXPECT_EQ(turn(), std::vector<Event>{Event::BecomeActive});
}

TEST_F(LifecycleSignals, StopTakenByTheLoopEndsWithStatusZero) {
    raise(SIGUSR1);
    raise(SIGTERM);
    EXPECT_EQ(turn(), (std::vector<Event>{Event::ResignActive, Event::Terminate}));
    EXPECT_EQ(keel::LinuxLifecycle::instance().stopExitStatus(), 0);
    EXPECT_EQ(turn(), std::vector<Event>{});
}

// Keys typed into the box before a pause from a signal reach it first: the
// change waits while the hold says so (the longest hold at most), frames go
// on, and a stop never waits: it delivers the held change at once.
TEST_F(LifecycleSignals, AnActivityChangeWaitsWhileHeldButNotLongerThanTheLongestHold) {
    bool holding = true;
    int asked = 0;
    keel::LinuxLifecycle::ActivityHold hold;
    hold.asked = [&asked] { ++asked; };
    hold.holds = [&holding] { return holding; };
    hold.longest = std::chrono::hours(1);
    keel::LinuxLifecycle::instance().setActivityHold(hold);
    raise(SIGUSR1);
    EXPECT_EQ(turn(), std::vector<Event>{});
    raise(SIGTERM);
    EXPECT_EQ(turn(), (std::vector<Event>{Event::ResignActive, Event::Terminate}));
    EXPECT_EQ(turn(), std::vector<Event>{});
    EXPECT_EQ(1, asked);
    // Asked for again, the change waits for what is owed now; the last one
    // asked for is the one that comes.
    raise(SIGUSR2);
    raise(SIGUSR1);
    EXPECT_EQ(turn(), std::vector<Event>{});
    EXPECT_EQ(2, asked);
    holding = false;
    EXPECT_EQ(turn(), std::vector<Event>{Event::ResignActive});

    hold.longest = std::chrono::seconds(0);
    keel::LinuxLifecycle::instance().setActivityHold(hold);
    holding = true;
    raise(SIGUSR2);
    EXPECT_EQ(turn(), std::vector<Event>{Event::BecomeActive});
}

// However the app ends, a change still held reaches the handler first, as
// the last state the signals asked for; what comes after a stop the loop
// took does not.
TEST_F(LifecycleSignals, AStopDeliversTheHeldChangeBeforeTheEnd) {
    keel::LinuxLifecycle& lifecycle = keel::LinuxLifecycle::instance();
    keel::LinuxLifecycle::ActivityHold hold;
    hold.holds = [] { return true; };
    hold.longest = std::chrono::hours(1);
    const auto signalStop = [this](int number) {
        return [this, number] {
            raise(number);
            return turn();
        };
    };
    const auto windowClosed = [this, &lifecycle] {
        delivered.clear();
        lifecycle.post(Event::Terminate);
        return delivered;
    };
    // The game's close(), its frame limit, a display lost: the loop ends
    // without a Terminate.
    const auto loopEnded = [this, &lifecycle] {
        delivered.clear();
        lifecycle.deliverAskedActivity();
        return delivered;
    };
    const struct {
        const char* stop;
        std::vector<int> held;
        std::function<std::vector<Event>()> end;
        std::vector<Event> expected;
    } cases[] = {
        {"SIGTERM", {SIGUSR1}, signalStop(SIGTERM), {Event::ResignActive, Event::Terminate}},
        {"SIGINT", {SIGUSR1}, signalStop(SIGINT), {Event::ResignActive, Event::Terminate}},
        {"window closed", {SIGUSR1}, windowClosed, {Event::ResignActive, Event::Terminate}},
        {"loop ended", {SIGUSR1}, loopEnded, {Event::ResignActive}},
        {"SIGTERM after a pause and a resume", {SIGUSR1, SIGUSR2}, signalStop(SIGTERM),
         {Event::BecomeActive, Event::Terminate}},
        {"window closed after a resume and a pause", {SIGUSR2, SIGUSR1}, windowClosed,
         {Event::ResignActive, Event::Terminate}},
        {"loop ended after a pause and a resume", {SIGUSR1, SIGUSR2}, loopEnded, {Event::BecomeActive}},
        {"SIGTERM with nothing held", {}, signalStop(SIGTERM), {Event::Terminate}},
        {"loop ended with nothing held", {}, loopEnded, {}},
    };
    for (const auto& each : cases) {
        // Each row an app run of its own.
        lifecycle.installSignalHandlers();
        lifecycle.setActivityHold(hold);
        for (int number : each.held) {
            raise(number);
        }
        EXPECT_EQ(turn(), std::vector<Event>{}) << each.stop;
        EXPECT_EQ(each.end(), each.expected) << each.stop;
        EXPECT_EQ(turn(), std::vector<Event>{}) << each.stop;
    }

    // A signal after the stop the loop took is not for the game.
    raise(SIGTERM);
    turn();
    raise(SIGUSR1);
    delivered.clear();
    lifecycle.deliverAskedActivity();
    EXPECT_EQ(delivered, std::vector<Event>{});
    // Taken, unheld: the next test starts with nothing asked for.
    lifecycle.setActivityHold({});
    EXPECT_EQ(turn(), std::vector<Event>{Event::ResignActive});
}

} // namespace
} // namespace keeltest
