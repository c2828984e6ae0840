#pragma once

// How much memory this process has resident, for tests that check what a
// component gives back to the system.

#include <unistd.h>

#include <fstream>

namespace keeltest {

// The process's resident memory, in bytes, as /proc counts it.
inline long residentBytes() {
    long pages = 0;
    long resident = 0;
    std::ifstream("/proc/self/statm") >> pages >> resident;
    return resident * sysconf(_SC_PAGESIZE);
}

} // namespace keeltest
