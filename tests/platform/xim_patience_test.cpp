// How long keel waits for an input method's server over its attempts to
// reach it, and how long keys wait for it meanwhile.

#include <gtest/gtest.h>

#include <chrono>

#include "platform/linux/x11/XimPatience.h"

using keel::XimPatience;
using std::chrono::milliseconds;
using std::chrono::seconds;

TEST(XimPatience, EachAttemptGivenUpWaitsLongerButKeysNeverWaitPastTheFirstSeconds) {
    struct Case {
        const char* name;
        int attemptsGivenUp;
        // The server answered all that was asked of it after them.
        bool answeredAll;
        seconds patience;
        // Whether keys wait for the server: in the attempt's first seconds
        // while it is being reached, and once it is.
        bool keysWaitForTheHandshake;
        bool keysWaitOnceReached;
    };
    const Case cases[] = {
        {"the first attempt", 0, false, seconds(3), true, true},
        {"the second", 1, false, seconds(6), false, false},
        {"the third", 2, false, seconds(12), false, false},
        {"the fifth", 4, false, seconds(48), false, false},
        {"past the longest", 7, false, seconds(48), false, false},
        {"answered all after stalling", 3, true, seconds(3), true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        XimPatience patience;
        for (int i = 0; i < c.attemptsGivenUp; ++i) {
            patience.gaveUp();
        }
        if (c.answeredAll) {
            patience.answeredAll();
        }
        const XimPatience::Clock::time_point found{seconds(100)};
        patience.attemptStarted(found);
        EXPECT_FALSE(patience.hasStalled(found, found + c.patience));
        EXPECT_TRUE(patience.hasStalled(found, found + c.patience + milliseconds(1)));
        EXPECT_EQ(c.keysWaitForTheHandshake, patience.keysWait(false, found + milliseconds(2900)));
        EXPECT_FALSE(patience.keysWait(false, found + seconds(3)));
        EXPECT_EQ(c.keysWaitOnceReached, patience.keysWait(true, found + seconds(60)));
    }
}
