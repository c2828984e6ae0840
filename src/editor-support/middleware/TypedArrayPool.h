#pragma once

// Script typed arrays kept for reuse, by element type and byte size (sizes
// in steps of 1024 bytes, at most 50 arrays a size), so that buffers growing
// every frame do not make script garbage every frame. Every array the pool
// holds or hands out is rooted. While the script engine is down, arrays given
// back are released instead of kept.

#include <cstddef>
#include <map>
#include <vector>

#include "scripting/js-bindings/jswrapper/v8/Object.h"

namespace keel {
namespace middleware {

class TypedArrayPool {
public:
    using ArrayType = se::Object::TypedArrayType;

    // Arrays one size keeps at most.
    static constexpr size_t kMaxPerSize = 50;

    static TypedArrayPool* getInstance();

    // An array of at least `bytes` bytes (rounded up to 1024), rooted, with
    // one reference for the caller; null when the engine is down or the size
    // is beyond what a buffer may hold.
    se::Object* pop(ArrayType type, size_t bytes);
    // Takes the caller's reference back (null: ignored).
    void push(ArrayType type, size_t bytes, se::Object* array);
    // Releases every array kept.
    void clearPool();

    size_t getPooledCount(ArrayType type, size_t bytes) const;
    bool isPushAllowed() const { return _allowPush; }

private:
    TypedArrayPool() = default;
    void armCleanupHook();
    void armInitHook();

    std::map<int, std::map<size_t, std::vector<se::Object*>>> _pool;
    bool _allowPush = true;
};

} // namespace middleware
} // namespace keel
