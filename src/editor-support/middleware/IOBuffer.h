#pragma once

// A growable byte buffer for the geometry middleware objects write each
// frame: a write position, a read position, an optional maximum size at
// which checkSpace reports the buffer full (after calling the full callback
// and rewinding), and checked writes that never pass the storage.
//
// A bulk writer appending k bytes calls checkSpace(k), then reads
// getBuffer() and getCurPos() (both may have changed) and, when
// getCurPos() + k <= getCapacity(), stores its bytes and calls move(k).
// Storage that cannot be had (more than kMaxBytes, or no memory) leaves the
// buffer as it was and sets the out-of-range flag.

#include <cstddef>
#include <cstdint>
#include <functional>

namespace keel {
namespace middleware {

class IOBuffer {
public:
    using Callback = std::function<void()>;

    // The most storage one buffer grows to.
    static constexpr size_t kMaxBytes = 256u * 1024 * 1024;

    // Storage of `defaultSize` bytes (uninitialised); a maximum size set
    // later should not be below it.
    explicit IOBuffer(size_t defaultSize);
    // No storage.
    IOBuffer();
    virtual ~IOBuffer();
    IOBuffer(const IOBuffer&) = delete;
    IOBuffer& operator=(const IOBuffer&) = delete;

    // Grows the storage to `newLen` bytes (never shrinks), keeping the old
    // bytes when `needCopy`; clears the out-of-range flag.
    virtual void resize(size_t newLen, bool needCopy);
    // Makes room for `size` more bytes; true when the maximum size was
    // reached and the buffer rewound (the full callback ran first). Storage
    // grows in steps of 1024 bytes up to the maximum size, never past it; a
    // request of more than the maximum size is refused (out of range, the
    // storage stays too small for it).
    bool checkSpace(size_t size, bool needCopy = false);

    void writeFloat32(float value) { writeValue(value); }
    void writeUint32(uint32_t value) { writeValue(value); }
    void writeUint16(uint16_t value) { writeValue(value); }

    uint8_t* getBuffer() const { return _buffer; }
    size_t getCapacity() const { return _bufferSize; }
    size_t getCurPos() const { return _curPos; }
    size_t getReadPos() const { return _readPos; }
    // Advances over `n` bytes the writer stored; past the storage: nothing,
    // out of range.
    void move(size_t n);
    bool isOutRange() const { return _outRange; }
    size_t getMaxSize() const { return _maxSize; }
    void setMaxSize(size_t maxSize) { _maxSize = maxSize; }
    void setFullCallback(const Callback& callback) { _fullCallback = callback; }
    void setResizeCallback(const Callback& callback) { _resizeCallback = callback; }
    // Both positions back to 0.
    void reset() {
        _curPos = 0;
        _readPos = 0;
    }

    // `size` rounded up to a multiple of 1024, or 0 when that overflows.
    static size_t roundUp1024(size_t size);

protected:
    template <typename T> void writeValue(T value);

    uint8_t* _buffer = nullptr;
    size_t _bufferSize = 0;
    size_t _curPos = 0;
    size_t _readPos = 0;
    bool _outRange = false;
    size_t _maxSize = 0;
    Callback _fullCallback;
    Callback _resizeCallback;
};

} // namespace middleware
} // namespace keel
