#pragma once

namespace velk::app {

// Opens the window and runs the event loop until it is closed. Returns the
// process exit status: 0 when the window was closed, 1 (after "Error: " and
// the reason on standard error) when it could not be created.
int run();

}  // namespace velk::app
