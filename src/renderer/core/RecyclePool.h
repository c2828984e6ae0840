#pragma once

// Records handed out per frame and reused the next: the pool keeps every
// entry it ever made, so a frame allocates nothing once the pool has grown.

#include <cstddef>
#include <functional>
#include <type_traits>
#include <vector>

#include "base/Ref.h"
#include "renderer/gfx/GFXLog.h"

namespace keel {
namespace renderer {

template <typename T> class RecyclePool {
public:
    using Creator = std::function<T*()>;

    RecyclePool(Creator creator, size_t size) : _creator(std::move(creator)) { resize(size); }
    ~RecyclePool() {
        for (T* entry : _data) {
            destroy(entry);
        }
    }
    RecyclePool(const RecyclePool&) = delete;
    RecyclePool& operator=(const RecyclePool&) = delete;

    // The next entry, as its last user left it; the pool doubles when full.
    T* add() {
        if (_count >= _data.size()) {
            resize(_data.empty() ? 1 : _data.size() * 2);
        }
        return _data[_count++];
    }
    T* getData(size_t index) const {
        if (index >= _count) {
            gfxLog("W/renderer (66): Failed to get data %zu, index not found.\n", index);
            return nullptr;
        }
        return _data[index];
    }
    size_t getLength() const { return _count; }
    size_t getCapacity() const { return _data.size(); }
    void reset() { _count = 0; }
    // Grows to `size` entries; never shrinks.
    void resize(size_t size) {
        _data.reserve(size);
        while (_data.size() < size) {
            _data.push_back(_creator());
        }
    }

private:
    static void destroy(T* entry) {
        if constexpr (std::is_base_of_v<Ref, T>) {
            entry->release();
        } else {
            delete entry;
        }
    }

    size_t _count = 0;
    Creator _creator;
    std::vector<T*> _data;
};

} // namespace renderer
} // namespace keel
