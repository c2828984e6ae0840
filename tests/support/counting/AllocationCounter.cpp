/*
 * Replaces every global operator new and delete form, so a test can count the heap allocations its
 * own thread makes between startCountingAllocations and stopCountingAllocations. All forms funnel
 * into allocate and deallocate, over malloc and free. The counters are thread_local, so
 * allocations on other threads are never counted.
 */
#include "support/counting/AllocationCounter.h"

#include <cstdlib>
#include <new>

namespace {

thread_local bool t_counting = false;
thread_local size_t t_allocations = 0;

void* allocate(std::size_t size) {
    if (t_counting) {
        ++t_allocations;
    }
    // A zero-byte request still gets a distinct non-null pointer, as operator new requires.
    return std::malloc(size == 0 ? 1 : size);
}

// Out of line, so the compiler does not pair a new-expression with free.
__attribute__((noinline)) void deallocate(void* p) noexcept { std::free(p); }

} // namespace

namespace keeltest {

void startCountingAllocations() {
    // Resetting before enabling makes each count cover one start-stop window.
    t_allocations = 0;
    t_counting = true;
}

size_t stopCountingAllocations() {
    t_counting = false;
    return t_allocations;
}

bool isCountingAllocations() { return t_counting; }

} // namespace keeltest

// Throws bad_alloc when malloc fails; the nothrow forms return null instead.
void* operator new(std::size_t size) {
    if (void* p = allocate(size)) {
        return p;
    }
    throw std::bad_alloc();
}
void* operator new[](std::size_t size) { return operator new(size); }
void* operator new(std::size_t size, const std::nothrow_t&) noexcept { return allocate(size); }
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept { return allocate(size); }
void operator delete(void* p) noexcept { deallocate(p); }
void operator delete[](void* p) noexcept { deallocate(p); }
void operator delete(void* p, std::size_t) noexcept { deallocate(p); }
void operator delete[](void* p, std::size_t) noexcept { deallocate(p); }
void operator delete(void* p, const std::nothrow_t&) noexcept { deallocate(p); }
void operator delete[](void* p, const std::nothrow_t&) noexcept { deallocate(p); }
