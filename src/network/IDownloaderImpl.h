#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "network/DownloadTask.h"
#include "network/DownloaderHints.h"

namespace keel {
namespace network {

// The platform side of a downloader: it runs the transfers and reports each
// outcome through the two functions, always on the main thread.
class IDownloaderImpl {
public:
    // Hands buffered bytes of a data task out early: copies whole chunks into
    // (buffer, length) and returns how many bytes it copied.
    using TransferDataFunction = std::function<int64_t(void* buffer, int64_t length)>;
    using ProgressReport = std::function<void(const DownloadTask& task, int64_t bytesReceived,
                                              int64_t totalBytesReceived, int64_t totalBytesExpected,
                                              const TransferDataFunction& transfer)>;
    using FinishReport = std::function<void(const DownloadTask& task, int errorCode, int errorCodeInternal,
                                            const std::string& errorStr, std::vector<unsigned char>& data)>;

    virtual ~IDownloaderImpl() = default;

    // Starts (or queues) the transfer of `task` and returns its platform part,
    // which the task keeps in coTask. Exactly one finish report follows unless
    // the implementation is destroyed first.
    virtual std::unique_ptr<IDownloadTask> createCoTask(const std::shared_ptr<const DownloadTask>& task) = 0;
    // Cancels the transfer; it then reports its cancellation. A transfer that
    // already ended is left alone.
    virtual void abort(const std::unique_ptr<IDownloadTask>& coTask) = 0;

    // Set by the downloader right after it creates the implementation.
    ProgressReport reportProgress;
    FinishReport reportFinish;
};

// The implementation of this platform.
std::unique_ptr<IDownloaderImpl> createPlatformDownloaderImpl(const DownloaderHints& hints);

} // namespace network
} // namespace keel
