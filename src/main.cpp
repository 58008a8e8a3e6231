#include "app/allocator.h"
#include "app/run.h"
#include "log/log.h"

int main() {
    velk::app::keep_freed_memory();
    velk::log::init_from_env();
    return velk::app::run();
}
