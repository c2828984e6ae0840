#pragma once

#include <cstddef>
#include <new>

namespace spine {

// Base of the runtime's objects: their memory comes from and goes back to
// the SpineExtension. The allocating operator is non-throwing, so a refused
// allocation yields null instead of an exception.
class SpineObject {
public:
    void* operator new(size_t size) noexcept;
    void* operator new(size_t size, const char* file, int line) noexcept;
    void* operator new(size_t, void* where) noexcept { return where; }
    void operator delete(void* p) noexcept;
    void operator delete(void* p, const char* file, int line) noexcept;
    void operator delete(void*, void*) noexcept {}

    virtual ~SpineObject();
};

} // namespace spine
