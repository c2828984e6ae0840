#pragma once

// Starting another program (the desktop's link opener) from keel. Keel
// ignores SIGPIPE and SIGXFSZ for itself, and an ignored signal stays ignored
// across exec: a child started plainly would inherit them, and so would every
// program it starts in turn (a browser, a pipeline in a shell script), which
// then write on into pipes nobody reads or past the file-size limit. Children
// start with both at their default and no signal blocked, as from a shell.

#include <sys/types.h>

#include <string>
#include <vector>

#include "base/ThreadPool.h"

namespace keel {

// Starts `arguments[0]`, looked up in PATH, with these arguments (never
// through a shell) and keel's environment. True with the child's id in
// `child` (the caller reaps it); false when it could not be started.
bool startChildProcess(const std::vector<std::string>& arguments, pid_t* child);

// Starts a program as startChildProcess does, and reaps it when it ends on a
// thread of its own (started through `startThread`), so it leaves no
// zombie. False, with nothing started, when the program or the thread
// could not be started.
bool startReapedChildProcess(const std::vector<std::string>& arguments,
                             ThreadPool::ThreadStarter startThread = ThreadPool::startSystemThread);

} // namespace keel
