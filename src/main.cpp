/*
 * Lets the command line settle the run first; otherwise does the process-wide setup, then hands
 * over to the application, whose result becomes the exit status.
 */
#include "app/allocator.h"
#include "app/command_line.h"
#include "app/run.h"
#include "log/log.h"
#include "net/client.h"

#include <cstddef>
#include <cstdio>
#include <span>

int main(int argc, char** argv) {
    // With argc 0 the span has length zero.
    const char* const* first = argv + 1;
    if (auto status = velk::app::answer_command_line(
            std::span(first, static_cast<std::size_t>(argc > 0 ? argc - 1 : 0)), VELK_VERSION, stdout, stderr)) {
        return *status;
    }
    velk::app::keep_freed_memory();
    velk::log::init_from_env();
    // Before any thread: every request holds a connection of its own.
    velk::net::raise_descriptor_limit();
    return velk::app::run();
}
