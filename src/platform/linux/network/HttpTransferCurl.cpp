#include "platform/linux/network/HttpTransferCurl.h"

#include <strings.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <exception>
#include <new>
#include <utility>

#include "platform/linux/network/CurlEasyOptions.h"
#include "platform/linux/network/CurlLibrary.h"

namespace keel {
namespace network {

namespace {

// The longest stall a curl option can carry; longer limits mean none.
constexpr double kMaxTimeoutSeconds = 24.0 * 3600.0;

std::string trim(const std::string& text) {
    const size_t begin = text.find_first_not_of(" \t");
    if (begin == std::string::npos) {
        return {};
    }
    return text.substr(begin, text.find_last_not_of(" \t") - begin + 1);
}

bool startsWithNoCase(const std::string& text, const char* prefix) {
    const size_t length = std::char_traits<char>::length(prefix);
    return text.size() >= length && strncasecmp(text.c_str(), prefix, length) == 0;
}

// Digits only, saturating; -1 when there are none or anything else.
int64_t parseLength(const std::string& text) {
    if (text.empty()) {
        return -1;
    }
    int64_t value = 0;
    for (char c : text) {
        if (c < '0' || c > '9') {
            return -1;
        }
        value = value > (INT64_MAX - 9) / 10 ? INT64_MAX : value * 10 + (c - '0');
    }
    return value;
}

} // namespace

HttpTransferCurl::HttpTransferCurl(HttpTransferSpec spec, std::shared_ptr<const HttpTransport::Completion> done)
    : _spec(std::move(spec)), _done(std::move(done)) {}

HttpTransferCurl::~HttpTransferCurl() {
    if (_easy != nullptr) {
        curl::easyCleanup(_easy);
    }
    curl::slistFreeAll(_headerList);
}

bool HttpTransferCurl::begin() {
    if (!setUp()) {
        reportFailure(_errorBuffer[0] != '\0' ? _errorBuffer : curl::easyStrerror(CURLE_FAILED_INIT));
        return false;
    }
    return true;
}

bool HttpTransferCurl::setUp() {
    _easy = curl::easyInit();
    if (_easy == nullptr) {
        return false;
    }
    std::vector<std::string> lines = _spec.headers;
    lines.push_back("Expect:"); // no waiting for "100 Continue" before a body
    if (!appendCurlHeaderLines(&_headerList, lines)) {
        return false;
    }

    CurlOptionResult set;
    set(setCommonCurlOptions(_easy, _spec.url, this, &HttpTransferCurl::onHeaderLine, &HttpTransferCurl::onBody,
                             _errorBuffer, _headerList));
    set(curl::easySetopt(_easy, CURLOPT_ACCEPT_ENCODING, "")); // bodies arrive decoded
    if (_spec.timeoutSeconds > 0 && _spec.timeoutSeconds <= kMaxTimeoutSeconds) {
        // A stall, not the whole exchange: a long body may take longer as
        // long as bytes keep coming.
        const long milliseconds = static_cast<long>(std::ceil(_spec.timeoutSeconds * 1000.0));
        const long seconds = static_cast<long>(std::ceil(_spec.timeoutSeconds));
        set(curl::easySetopt(_easy, CURLOPT_CONNECTTIMEOUT_MS, milliseconds));
        set(curl::easySetopt(_easy, CURLOPT_LOW_SPEED_LIMIT, 1L));
        set(curl::easySetopt(_easy, CURLOPT_LOW_SPEED_TIME, seconds));
    }

    const std::string& method = _spec.method;
    if (method == "HEAD") {
        set(curl::easySetopt(_easy, CURLOPT_NOBODY, 1L));
    } else if (method == "POST" || method == "PUT") {
        // The body goes with its length, also an empty one.
        static const char kNoBytes[] = "";
        const char* bytes = _spec.sendsBody && !_spec.body.empty() ? _spec.body.data() : kNoBytes;
        const curl_off_t length = _spec.sendsBody ? static_cast<curl_off_t>(_spec.body.size()) : 0;
        set(curl::easySetopt(_easy, CURLOPT_POSTFIELDSIZE_LARGE, length));
        set(curl::easySetopt(_easy, CURLOPT_POSTFIELDS, bytes));
        if (method == "PUT") {
            set(curl::easySetopt(_easy, CURLOPT_CUSTOMREQUEST, "PUT"));
        }
    } else if (method == "DELETE") {
        set(curl::easySetopt(_easy, CURLOPT_CUSTOMREQUEST, "DELETE"));
    } else {
        set(curl::easySetopt(_easy, CURLOPT_HTTPGET, 1L));
    }
    return set.result() == CURLE_OK;
}

size_t HttpTransferCurl::onHeaderLine(char* line, size_t size, size_t count, void* self) {
    auto* transfer = static_cast<HttpTransferCurl*>(self);
    const size_t length = size * count;
    try {
        std::string text(line, length);
        while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) {
            text.pop_back();
        }
        if (text.empty()) {
            return transfer->acceptHeaders() ? length : 0;
        }
        transfer->receiveHeaderLine(std::move(text));
    } catch (const std::bad_alloc&) {
        transfer->_outOfMemory = true;
        return 0; // curl stops the exchange
    }
    return length;
}

void HttpTransferCurl::receiveHeaderLine(std::string line) {
    if (startsWithNoCase(line, "HTTP/")) {
        // A new response: after a redirect or an interim answer, only the
        // last one counts.
        _status = 0;
        _statusText.clear();
        _fields.clear();
        _declaredLength = -1;
        _contentEncoded = false;
        _body = std::vector<char>(); // an earlier answer's buffer goes too
        const size_t codeStart = line.find(' ');
        if (codeStart != std::string::npos) {
            const size_t textStart = line.find(' ', codeStart + 1);
            _status = static_cast<long>(parseLength(line.substr(codeStart + 1, textStart - codeStart - 1)));
            if (textStart != std::string::npos) {
                _statusText = trim(line.substr(textStart + 1));
            }
        }
        return;
    }
    if (line[0] == ' ' || line[0] == '\t') {
        if (!_fields.empty()) {
            _fields.back().second += " " + trim(line); // a folded continuation
        }
        return;
    }
    const size_t colon = line.find(':');
    if (colon == std::string::npos) {
        return;
    }
    const std::string name = trim(line.substr(0, colon));
    const std::string value = trim(line.substr(colon + 1));
    if (name.empty()) {
        return;
    }
    if (strcasecmp(name.c_str(), "Content-Length") == 0) {
        const int64_t length = parseLength(value);
        _declaredLength = length >= 0 ? length : INT64_MAX; // unreadable: taken as too large
    } else if (strcasecmp(name.c_str(), "Content-Encoding") == 0 && strcasecmp(value.c_str(), "identity") != 0) {
        _contentEncoded = true; // decoded on arrival: the declared length is not the body's
    }
    // A repeated field joins the first one's value, as one field.
    for (auto& field : _fields) {
        if (strcasecmp(field.first.c_str(), name.c_str()) == 0) {
            field.second += ", " + value;
            return;
        }
    }
    _fields.emplace_back(name, value);
}

bool HttpTransferCurl::acceptHeaders() {
    // Interim answers and redirects have no body that is kept; an answer to
    // HEAD declares the length of a body it does not send.
    const bool keepsBody = _status >= 200 && (_status < 300 || _status >= 400) && _spec.method != "HEAD";
    if (keepsBody && _declaredLength >= 0 && isOverLimit(static_cast<uint64_t>(_declaredLength))) {
        _tooLarge = true;
        return false;
    }
    if (keepsBody && _declaredLength > 0 && !_contentEncoded && _spec.maxResponseBytes > 0) {
        // The body comes as declared: one buffer of its size, no regrowth.
        // Without a limit a declared length is not trusted this far.
        try {
            _body.reserve(static_cast<size_t>(_declaredLength));
        } catch (const std::exception&) {
            _outOfMemory = true;
            return false;
        }
    }
    return true;
}

bool HttpTransferCurl::isOverLimit(uint64_t bytes) const {
    return _spec.maxResponseBytes > 0 && bytes > _spec.maxResponseBytes;
}

size_t HttpTransferCurl::onBody(char* bytes, size_t size, size_t count, void* self) {
    const size_t length = size * count;
    return static_cast<HttpTransferCurl*>(self)->receiveBody(bytes, length) ? length : CURL_WRITEFUNC_ERROR;
}

bool HttpTransferCurl::receiveBody(const char* bytes, size_t length) {
    // The bytes come decoded: a small compressed body that decodes past the
    // limit stops here, at the first piece that crosses it.
    const uint64_t needed = static_cast<uint64_t>(_body.size()) + length;
    if (isOverLimit(needed)) {
        _tooLarge = true;
        return false;
    }
    try {
        if (needed > _body.capacity()) {
            // Doubling, but never past the limit: the buffer stays within
            // what a body may be.
            uint64_t grown = std::max<uint64_t>(needed, 2 * static_cast<uint64_t>(_body.capacity()));
            if (_spec.maxResponseBytes > 0) {
                grown = std::min<uint64_t>(grown, _spec.maxResponseBytes);
            }
            _body.reserve(static_cast<size_t>(grown));
        }
        _body.insert(_body.end(), bytes, bytes + length);
    } catch (const std::exception&) {
        _outOfMemory = true;
        return false;
    }
    return true;
}

void HttpTransferCurl::complete(CURLcode result) {
    if (_tooLarge) {
        reportFailure("The response is larger than " + std::to_string(_spec.maxResponseBytes) + " bytes");
        return;
    }
    if (_outOfMemory) {
        reportFailure(curl::easyStrerror(CURLE_OUT_OF_MEMORY));
        return;
    }
    if (result != CURLE_OK) {
        // curl's account of this exchange says more than the code's text.
        reportFailure(_errorBuffer[0] != '\0' ? _errorBuffer : curl::easyStrerror(result));
        return;
    }
    long status = 0;
    curl::easyGetinfo(_easy, CURLINFO_RESPONSE_CODE, &status);
    _status = status;
    HttpTransferResult outcome;
    outcome.succeed = true;
    outcome.responseCode = status;
    outcome.headerText = headerText();
    outcome.body = std::move(_body);
    (*_done)(_spec.id, std::move(outcome));
}

void HttpTransferCurl::fail(CURLMcode code) {
    reportFailure(curl::multiStrerror(code));
}

std::string HttpTransferCurl::headerText() const {
    // Always "HTTP/1.1", whatever the protocol; 200 is always "OK".
    std::string text = "HTTP/1.1 " + std::to_string(_status) + " " + (_status == 200 ? "OK" : _statusText);
    for (const auto& field : _fields) {
        text += "\n" + field.first + ": " + field.second;
    }
    return text;
}

void HttpTransferCurl::reportFailure(const std::string& text) {
    HttpTransferResult outcome;
    outcome.succeed = false;
    outcome.responseCode = -1;
    outcome.errorText = text;
    (*_done)(_spec.id, std::move(outcome));
}

} // namespace network
} // namespace keel
