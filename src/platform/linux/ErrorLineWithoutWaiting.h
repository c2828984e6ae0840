#pragma once

// A line on standard error from a thread that must never wait for room
// there: standard error may be a pipe nobody reads (a suspended log viewer),
// or the stdio stream may be held by the main thread, itself stuck writing
// into it, and the thread writing the line may be the one left to end the
// process.

#include <string>

namespace keel {

// Writes `line` and a newline in one write, or nothing where that write
// would have to wait.
void writeErrorLineWithoutWaiting(const std::string& line);

} // namespace keel
