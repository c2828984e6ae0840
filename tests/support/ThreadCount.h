#pragma once

// How many threads this process has, for tests that check what a component
// starts and ends.

#include <dirent.h>

namespace keeltest {

// The threads /proc lists for this process.
inline int threadCount() {
    int count = 0;
    if (DIR* tasks = opendir("/proc/self/task")) {
        while (dirent* entry = readdir(tasks)) {
            count += entry->d_name[0] != '.' ? 1 : 0;
        }
        closedir(tasks);
    }
    return count;
}

} // namespace keeltest
