#pragma once

// Takes the lifecycle signals that wait for the process, from a signal
// descriptor, in the order the app must act on them. Every thread blocks
// the signals (see LinuxLifecycle::blockSignalsInThreadsToCome), so they
// wait until the stop watchdog's thread, which waits on this descriptor
// among others, reads them; no thread of its own is needed.
//
// The kernel keeps no order between signals that wait together, and would
// hand them out lowest number first (SIGINT before SIGUSR1). The order here:
// a pause that waits with a stop comes before it, as it was sent before the
// stop was taken; a resume that waits with a stop is not taken at all (it
// may have come after the stop, and would hide a pause asked earlier that
// the scripts have not heard yet); a pause and a resume that wait together
// with no stop come pause first.

#include <signal.h>

#include <vector>

namespace keel {

class LifecycleSignalReader {
public:
    LifecycleSignalReader() = default;
    ~LifecycleSignalReader();
    LifecycleSignalReader(const LifecycleSignalReader&) = delete;
    LifecycleSignalReader& operator=(const LifecycleSignalReader&) = delete;

    // Opens the descriptor for `signals` (once); false when it could not be.
    bool open(const sigset_t& signals);
    // Readable while a signal waits; -1 before open().
    int descriptor() const { return _descriptor; }
    // Takes what waits now, in the order to act on it (a resume waiting
    // with a stop left out); empty when nothing waits.
    std::vector<int> takeWaiting();

    // The order to act on signals that waited together, without a resume
    // that waited with a stop.
    static std::vector<int> inTakingOrder(std::vector<int> waiting);

private:
    int _descriptor = -1;
};

} // namespace keel
