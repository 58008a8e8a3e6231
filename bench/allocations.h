#pragma once
// The number of allocations the calling thread has made so far, counted by
// the benchmark program's replaced global operator new (allocations.cpp).
// Read it before and after a stretch of work on the benchmark's thread;
// what other threads (the network thread) allocate is not in it.
#include <cstdint>

namespace velk::bench {

std::uint64_t allocations();

}  // namespace velk::bench
