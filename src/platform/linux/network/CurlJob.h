#pragma once

#include <curl/curl.h>

#include <cstdint>
#include <string>

namespace keel {
namespace network {

// One transfer the curl worker runs on its multi handle: a download or an
// HTTP request. Made on any thread and handed to the worker, which alone
// uses it from then on. Each kind reports its own outcome to its own
// owner; the worker only drives it.
class CurlJob {
public:
    virtual ~CurlJob() = default;

    virtual uint64_t id() const = 0;
    virtual CURL* easy() const = 0;

    // The resume file this job writes, which no other running job may
    // write at the same time; empty for none.
    virtual const std::string& partialPath() const {
        static const std::string none;
        return none;
    }
    // Another running job writes that file: this one writes elsewhere.
    // Before begin() only.
    virtual void dropResumeFile() {}

    // Sets the easy handle up. False when the job cannot run: it has then
    // reported its failure.
    virtual bool begin() = 0;
    // curl ended the transfer with `result`: the job reports how it went.
    virtual void complete(CURLcode result) = 0;
    // The easy handle could not join the multi handle.
    virtual void fail(CURLMcode code) = 0;
    // Its owner aborted it, waiting or running: the job ends without
    // completing and reports the cancellation if its owner wants that.
    virtual void cancel() = 0;
};

} // namespace network
} // namespace keel
