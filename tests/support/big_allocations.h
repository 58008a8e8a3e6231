#pragma once
// Big blocks the test program allocates, counted by its replaced global
// operator new and delete (big_allocations.cpp, built into the test program
// only). Only blocks of a megabyte and more are counted, by their usable
// size (the same on both sides), so the thousands of small allocations of
// the other tests pay one size lookup and a branch. Under AddressSanitizer
// its own allocator stays in place and nothing is counted.
#include <cstddef>

namespace velk::test {

inline constexpr std::size_t kCountedBlock = std::size_t{1} << 20;

// False under AddressSanitizer: the numbers below then stay 0.
bool counts_allocations();

// Bytes of the counted blocks alive now.
std::size_t big_bytes_live();

// The most bytes of counted blocks alive at once since `reset_big_peak`,
// which starts it from what is alive then.
std::size_t big_bytes_peak();
void reset_big_peak();

// Bytes of counted blocks allocated since the program started, freed or not.
std::size_t big_bytes_allocated();

}  // namespace velk::test
