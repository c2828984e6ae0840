#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>

#include "network/IDownloaderImpl.h"
#include "platform/linux/network/CurlTransfer.h"
#include "platform/linux/network/CurlTransferWorker.h"

namespace keel {
namespace network {

// The downloader's implementation on libcurl. Transfers run in a lane of
// the process's curl worker (CurlTransferWorker::shared()), which HTTP
// requests share; their reports travel to the main thread
// through the shared scheduler (keel::Scheduler::getShared()) and reach the
// two report functions there. Without a shared scheduler reports are lost.
//
// Main thread only, except where noted.
class DownloaderCurl : public IDownloaderImpl {
public:
    explicit DownloaderCurl(const DownloaderHints& hints);
    // Stops every transfer and drops every report still on its way.
    ~DownloaderCurl() override;

    std::unique_ptr<IDownloadTask> createCoTask(const std::shared_ptr<const DownloadTask>& task) override;
    void abort(const std::unique_ptr<IDownloadTask>& coTask) override;

    const DownloaderHints& getHints() const { return _hints; }

    // Relative storage paths are taken inside this folder (the application's
    // writable folder); unset, they are relative to the current directory.
    // Any thread.
    static void setDocumentsDirectory(const std::string& path);
    static std::string getDocumentsDirectory();
    // The file path a storage path names: "file://" URLs by their path,
    // absolute paths as they are, anything else inside the documents folder.
    static std::string resolveStoragePath(const std::string& storagePath);

private:
    struct Entry {
        std::shared_ptr<const DownloadTask> task; // held until the finish report
        std::shared_ptr<ReceivedData> data;       // data tasks only
    };
    // What reports in flight hold: they are dropped once this is gone.
    struct Receiver {
        DownloaderCurl* owner;
    };

    void deliverProgress(uint64_t id, int64_t bytesReceived, int64_t totalBytesReceived, int64_t totalBytesExpected);
    void deliverFinish(uint64_t id, TransferOutcome& outcome);

    const DownloaderHints _hints;
    std::unordered_map<uint64_t, Entry> _entries;
    std::shared_ptr<Receiver> _receiver;
    std::shared_ptr<const TransferSinks> _sinks;
    std::shared_ptr<CurlTransferWorker> _worker;
    uint64_t _lane = 0;
};

} // namespace network
} // namespace keel
