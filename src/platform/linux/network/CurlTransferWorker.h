#pragma once

#include <curl/curl.h>

#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "platform/linux/network/CurlTransfer.h"

namespace keel {
namespace network {

// Runs transfers on one curl multi handle from a thread of its own, at most
// `maxRunning` at a time, the rest waiting in the order they came. Every
// transfer ends with one finish report to the sinks (on the worker thread),
// unless the worker is destroyed first.
class CurlTransferWorker {
public:
    CurlTransferWorker(uint32_t maxRunning, TransferSinks sinks);
    // Stops every transfer without reports: resume files stay for later
    // tasks. Joins the thread.
    ~CurlTransferWorker();
    CurlTransferWorker(const CurlTransferWorker&) = delete;
    CurlTransferWorker& operator=(const CurlTransferWorker&) = delete;

    // False when curl or the thread could not be set up; then nothing runs.
    bool isRunning() const { return _thread.joinable(); }

    // Any thread. Requests are served in the order they are made.
    void start(TransferRequest request, std::shared_ptr<ReceivedData> data);
    // Any thread. A waiting or running transfer ends with the cancellation
    // report; an unknown or finished one is ignored.
    void abort(uint64_t id);

private:
    struct Command {
        bool isAbort = false;
        TransferRequest request; // start: the transfer; abort: only its id
        std::shared_ptr<ReceivedData> data;
    };

    void post(Command command);
    void run();
    // False once the worker is asked to stop.
    bool takeCommands();
    void cancel(uint64_t id);
    void startWaiting();
    // True when a transfer ended.
    bool collectFinished();
    void finish(uint64_t id, TransferOutcome&& outcome);
    // Claims the transfer's resume file, or gives it a private file when a
    // running transfer writes that one already; release() gives it back.
    void claimPartialPath(CurlTransfer& transfer);
    void release(const CurlTransfer& transfer);
    void stopAll();

    const size_t _maxRunning;
    const TransferSinks _sinks;
    CURLM* _multi = nullptr;
    std::thread _thread;

    std::mutex _commandMutex; // guards _commands and _stopping
    std::vector<Command> _commands;
    bool _stopping = false;

    // Worker thread only.
    std::deque<std::unique_ptr<CurlTransfer>> _waiting;
    std::vector<std::unique_ptr<CurlTransfer>> _running;
    std::set<std::string> _partialPathsInUse;
};

} // namespace network
} // namespace keel
