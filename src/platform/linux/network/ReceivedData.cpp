#include "platform/linux/network/ReceivedData.h"

#include <cstring>

namespace keel {
namespace network {

std::pair<int64_t, int64_t> ReceivedData::add(const char* bytes, size_t length) {
    std::vector<unsigned char> chunk(bytes, bytes + length);
    std::lock_guard<std::mutex> lock(_mutex);
    _chunks.push_back(std::move(chunk));
    _bytesReceived += static_cast<int64_t>(length);
    _totalBytesReceived += static_cast<int64_t>(length);
    return {_bytesReceived, _totalBytesReceived};
}

int64_t ReceivedData::transferTo(void* buffer, int64_t length) {
    std::lock_guard<std::mutex> lock(_mutex);
    int64_t copied = 0;
    auto* out = static_cast<unsigned char*>(buffer);
    while (!_chunks.empty()) {
        const std::vector<unsigned char>& chunk = _chunks.front();
        const auto size = static_cast<int64_t>(chunk.size());
        if (copied + size > length) {
            break; // chunks are never split
        }
        if (size > 0) {
            std::memcpy(out + copied, chunk.data(), chunk.size());
        }
        copied += size;
        _chunks.pop_front();
    }
    _bytesReceived -= copied;
    return copied;
}

std::vector<unsigned char> ReceivedData::takeAll() {
    int64_t buffered = 0;
    {
        std::lock_guard<std::mutex> lock(_mutex);
        buffered = _bytesReceived;
    }
    std::vector<unsigned char> data(static_cast<size_t>(buffered));
    data.resize(static_cast<size_t>(transferTo(data.data(), buffered)));
    return data;
}

} // namespace network
} // namespace keel
