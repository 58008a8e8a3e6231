#pragma once
// Opening a web address in the desktop's browser. Only http and https
// addresses are handed on, as one argument to the desktop's opener started
// without a shell, so a peer's text cannot become a command or an option.
#include "net/oneshot.h"
#include "net/repaint.h"

#include <sys/types.h>

#include <chrono>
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

// Starts `wait` on a thread of its own; false when no thread can be had (a
// process at its limit of threads). What the console uses for the waiters
// of its openers; a test puts in one that refuses.
using StartWaiter = bool (*)(std::move_only_function<void()> wait);
bool start_waiter_thread(std::move_only_function<void()> wait);

// The links opened in the desktop's browser whose opener (xdg-open) has not
// yet been seen to end: its exit status tells whether the link opened, and
// it comes only later. Owned by the Agent and used on the GUI thread; a
// small thread per opener waits for its end, puts the status into a slot
// and asks for a repaint, so the frame that follows finds it. Without that
// thread the frames look for the end themselves, and ask for later frames
// to do so while the opener runs.
class LinkOpener {
public:
    LinkOpener() = default;
    explicit LinkOpener(StartWaiter start_waiter) : start_waiter_(start_waiter) {}
    // Starts the opener on a web address and returns at once; does nothing
    // for any other text.
    void open(std::string_view url, const net::RepaintContext& repaint);
    // What went wrong since the last call, one text each: an opener that
    // could not be started, or that ended with a non-zero status or by a
    // signal. Never waits.
    std::vector<std::string> take_failures();
    // Openers not yet seen to end.
    std::size_t running() const { return started_.size(); }

private:
    struct Started {
        std::string url;
        pid_t pid = 0;
        net::SlotReceiver<int> status;  // the wait status, from the reaper
        bool has_reaper = false;        // else this thread looks for the end itself
        std::chrono::steady_clock::time_point at;  // when it was started
    };
    StartWaiter start_waiter_ = start_waiter_thread;
    std::vector<Started> started_;
    std::vector<std::string> failures_;
};

}  // namespace velk::ui
