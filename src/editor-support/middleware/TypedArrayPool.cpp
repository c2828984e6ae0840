/*
 * Keeps rooted script typed arrays for reuse, keyed by element type, then by byte size. pop hands
 * out a kept array or makes a new rooted one, and push takes one back. While the engine is down,
 * or when the list for that size is full, push releases the array instead of keeping it. Two
 * engine hooks, re-armed in turn, toggle pushing and empty the pool around each engine restart.
 */
#include "editor-support/middleware/TypedArrayPool.h"

#include <algorithm>

#include "editor-support/middleware/IOBuffer.h"
#include "scripting/js-bindings/jswrapper/v8/ScriptEngine.h"

namespace keel {
namespace middleware {

namespace {

void releaseArray(se::Object* array) {
    array->unroot();
    array->decRef();
}

} // namespace

TypedArrayPool* TypedArrayPool::getInstance() {
    // Made once, on first call; the cleanup hook is armed right away, so the first engine cleanup
    // already empties the pool.
    static TypedArrayPool* instance = [] {
        auto* pool = new TypedArrayPool();
        pool->armCleanupHook();
        return pool;
    }();
    return instance;
}

// The engine runs each hook list once and empties it: the two hooks arm
// each other again at every restart.
void TypedArrayPool::armCleanupHook() {
    se::ScriptEngine::getInstance()->addAfterCleanupHook([this] {
        _allowPush = false;
        clearPool();
        armInitHook();
    });
}

void TypedArrayPool::armInitHook() {
    se::ScriptEngine::getInstance()->addAfterInitHook([this] {
        _allowPush = true;
        armCleanupHook();
    });
}

se::Object* TypedArrayPool::pop(ArrayType type, size_t bytes) {
    // For example, 1500 bytes becomes 2048, so requests of 1025 to 2048 bytes share one list.
    const size_t rounded = IOBuffer::roundUp1024(bytes);
    // A zero result for a nonzero size is taken as a failed rounding.
    if ((rounded == 0 && bytes != 0) || rounded > IOBuffer::kMaxBytes) {
        return nullptr;
    }
    // operator[] makes an empty list for a size seen for the first time.
    std::vector<se::Object*>& arrays = _pool[static_cast<int>(type)][rounded];
    if (!arrays.empty()) {
        se::Object* array = arrays.back();
        arrays.pop_back();
        return array;
    }
    // A new array is rooted here, so every array handed out is rooted, whether kept or new.
    se::Object* array = se::Object::createTypedArray(type, nullptr, rounded);
    if (array != nullptr) {
        array->root();
    }
    return array;
}

void TypedArrayPool::push(ArrayType type, size_t bytes, se::Object* array) {
    if (array == nullptr) {
        return;
    }
    if (_allowPush) {
        std::vector<se::Object*>& arrays = _pool[static_cast<int>(type)][bytes];
        // An array pushed twice is kept once, so pop cannot hand the same array to two callers.
        if (std::find(arrays.begin(), arrays.end(), array) != arrays.end()) {
            return;
        }
        if (arrays.size() < kMaxPerSize) {
            arrays.push_back(array);
            return;
        }
    }
    // Reached when pushing is off, or when that size already holds kMaxPerSize arrays.
    releaseArray(array);
}

void TypedArrayPool::clearPool() {
    // Each kept array is unrooted and loses its reference before the map is emptied.
    for (auto& byType : _pool) {
        for (auto& bySize : byType.second) {
            for (se::Object* array : bySize.second) {
                releaseArray(array);
            }
        }
    }
    _pool.clear();
}

size_t TypedArrayPool::getPooledCount(ArrayType type, size_t bytes) const {
    auto byType = _pool.find(static_cast<int>(type));
    if (byType == _pool.end()) {
        return 0;
    }
    auto bySize = byType->second.find(bytes);
    return bySize != byType->second.end() ? bySize->second.size() : 0;
}

} // namespace middleware
} // namespace keel
