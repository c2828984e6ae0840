/*
 * Builds the Linux HTTP transport. Each exchange becomes an HttpTransferCurl job, queued in this
 * transport's own lane of the process-wide curl worker, with at most kMaxRunningExchanges running
 * at once. The completion is held in one shared pointer, and every job keeps a copy of it, so it
 * stays alive for a job that outlasts the transport. Cancelling goes to the worker by job id.
 */
#include <memory>
#include <utility>

#include "network/HttpTransport.h"
#include "platform/linux/network/CurlLibrary.h"
#include "platform/linux/network/CurlTransferWorker.h"
#include "platform/linux/network/HttpTransferCurl.h"

namespace keel {
namespace network {

namespace {

// Exchanges running at once; the others wait their turn.
constexpr uint32_t kMaxRunningExchanges = 16;

// HTTP exchanges in a lane of the process's curl worker, beside the
// downloads.
class HttpTransportCurl : public HttpTransport {
public:
    explicit HttpTransportCurl(Completion done)
        : _done(std::make_shared<const Completion>(std::move(done))),
          _worker(CurlTransferWorker::shared()),
          _lane(_worker->openLane(kMaxRunningExchanges)) {}

    // The worker is held by shared pointer, so it is still alive here when the lane is closed.
    ~HttpTransportCurl() override { _worker->closeLane(_lane); }

    void start(HttpTransferSpec spec) override {
        // When the worker thread is not running, the exchange is never queued: it fails at once,
        // reported synchronously with curl's init-failure text.
        if (!_worker->isRunning()) {
            HttpTransferResult failed;
            failed.errorText = curl::easyStrerror(CURLE_FAILED_INIT);
            (*_done)(spec.id, std::move(failed));
            return;
        }
        _worker->start(_lane, std::make_unique<HttpTransferCurl>(std::move(spec), _done));
    }

    void cancel(uint64_t id) override { _worker->abort(id); }

private:
    const std::shared_ptr<const Completion> _done;
    const std::shared_ptr<CurlTransferWorker> _worker;
    const uint64_t _lane;
};

} // namespace

std::unique_ptr<HttpTransport> createPlatformHttpTransport(HttpTransport::Completion done) {
    return std::make_unique<HttpTransportCurl>(std::move(done));
}

uint64_t newHttpTransferId() {
    return CurlTransferWorker::newJobId();
}

} // namespace network
} // namespace keel
