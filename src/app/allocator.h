#pragma once
// How the process's allocator treats the memory a big reply's nodes leave
// behind. Called once at start-up, before any other thread runs.
namespace velk::app {

// Freed memory stays with the process for the next lists and trees instead
// of going back to the system at once, and blocks up to tens of megabytes
// come from that memory too. Applying a big instance's lists into fresh
// nodes otherwise faults every page in anew: ten thousands of page faults,
// most of the time it took, after each reload had freed the previous nodes.
void keep_freed_memory();

}  // namespace velk::app
