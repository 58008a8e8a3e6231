#pragma once
// Opening a web address in the desktop's browser. Only http and https
// addresses are handed on, as one argument to the desktop's opener started
// without a shell, so a peer's text cannot become a command or an option.
#include <sys/types.h>

#include <expected>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace velk::ui {

// What a panel calls to open an address; tests put a recorder in its place.
using UrlOpener = std::function<void(std::string_view url)>;

// An http:// or https:// address (scheme in any letter case) without
// blanks or control characters.
bool is_web_url(std::string_view url);

// Starts `program` (looked up on PATH) with `arguments` as the console
// starts every program, and returns its process id for the caller to reap,
// or the error number. The program gets standard input, output and error
// and no other descriptor of the console, also none a library made without
// close-on-exec, and the descriptor limit the console started with.
std::expected<pid_t, int> start_program(const std::string& program, const std::vector<std::string>& arguments);

// Starts the desktop's opener (xdg-open) on a web address and returns at
// once; does nothing for any other text.
void open_in_browser(std::string_view url);

}  // namespace velk::ui
