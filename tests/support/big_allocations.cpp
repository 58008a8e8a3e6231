/*
 * Replaces the global operator new and delete with malloc and free, and keeps three atomic byte
 * counters for blocks of at least kCountedBlock usable bytes. An allocation raises the total and
 * the live count, then the peak when live has passed it; a free lowers live alone.
 */
#include "support/big_allocations.h"

#include <malloc.h>

#include <atomic>
#include <cstdlib>
#include <new>

#if defined(__SANITIZE_ADDRESS__)
#define VELK_COUNTS_ALLOCATIONS 0
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define VELK_COUNTS_ALLOCATIONS 0
#endif
#endif
#ifndef VELK_COUNTS_ALLOCATIONS
#define VELK_COUNTS_ALLOCATIONS 1
#endif

namespace {

std::atomic<std::size_t> live_big{0};
std::atomic<std::size_t> peak_big{0};
std::atomic<std::size_t> total_big{0};

[[maybe_unused]] void note_allocated(void* p) {
    const std::size_t n = malloc_usable_size(p);
    if (n < velk::test::kCountedBlock) return;
    total_big.fetch_add(n);
    const std::size_t now = live_big.fetch_add(n) + n;
    std::size_t peak = peak_big.load();
    // A failed exchange reloads `peak`, so the loop ends once this thread has stored its value or
    // another has stored one at least as high.
    while (now > peak && !peak_big.compare_exchange_weak(peak, now)) {
    }
}

[[maybe_unused]] void note_freed(void* p) {
    if (!p) return;
    const std::size_t n = malloc_usable_size(p);
    if (n >= velk::test::kCountedBlock) live_big.fetch_sub(n);
}

}  // namespace

#if VELK_COUNTS_ALLOCATIONS
// The library's array, nothrow and sized forms call these two.
void* operator new(std::size_t size) {
    // malloc(0) may return null, which the next line would take for a lack of memory.
    void* p = std::malloc(size == 0 ? 1 : size);
    if (!p) throw std::bad_alloc();
    note_allocated(p);
    return p;
}
void operator delete(void* p) noexcept {
    // The size must be read before the block is freed.
    note_freed(p);
    std::free(p);
}
void operator delete(void* p, std::size_t) noexcept {
    note_freed(p);
    std::free(p);
}
#endif

namespace velk::test {

bool counts_allocations() { return VELK_COUNTS_ALLOCATIONS != 0; }
std::size_t big_bytes_live() { return live_big.load(); }
std::size_t big_bytes_peak() { return peak_big.load(); }
void reset_big_peak() { peak_big.store(live_big.load()); }
std::size_t big_bytes_allocated() { return total_big.load(); }

}  // namespace velk::test
