#pragma once

#include <curl/curl.h>

#include <cstdint>
#include <deque>
#include <future>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "platform/linux/network/CurlJob.h"

namespace keel {
namespace network {

// Runs the transfers of the process, downloads and HTTP requests alike, on
// one curl multi handle from one thread of its own. Each user opens a lane
// with its own limit of running jobs; the other jobs of a lane wait in the
// order they came. Jobs report their outcomes themselves, on the worker
// thread.
class CurlTransferWorker {
public:
    // The process's worker: made when the first user asks, ended when the
    // last user lets go of it.
    static std::shared_ptr<CurlTransferWorker> shared();

    CurlTransferWorker();
    // Stops every job without reports (resume files stay for later tasks)
    // and joins the thread.
    ~CurlTransferWorker();
    CurlTransferWorker(const CurlTransferWorker&) = delete;
    CurlTransferWorker& operator=(const CurlTransferWorker&) = delete;

    // False when curl or the thread could not be set up; then nothing runs
    // and jobs handed over are dropped without report.
    bool isRunning() const { return _thread.joinable(); }

    // Any thread. Ids for jobs, unique in the process, so a job's owner
    // never aborts another owner's job.
    static uint64_t newJobId();

    // Any thread. A lane running at most `maxRunning` of its jobs at a time
    // (at least one, or nothing would ever end).
    uint64_t openLane(uint32_t maxRunning);
    // Not on the worker thread. Ends every job of the lane without a report
    // and forgets the lane; returns once the worker has done so, so no job
    // of the lane touches its files or its owner afterwards.
    void closeLane(uint64_t lane);
    // Any thread. The job runs in its lane's turn.
    void start(uint64_t lane, std::unique_ptr<CurlJob> job);
    // Any thread. A waiting or running job is cancelled; an unknown or
    // finished one is ignored.
    void abort(uint64_t jobId);

private:
    enum class CommandKind { OpenLane, CloseLane, Start, Abort };
    struct Command {
        CommandKind kind = CommandKind::Start;
        uint64_t lane = 0;
        uint32_t maxRunning = 0;
        uint64_t jobId = 0;
        std::unique_ptr<CurlJob> job;
        std::shared_ptr<std::promise<void>> closed;
    };
    struct Lane {
        size_t maxRunning = 1;
        size_t running = 0;
        std::deque<std::unique_ptr<CurlJob>> waiting;
    };
    struct Running {
        uint64_t lane = 0;
        std::unique_ptr<CurlJob> job;
    };

    void post(Command command);
    void run();
    // False once the worker is asked to stop.
    bool takeCommands();
    void execute(Command& command);
    void cancel(uint64_t jobId);
    void dropLane(uint64_t lane);
    void startWaiting();
    bool hasStartableJobs() const;
    // True when a job ended.
    bool collectFinished();
    // Takes a running job out of the multi handle and its lane's count.
    std::unique_ptr<CurlJob> takeRunning(std::vector<Running>::iterator running);
    // Claims the job's resume file, or makes it write elsewhere when a
    // running job writes that one already; release() gives it back.
    void claimPartialPath(CurlJob& job);
    void release(const CurlJob& job);
    void stopAll();

    CURLM* _multi = nullptr;
    std::thread _thread;

    std::mutex _commandMutex; // guards _commands, _stopping and _nextLane
    std::vector<Command> _commands;
    bool _stopping = false;
    uint64_t _nextLane = 1;

    // Worker thread only.
    std::map<uint64_t, Lane> _lanes; // in the order they were opened
    std::vector<Running> _running;
    std::set<std::string> _partialPathsInUse;
};

} // namespace network
} // namespace keel
