#pragma once

#include <curl/curl.h>

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/linux/network/CurlJob.h"
#include "platform/linux/network/ReceivedData.h"

namespace keel {
namespace network {

// What one transfer fetches; fixed when its task is created.
struct TransferRequest {
    uint64_t id = 0;
    std::string url;
    bool isFileTask = false;
    std::map<std::string, std::string> header;
    std::string destinationPath; // file task: where the finished file is moved
    std::string partialPath;     // file task: the file it is written to and resumed from;
                                 // empty: a private temporary file, never resumed
    uint32_t timeoutInSeconds = 0;
    uint64_t maxBytes = 0; // the largest body (file task: the largest file) it takes; 0 for no limit
};

// How a transfer ended, as the downloader reports it.
struct TransferOutcome {
    int errorCode = 0;
    int errorCodeInternal = 0;
    std::string message;
    std::vector<unsigned char> data;
    // The resume file could not be used and was deleted.
    bool resumeDiscarded = false;

    static TransferOutcome error(int errorCode, int errorCodeInternal, std::string message);
    // An abort, as the downloader reports it.
    static TransferOutcome cancelled();
};

// Where transfers report; called on the worker thread.
struct TransferSinks {
    std::function<void(uint64_t id, int64_t bytesReceived, int64_t totalBytesReceived, int64_t totalBytesExpected)>
        progress;
    std::function<void(uint64_t id, TransferOutcome&& outcome)> finish;
};

// One download on a curl easy handle: it reports to its downloader's
// sinks. Worker thread only, once handed over.
class CurlTransfer : public CurlJob {
public:
    CurlTransfer(TransferRequest request, std::shared_ptr<ReceivedData> data,
                 std::shared_ptr<const TransferSinks> sinks);
    // The easy handle must be out of its multi handle by now.
    ~CurlTransfer() override;
    CurlTransfer(const CurlTransfer&) = delete;
    CurlTransfer& operator=(const CurlTransfer&) = delete;

    uint64_t id() const override { return _request.id; }
    CURL* easy() const override { return _easy; }
    const std::string& partialPath() const override { return _request.partialPath; }
    // Downloads into a private temporary file instead of the resume file.
    void dropResumeFile() override { _request.partialPath.clear(); }

    bool begin() override;
    // Checks status and file, moves a finished file into place and reports.
    void complete(CURLcode result) override;
    void fail(CURLMcode code) override;
    // Reports the cancellation; a resume file stays for a later task.
    void cancel() override;
    // Ends without completing: a resume file stays for a later task, a
    // private temporary file goes.
    void abandon();

private:
    static size_t onHeaderLine(char* line, size_t size, size_t count, void* self);
    static size_t onBody(char* bytes, size_t size, size_t count, void* self);

    // Sets the easy handle up; on failure fills `failure` and returns false.
    bool setUp(TransferOutcome* failure);
    // How the transfer that curl ended with `result` went.
    TransferOutcome outcomeOf(CURLcode result);

    // At the end of a response's header block: false refuses a response
    // whose declared length is over the task's limit.
    bool acceptHeaders();
    bool receiveBody(const char* bytes, size_t length);
    bool isOverLimit(int64_t bytes) const;
    // At the first body bytes (or at the end of an empty body): checks the
    // status and opens the file. False stops the transfer.
    bool acceptResponse();
    bool openFile(long status);
    bool writeToFile(const char* bytes, size_t length);
    bool closeFile();
    TransferOutcome finishFile();
    TransferOutcome fileFailure(int error);
    long responseCode() const;
    int64_t contentLength() const;

    TransferRequest _request;
    std::shared_ptr<ReceivedData> _data; // data tasks only
    std::shared_ptr<const TransferSinks> _sinks;

    CURL* _easy = nullptr;
    curl_slist* _headerList = nullptr;
    char _errorBuffer[CURL_ERROR_SIZE] = {};

    int64_t _resumeOffset = 0;  // size of the resume file a Range request continues
    std::string _contentRange;  // of the latest response
    int64_t _declaredLength = -1; // Content-Length of the latest response
    bool _responseAccepted = false;
    bool _statusRejected = false;
    bool _resumeRejected = false;
    bool _sizeRejected = false; // the body is over the task's limit
    bool _outOfMemory = false;
    int64_t _received = 0;      // data task: body bytes taken so far

    std::string _filePath; // the file being written
    int _fd = -1;
    int _fileError = 0;
    int64_t _written = 0;
    int64_t _expected = -1;
};

} // namespace network
} // namespace keel
