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
// handed out on the main thread, early in whole chunks or all at the end.
// They are kept in one buffer, so the end hands them over without a copy.
class ReceivedData {
public:
    // Makes room for `bytes` in one piece, so a body of a declared length
    // arrives without reallocation. False when the memory cannot be had.
    bool reserve(size_t bytes);
    // Appends one chunk; false when the memory runs out (nothing is added
    // then). `counts` gets the bytes buffered and the bytes received so far.
    bool add(const char* bytes, size_t length, std::pair<int64_t, int64_t>* counts);
    // Copies chunks from the front while they fit into `length`, drops them
    // and returns the bytes copied.
    int64_t transferTo(void* buffer, int64_t length);
    // Everything still buffered, moved out.
    std::vector<unsigned char> takeAll();

private:
    // Drops the bytes already handed out once they are most of the buffer.
    void compact();

    std::mutex _mutex;
    std::vector<unsigned char> _bytes; // those before _front were handed out
    size_t _front = 0;
    std::deque<size_t> _chunkSizes; // of the bytes from _front on
    int64_t _totalBytesReceived = 0;
};

} // namespace network
} // namespace keel
