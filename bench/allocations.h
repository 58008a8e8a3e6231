#pragma once
// The number of allocations the whole benchmark program has made so far,
// counted by its replaced global operator new (allocations.cpp). Read it
// before and after a stretch of work on the benchmark's thread; the network
// thread of a run must be idle meanwhile.
#include <cstdint>

namespace velk::bench {

std::uint64_t allocations();

}  // namespace velk::bench
