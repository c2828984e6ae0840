#pragma once

// Four floats handled as one value. GCC and Clang lower this type to SSE on
// x86_64 and to NEON on arm64, so the matrix code has a single path.

#include <cstring>

namespace keel::simd {

typedef float Float4 __attribute__((vector_size(16)));

// Loads and stores go through memcpy: matrices are plain float arrays with no
// alignment promise, and memcpy compiles to a single unaligned move.
inline Float4 load(const float* p) {
    Float4 v;
    std::memcpy(&v, p, sizeof v);
    return v;
}

inline void store(float* p, Float4 v) { std::memcpy(p, &v, sizeof v); }

inline Float4 splat(float s) { return Float4{s, s, s, s}; }

} // namespace keel::simd
