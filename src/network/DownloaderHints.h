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
};

} // namespace network
} // namespace keel
