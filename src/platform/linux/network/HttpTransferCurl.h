#pragma once

#include <curl/curl.h>

#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "network/HttpTransport.h"
#include "platform/linux/network/CurlJob.h"

namespace keel {
namespace network {

// One HTTP exchange on a curl easy handle: certificate and host checked,
// redirects followed (HTTP and HTTPS only), the final response's status,
// header fields and body kept. Worker thread only, once handed over.
class HttpTransferCurl : public CurlJob {
public:
    HttpTransferCurl(HttpTransferSpec spec, std::shared_ptr<const HttpTransport::Completion> done);
    ~HttpTransferCurl() override;
    HttpTransferCurl(const HttpTransferCurl&) = delete;
    HttpTransferCurl& operator=(const HttpTransferCurl&) = delete;

    uint64_t id() const override { return _spec.id; }
    CURL* easy() const override { return _easy; }

    bool begin() override;
    void complete(CURLcode result) override;
    void fail(CURLMcode code) override;
    // Its owner stopped waiting for it: nothing to report.
    void cancel() override {}

private:
    static size_t onHeaderLine(char* line, size_t size, size_t count, void* self);
    static size_t onBody(char* bytes, size_t size, size_t count, void* self);

    bool setUp();
    void receiveHeaderLine(std::string line);
    // At the end of a header block: false refuses a body declared longer
    // than the limit; a body that comes as declared gets its buffer now.
    bool acceptHeaders();
    bool receiveBody(const char* bytes, size_t length);
    bool isOverLimit(uint64_t bytes) const;
    std::string headerText() const;
    void reportFailure(const std::string& text);

    HttpTransferSpec _spec;
    std::shared_ptr<const HttpTransport::Completion> _done;
    CURL* _easy = nullptr;
    curl_slist* _headerList = nullptr;
    char _errorBuffer[CURL_ERROR_SIZE] = {};

    // Of the latest response: redirects and interim answers start over.
    long _status = 0;
    std::string _statusText;
    std::vector<std::pair<std::string, std::string>> _fields;
    int64_t _declaredLength = -1;
    bool _contentEncoded = false;
    std::vector<char> _body;
    bool _tooLarge = false;
    bool _outOfMemory = false;
};

} // namespace network
} // namespace keel
