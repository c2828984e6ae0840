/*
 * Implements the chunked byte buffer, with each step under the mutex. add appends a chunk and
 * records its size, transferTo copies whole chunks from the read offset _front, and takeAll moves
 * out what remains by swapping the vector. Bytes already handed out stay at the buffer's start
 * until compact drops them.
 */
#include "platform/linux/network/ReceivedData.h"

#include <cstring>
#include <exception>

namespace keel {
namespace network {

bool ReceivedData::reserve(size_t bytes) {
    std::lock_guard<std::mutex> lock(_mutex);
    try {
        // The reservation is relative to the bytes held: 100 buffered plus a request of 400 asks
        // for a capacity of 500. A failed allocation is caught and reported as false.
        _bytes.reserve(_bytes.size() + bytes);
    } catch (const std::exception&) {
        return false;
    }
    return true;
}

bool ReceivedData::add(const char* bytes, size_t length, std::pair<int64_t, int64_t>* counts) {
    std::lock_guard<std::mutex> lock(_mutex);
    const size_t before = _bytes.size();
    try {
        _bytes.insert(_bytes.end(), bytes, bytes + length);
        _chunkSizes.push_back(length);
    } catch (const std::exception&) {
        _bytes.resize(before); // nothing of this chunk stays
        return false;
    }
    _totalBytesReceived += static_cast<int64_t>(length);
    *counts = {static_cast<int64_t>(_bytes.size() - _front), _totalBytesReceived};
    return true;
}

int64_t ReceivedData::transferTo(void* buffer, int64_t length) {
    std::lock_guard<std::mutex> lock(_mutex);
    int64_t copied = 0;
    auto* out = static_cast<unsigned char*>(buffer);
    while (!_chunkSizes.empty()) {
        const size_t size = _chunkSizes.front();
        if (copied + static_cast<int64_t>(size) > length) {
            break; // chunks are never split
        }
        if (size > 0) {
            std::memcpy(out + copied, _bytes.data() + _front, size);
        }
        copied += static_cast<int64_t>(size);
        _front += size;
        _chunkSizes.pop_front();
    }
    // Called with the lock still held, since compact takes none itself.
    compact();
    return copied;
}

std::vector<unsigned char> ReceivedData::takeAll() {
    std::lock_guard<std::mutex> lock(_mutex);
    // Erasing the front moves the rest down in place: nothing is allocated.
    _bytes.erase(_bytes.begin(), _bytes.begin() + static_cast<std::ptrdiff_t>(_front));
    _front = 0;
    _chunkSizes.clear();
    std::vector<unsigned char> all;
    all.swap(_bytes);
    return all;
}

void ReceivedData::compact() {
    if (_front == _bytes.size()) {
        _bytes.clear();
        _front = 0;
    } else if (_front > _bytes.size() / 2) {
        _bytes.erase(_bytes.begin(), _bytes.begin() + static_cast<std::ptrdiff_t>(_front));
        _front = 0;
    }
}

} // namespace network
} // namespace keel
