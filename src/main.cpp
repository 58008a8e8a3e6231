#include "app/allocator.h"
#include "app/run.h"
#include "log/log.h"
#include "net/client.h"

int main() {
    velk::app::keep_freed_memory();
    velk::log::init_from_env();
    // Before any thread: every request holds a connection of its own.
    velk::net::raise_descriptor_limit();
    return velk::app::run();
}
