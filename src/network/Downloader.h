#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "network/DownloadTask.h"
#include "network/DownloaderHints.h"
#include "network/IDownloaderImpl.h"

namespace keel {
namespace network {

// Fetches URLs into memory (data tasks) or into files (file tasks).
//
// Main thread only. Every report comes later on the main thread, through the
// shared scheduler's function queue (keel::Scheduler::getShared()): without a
// shared scheduler no report can be delivered. Each accepted task gets exactly
// one finish report, onDataTaskSuccess / onFileTaskSuccess or onTaskError,
// unless the downloader is destroyed first: then no report follows at all.
// An empty callback drops its reports. A callback may replace callbacks or
// destroy the downloader.
class Downloader {
public:
    // Values of the error code given to onTaskError, and of its internal code
    // where noted.
    static constexpr int ERROR_INVALID_PARAMS = -1; // empty URL or storage path
    static constexpr int ERROR_FILE_OP_FAILED = -2; // writing or moving the file failed
    static constexpr int ERROR_IMPL_INTERNAL = -3;  // the transfer failed or was cancelled, a status outside 2xx,
                                                    // or a body over its limit
    static constexpr int ERROR_ABORT = -4;          // internal code only: the transfer was cancelled

    Downloader();
    explicit Downloader(const DownloaderHints& hints);
    // Cancels every transfer; nothing is reported afterwards.
    ~Downloader();
    Downloader(const Downloader&) = delete;
    Downloader& operator=(const Downloader&) = delete;

    // An empty URL is refused: onTaskError is called before this returns with
    // the task (carrying the URL and identifier), -1, 0 and
    // "URL or is empty.", and the result is empty.
    std::shared_ptr<const DownloadTask> createDownloadDataTask(const std::string& srcUrl,
                                                               const std::string& identifier = "");

    // The file appears at storagePath only when complete; until then it is
    // written under storagePath + tempFileNameSuffix, from which a later task
    // for the same path without header fields resumes. An empty URL or path
    // is refused as above with "URL or storage path is empty.".
    std::shared_ptr<const DownloadTask> createDownloadFileTask(const std::string& srcUrl,
                                                               const std::string& storagePath,
                                                               const std::map<std::string, std::string>& header,
                                                               const std::string& identifier = "");
    std::shared_ptr<const DownloadTask> createDownloadFileTask(const std::string& srcUrl,
                                                               const std::string& storagePath,
                                                               const std::string& identifier = "");
    // A file task for a file of at most `maxBytes` (0: no limit). A response
    // that declares a larger file is refused when its headers arrive, and a
    // body that grows past the limit is stopped there: both end the task
    // with onTaskError (-3, CURLE_FILESIZE_EXCEEDED), and the partial file
    // is removed (it is no start for another try).
    std::shared_ptr<const DownloadTask> createDownloadFileTask(const std::string& srcUrl,
                                                               const std::string& storagePath,
                                                               const std::string& identifier, uint64_t maxBytes);

    // Cancels a task this downloader created; it then ends with onTaskError
    // (-3, -4, "downloadFile:fail abort"). A task that already ended is left
    // alone.
    void abort(const DownloadTask& task);

    // Data task done: the received bytes (the callee may take them).
    std::function<void(const DownloadTask& task, std::vector<unsigned char>& data)> onDataTaskSuccess;
    // File task done: the file is at the task's storagePath.
    std::function<void(const DownloadTask& task)> onFileTaskSuccess;
    // Data tasks: bytes buffered so far; file tasks: bytes written in this step.
    // The totals count the whole resource (a resumed file's earlier part
    // included); an unknown expected total is -1.
    std::function<void(const DownloadTask& task, int64_t bytesReceived, int64_t totalBytesReceived,
                       int64_t totalBytesExpected)>
        onTaskProgress;
    std::function<void(const DownloadTask& task, int errorCode, int errorCodeInternal, const std::string& errorStr)>
        onTaskError;

private:
    std::shared_ptr<const DownloadTask> startTask(std::unique_ptr<DownloadTask> task, const char* refusal);

    std::unique_ptr<IDownloaderImpl> _impl;
};

} // namespace network
} // namespace keel
