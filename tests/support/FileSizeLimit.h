#pragma once

// This process's file-size limit (ulimit -f) lowered for a scope, with
// SIGXFSZ ignored as keel's main does: a write past the limit fails with
// EFBIG instead of ending the process.

#include <signal.h>
#include <sys/resource.h>

#include <algorithm>

namespace keeltest {

class FileSizeLimit {
public:
    explicit FileSizeLimit(rlim_t bytes) {
        struct sigaction ignore {};
        ignore.sa_handler = SIG_IGN;
        sigaction(SIGXFSZ, &ignore, &_previousAction);
        getrlimit(RLIMIT_FSIZE, &_previousLimit);
        rlimit lowered = _previousLimit;
        lowered.rlim_cur = std::min(bytes, _previousLimit.rlim_max);
        setrlimit(RLIMIT_FSIZE, &lowered);
    }
    ~FileSizeLimit() {
        setrlimit(RLIMIT_FSIZE, &_previousLimit);
        sigaction(SIGXFSZ, &_previousAction, nullptr);
    }
    FileSizeLimit(const FileSizeLimit&) = delete;
    FileSizeLimit& operator=(const FileSizeLimit&) = delete;

private:
    struct sigaction _previousAction {};
    rlimit _previousLimit {};
};

} // namespace keeltest
