/*
 * Implements Data's copy and move rules. Copies duplicate the bytes with malloc, and moves hand
 * the pointer over and leave the source empty. Every path that replaces the contents frees the old
 * buffer first.
 */
#include "base/Data.h"

#include <cstdlib>
#include <cstring>

namespace keel {

// A shared empty instance.
const Data Data::Null;

Data::Data(const Data& other) {
    copy(other._bytes, other._size);
}

Data::Data(Data&& other) noexcept : _bytes(other._bytes), _size(other._size) {
    other._bytes = nullptr;
    other._size = 0;
}

Data::~Data() {
    clear();
}

Data& Data::operator=(const Data& other) {
    // Needed because copy clears first and would otherwise free the bytes it is about to read.
    if (this != &other) {
        copy(other._bytes, other._size);
    }
    return *this;
}

Data& Data::operator=(Data&& other) noexcept {
    if (this != &other) {
        clear();
        _bytes = other._bytes;
        _size = other._size;
        other._bytes = nullptr;
        other._size = 0;
    }
    return *this;
}

void Data::copy(const unsigned char* bytes, ssize_t size) {
    clear();
    if (size <= 0 || bytes == nullptr) {
        return;
    }
    _bytes = static_cast<unsigned char*>(malloc(static_cast<size_t>(size)));
    // On allocation failure the object stays empty.
    if (_bytes == nullptr) {
        return;
    }
    _size = size;
    memcpy(_bytes, bytes, static_cast<size_t>(size));
}

void Data::fastSet(unsigned char* bytes, ssize_t size) {
    // Handing back the buffer the object already holds must not free it.
    if (bytes != _bytes) {
        free(_bytes);
    }
    _bytes = bytes;
    _size = size;
}

unsigned char* Data::takeBuffer(ssize_t* size) {
    unsigned char* buffer = _bytes;
    if (size != nullptr) {
        *size = _size;
    }
    // Leaves the object empty, so its destructor will not free the buffer the caller now owns.
    _bytes = nullptr;
    _size = 0;
    return buffer;
}

void Data::clear() {
    free(_bytes);
    _bytes = nullptr;
    _size = 0;
}

} // namespace keel
