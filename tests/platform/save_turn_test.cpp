// Saves in place of one file take turns by a lock on the file itself: a save
// waiting for the turn gets it when the holder lets it go, even when the
// holder asks for it again at once, as a game saving in a loop does.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

#include "platform/linux/whole-file-write/SaveTurn.h"

namespace keeltest {
namespace {

using keel::SaveTurn;
using namespace std::chrono_literals;

class SaveTurnTest : public ::testing::Test {
protected:
    void SetUp() override {
        char pattern[] = "/tmp/keel-save-turn-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        folder = pattern;
        file = folder + "/save.bin";
        std::ofstream(file) << "save";
    }
    void TearDown() override { std::filesystem::remove_all(folder); }

    int openFile() const { return open(file.c_str(), O_RDWR | O_CLOEXEC); }

    std::string folder;
    std::string file;
};

TEST_F(SaveTurnTest, OneSaveAtATimeAndTheTurnGoesWithTheDescriptor) {
    const int first = openFile();
    const int second = openFile();
    ASSERT_EQ(SaveTurn::tryTake(first), SaveTurn::Result::Taken);
    // Another descriptor of this very process waits as another keel does.
    EXPECT_EQ(SaveTurn::tryTake(second), SaveTurn::Result::Busy);
    EXPECT_EQ(SaveTurn::take(second, 20ms), SaveTurn::Result::Busy);
    close(first);
    EXPECT_EQ(SaveTurn::tryTake(second), SaveTurn::Result::Taken);
    close(second);
}

TEST_F(SaveTurnTest, AWaitingSaveGoesBeforeOneThatAsksAgainAtOnce) {
    int holder = openFile();
    ASSERT_EQ(SaveTurn::tryTake(holder), SaveTurn::Result::Taken);
    std::atomic<bool> waiterHadItsTurn{false};
    std::thread waiter([&] {
        const int fd = openFile();
        if (SaveTurn::take(fd, 2000ms) == SaveTurn::Result::Taken) {
            std::this_thread::sleep_for(5ms);
            waiterHadItsTurn = true;
        }
        close(fd);
    });
    // The waiter has asked; the holder lets go and asks again at once, a few
    // times (a loaded machine may keep the waiter from running once).
    std::this_thread::sleep_for(20ms);
    for (int round = 0; round < 5 && !waiterHadItsTurn; ++round) {
        close(holder);
        holder = openFile();
        ASSERT_EQ(SaveTurn::take(holder, 2000ms), SaveTurn::Result::Taken);
        std::this_thread::sleep_for(20ms);
    }
    EXPECT_TRUE(waiterHadItsTurn);
    close(holder);
    waiter.join();
}

} // namespace
} // namespace keeltest
