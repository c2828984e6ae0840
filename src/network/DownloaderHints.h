#pragma once

#include <cstdint>
#include <string>

namespace keel {
namespace network {

// Settings of a downloader, copied into its platform implementation when the
// downloader is made.
struct DownloaderHints {
    // Transfers that run at the same time; the rest wait in creation order.
    uint32_t countOfMaxProcessingTasks = 6;
    // Request time-out; 0 means the platform's default.
    uint32_t timeoutInSeconds = 45;
    // Appended to a file task's storage path to name the file it downloads
    // into and resumes from.
    std::string tempFileNameSuffix = ".tmp";
    // Largest body a data task may receive, in bytes; 0 means no limit. A
    // response that declares a larger length is refused when its headers
    // arrive, and a body that grows past the limit is stopped there; both end
    // the task with onTaskError. File tasks are not limited.
    uint64_t maxDataTaskBytes = 0;
};

} // namespace network
} // namespace keel
