// The main thread's loop sleeps between frames: it turns once or twice a
// frame, never over and over while the next frame is a fraction of a
// millisecond away.

#include <gtest/gtest.h>

#include "platform/linux/RunLoop.h"

namespace keeltest {
namespace {

TEST(RunLoop, WaitsForEachFrameWithoutTurningMeanwhile) {
    keel::RunLoop& loop = keel::RunLoop::main();
    int turns = 0;
    int frames = 0;
    loop.setTurnHandler([&turns] { ++turns; });
    // Periods that are not whole milliseconds: 16.67 ms and 8.33 ms.
    for (const int fps : {60, 120}) {
        turns = 0;
        frames = 0;
        loop.startDisplayLink(fps, [&loop, &frames] {
            if (++frames == 6) {
                loop.quit(0);
            }
        });
        EXPECT_EQ(loop.run(), 0);
        loop.stopDisplayLink();
        // A turn to run each frame and, at most, one more for a wait that
        // the system ends a little early or that a wake-up cut short.
        EXPECT_LE(turns, 2 * frames + 2) << fps << " frames a second";
    }
    loop.setTurnHandler(nullptr);
}

} // namespace
} // namespace keeltest
