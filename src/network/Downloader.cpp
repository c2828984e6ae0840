/*
 * Builds download tasks, checks their URL and storage path, and hands accepted ones to a platform
 * implementation made from the hints. The constructor wires the implementation's progress and
 * finish hooks to the public callbacks, choosing between error, file success and data success.
 * Every create call goes through newTask and then startTask. startTask either reports a refusal
 * through onTaskError or asks the implementation for the platform transfer object. The destructor
 * destroys the implementation while the callbacks still exist.
 */
#include "network/Downloader.h"

#include <new>
#include <utility>

namespace keel {
namespace network {

namespace {

const char* const kDataTaskRefusal = "URL or is empty.";
const char* const kFileTaskRefusal = "URL or storage path is empty.";

// Allocates without throwing. A failed allocation yields an empty pointer, which each create call
// turns into an empty result with no error report.
std::unique_ptr<DownloadTask> newTask(const std::string& srcUrl, const std::string& identifier) {
    std::unique_ptr<DownloadTask> task(new (std::nothrow) DownloadTask);
    if (task) {
        task->requestURL = srcUrl;
        task->identifier = identifier;
    }
    return task;
}

} // namespace

Downloader::Downloader() : Downloader(DownloaderHints{}) {}

Downloader::Downloader(const DownloaderHints& hints) : _impl(createPlatformDownloaderImpl(hints)) {
    // Each report calls a copy of the callback, so a callback that replaces
    // itself or destroys this downloader does not pull the running function
    // out from under the call.
    _impl->reportProgress = [this](const DownloadTask& task, int64_t bytesReceived, int64_t totalBytesReceived,
                                   int64_t totalBytesExpected, const IDownloaderImpl::TransferDataFunction&) {
        if (auto callback = onTaskProgress) {
            callback(task, bytesReceived, totalBytesReceived, totalBytesExpected);
        }
    };
    _impl->reportFinish = [this](const DownloadTask& task, int errorCode, int errorCodeInternal,
                                 const std::string& errorStr, std::vector<unsigned char>& data) {
        // A non-zero error code wins even for a task with a storage path. Otherwise an empty
        // storagePath marks a data task, which receives the bytes.
        if (errorCode != 0) {
            if (auto callback = onTaskError) {
                callback(task, errorCode, errorCodeInternal, errorStr);
            }
        } else if (!task.storagePath.empty()) {
            if (auto callback = onFileTaskSuccess) {
                callback(task);
            }
        } else if (auto callback = onDataTaskSuccess) {
            callback(task, data);
        }
    };
}

Downloader::~Downloader() {
    // The implementation goes first: it stops every transfer and report while
    // the callbacks still exist.
    _impl.reset();
}

std::shared_ptr<const DownloadTask> Downloader::createDownloadDataTask(const std::string& srcUrl,
                                                                       const std::string& identifier) {
    std::unique_ptr<DownloadTask> task = newTask(srcUrl, identifier);
    if (!task) {
        return nullptr;
    }
    return startTask(std::move(task), srcUrl.empty() ? kDataTaskRefusal : nullptr);
}

std::shared_ptr<const DownloadTask> Downloader::createDownloadFileTask(
    const std::string& srcUrl, const std::string& storagePath, const std::map<std::string, std::string>& header,
    const std::string& identifier) {
    std::unique_ptr<DownloadTask> task = newTask(srcUrl, identifier);
    if (!task) {
        return nullptr;
    }
    task->storagePath = storagePath;
    task->header = header;
    // Both fields are checked. For example, a valid URL with an empty storagePath is refused with
    // kFileTaskRefusal, and no transfer starts.
    return startTask(std::move(task), srcUrl.empty() || storagePath.empty() ? kFileTaskRefusal : nullptr);
}

std::shared_ptr<const DownloadTask> Downloader::createDownloadFileTask(const std::string& srcUrl,
                                                                       const std::string& storagePath,
                                                                       const std::string& identifier) {
    // Delegates with an empty header map, so it behaves exactly like the overload taking header
    // fields.
    return createDownloadFileTask(srcUrl, storagePath, {}, identifier);
}

std::shared_ptr<const DownloadTask> Downloader::createDownloadFileTask(const std::string& srcUrl,
                                                                       const std::string& storagePath,
                                                                       const std::string& identifier,
                                                                       uint64_t maxBytes) {
    std::unique_ptr<DownloadTask> task = newTask(srcUrl, identifier);
    if (!task) {
        return nullptr;
    }
    task->storagePath = storagePath;
    // A maxBytes of 0 is stored as no limit; this overload sets no header fields.
    task->maxBytes = maxBytes;
    return startTask(std::move(task), srcUrl.empty() || storagePath.empty() ? kFileTaskRefusal : nullptr);
}

std::shared_ptr<const DownloadTask> Downloader::startTask(std::unique_ptr<DownloadTask> task,
                                                          const char* refusal) {
    // Makes the task shared so that the same pointer can be passed to the implementation and
    // returned to the caller.
    std::shared_ptr<DownloadTask> shared(std::move(task));
    if (refusal != nullptr) {
        // Reported before returning, with the task, so a caller that keeps
        // pending work by identifier can find it.
        if (auto callback = onTaskError) {
            callback(*shared, ERROR_INVALID_PARAMS, 0, refusal);
        }
        // A refused task is never returned, so it is destroyed when shared goes out of scope here.
        return nullptr;
    }
    // coTask is set before returning, so abort can reach the platform transfer through the task.
    shared->coTask = _impl->createCoTask(shared);
    if (!shared->coTask) {
        return nullptr; // the platform could not take the transfer; nothing was started
    }
    return shared;
}

void Downloader::abort(const DownloadTask& task) {
    // A task with no platform transfer, such as a refused one, has nothing to cancel.
    if (task.coTask) {
        _impl->abort(task.coTask);
    }
}

} // namespace network
} // namespace keel
