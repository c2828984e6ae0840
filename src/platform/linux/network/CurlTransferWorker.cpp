/*
 * Callers on any thread turn each request into a Command, queue it under _commandMutex and wake
 * the curl multi handle. The worker thread alone owns lanes, running jobs and claimed resume
 * paths. Each loop pass takes the queued commands and moves waiting jobs into the multi handle
 * while their lane has room. It then lets curl perform, hands finished jobs their results, and
 * polls for up to a second unless a freed slot lets more jobs start at once. Setting _stopping
 * under the mutex and waking curl ends the loop, after which stopAll removes every handle.
 */
#include "platform/linux/network/CurlTransferWorker.h"

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <exception>
#include <utility>

#include "platform/linux/network/CurlLibrary.h"

namespace keel {
namespace network {

namespace {

// The longest the worker sleeps without curl or a command waking it.
constexpr int kIdleWaitMilliseconds = 1000;

// Holds only a weak reference, so shared() makes a new worker once every earlier holder has let
// go.
struct SharedWorkerSlot {
    std::mutex mutex;
    std::weak_ptr<CurlTransferWorker> worker;
};

// Outlives static destruction: users made by other statics may still ask.
SharedWorkerSlot& sharedWorkerSlot() {
    static auto* slot = new SharedWorkerSlot;
    return *slot;
}

} // namespace

std::shared_ptr<CurlTransferWorker> CurlTransferWorker::shared() {
    SharedWorkerSlot& slot = sharedWorkerSlot();
    std::lock_guard<std::mutex> lock(slot.mutex);
    // lock() yields null both before the first call and after the last holder let go; either way a
    // fresh worker is made under the mutex, so two threads asking at once never make two.
    std::shared_ptr<CurlTransferWorker> worker = slot.worker.lock();
    if (!worker) {
        worker = std::make_shared<CurlTransferWorker>();
        slot.worker = worker;
    }
    return worker;
}

uint64_t CurlTransferWorker::newJobId() {
    // Starts at 1, so no job gets id 0; relaxed ordering is enough because only uniqueness of the
    // values matters.
    static std::atomic<uint64_t> nextJobId{1};
    return nextJobId.fetch_add(1, std::memory_order_relaxed);
}

CurlTransferWorker::CurlTransferWorker() {
    // Opens and initialises libcurl before any thread of ours uses it.
    _multi = curl::multiInit();
    // Without a multi handle the thread is never started: isRunning() stays false and post() drops
    // every command.
    if (_multi == nullptr) {
        return;
    }
    // Making a std::thread can throw; the multi handle is then freed and nulled so post() drops
    // commands and the destructor does not free it twice.
    try {
        _thread = std::thread(&CurlTransferWorker::run, this);
    } catch (const std::exception&) {
        curl::multiCleanup(_multi);
        _multi = nullptr;
    }
}

CurlTransferWorker::~CurlTransferWorker() {
    // Only a started worker has a thread to stop; _stopping is set under the command mutex because
    // takeCommands reads it there, and the wakeup cuts short a poll that may last up to a second.
    if (_thread.joinable()) {
        {
            std::lock_guard<std::mutex> lock(_commandMutex);
            _stopping = true;
        }
        curl::multiWakeup(_multi);
        _thread.join();
    }
    // Freed only after join, once no thread can use the handle.
    if (_multi != nullptr) {
        curl::multiCleanup(_multi);
    }
}

uint64_t CurlTransferWorker::openLane(uint32_t maxRunning) {
    Command command;
    command.kind = CommandKind::OpenLane;
    command.maxRunning = std::max<uint32_t>(maxRunning, 1);
    {
        std::lock_guard<std::mutex> lock(_commandMutex);
        // The id is taken under the mutex so lanes opened from different threads get distinct ids;
        // start() commands posted after this one queue behind it and so find the lane.
        command.lane = _nextLane++;
    }
    const uint64_t lane = command.lane;
    post(std::move(command));
    return lane;
}

void CurlTransferWorker::closeLane(uint64_t lane) {
    // Without a thread no one would fulfil the promise and the wait below would never end.
    if (!isRunning()) {
        return;
    }
    Command command;
    command.kind = CommandKind::CloseLane;
    command.lane = lane;
    command.closed = std::make_shared<std::promise<void>>();
    std::future<void> closed = command.closed->get_future();
    post(std::move(command));
    // Blocks until the worker has executed the CloseLane command, which happens only after
    // dropLane has removed every running job of the lane.
    closed.wait();
}

void CurlTransferWorker::start(uint64_t lane, std::unique_ptr<CurlJob> job) {
    Command command;
    command.kind = CommandKind::Start;
    command.lane = lane;
    command.job = std::move(job);
    post(std::move(command));
}

void CurlTransferWorker::abort(uint64_t jobId) {
    Command command;
    command.kind = CommandKind::Abort;
    command.jobId = jobId;
    post(std::move(command));
}

void CurlTransferWorker::post(Command command) {
    // No thread runs commands, so the command and any job it carries are destroyed here without a
    // report.
    if (_multi == nullptr) {
        return;
    }
    {
        std::lock_guard<std::mutex> lock(_commandMutex);
        _commands.push_back(std::move(command));
    }
    // Wakes a multiPoll in progress so the command is taken without waiting out the idle timeout.
    curl::multiWakeup(_multi);
}

void CurlTransferWorker::run() {
    while (takeCommands()) {
        startWaiting();
        int stillRunning = 0;
        curl::multiPerform(_multi, &stillRunning);
        // collectFinished freed slots; when some lane can now start a waiting job, the loop goes
        // straight back instead of polling for up to kIdleWaitMilliseconds.
        if (collectFinished() && hasStartableJobs()) {
            continue; // free slots: start the next jobs without waiting
        }
        curl::multiPoll(_multi, kIdleWaitMilliseconds);
    }
    // Reached only after _stopping was seen, and before the destructor frees the multi handle.
    stopAll();
}

bool CurlTransferWorker::takeCommands() {
    std::vector<Command> commands;
    {
        std::lock_guard<std::mutex> lock(_commandMutex);
        if (_stopping) {
            return false;
        }
        // Swapping takes the whole queue at once and leaves the mutex before running commands, so
        // posting threads never wait on job work; commands run in the order they were posted.
        commands.swap(_commands);
    }
    for (Command& command : commands) {
        execute(command);
    }
    return true;
}

void CurlTransferWorker::execute(Command& command) {
    switch (command.kind) {
    case CommandKind::OpenLane:
        // operator[] creates the lane with a running count of 0.
        _lanes[command.lane].maxRunning = command.maxRunning;
        break;
    case CommandKind::CloseLane:
        dropLane(command.lane);
        command.closed->set_value();
        break;
    case CommandKind::Start: {
        auto lane = _lanes.find(command.lane);
        if (lane != _lanes.end()) {
            lane->second.waiting.push_back(std::move(command.job));
        }
        break; // a closed lane's owner is gone: its job goes unreported
    }
    case CommandKind::Abort:
        cancel(command.jobId);
        break;
    }
}

void CurlTransferWorker::cancel(uint64_t jobId) {
    // Waiting jobs are searched first; one found there was never added to curl nor claimed its
    // path, so it only needs cancelling.
    for (auto& lane : _lanes) {
        std::deque<std::unique_ptr<CurlJob>>& waiting = lane.second.waiting;
        auto found = std::find_if(waiting.begin(), waiting.end(),
                                  [jobId](const std::unique_ptr<CurlJob>& job) { return job->id() == jobId; });
        if (found != waiting.end()) {
            std::unique_ptr<CurlJob> job = std::move(*found);
            waiting.erase(found);
            job->cancel();
            return;
        }
    }
    auto running = std::find_if(_running.begin(), _running.end(),
                                [jobId](const Running& entry) { return entry.job->id() == jobId; });
    if (running != _running.end()) {
        // takeRunning removes the handle and lowers the lane's count; release frees the resume
        // path before cancel runs.
        std::unique_ptr<CurlJob> job = takeRunning(running);
        release(*job);
        job->cancel(); // what was written stays as the resume file
    }
}

void CurlTransferWorker::dropLane(uint64_t lane) {
    // i advances only when the entry stays, since takeRunning erases the element at i and shifts
    // the rest down.
    for (size_t i = 0; i < _running.size();) {
        if (_running[i].lane == lane) {
            std::unique_ptr<CurlJob> job = takeRunning(_running.begin() + static_cast<std::ptrdiff_t>(i));
            release(*job);
        } else {
            ++i;
        }
    }
    _lanes.erase(lane); // waiting jobs go unstarted and unreported
}

void CurlTransferWorker::startWaiting() {
    for (auto& entry : _lanes) {
        const uint64_t laneId = entry.first;
        Lane& lane = entry.second;
        // Lanes are visited in id order; e.g. maxRunning 2, running 1 and three waiting: one job
        // starts this pass, the other two wait for a slot.
        while (lane.running < lane.maxRunning && !lane.waiting.empty()) {
            std::unique_ptr<CurlJob> job = std::move(lane.waiting.front());
            lane.waiting.pop_front();
            // Claimed before begin(), so a job whose path another running job holds drops its
            // resume file before it starts writing.
            claimPartialPath(*job);
            if (!job->begin()) {
                // A job that fails to begin gives its path back and is destroyed without being
                // added to curl or counted in the lane.
                release(*job);
                continue;
            }
            const CURLMcode added = curl::multiAddHandle(_multi, job->easy());
            if (added != CURLM_OK) {
                release(*job);
                job->fail(added);
                continue;
            }
            ++lane.running;
            // From here the job is owned by _running and counted in its lane until takeRunning.
            _running.push_back(Running{laneId, std::move(job)});
        }
    }
}

bool CurlTransferWorker::hasStartableJobs() const {
    return std::any_of(_lanes.begin(), _lanes.end(), [](const auto& entry) {
        return entry.second.running < entry.second.maxRunning && !entry.second.waiting.empty();
    });
}

bool CurlTransferWorker::collectFinished() {
    bool finishedAny = false;
    int queued = 0;
    // Each message is returned once; queued receives the number still pending and is not used.
    while (CURLMsg* message = curl::multiInfoRead(_multi, &queued)) {
        if (message->msg != CURLMSG_DONE) {
            continue;
        }
        CURL* easy = message->easy_handle;
        const CURLcode result = message->data.result; // read before the handle leaves the multi handle
        auto running = std::find_if(_running.begin(), _running.end(),
                                    [easy](const Running& entry) { return entry.job->easy() == easy; });
        // A handle with no Running entry is still taken out of the multi handle.
        if (running == _running.end()) {
            curl::multiRemoveHandle(_multi, easy);
            continue;
        }
        std::unique_ptr<CurlJob> job = takeRunning(running);
        // The job reports its result before its path is released and it is destroyed.
        job->complete(result);
        release(*job);
        finishedAny = true;
    }
    return finishedAny;
}

std::unique_ptr<CurlJob> CurlTransferWorker::takeRunning(std::vector<Running>::iterator running) {
    std::unique_ptr<CurlJob> job = std::move(running->job);
    auto lane = _lanes.find(running->lane);
    // The lane may already be gone; the > 0 check keeps the unsigned count from wrapping below
    // zero.
    if (lane != _lanes.end() && lane->second.running > 0) {
        --lane->second.running;
    }
    _running.erase(running);
    // The handle leaves the multi handle before the job is returned, so curl holds no handle of a
    // job the caller then destroys.
    curl::multiRemoveHandle(_multi, job->easy());
    return job;
}

void CurlTransferWorker::claimPartialPath(CurlJob& job) {
    // An empty path claims nothing; insert().second is false when the path is already claimed,
    // e.g. two downloads to one file: the later one calls dropResumeFile() and records no claim.
    if (!job.partialPath().empty() && !_partialPathsInUse.insert(job.partialPath()).second) {
        job.dropResumeFile();
    }
}

void CurlTransferWorker::release(const CurlJob& job) {
    if (!job.partialPath().empty()) {
        _partialPathsInUse.erase(job.partialPath());
    }
}

void CurlTransferWorker::stopAll() {
    for (Running& entry : _running) {
        curl::multiRemoveHandle(_multi, entry.job->easy());
    }
    // Destroying the Running entries destroys their jobs, with no report made.
    _running.clear(); // each job abandons its file as it goes
    _lanes.clear();
    _partialPathsInUse.clear();
}

} // namespace network
} // namespace keel
