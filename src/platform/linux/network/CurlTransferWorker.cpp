#include "platform/linux/network/CurlTransferWorker.h"

#include <algorithm>
#include <system_error>
#include <utility>

#include "network/Downloader.h"

namespace keel {
namespace network {

namespace {

// The longest the worker sleeps without curl or a command waking it.
constexpr int kIdleWaitMilliseconds = 1000;

} // namespace

CurlTransferWorker::CurlTransferWorker(uint32_t maxRunning, TransferSinks sinks)
    // With a limit of 0 nothing would ever start and no task would end, so
    // one transfer at a time is the least.
    : _maxRunning(std::max<uint32_t>(maxRunning, 1)), _sinks(std::move(sinks)) {
    _multi = curl_multi_init();
    if (_multi == nullptr) {
        return;
    }
    try {
        _thread = std::thread(&CurlTransferWorker::run, this);
    } catch (const std::system_error&) {
        curl_multi_cleanup(_multi);
        _multi = nullptr;
    }
}

CurlTransferWorker::~CurlTransferWorker() {
    if (_thread.joinable()) {
        {
            std::lock_guard<std::mutex> lock(_commandMutex);
            _stopping = true;
        }
        curl_multi_wakeup(_multi);
        _thread.join();
    }
    if (_multi != nullptr) {
        curl_multi_cleanup(_multi);
    }
}

void CurlTransferWorker::start(TransferRequest request, std::shared_ptr<ReceivedData> data) {
    Command command;
    command.request = std::move(request);
    command.data = std::move(data);
    post(std::move(command));
}

void CurlTransferWorker::abort(uint64_t id) {
    Command command;
    command.isAbort = true;
    command.request.id = id;
    post(std::move(command));
}

void CurlTransferWorker::post(Command command) {
    if (_multi == nullptr) {
        return;
    }
    {
        std::lock_guard<std::mutex> lock(_commandMutex);
        _commands.push_back(std::move(command));
    }
    curl_multi_wakeup(_multi);
}

void CurlTransferWorker::run() {
    while (takeCommands()) {
        startWaiting();
        int stillRunning = 0;
        curl_multi_perform(_multi, &stillRunning);
        if (collectFinished() && !_waiting.empty()) {
            continue; // free slots: start the next transfers without waiting
        }
        curl_multi_poll(_multi, nullptr, 0, kIdleWaitMilliseconds, nullptr);
    }
    stopAll();
}

bool CurlTransferWorker::takeCommands() {
    std::vector<Command> commands;
    {
        std::lock_guard<std::mutex> lock(_commandMutex);
        if (_stopping) {
            return false;
        }
        commands.swap(_commands);
    }
    for (Command& command : commands) {
        if (command.isAbort) {
            cancel(command.request.id);
        } else {
            _waiting.push_back(
                std::make_unique<CurlTransfer>(std::move(command.request), std::move(command.data), _sinks));
        }
    }
    return true;
}

void CurlTransferWorker::cancel(uint64_t id) {
    auto matches = [id](const std::unique_ptr<CurlTransfer>& transfer) { return transfer->id() == id; };
    auto waiting = std::find_if(_waiting.begin(), _waiting.end(), matches);
    if (waiting != _waiting.end()) {
        _waiting.erase(waiting);
        finish(id, TransferOutcome::cancelled());
        return;
    }
    auto running = std::find_if(_running.begin(), _running.end(), matches);
    if (running != _running.end()) {
        std::unique_ptr<CurlTransfer> transfer = std::move(*running);
        _running.erase(running);
        curl_multi_remove_handle(_multi, transfer->easy());
        transfer->abandon(); // what was written stays as the resume file
        release(*transfer);
        transfer.reset();
        finish(id, TransferOutcome::cancelled());
    }
}

void CurlTransferWorker::startWaiting() {
    while (_running.size() < _maxRunning && !_waiting.empty()) {
        std::unique_ptr<CurlTransfer> transfer = std::move(_waiting.front());
        _waiting.pop_front();
        claimPartialPath(*transfer);
        TransferOutcome failed;
        if (!transfer->begin(&failed)) {
            release(*transfer);
            finish(transfer->id(), std::move(failed));
            continue;
        }
        const CURLMcode added = curl_multi_add_handle(_multi, transfer->easy());
        if (added != CURLM_OK) {
            release(*transfer);
            finish(transfer->id(), TransferOutcome::error(Downloader::ERROR_IMPL_INTERNAL, CURLE_FAILED_INIT,
                                                          curl_multi_strerror(added)));
            continue;
        }
        _running.push_back(std::move(transfer));
    }
}

bool CurlTransferWorker::collectFinished() {
    bool finishedAny = false;
    int queued = 0;
    while (CURLMsg* message = curl_multi_info_read(_multi, &queued)) {
        if (message->msg != CURLMSG_DONE) {
            continue;
        }
        CURL* easy = message->easy_handle;
        const CURLcode result = message->data.result; // read before the handle leaves the multi handle
        auto running = std::find_if(_running.begin(), _running.end(),
                                    [easy](const std::unique_ptr<CurlTransfer>& transfer) {
                                        return transfer->easy() == easy;
                                    });
        curl_multi_remove_handle(_multi, easy);
        if (running == _running.end()) {
            continue;
        }
        std::unique_ptr<CurlTransfer> transfer = std::move(*running);
        _running.erase(running);
        TransferOutcome outcome = transfer->complete(result);
        release(*transfer);
        const uint64_t id = transfer->id();
        transfer.reset();
        finish(id, std::move(outcome));
        finishedAny = true;
    }
    return finishedAny;
}

void CurlTransferWorker::finish(uint64_t id, TransferOutcome&& outcome) {
    _sinks.finish(id, std::move(outcome));
}

void CurlTransferWorker::claimPartialPath(CurlTransfer& transfer) {
    if (!transfer.partialPath().empty() && !_partialPathsInUse.insert(transfer.partialPath()).second) {
        transfer.dropResumeFile();
    }
}

void CurlTransferWorker::release(const CurlTransfer& transfer) {
    if (!transfer.partialPath().empty()) {
        _partialPathsInUse.erase(transfer.partialPath());
    }
}

void CurlTransferWorker::stopAll() {
    for (std::unique_ptr<CurlTransfer>& transfer : _running) {
        curl_multi_remove_handle(_multi, transfer->easy());
    }
    _running.clear(); // each transfer abandons its file as it goes
    _waiting.clear();
    _partialPathsInUse.clear();
}

} // namespace network
} // namespace keel
