#pragma once

// A vector of reference-counted objects that holds one reference on each
// element: adding retains, removing and clearing release. Copies retain every
// element once more.

#include <algorithm>
#include <cstddef>
#include <utility>
#include <vector>

#include "base/Ref.h"

namespace keel {

template <typename T> class RefVector {
public:
    using iterator = typename std::vector<T*>::iterator;
    using const_iterator = typename std::vector<T*>::const_iterator;

    RefVector() = default;
    RefVector(const RefVector& other) : _data(other._data) { retainAll(); }
    RefVector(RefVector&& other) noexcept : _data(std::move(other._data)) { other._data.clear(); }
    ~RefVector() { clear(); }

    RefVector& operator=(const RefVector& other) {
        if (this != &other) {
            // Retain first: the two lists may share elements held only here.
            std::vector<T*> copy = other._data;
            for (T* element : copy) {
                retainOne(element);
            }
            clear();
            _data = std::move(copy);
        }
        return *this;
    }
    RefVector& operator=(RefVector&& other) noexcept {
        if (this != &other) {
            clear();
            _data = std::move(other._data);
            other._data.clear();
        }
        return *this;
    }

    void reserve(size_t capacity) { _data.reserve(capacity); }
    size_t size() const { return _data.size(); }
    bool empty() const { return _data.empty(); }
    size_t capacity() const { return _data.capacity(); }

    T* at(size_t index) const { return _data.at(index); }
    T* operator[](size_t index) const { return _data[index]; }
    T* front() const { return _data.front(); }
    T* back() const { return _data.back(); }

    iterator begin() { return _data.begin(); }
    iterator end() { return _data.end(); }
    const_iterator begin() const { return _data.begin(); }
    const_iterator end() const { return _data.end(); }

    void pushBack(T* element) {
        retainOne(element);
        _data.push_back(element);
    }
    void insert(size_t index, T* element) {
        retainOne(element);
        _data.insert(_data.begin() + static_cast<std::ptrdiff_t>(std::min(index, _data.size())), element);
    }
    bool contains(const T* element) const { return std::find(_data.begin(), _data.end(), element) != _data.end(); }
    // Removes and releases the first occurrence; false when absent.
    bool eraseObject(const T* element) {
        auto it = std::find(_data.begin(), _data.end(), element);
        if (it == _data.end()) {
            return false;
        }
        T* held = *it;
        _data.erase(it);
        releaseOne(held);
        return true;
    }
    // Releases every element; the storage is kept for reuse.
    void clear() {
        std::vector<T*> held;
        held.swap(_data);
        for (T* element : held) {
            releaseOne(element);
        }
        // Give the capacity back to the list for the next fill, unless a
        // release added to the list meanwhile.
        if (_data.empty()) {
            held.clear();
            _data.swap(held);
        }
    }

    const std::vector<T*>& data() const { return _data; }
    // Sorts in place, equal elements keeping their order, without allocating
    // (an insertion sort: for short lists). References are unchanged.
    template <typename Less> void stableSort(Less less) {
        for (size_t i = 1; i < _data.size(); ++i) {
            T* element = _data[i];
            size_t j = i;
            while (j > 0 && less(element, _data[j - 1])) {
                _data[j] = _data[j - 1];
                --j;
            }
            _data[j] = element;
        }
    }

private:
    static void retainOne(T* element) {
        if (element != nullptr) {
            element->retain();
        }
    }
    static void releaseOne(T* element) {
        if (element != nullptr) {
            element->release();
        }
    }
    void retainAll() {
        for (T* element : _data) {
            retainOne(element);
        }
    }

    std::vector<T*> _data;
};

} // namespace keel
