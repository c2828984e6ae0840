/*
 * Implements the downloader on the shared curl worker: each task becomes a transfer job in this
 * downloader's lane, keyed in _entries by an id from the worker's process-wide counter. Jobs
 * report progress and finish on the worker thread through shared sinks, which post closures to the
 * main thread holding only a weak Receiver, so reports arriving after destruction find nothing. On
 * the main thread the entry is looked up by id and passed to the user's callbacks; the finish
 * report removes the entry before its callback runs. Storage paths are resolved against a
 * process-wide documents folder guarded by its own mutex.
 */
#include "platform/linux/network/DownloaderCurl.h"

#include <functional>
#include <mutex>
#include <new>
#include <utility>

#include "base/Scheduler.h"
#include "network/Downloader.h"
#include "platform/linux/network/CurlLibrary.h"
#include "platform/linux/network/DownloadTaskCurl.h"

namespace keel {
namespace network {

namespace {

struct DocumentsDirectory {
    std::mutex mutex;
    std::string path;
};

// A function-local static, built on first use; its initialisation is thread-safe by the language.
DocumentsDirectory& documentsDirectory() {
    static DocumentsDirectory directory;
    return directory;
}

// Reports that find no shared scheduler are lost: there is no main loop to
// run them.
void postToMainThread(std::function<void()> function) {
    if (std::shared_ptr<Scheduler> scheduler = Scheduler::getShared()) {
        scheduler->performFunctionInKeelThread(std::move(function));
    }
}

int hexDigitValue(char c) {
    if (c >= '0' && c <= '9') {
        return c - '0';
    }
    if (c >= 'a' && c <= 'f') {
        return c - 'a' + 10;
    }
    if (c >= 'A' && c <= 'F') {
        return c - 'A' + 10;
    }
    return -1;
}

// Decodes each '%' followed by two hex digits; any other '%' is kept, e.g. "a%20b" gives "a b"
// while "100%" stays "100%".
std::string percentDecode(const std::string& text) {
    std::string decoded;
    decoded.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '%' && i + 2 < text.size() && hexDigitValue(text[i + 1]) >= 0 &&
            hexDigitValue(text[i + 2]) >= 0) {
            // High digit times 16 plus low digit, e.g. "%2F" gives 2 * 16 + 15 = 47.
            decoded.push_back(static_cast<char>(hexDigitValue(text[i + 1]) * 16 + hexDigitValue(text[i + 2])));
            i += 2;
        } else {
            decoded.push_back(text[i]);
        }
    }
    return decoded;
}

// "file://host/a%20b?q" -> "/a b"; the host part is not looked at.
std::string pathOfFileUrl(const std::string& url) {
    std::string rest = url.substr(std::string("file://").size());
    const size_t end = rest.find_first_of("?#");
    if (end != std::string::npos) {
        rest.resize(end);
    }
    const size_t slash = rest.find('/');
    return slash == std::string::npos ? std::string() : percentDecode(rest.substr(slash));
}

} // namespace

std::unique_ptr<IDownloaderImpl> createPlatformDownloaderImpl(const DownloaderHints& hints) {
    return std::make_unique<DownloaderCurl>(hints);
}

DownloaderCurl::DownloaderCurl(const DownloaderHints& hints)
    : _hints(hints), _receiver(std::make_shared<Receiver>(Receiver{this})) {
    // Called on the worker thread: the reports cross to the main thread and
    // only there look at this object, if it still exists.
    const std::weak_ptr<Receiver> receiver = _receiver;
    auto sinks = std::make_shared<TransferSinks>();
    sinks->progress = [receiver](uint64_t id, int64_t bytesReceived, int64_t totalBytesReceived,
                                 int64_t totalBytesExpected) {
        postToMainThread([receiver, id, bytesReceived, totalBytesReceived, totalBytesExpected] {
            if (std::shared_ptr<Receiver> alive = receiver.lock()) {
                alive->owner->deliverProgress(id, bytesReceived, totalBytesReceived, totalBytesExpected);
            }
        });
    };
    sinks->finish = [receiver](uint64_t id, TransferOutcome&& outcome) {
        // The outcome is moved into a shared_ptr so the posted closure, which may be copied,
        // carries only a pointer to it.
        auto shared = std::make_shared<TransferOutcome>(std::move(outcome));
        postToMainThread([receiver, id, shared] {
            if (std::shared_ptr<Receiver> alive = receiver.lock()) {
                alive->owner->deliverFinish(id, *shared);
            }
        });
    };
    _sinks = std::move(sinks);
    // Holding the shared worker keeps it alive as long as this downloader; openLane raises a limit
    // of 0 to 1.
    _worker = CurlTransferWorker::shared();
    _lane = _worker->openLane(hints.countOfMaxProcessingTasks);
}

DownloaderCurl::~DownloaderCurl() {
    _receiver.reset();         // reports already on their way are dropped from here on
    _worker->closeLane(_lane); // stops the transfers; partial files stay as resume files
}

