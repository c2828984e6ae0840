#pragma once

#include <sys/types.h>

namespace keel {

// An owned byte buffer (malloc'ed). "Null" when it holds no bytes.
class Data {
public:
    static const Data Null;

    Data() = default;
    Data(const Data& other);
    Data(Data&& other) noexcept;
    ~Data();

    Data& operator=(const Data& other);
    Data& operator=(Data&& other) noexcept;

    unsigned char* getBytes() const { return _bytes; }
    ssize_t getSize() const { return _size; }
    bool isNull() const { return _bytes == nullptr || _size == 0; }

    // Replaces the contents by a copy of `size` bytes; a size of 0 or below leaves it empty.
    void copy(const unsigned char* bytes, ssize_t size);
    // Takes ownership of a malloc'ed buffer without copying.
    void fastSet(unsigned char* bytes, ssize_t size);
    // Gives the buffer up to the caller (who frees it with free).
    unsigned char* takeBuffer(ssize_t* size = nullptr);
    void clear();

private:
    unsigned char* _bytes = nullptr;
    ssize_t _size = 0;
};

} // namespace keel
