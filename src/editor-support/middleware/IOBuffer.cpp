#include "editor-support/middleware/IOBuffer.h"

#include <cstring>
#include <new>

namespace keel {
namespace middleware {

IOBuffer::IOBuffer(size_t defaultSize) {
    if (defaultSize <= kMaxBytes) {
        _buffer = new (std::nothrow) uint8_t[defaultSize];
        _bufferSize = _buffer != nullptr ? defaultSize : 0;
    }
}

IOBuffer::IOBuffer() = default;

IOBuffer::~IOBuffer() { delete[] _buffer; }

size_t IOBuffer::roundUp1024(size_t size) {
    // In integers: a float would round large sizes down.
    if (size > SIZE_MAX - 1023) {
        return 0;
    }
    return (size + 1023) / 1024 * 1024;
}

void IOBuffer::resize(size_t newLen, bool needCopy) {
    if (_bufferSize >= newLen) {
        return;
    }
    uint8_t* storage = newLen <= kMaxBytes ? new (std::nothrow) uint8_t[newLen] : nullptr;
    if (storage == nullptr) {
        _outRange = true;
        return;
    }
    if (needCopy && _buffer != nullptr) {
        std::memcpy(storage, _buffer, _bufferSize);
    }
    delete[] _buffer;
    _buffer = storage;
    _bufferSize = newLen;
    _outRange = false;
}

bool IOBuffer::checkSpace(size_t size, bool needCopy) {
    if (size > SIZE_MAX - _curPos) {
        _outRange = true;
        return false;
    }
    // More than a whole buffer holds: rewinding would not make it fit, and
    // growing past the maximum would let 16-bit indices wrap.
    if (_maxSize != 0 && size > _maxSize) {
        _outRange = true;
        return false;
    }
    bool isFull = false;
    if (_maxSize != 0 && _curPos + size > _maxSize) {
        if (_fullCallback) {
            _fullCallback();
        }
        _curPos = 0;
        isFull = true;
    }
    // What is needed from where the writer starts now; never grown past the
    // maximum, so a writer that checks the capacity never writes more than
    // one buffer's worth.
    const size_t needLen = _curPos + size;
    if (_bufferSize < needLen) {
        size_t rounded = roundUp1024(needLen);
        if (rounded == 0) {
            _outRange = true;
            return isFull;
        }
        if (_maxSize != 0 && rounded > _maxSize) {
            rounded = _maxSize;
        }
        resize(rounded, needCopy);
        if (_resizeCallback) {
            _resizeCallback();
        }
    }
    return isFull;
}

void IOBuffer::move(size_t n) {
    if (n > _bufferSize - _curPos) {
        _outRange = true;
        return;
    }
    _curPos += n;
}

template <typename T> void IOBuffer::writeValue(T value) {
    if (sizeof(T) > _bufferSize - _curPos) {
        _outRange = true;
        return;
    }
    std::memcpy(_buffer + _curPos, &value, sizeof(T));
    _curPos += sizeof(T);
}

template void IOBuffer::writeValue<float>(float);
template void IOBuffer::writeValue<uint32_t>(uint32_t);
template void IOBuffer::writeValue<uint16_t>(uint16_t);

} // namespace middleware
} // namespace keel
