#pragma once

#include <cstddef>

// Counts the allocations made through the global allocation functions on the
// calling thread while counting is on. A test program that links
// AllocationCounter.cpp has those functions replaced by counting ones.
namespace keeltest {

// Starts counting from zero.
void startCountingAllocations();
// Stops counting; the allocations counted since the start.
size_t stopCountingAllocations();
bool isCountingAllocations();

} // namespace keeltest
