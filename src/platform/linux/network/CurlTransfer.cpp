#include "platform/linux/network/CurlTransfer.h"

#include <fcntl.h>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <string>
#include <system_error>
#include <utility>

#include "network/Downloader.h"
#include "platform/linux/network/CurlEasyOptions.h"
#include "platform/linux/network/CurlLibrary.h"

namespace keel {
namespace network {

namespace {

// A request time-out of 0 means this.
constexpr long kDefaultTimeoutSeconds = 60;
// A data task reserves room for a declared length up to this much at once;
// a longer body grows its buffer as it comes.
constexpr int64_t kMaxReservedBytes = 64 * 1024 * 1024;

std::string describeErrno(int error) {
    char buffer[256];
    // The GNU form returns the text, not always in `buffer`.
    return strerror_r(error, buffer, sizeof(buffer));
}

bool isSuccessStatus(long status) {
    return status >= 200 && status <= 299;
}

bool startsWithNoCase(const std::string& text, const char* prefix) {
    const size_t length = std::strlen(prefix);
    return text.size() >= length && strncasecmp(text.c_str(), prefix, length) == 0;
}

std::string trim(const std::string& text) {
    const size_t begin = text.find_first_not_of(" \t\r\n");
    if (begin == std::string::npos) {
        return {};
    }
    const size_t end = text.find_last_not_of(" \t\r\n");
    return text.substr(begin, end - begin + 1);
}

bool parseNumber(const std::string& text, size_t* pos, int64_t* value) {
    const size_t begin = *pos;
    int64_t result = 0;
    while (*pos < text.size() && text[*pos] >= '0' && text[*pos] <= '9') {
        if (result > (INT64_MAX - 9) / 10) {
            return false;
        }
        result = result * 10 + (text[*pos] - '0');
        ++*pos;
    }
    *value = result;
    return *pos > begin;
}

// "bytes FIRST-LAST/TOTAL" with TOTAL a number or "*" (unknown: -1).
bool parseContentRange(const std::string& value, int64_t* first, int64_t* total) {
    if (!startsWithNoCase(value, "bytes")) {
        return false;
    }
    size_t pos = value.find_first_not_of(' ', 5);
    int64_t last = 0;
    if (pos == std::string::npos || !parseNumber(value, &pos, first) || pos >= value.size() || value[pos] != '-') {
        return false;
    }
    ++pos;
    if (!parseNumber(value, &pos, &last) || pos >= value.size() || value[pos] != '/') {
        return false;
    }
    ++pos;
    if (value.compare(pos, std::string::npos, "*") == 0) {
        *total = -1;
        return true;
    }
    return parseNumber(value, &pos, total) && pos == value.size();
}

// Header fields that would break the request's framing are left out.
bool isSendableHeader(const std::string& name, const std::string& value) {
    if (name.empty() || name.find_first_of(":\r\n \t") != std::string::npos) {
        return false;
    }
    return value.find_first_of("\r\n") == std::string::npos;
}

void createParentDirectories(const std::string& path) {
    const std::filesystem::path parent = std::filesystem::path(path).parent_path();
    if (!parent.empty()) {
        std::error_code ignored; // opening the file then reports what went wrong
        std::filesystem::create_directories(parent, ignored);
    }
}

constexpr int kFileOperationFailed = Downloader::ERROR_FILE_OP_FAILED;
constexpr int kTransferFailed = Downloader::ERROR_IMPL_INTERNAL;

TransferOutcome curlFailure(CURLcode code) {
    return TransferOutcome::error(kTransferFailed, code, curl::easyStrerror(code));
}

} // namespace

TransferOutcome TransferOutcome::error(int errorCode, int errorCodeInternal, std::string message) {
    TransferOutcome outcome;
    outcome.errorCode = errorCode;
    outcome.errorCodeInternal = errorCodeInternal;
    outcome.message = std::move(message);
    return outcome;
}

TransferOutcome TransferOutcome::cancelled() {
    return error(kTransferFailed, Downloader::ERROR_ABORT, "downloadFile:fail abort");
}

// ---- CurlTransfer ----

CurlTransfer::CurlTransfer(TransferRequest request, std::shared_ptr<ReceivedData> data,
                           std::shared_ptr<const TransferSinks> sinks)
    : _request(std::move(request)), _data(std::move(data)), _sinks(std::move(sinks)) {}

CurlTransfer::~CurlTransfer() {
    abandon();
    if (_easy != nullptr) {
        curl::easyCleanup(_easy);
    }
    curl::slistFreeAll(_headerList);
}

bool CurlTransfer::begin() {
    TransferOutcome failed;
    if (!setUp(&failed)) {
        _sinks->finish(id(), std::move(failed));
        return false;
    }
    return true;
}

void CurlTransfer::complete(CURLcode result) {
    _sinks->finish(id(), outcomeOf(result));
}

void CurlTransfer::fail(CURLMcode code) {
    _sinks->finish(id(), TransferOutcome::error(kTransferFailed, CURLE_FAILED_INIT, curl::multiStrerror(code)));
}

void CurlTransfer::cancel() {
    abandon();
    _sinks->finish(id(), TransferOutcome::cancelled());
}

bool CurlTransfer::setUp(TransferOutcome* failed) {
    _easy = curl::easyInit();
    if (_easy == nullptr) {
        *failed = curlFailure(CURLE_FAILED_INIT);
        return false;
    }

    // A resume file continues only a plain request: extra header fields mean
    // the caller wants this exact request, so it starts over.
    if (_request.isFileTask && !_request.partialPath.empty() && _request.header.empty()) {
        struct stat info {};
        if (::stat(_request.partialPath.c_str(), &info) == 0 && S_ISREG(info.st_mode) && info.st_size > 0) {
            _resumeOffset = static_cast<int64_t>(info.st_size);
        }
    }

    std::vector<std::string> lines;
    for (const auto& field : _request.header) {
        if (isSendableHeader(field.first, field.second)) {
            // "Name;" is curl's way of sending a field with an empty value.
            lines.push_back(field.second.empty() ? field.first + ";" : field.first + ": " + field.second);
        }
    }
    if (_resumeOffset > 0) {
        lines.push_back("Range: bytes=" + std::to_string(_resumeOffset) + "-");
    }
    if (!appendCurlHeaderLines(&_headerList, lines)) {
        *failed = curlFailure(CURLE_OUT_OF_MEMORY);
        return false;
    }

    const long timeout = _request.timeoutInSeconds > 0 ? static_cast<long>(_request.timeoutInSeconds)
                                                       : kDefaultTimeoutSeconds;
    CurlOptionResult set;
    set(setCommonCurlOptions(_easy, _request.url, this, &CurlTransfer::onHeaderLine, &CurlTransfer::onBody,
                             _errorBuffer, _headerList));
    // The time-out is for a stalled request, not for the whole transfer: a
    // large file may take longer as long as bytes keep coming.
    set(curl::easySetopt(_easy, CURLOPT_CONNECTTIMEOUT, timeout));
    set(curl::easySetopt(_easy, CURLOPT_LOW_SPEED_LIMIT, 1L));
    set(curl::easySetopt(_easy, CURLOPT_LOW_SPEED_TIME, timeout));
    if (set.result() != CURLE_OK) {
        *failed = curlFailure(set.result());
        return false;
    }
    return true;
}

size_t CurlTransfer::onHeaderLine(char* line, size_t size, size_t count, void* self) {
    auto* transfer = static_cast<CurlTransfer*>(self);
    const std::string text(line, size * count);
    if (startsWithNoCase(text, "HTTP/")) {
        // A new response (after a redirect, for example).
        transfer->_contentRange.clear();
        transfer->_declaredLength = -1;
    } else if (startsWithNoCase(text, "content-range:")) {
        transfer->_contentRange = trim(text.substr(std::strlen("content-range:")));
    } else if (startsWithNoCase(text, "content-length:")) {
        const std::string value = trim(text.substr(std::strlen("content-length:")));
        size_t pos = 0;
        int64_t length = 0;
        if (parseNumber(value, &pos, &length) && pos == value.size()) {
            // Of repeated fields the largest counts.
            transfer->_declaredLength = std::max(transfer->_declaredLength, length);
        } else if (!value.empty()) {
            transfer->_declaredLength = INT64_MAX; // unreadable: taken as too large
        }
    } else if (trim(text).empty() && !transfer->acceptHeaders()) {
        return 0; // curl stops the transfer
    }
    return size * count;
}

bool CurlTransfer::acceptHeaders() {
    // Only the body of a successful response is kept; the others are
    // refused by their status.
    const long status = responseCode();
    if (!isSuccessStatus(status)) {
        return true;
    }
    int64_t declared = _declaredLength;
    if (_request.isFileTask && status == 206 && declared >= 0) {
        // A resumed file: the declared part comes after what it has.
        declared = declared > INT64_MAX - _resumeOffset ? INT64_MAX : declared + _resumeOffset;
    }
    if (!isOverLimit(declared)) {
        return true;
    }
    _sizeRejected = true;
    return false;
}

bool CurlTransfer::isOverLimit(int64_t bytes) const {
    return _request.maxBytes > 0 && bytes > 0 && static_cast<uint64_t>(bytes) > _request.maxBytes;
}

size_t CurlTransfer::onBody(char* bytes, size_t size, size_t count, void* self) {
    const size_t length = size * count;
    return static_cast<CurlTransfer*>(self)->receiveBody(bytes, length) ? length : CURL_WRITEFUNC_ERROR;
}

bool CurlTransfer::receiveBody(const char* bytes, size_t length) {
    if (!_responseAccepted) {
        _responseAccepted = true;
        if (!acceptResponse()) {
            return false;
        }
    }
    if (!_request.isFileTask) {
        // Checked before the bytes are kept: a body without a declared
        // length is never buffered past the limit.
        if (isOverLimit(_received + static_cast<int64_t>(length))) {
            _sizeRejected = true;
            return false;
        }
        std::pair<int64_t, int64_t> counts;
        if (!_data->add(bytes, length, &counts)) {
            _outOfMemory = true;
            return false;
        }
        _received += static_cast<int64_t>(length);
        _sinks->progress(_request.id, counts.first, counts.second, _expected);
        return true;
    }
    // The file's whole length counts, a resumed part included.
    if (isOverLimit(_written + static_cast<int64_t>(length))) {
        _sizeRejected = true;
        return false;
    }
    if (!writeToFile(bytes, length)) {
        return false;
    }
    _written += static_cast<int64_t>(length);
    _sinks->progress(_request.id, static_cast<int64_t>(length), _written, _expected);
    return true;
}

bool CurlTransfer::acceptResponse() {
    const long status = responseCode();
    if (!isSuccessStatus(status)) {
        // An error page must not end up in the file or the data; the
        // transfer stops here and completes with the status error.
        _statusRejected = true;
        return false;
    }
    if (!_request.isFileTask) {
        _expected = contentLength();
        if (_expected > 0) {
            // Without room the buffer grows as the bytes come.
            _data->reserve(static_cast<size_t>(std::min(_expected, kMaxReservedBytes)));
        }
        return true;
    }
    return openFile(status);
}

bool CurlTransfer::openFile(long status) {
    const bool resuming = _resumeOffset > 0 && status == 206;
    int64_t rangeTotal = -1;
    if (resuming) {
        int64_t first = -1;
        if (!parseContentRange(_contentRange, &first, &rangeTotal) || first != _resumeOffset) {
            _resumeRejected = true;
            return false;
        }
    } else {
        _resumeOffset = 0; // the server sent the whole resource: start over
    }

    _filePath = _request.partialPath;
    if (_filePath.empty()) {
        // No resume name: a name of this process and transfer, removed unless
        // the file completes.
        _filePath = _request.destinationPath + ".part-" + std::to_string(::getpid()) + "-" +
                    std::to_string(_request.id);
    }
    createParentDirectories(_filePath);
    const int flags = O_WRONLY | O_CLOEXEC | (resuming ? 0 : O_CREAT | O_TRUNC);
    _fd = ::open(_filePath.c_str(), flags, 0666);
    if (_fd < 0) {
        _fileError = errno;
        return false;
    }
    if (resuming && (::ftruncate(_fd, _resumeOffset) != 0 || ::lseek(_fd, 0, SEEK_END) < 0)) {
        _fileError = errno;
        return false;
    }

    const int64_t length = contentLength();
    _written = resuming ? _resumeOffset : 0;
    if (!resuming) {
        _expected = length;
    } else if (rangeTotal >= 0) {
        _expected = rangeTotal;
    } else {
        _expected = length >= 0 ? _resumeOffset + length : -1;
    }
    return true;
}

bool CurlTransfer::writeToFile(const char* bytes, size_t length) {
    while (length > 0) {
        const ssize_t written = ::write(_fd, bytes, length);
        if (written < 0) {
            if (errno == EINTR) {
                continue;
            }
            _fileError = errno;
            return false;
        }
        bytes += written;
        length -= static_cast<size_t>(written);
    }
    return true;
}

bool CurlTransfer::closeFile() {
    if (_fd < 0) {
        return true;
    }
    const int result = ::close(_fd);
    _fd = -1;
    if (result != 0 && errno != EINTR) {
        _fileError = errno;
        return false;
    }
    return true;
}

void CurlTransfer::abandon() {
    if (_fd >= 0) {
        ::close(_fd);
        _fd = -1;
    }
    if (_request.partialPath.empty() && !_filePath.empty()) {
        ::unlink(_filePath.c_str());
    }
    _filePath.clear();
}

TransferOutcome CurlTransfer::outcomeOf(CURLcode result) {
    if (result == CURLE_OK && !_responseAccepted) {
        // An empty body: the status still decides, and a file task still
        // needs its (empty) file.
        _responseAccepted = true;
        acceptResponse();
    }
    const long status = responseCode();

    if (_sizeRejected) {
        if (_request.isFileTask) {
            // Part of a file that is too large is no start for another try.
            abandon();
            if (!_request.partialPath.empty()) {
                ::unlink(_request.partialPath.c_str());
            }
        }
        return TransferOutcome::error(kTransferFailed, CURLE_FILESIZE_EXCEEDED,
                                      "Downloader: Failed to download " + _request.url +
                                          ": the response is larger than " + std::to_string(_request.maxBytes) +
                                          " bytes");
    }
    if (_outOfMemory) {
        return curlFailure(CURLE_OUT_OF_MEMORY);
    }
    if (_fileError != 0) {
        const int error = _fileError;
        abandon(); // what was written stays as the resume file
        return fileFailure(error);
    }
    const bool rangeRefused = _resumeOffset > 0 && status == 416 && (result == CURLE_OK || _statusRejected);
    if (_resumeRejected || rangeRefused) {
        // The resume file cannot be continued; without it the next task
        // starts from the beginning.
        abandon();
        ::unlink(_request.partialPath.c_str());
        TransferOutcome outcome = curlFailure(CURLE_RANGE_ERROR);
        outcome.resumeDiscarded = true;
        return outcome;
    }
    if (_statusRejected || (result == CURLE_OK && !isSuccessStatus(status))) {
        abandon();
        return TransferOutcome::error(kTransferFailed, 0,
                                      "Downloader: Failed to download " + _request.url + " with status code (" +
                                          std::to_string(status) + ")");
    }
    if (result != CURLE_OK) {
        abandon();
        // curl's own account of this transfer says more than the code's text.
        return _errorBuffer[0] != '\0' ? TransferOutcome::error(kTransferFailed, result, _errorBuffer)
                                       : curlFailure(result);
    }
    if (!_request.isFileTask) {
        TransferOutcome outcome;
        outcome.data = _data->takeAll();
        return outcome;
    }
    return finishFile();
}

TransferOutcome CurlTransfer::finishFile() {
    if (!closeFile()) {
        const int error = _fileError;
        abandon();
        return fileFailure(error);
    }
    // The same folder, so the finished file appears whole or not at all.
    if (::rename(_filePath.c_str(), _request.destinationPath.c_str()) != 0) {
        const int error = errno;
        ::unlink(_filePath.c_str());
        _filePath.clear();
        return fileFailure(error);
    }
    _filePath.clear();
    return {};
}

TransferOutcome CurlTransfer::fileFailure(int error) {
    return TransferOutcome::error(kFileOperationFailed, error, describeErrno(error));
}

long CurlTransfer::responseCode() const {
    long status = 0;
    curl::easyGetinfo(_easy, CURLINFO_RESPONSE_CODE, &status);
    return status;
}

int64_t CurlTransfer::contentLength() const {
    curl_off_t length = -1;
    if (curl::easyGetinfo(_easy, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &length) != CURLE_OK) {
        return -1;
    }
    return static_cast<int64_t>(length);
}

} // namespace network
} // namespace keel
