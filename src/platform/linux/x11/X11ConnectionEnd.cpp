/*
 * Writes the display-loss line at most once, whichever of reportLoss and cut runs first: the
 * atomic exchange on _told lets only the first caller write it, from any thread.
 */
#include "platform/linux/x11/X11ConnectionEnd.h"

#include <sys/socket.h>

#include <cstdio>

#include "platform/linux/ErrorLineWithoutWaiting.h"

namespace keel {

X11ConnectionEnd::X11ConnectionEnd(int connectionFd, std::string displayName)
    : _connectionFd(connectionFd), _displayName(std::move(displayName)) {}

void X11ConnectionEnd::reportLoss() {
    if (!_told.exchange(true)) {
        fprintf(stderr, "keel: lost the connection to the display %s\n", _displayName.c_str());
        fflush(stderr);
    }
}

void X11ConnectionEnd::cut(const std::string& why) {
    if (!_told.exchange(true)) {
        // On the stop watchdog's thread, which must not wait on standard
        // error.
        writeErrorLineWithoutWaiting("keel: the connection to the display %s is cut while the app waits on it: %s",
                                     _displayName.c_str(), why.c_str());
    }
    // This runs even when the line was already written, so a call blocked on the connection still
    // fails.
    shutdown(_connectionFd, SHUT_RDWR);
}

} // namespace keel
