#pragma once

// How long keel's XIM client waits for an input method's server, over its
// attempts to reach it. A server has stalled once it said nothing for the
// attempt's patience while something waits for its answer: a few seconds
// at the first attempt, twice as long at each attempt given up (up to a
// limit), so that a server that is only slow is reached in the end; once
// the server answered all that was asked of it, the first again. The
// doubling governs only how soon a stalled server is asked again, never
// what a person waits for: keys wait for a server the first seconds at
// most, and not at all for one that stalled since it last answered all.

#include <chrono>

namespace keel {

class XimPatience {
public:
    using Clock = std::chrono::steady_clock;

    static constexpr Clock::duration kFirst = std::chrono::seconds(3);
    static constexpr Clock::duration kLongest = std::chrono::seconds(48);

    // A server was found at `now`: an attempt to reach it starts.
    void attemptStarted(Clock::time_point now) { _attemptSince = now; }
    // The attempt was given up: the server stalled.
    void gaveUp();
    // The server answered all that was asked of it.
    void answeredAll() { _patience = kFirst; }
    // True when the server, silent since `since` while something waits for
    // it, has stalled by `now`.
    bool hasStalled(Clock::time_point since, Clock::time_point now) const { return now - since > _patience; }
    // True when keys typed at `now` wait for the server: it has not stalled
    // since it last answered all, and, while it is not reached yet, the
    // attempt is in its first seconds.
    bool keysWait(bool reached, Clock::time_point now) const;

private:
    Clock::duration _patience = kFirst;
    Clock::time_point _attemptSince;
};

} // namespace keel
