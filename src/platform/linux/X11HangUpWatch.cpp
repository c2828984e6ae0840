#include "platform/linux/X11HangUpWatch.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

namespace keel {

X11HangUpWatch::X11HangUpWatch(int connectionFd, std::string displayName, int graceMilliseconds)
    : _connectionFd(connectionFd), _displayName(std::move(displayName)), _graceMilliseconds(graceMilliseconds) {
    if (pipe2(_stopPipe, O_CLOEXEC) == 0) {
        _thread = std::thread([this] { watch(); });
    }
}

X11HangUpWatch::~X11HangUpWatch() {
    if (_thread.joinable()) {
        const char stop = 1;
        while (write(_stopPipe[1], &stop, 1) < 0 && errno == EINTR) {
        }
        _thread.join();
    }
    for (int fd : _stopPipe) {
        if (fd >= 0) {
            close(fd);
        }
    }
}

void X11HangUpWatch::reportLoss() {
    if (!_lossReported.exchange(true)) {
        fprintf(stderr, "keel: lost the connection to the display %s\n", _displayName.c_str());
    }
}

void X11HangUpWatch::cutConnection(const std::string& why) {
    if (!_lossReported.exchange(true)) {
        fprintf(stderr, "keel: the connection to the display %s is cut while the app waits on it: %s\n",
                _displayName.c_str(), why.c_str());
        fflush(stderr);
    }
    shutdown(_connectionFd, SHUT_RDWR);
}

void X11HangUpWatch::watch() {
    // Only a hang-up wakes the watch: the connection's data is the main
    // thread's to read.
    pollfd watched[2] = {{_connectionFd, POLLRDHUP, 0}, {_stopPipe[0], POLLIN, 0}};
    for (;;) {
        if (poll(watched, 2, -1) < 0) {
            if (errno == EINTR) {
                continue;
            }
            return;
        }
        if (watched[1].revents != 0) {
            return;
        }
        if ((watched[0].revents & (POLLRDHUP | POLLHUP | POLLERR)) != 0) {
            break;
        }
    }
    pollfd stop{_stopPipe[0], POLLIN, 0};
    int ready = 0;
    do {
        ready = poll(&stop, 1, _graceMilliseconds);
    } while (ready < 0 && errno == EINTR);
    if (ready > 0) {
        return;
    }
    reportLoss();
    _exit(1);
}

} // namespace keel
