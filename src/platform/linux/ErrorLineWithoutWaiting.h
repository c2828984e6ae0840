#pragma once

// A line on standard error from a thread that must never wait for room
// there: standard error may be a pipe nobody reads (a suspended log viewer),
// or the stdio stream may be held by the main thread, itself stuck writing
// into it, and the thread writing the line may be the one left to end the
// process.

namespace keel {

// Writes the line `format` makes (printf's way; a newline is added, and a
// line is cut at 1 KiB) in one write, or nothing where that write would
// have to wait. Allocates nothing, so that it serves a process out of
// memory too.
void writeErrorLineWithoutWaiting(const char* format, ...) __attribute__((format(printf, 1, 2)));

} // namespace keel
