#pragma once

#include "editor-support/spine/Extension.h"
#include "editor-support/spine/SpineObject.h"

#include <cstdlib>
#include <new>
#include <utility>

namespace spine {

// A growable array whose buffer comes from the SpineExtension. Indexing is
// unchecked, as with std::vector; callers check their indexes against size().
template <typename T>
class Vector : public SpineObject {
public:
    Vector() : _size(0), _capacity(0), _buffer(nullptr) {}

    Vector(const Vector& other) : SpineObject(), _size(0), _capacity(0), _buffer(nullptr) { addAll(other); }

    ~Vector() override {
        clear();
        if (_buffer) SpineExtension::free(_buffer, __FILE__, __LINE__);
    }

    Vector& operator=(const Vector& other) {
        if (this != &other) clearAndAddAll(other);
        return *this;
    }

    void clear() {
        for (size_t i = 0; i < _size; ++i) _buffer[i].~T();
        _size = 0;
    }

    size_t getCapacity() const { return _capacity; }
    size_t size() const { return _size; }

    // Growing past the capacity grows it geometrically (see growTo), so a
    // vector sized up a little at a time is copied a logarithmic number of
    // times; ensureCapacity reserves exactly.
    void setSize(size_t newSize, const T& defaultValue) {
        if (newSize > _size) {
            T value(defaultValue);  // defaultValue may live in this vector
            growTo(newSize);
            for (size_t i = _size; i < newSize; ++i) new (_buffer + i) T(value);
        } else {
            for (size_t i = newSize; i < _size; ++i) _buffer[i].~T();
        }
        _size = newSize;
    }

    void ensureCapacity(size_t capacity) {
        if (capacity <= _capacity) return;
        T* grown = SpineExtension::alloc<T>(capacity, __FILE__, __LINE__);
        if (!grown) std::abort();
        for (size_t i = 0; i < _size; ++i) {
            new (grown + i) T(std::move(_buffer[i]));
            _buffer[i].~T();
        }
        if (_buffer) SpineExtension::free(_buffer, __FILE__, __LINE__);
        _buffer = grown;
        _capacity = capacity;
    }

    void add(const T& value) {
        if (_size == _capacity) {
            T copy(value);  // value may live in this vector
            grow();
            new (_buffer + _size++) T(std::move(copy));
            return;
        }
        new (_buffer + _size++) T(value);
    }

    void addAll(const Vector& other) {
        if (this == &other) {
            Vector copy(other);
            addAll(copy);
            return;
        }
        growTo(_size + other._size);
        for (size_t i = 0; i < other._size; ++i) new (_buffer + _size++) T(other._buffer[i]);
    }

    void clearAndAddAll(const Vector& other) {
        if (this == &other) return;
        clear();
        addAll(other);
    }

    void swap(Vector& other) {
        std::swap(_size, other._size);
        std::swap(_capacity, other._capacity);
        std::swap(_buffer, other._buffer);
    }

    void removeAt(size_t index) {
        if (index >= _size) return;
        for (size_t i = index; i + 1 < _size; ++i) _buffer[i] = std::move(_buffer[i + 1]);
        _buffer[--_size].~T();
    }

    bool contains(const T& value) const { return indexOf(value) >= 0; }

    int indexOf(const T& value) const {
        for (size_t i = 0; i < _size; ++i)
            if (_buffer[i] == value) return static_cast<int>(i);
        return -1;
    }

    T& operator[](size_t index) { return _buffer[index]; }
    const T& operator[](size_t index) const { return _buffer[index]; }

    T* buffer() { return _buffer; }
    const T* buffer() const { return _buffer; }
    T* begin() { return _buffer; }
    T* end() { return _buffer + _size; }
    const T* begin() const { return _buffer; }
    const T* end() const { return _buffer + _size; }

    friend bool operator==(const Vector& a, const Vector& b) {
        if (a._size != b._size) return false;
        for (size_t i = 0; i < a._size; ++i)
            if (!(a._buffer[i] == b._buffer[i])) return false;
        return true;
    }
    friend bool operator!=(const Vector& a, const Vector& b) { return !(a == b); }

private:
    // One more element: a first buffer holds eight.
    void grow() { growTo(_capacity < 8 ? 8 : _capacity + 1); }

    // Room for `needed` elements. A first buffer has exactly that many (data
    // read once stays at its size); a full one grows by half at least.
    void growTo(size_t needed) {
        if (needed <= _capacity) return;
        const size_t grown = _capacity == 0 ? 0 : _capacity + _capacity / 2 + 1;
        ensureCapacity(needed > grown ? needed : grown);
    }

    size_t _size;
    size_t _capacity;
    T* _buffer;
};

} // namespace spine
