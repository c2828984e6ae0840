#pragma once

// Takes the lifecycle signals that wait for the process, from a signal
// descriptor, in the order the app must act on them. Every thread blocks
// the signals (see LinuxLifecycle::blockSignalsInThreadsToCome), so they
// wait until the stop watchdog's thread, which waits on this descriptor
// among others, reads them; no thread of its own is needed.
//
// The kernel keeps no order between signals that wait together, and would
// hand them out lowest number first (SIGINT before SIGUSR1). The order here:
// a stop comes after every pause or resume that waits with it, as they were
// sent before the stop was taken; when a pause and a resume wait with a
// stop, the pause comes last, so the scripts hear it before the end; a
// pause and a resume that wait together with no stop come pause first.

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
    // Takes what waits now, in the order to act on it; empty when nothing
    // waits.
    std::vector<int> takeWaiting();

    // The order to act on signals that waited together.
    static std::vector<int> inTakingOrder(std::vector<int> waiting);

private:
    int _descriptor = -1;
};

} // namespace keel
