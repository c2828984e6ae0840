#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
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

TEST_F(LifecycleSignals, StopTakenByTheLoopEndsWithStatusZero) {
    raise(SIGUSR1);
    raise(SIGTERM);
    EXPECT_EQ(turn(), (std::vector<Event>{Event::ResignActive, Event::Terminate}));
    EXPECT_EQ(keel::LinuxLifecycle::instance().stopExitStatus(), 0);
    EXPECT_EQ(turn(), std::vector<Event>{});
}

// Keys typed into the box before a pause from a signal reach it first: the
// change waits while the hold says so (the longest hold at most), frames go
// on, and a stop never waits.
TEST_F(LifecycleSignals, AnActivityChangeWaitsWhileHeldButNotLongerThanTheLongestHold) {
    bool holding = true;
    int asked = 0;
    keel::LinuxLifecycle::ActivityHold hold;
    hold.asked = [&asked] { ++asked; };
    hold.holds = [&holding] { return holding; };
    hold.longest = std::chrono::hours(1);
    keel::LinuxLifecycle::instance().setActivityHold(hold);
    raise(SIGUSR1);
    raise(SIGTERM);
    EXPECT_EQ(turn(), std::vector<Event>{Event::Terminate});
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

} // namespace
} // namespace keeltest
