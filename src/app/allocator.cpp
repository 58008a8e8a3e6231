#include "app/allocator.h"

#include <malloc.h>

namespace velk::app {

void keep_freed_memory() {
#if defined(__GLIBC__)
    // Up to 256 MB of free memory at the top of the heap is kept. Setting it
    // also ends the allocator's own moving threshold for mapped blocks, so
    // that one is set too: blocks below 32 MB (row vectors, parsed replies)
    // are served from the kept memory rather than mapped fresh each time.
    mallopt(M_TRIM_THRESHOLD, 256 * 1024 * 1024);
    mallopt(M_MMAP_THRESHOLD, 32 * 1024 * 1024);
#endif
}

}  // namespace velk::app
