#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <mutex>
#include <utility>
#include <vector>

namespace keel {
namespace network {

// The bytes of a data task: appended by the transfer on the worker thread,
// handed out on the main thread, in whole chunks.
class ReceivedData {
public:
    // Returns the bytes buffered and the bytes received so far.
    std::pair<int64_t, int64_t> add(const char* bytes, size_t length);
    // Copies chunks from the front while they fit into `length`, drops them
    // and returns the bytes copied.
    int64_t transferTo(void* buffer, int64_t length);
    // Everything still buffered, in one vector.
    std::vector<unsigned char> takeAll();

private:
    std::mutex _mutex;
    std::deque<std::vector<unsigned char>> _chunks;
    int64_t _bytesReceived = 0; // buffered, not yet handed out
    int64_t _totalBytesReceived = 0;
};

} // namespace network
} // namespace keel
