#include "platform/linux/whole-file-write/SaveTurn.h"

#include <fcntl.h>

#include <algorithm>
#include <cerrno>
#include <thread>

namespace keel {

namespace {

using Clock = std::chrono::steady_clock;

// Bytes far past where any save's data lies: a program that locks the
// file's data for itself (SMB's locks keep others from reading it) is not
// in the way. A save holds the turn's byte; one waiting for it holds the
// waiting byte, shared.
constexpr off_t kTurnByte = off_t{1} << 62;
constexpr off_t kWaitingByte = kTurnByte + 1;

constexpr auto kPoll = std::chrono::milliseconds(1);
// Enough for a waiting save to see the turn free and take it; a stopped
// one is not stood back for longer.
constexpr auto kStandBack = std::chrono::milliseconds(50);

int lockByte(int fd, short type, off_t at) {
    struct flock range {};
    range.l_type = type;
    range.l_whence = SEEK_SET;
    range.l_start = at;
    range.l_len = 1;
    return fcntl(fd, F_OFD_SETLK, &range);
}

// Whether another open file description holds a lock on the byte `at`.
bool heldByOthers(int fd, off_t at) {
    struct flock range {};
    range.l_type = F_WRLCK;
    range.l_whence = SEEK_SET;
    range.l_start = at;
    range.l_len = 1;
    return fcntl(fd, F_OFD_GETLK, &range) == 0 && range.l_type != F_UNLCK;
}

} // namespace

SaveTurn::Result SaveTurn::tryTake(int fd) {
    if (lockByte(fd, F_WRLCK, kTurnByte) == 0) {
        return Result::Taken;
    }
    return errno == EAGAIN || errno == EACCES || errno == EINTR ? Result::Busy : Result::NoLocks;
}

SaveTurn::Result SaveTurn::take(int fd, std::chrono::milliseconds patience) {
    const Clock::time_point start = Clock::now();
    const Clock::time_point giveUp = start + patience;
    // The save that just had the turn asks again before a waiting one has
    // woken: it stands back while others wait and the turn is free.
    const Clock::time_point standBackEnd = std::min(giveUp, start + kStandBack);
    while (heldByOthers(fd, kWaitingByte) && !heldByOthers(fd, kTurnByte) && Clock::now() < standBackEnd) {
        std::this_thread::sleep_for(kPoll);
    }
    const bool waiting = lockByte(fd, F_RDLCK, kWaitingByte) == 0;
    Result result = tryTake(fd);
    while (result == Result::Busy && Clock::now() < giveUp) {
        std::this_thread::sleep_for(kPoll);
        result = tryTake(fd);
    }
    if (waiting) {
        lockByte(fd, F_UNLCK, kWaitingByte);
    }
    return result;
}

} // namespace keel