std::unique_ptr<IDownloadTask> DownloaderCurl::createCoTask(const std::shared_ptr<const DownloadTask>& task) {
    const uint64_t id = CurlTransferWorker::newJobId();
    // Allocation failure yields nullptr instead of throwing, and nothing has been registered or
    // started yet.
    std::unique_ptr<DownloadTaskCurl> coTask(new (std::nothrow) DownloadTaskCurl(id));
    if (!coTask) {
        return nullptr;
    }

    TransferRequest request;
    request.id = id;
    request.url = task->requestURL;
    request.timeoutInSeconds = _hints.timeoutInSeconds;
    Entry entry;
    entry.task = task;
    // An empty storage path makes a data task: bytes collect in memory, capped by the hints; a
    // file task uses the task's own cap and header.
    if (task->storagePath.empty()) {
        entry.data = std::make_shared<ReceivedData>();
        request.maxBytes = _hints.maxDataTaskBytes;
    } else {
        request.isFileTask = true;
        request.header = task->header;
        request.maxBytes = task->maxBytes;
        request.destinationPath = resolveStoragePath(task->storagePath);
        if (!_hints.tempFileNameSuffix.empty()) {
            // e.g. destination "/d/a.zip" with suffix ".tmp" gives partialPath "/d/a.zip.tmp"; an
            // empty suffix leaves partialPath empty, so the worker claims no path for it.
            request.partialPath = request.destinationPath + _hints.tempFileNameSuffix;
        }
    }
    std::shared_ptr<ReceivedData> data = entry.data;
    // Registered before the job starts, so every report for this id finds its entry.
    _entries.emplace(id, std::move(entry));

    if (_worker->isRunning()) {
        _worker->start(_lane, std::make_unique<CurlTransfer>(std::move(request), std::move(data), _sinks));
    } else {
        // Nothing can run, but the task still ends with its one report.
        auto outcome = std::make_shared<TransferOutcome>(TransferOutcome::error(
            Downloader::ERROR_IMPL_INTERNAL, CURLE_FAILED_INIT, curl::easyStrerror(CURLE_FAILED_INIT)));
        const std::weak_ptr<Receiver> receiver = _receiver;
        // Posted rather than delivered at once, so the finish report arrives after createCoTask
        // has returned the task.
        postToMainThread([receiver, id, outcome] {
            if (std::shared_ptr<Receiver> alive = receiver.lock()) {
                alive->owner->deliverFinish(id, *outcome);
            }
        });
    }
    return coTask;
}

void DownloaderCurl::abort(const std::unique_ptr<IDownloadTask>& coTask) {
    const auto* curlTask = dynamic_cast<const DownloadTaskCurl*>(coTask.get());
    // A missing entry means the finish report was already delivered; ids are unique in the
    // process, so another downloader's task matches no entry.
    if (curlTask == nullptr || _entries.count(curlTask->transferId) == 0 || !_worker->isRunning()) {
        return; // not ours, or already reported
    }
    _worker->abort(curlTask->transferId);
}

void DownloaderCurl::deliverProgress(uint64_t id, int64_t bytesReceived, int64_t totalBytesReceived,
                                     int64_t totalBytesExpected) {
    auto found = _entries.find(id);
    if (found == _entries.end()) {
        return;
    }
    const std::shared_ptr<const DownloadTask> task = found->second.task;
    TransferDataFunction transfer;
    if (std::shared_ptr<ReceivedData> data = found->second.data) {
        // The closure copies the shared pointer, so the data stays valid even if the entry is
        // erased during the callback.
        transfer = [data](void* buffer, int64_t length) { return data->transferTo(buffer, length); };
    }
    // A copy, and nothing of this object is touched after the call: the
    // callback may destroy the downloader.
    const ProgressReport report = reportProgress;
    if (report) {
        report(*task, bytesReceived, totalBytesReceived, totalBytesExpected, transfer);
    }
}

void DownloaderCurl::deliverFinish(uint64_t id, TransferOutcome& outcome) {
    auto found = _entries.find(id);
    if (found == _entries.end()) {
        return;
    }
    // The task is moved out and the entry erased before the callback, so a later report for this
    // id finds nothing.
    const std::shared_ptr<const DownloadTask> task = std::move(found->second.task);
    _entries.erase(found);
    if (outcome.resumeDiscarded) {
        // Tells the caller the resume file is gone. Tasks are made non-const
        // by the downloader and handed out as const only to their users.
        const_cast<DownloadTask&>(*task).storagePath.clear();
    }
    const FinishReport report = reportFinish;
    if (report) {
        report(*task, outcome.errorCode, outcome.errorCodeInternal, outcome.message, outcome.data);
    }
}

void DownloaderCurl::setDocumentsDirectory(const std::string& path) {
    DocumentsDirectory& directory = documentsDirectory();
    std::lock_guard<std::mutex> lock(directory.mutex);
    directory.path = path;
}

std::string DownloaderCurl::getDocumentsDirectory() {
    DocumentsDirectory& directory = documentsDirectory();
    std::lock_guard<std::mutex> lock(directory.mutex);
    return directory.path;
}

std::string DownloaderCurl::resolveStoragePath(const std::string& storagePath) {
    // compare() with a count past the string's end just compares fewer characters, so short
    // strings are handled without a length check.
    if (storagePath.compare(0, 7, "file://") == 0) {
        return pathOfFileUrl(storagePath);
    }
    if (!storagePath.empty() && storagePath[0] == '/') {
        return storagePath;
    }
    const std::string folder = getDocumentsDirectory();
    if (folder.empty()) {
        return storagePath;
    }
    // e.g. "/docs" and "a.bin" give "/docs/a.bin"; "/docs/" gives the same without a doubled
    // slash.
    return folder.back() == '/' ? folder + storagePath : folder + "/" + storagePath;
}

} // namespace network
} // namespace keel
