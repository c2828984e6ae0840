#pragma once

// Saves in place of one file take turns by a lock on that file itself, so
// that every keel saving it waits for the others whatever its writable
// folder, and a start's repair looks at the file only between saves. The
// lock is an open file description's: two threads of one keel take turns as
// two keels do, and closing the descriptor lets the turn go.

#include <chrono>

namespace keel {

class SaveTurn {
public:
    enum class Result {
        Taken,
        // Another save of the file holds it.
        Busy,
        // The file's file system keeps no such locks: nothing takes turns.
        NoLocks,
    };

    // Takes the turn on the file open at `fd` (for reading and writing),
    // waiting up to `patience` for the save that holds it. A save that finds
    // others already waiting lets one of them go first, so that a keel
    // saving over and over does not take every turn.
    static Result take(int fd, std::chrono::milliseconds patience);

    // Takes the turn only when no save holds it.
    static Result tryTake(int fd);
};

} // namespace keel
