#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>

namespace keel {
namespace network {

// The platform's part of one transfer. The downloader's implementation
// creates it and only that implementation looks inside.
class IDownloadTask {
public:
    virtual ~IDownloadTask() = default;
};

// One download. The downloader creates it and hands it out as a shared pointer
// to const; users never change it. A task whose storagePath is empty is a data
// task (bytes in memory), otherwise a file task.
class DownloadTask {
public:
    DownloadTask() = default;
    virtual ~DownloadTask() = default;
    DownloadTask(const DownloadTask&) = delete;
    DownloadTask& operator=(const DownloadTask&) = delete;

    std::string identifier; // the caller's id, passed back unchanged in every report; may be empty
    std::string requestURL;
    std::string storagePath;                   // destination file; empty for a data task
    std::map<std::string, std::string> header; // extra request header fields of a file task
    uint64_t maxBytes = 0;                     // largest file a file task takes; 0 for no limit
    std::unique_ptr<IDownloadTask> coTask;
};

} // namespace network
} // namespace keel
