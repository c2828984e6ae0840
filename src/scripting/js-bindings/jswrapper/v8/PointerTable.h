#pragma once

#include <new>
#include <unordered_map>

namespace se {

// A process-wide hash table keyed by native pointer, alive from each engine
// init to the end of its cleanup. Between the two, lookups see an empty
// table. Each Derived class gets its own table.
template <typename Derived, typename Mapped>
class PointerTable {
public:
    using Map = std::unordered_map<void*, Mapped>;

    static bool init() {
        if (_map == nullptr) {
            _map = new (std::nothrow) Map();
            if (_map != nullptr) {
                _map->max_load_factor(1.0f);
            }
        }
        return _map != nullptr;
    }
    static void destroy() {
        delete _map;
        _map = nullptr;
    }
    static bool exists() { return _map != nullptr; }

    static typename Map::iterator find(void* nativeObject) {
        return _map != nullptr ? _map->find(nativeObject) : absent().end();
    }
    static typename Map::iterator end() { return _map != nullptr ? _map->end() : absent().end(); }
    static typename Map::iterator erase(typename Map::iterator it) { return _map->erase(it); }
    static void erase(void* nativeObject) {
        if (_map != nullptr) {
            _map->erase(nativeObject);
        }
    }
    static void clear() {
        if (_map != nullptr) {
            _map->clear();
        }
    }
    static size_t size() { return _map != nullptr ? _map->size() : 0; }
    // The table itself, for iteration; empty when it does not exist.
    static const Map& instance() { return _map != nullptr ? *_map : absent(); }

protected:
    // Keys are unique: an existing entry for the pointer stays.
    static void insert(void* nativeObject, const Mapped& value) {
        if (_map != nullptr) {
            _map->emplace(nativeObject, value);
        }
    }

private:
    static Map& absent() {
        static Map empty;
        return empty;
    }

    static inline Map* _map = nullptr;
};

} // namespace se
