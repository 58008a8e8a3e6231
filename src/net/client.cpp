#include "net/client.h"

#include "json/value.h"
#include "text/utf8.h"

#include <curl/curl.h>
#include <fmt/format.h>

#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/epoll.h>
#include <sys/eventfd.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <charconv>
#include <chrono>
#include <climits>
#include <cstdint>
#include <deque>
#include <mutex>
#include <optional>
#include <thread>

namespace velk::net {

std::string_view method_name(std::uint8_t method) {
    switch (method) {
        case 0: return "GET";
        case 1: return "POST";
        case 2: return "DELETE";
        case 3: return "PATCH";
        default: return "GET";
    }
}

std::string body_too_large_text(std::size_t max_body) {
    constexpr std::size_t kMiB = std::size_t{1} << 20, kGiB = std::size_t{1} << 30;
    const std::string limit = max_body % kGiB == 0   ? fmt::format("{} GiB", max_body / kGiB)
                              : max_body % kMiB == 0 ? fmt::format("{} MiB", max_body / kMiB)
                                                     : fmt::format("{} bytes", max_body);
    return fmt::format("Reply body larger than {}: the rest was not read", limit);
}

std::string no_descriptor_text(int error_number) {
    if (error_number == ENFILE) return "No connection opened: the system has no file descriptor left";
    if (error_number != EMFILE) return {};
    rlimit limit{};
    if (::getrlimit(RLIMIT_NOFILE, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY)
        return "No connection opened: the process has no file descriptor left";
    return "No connection opened: the process has all " + std::to_string(limit.rlim_cur) +
           " file descriptors it may open in use";
}

namespace {
// Set before any thread, read after.
std::optional<rlim_t> limit_at_start;
}  // namespace

std::size_t raise_descriptor_limit() {
    rlimit limit{};
    if (::getrlimit(RLIMIT_NOFILE, &limit) != 0) return 0;
    if (!limit_at_start) limit_at_start = limit.rlim_cur;
    if (limit.rlim_cur < limit.rlim_max) {
        rlimit raised = limit;
        raised.rlim_cur = limit.rlim_max;
        if (::setrlimit(RLIMIT_NOFILE, &raised) == 0) limit = raised;
    }
    return limit.rlim_cur == RLIM_INFINITY ? SIZE_MAX : static_cast<std::size_t>(limit.rlim_cur);
}

std::uint64_t initial_descriptor_limit() {
    if (limit_at_start) return *limit_at_start;
    rlimit limit{};
    return ::getrlimit(RLIMIT_NOFILE, &limit) == 0 ? limit.rlim_cur : RLIM_INFINITY;
}

namespace {

void global_init_once() {
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

// One transfer with everything libcurl points into while it runs.
struct Transfer {
    HttpRequest request;
    Completion done;
    CURL* easy = nullptr;
    curl_slist* headers = nullptr;
    Response response;
    char error[CURL_ERROR_SIZE] = {};
    ClientOptions options;
    bool body_too_large = false;  // the body passed `options.max_body`: the transfer was stopped
    int socket_error = 0;         // errno of the last socket that could not be opened

    // Streaming mode only.
    StreamHandler stream;
    std::optional<StreamStop> stop;
    std::vector<std::pair<std::string, std::string>> stream_headers;
    bool head_sent = false;
    std::size_t slot = 0;  // index in the network thread's list of running transfers
    bool ended_by_caller = false;  // the handler said Stop or the stop flag was set: no more events

    bool streaming() const { return static_cast<bool>(stream); }
    bool caller_stopped() {
        if (!ended_by_caller && stop && stop->stopped()) ended_by_caller = true;
        return ended_by_caller;
    }
    // False once the caller wants no more events.
    bool deliver(StreamEvent&& event) {
        if (caller_stopped()) return false;
        StreamControl control = StreamControl::Stop;
        try {
            control = stream(std::move(event));
        } catch (...) {
        }
        if (control == StreamControl::Stop) ended_by_caller = true;
        return !ended_by_caller;
    }

    ~Transfer() {
        if (easy) curl_easy_cleanup(easy);
        if (headers) curl_slist_free_all(headers);
    }
};

size_t on_body(char* data, size_t size, size_t count, void* user) {
    auto* t = static_cast<Transfer*>(user);
    if (t->streaming()) {
        // Returning less than given makes libcurl abort the transfer.
        if (!t->deliver(StreamPiece{std::string(data, size * count)})) return 0;
        return size * count;
    }
    const std::size_t n = size * count;
    std::string& body = t->response.body;
    if (body.empty()) {
        // The announced length is taken at once, with the parser's padding
        // after it: the body is never copied while it grows, and the text
        // is then the same bytes.
        curl_off_t length = -1;
        curl_easy_getinfo(t->easy, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &length);
        if (length > 0 && static_cast<std::uint64_t>(length) > t->options.max_body) {
            t->body_too_large = true;
            return 0;
        }
        if (length > 0) body.reserve(static_cast<std::size_t>(length) + json::kParsePadding);
    }
    // Returning less than given makes libcurl end the transfer.
    if (n > t->options.max_body - body.size()) {
        t->body_too_large = true;
        return 0;
    }
    if (body.capacity() - body.size() < n + json::kParsePadding) body.reserve(body.size() + n + json::kParsePadding);
    body.append(data, n);
    return n;
}

long status_of(std::string_view status_line) {
    const auto sp = status_line.find(' ');
    if (sp == std::string_view::npos) return 0;
    long code = 0;
    const char* begin = status_line.data() + sp + 1;
    std::from_chars(begin, status_line.data() + status_line.size(), code);
    return code;
}

// Streaming: the head goes out at the blank line that ends the final one
// (interim 1xx heads are not the answer).
bool on_stream_header(Transfer& t, std::string_view line) {
    if (line.starts_with("HTTP/")) {
        t.response.status = status_of(line);
        t.stream_headers.clear();
        return true;
    }
    if (line.empty()) {
        if (t.response.status >= 100 && t.response.status < 200) return true;
        t.head_sent = true;
        const char* url = nullptr;
        curl_easy_getinfo(t.easy, CURLINFO_EFFECTIVE_URL, &url);
        StreamHead head{url ? std::string(url) : t.request.url, t.response.status, t.response.status_text,
                        std::move(t.stream_headers), t.response.status >= 200 && t.response.status <= 299};
        t.stream_headers.clear();
        return t.deliver(std::move(head));
    }
    const auto colon = line.find(':');
    if (colon == std::string_view::npos) return true;
    std::string_view value = line.substr(colon + 1);
    while (!value.empty() && (value.front() == ' ' || value.front() == '\t')) value.remove_prefix(1);
    t.stream_headers.emplace_back(std::string(line.substr(0, colon)), std::string(value));
    return true;
}

// Keeps the reason phrase of the last status line (a "100 Continue" comes first).
size_t on_header(char* data, size_t size, size_t count, void* user) {
    auto* t = static_cast<Transfer*>(user);
    std::string_view line(data, size * count);
    if (line.starts_with("HTTP/")) {
        while (!line.empty() && (line.back() == '\r' || line.back() == '\n')) line.remove_suffix(1);
        std::string_view text;
        if (auto sp = line.find(' '); sp != std::string_view::npos) {
            auto rest = line.substr(sp + 1);
            if (auto sp2 = rest.find(' '); sp2 != std::string_view::npos) text = rest.substr(sp2 + 1);
        }
        t->response.status_text.assign(text);
        t->response.body.clear();
    }
    if (t->streaming()) {
        while (!line.empty() && (line.back() == '\r' || line.back() == '\n')) line.remove_suffix(1);
        if (!on_stream_header(*t, line)) return 0;
    }
    return size * count;
}

// What libcurl's own options do not reach: the number of probes is left to
// the user timeout, which also ends a connection whose sent data is never
// acknowledged.
int on_socket(void* user, curl_socket_t fd, curlsocktype purpose) {
    const auto* t = static_cast<const Transfer*>(user);
    if (purpose != CURLSOCKTYPE_IPCXN) return CURL_SOCKOPT_OK;
    const unsigned timeout = t->options.keepalive.user_timeout_ms;
    // Not every socket is TCP on every system: a refusal is no reason to fail the request.
    (void)setsockopt(fd, IPPROTO_TCP, TCP_USER_TIMEOUT, &timeout, sizeof timeout);
    return CURL_SOCKOPT_OK;
}

// libcurl's own opening says only that it could not connect; a process out
// of descriptors should say so. Close-on-exec keeps the connections out of
// the programs the console starts (a browser outlives the click).
curl_socket_t on_open_socket(void* user, curlsocktype, curl_sockaddr* address) {
    auto* t = static_cast<Transfer*>(user);
    const int fd = ::socket(address->family, address->socktype | SOCK_CLOEXEC, address->protocol);
    t->socket_error = fd < 0 ? errno : 0;
    return fd < 0 ? CURL_SOCKET_BAD : fd;
}

// The text of a failed transfer: what the socket said when there was no
// descriptor for it, else libcurl's detail or its code's text.
std::string failure_text(const Transfer& t, CURLcode code) {
    if (std::string text = no_descriptor_text(t.socket_error); !text.empty()) return text;
    // libcurl's resolver thread needs descriptors of its own; without them
    // it says only that the thread failed to start. One tried now tells.
    if (code == CURLE_COULDNT_RESOLVE_HOST) {
        const int probe = ::eventfd(0, EFD_CLOEXEC);
        if (probe < 0) {
            if (std::string text = no_descriptor_text(errno); !text.empty()) return text;
        } else {
            ::close(probe);
        }
    }
    return t.error[0] ? std::string(t.error) : std::string(curl_easy_strerror(code));
}

bool configure(Transfer& t) {
    t.easy = curl_easy_init();
    if (!t.easy) return false;
    CURL* e = t.easy;
    curl_easy_setopt(e, CURLOPT_URL, t.request.url.c_str());
    curl_easy_setopt(e, CURLOPT_PRIVATE, &t);
    curl_easy_setopt(e, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(e, CURLOPT_ERRORBUFFER, t.error);
    curl_easy_setopt(e, CURLOPT_WRITEFUNCTION, on_body);
    curl_easy_setopt(e, CURLOPT_WRITEDATA, &t);
    curl_easy_setopt(e, CURLOPT_HEADERFUNCTION, on_header);
    curl_easy_setopt(e, CURLOPT_HEADERDATA, &t);
    curl_easy_setopt(e, CURLOPT_HTTP_VERSION, CURL_HTTP_VERSION_1_1);
    // Addresses come from cluster data and settings: never let them reach
    // file:// or other schemes.
    curl_easy_setopt(e, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(e, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(e, CURLOPT_SSL_VERIFYHOST, 2L);
    curl_easy_setopt(e, CURLOPT_TCP_KEEPALIVE, 1L);
    curl_easy_setopt(e, CURLOPT_TCP_KEEPIDLE, t.options.keepalive.idle_s);
    curl_easy_setopt(e, CURLOPT_TCP_KEEPINTVL, t.options.keepalive.interval_s);
    curl_easy_setopt(e, CURLOPT_SOCKOPTFUNCTION, on_socket);
    curl_easy_setopt(e, CURLOPT_SOCKOPTDATA, &t);
    curl_easy_setopt(e, CURLOPT_OPENSOCKETFUNCTION, on_open_socket);
    curl_easy_setopt(e, CURLOPT_OPENSOCKETDATA, &t);
    // A connection of its own, closed after the reply. libcurl sends a
    // request again, on a new connection, when a reused one dies before the
    // first byte of its reply, and a restart or an INSERT would run twice;
    // on a connection made for it, it never does. Nor is an idle connection
    // left to hold a worker of the agent.
    curl_easy_setopt(e, CURLOPT_FRESH_CONNECT, 1L);
    curl_easy_setopt(e, CURLOPT_FORBID_REUSE, 1L);

    for (const auto& h : t.request.headers) t.headers = curl_slist_append(t.headers, h.c_str());
    // Only the caller's headers: no "Expect: 100-continue" on larger bodies.
    t.headers = curl_slist_append(t.headers, "Expect:");
    // A stream carries exactly the caller's headers: not even libcurl's Accept.
    if (t.streaming()) t.headers = curl_slist_append(t.headers, "Accept:");
    curl_easy_setopt(e, CURLOPT_HTTPHEADER, t.headers);

    switch (t.request.method) {
        case 0: curl_easy_setopt(e, CURLOPT_HTTPGET, 1L); break;
        default:
            curl_easy_setopt(e, CURLOPT_POST, 1L);
            curl_easy_setopt(e, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(t.request.body.size()));
            curl_easy_setopt(e, CURLOPT_POSTFIELDS, t.request.body.c_str());
            if (t.request.method != 1)
                curl_easy_setopt(e, CURLOPT_CUSTOMREQUEST, std::string(method_name(t.request.method)).c_str());
            break;
    }
    return true;
}

}  // namespace

// The network thread waits in epoll for the sockets libcurl names and hands
// it only those that are ready (libcurl's socket interface): with thousands
// of requests hanging, one that ends costs what it costs alone, where a
// whole-multi perform and poll walked every connection on each turn.
struct Client::Impl {
    using Clock = std::chrono::steady_clock;

    ClientOptions options;
    CURLM* multi = nullptr;
    int epoll_fd = -1;
    int wake_fd = -1;  // an eventfd in the epoll set: any thread may wake the network thread
    std::thread thread;
    std::mutex mutex;
    std::deque<std::unique_ptr<Transfer>> queued;  // guarded by mutex
    std::atomic<bool> stopping{false};
    std::atomic<std::size_t> in_flight{0};
    std::shared_ptr<detail::Waker> waker = std::make_shared<detail::Waker>();

    // Network thread only.
    std::vector<std::unique_ptr<Transfer>> active;
    std::size_t streams = 0;  // streaming transfers in `active`
    std::optional<Clock::time_point> timer;  // when libcurl wants its timeouts run
    std::atomic<bool> asleep{false};         // in its wait without a timeout

    int wait_bound() const;

    void run();
    void start_queued();
    void end_stopped_streams();
    void take_done();
    void drop(Transfer* t);
    void finish(Transfer* t, CURLcode code);
    void finish_stream(Transfer* t, CURLcode code);
    void enqueue(std::unique_ptr<Transfer> t);
    void wake() const {
        const std::uint64_t one = 1;
        (void)!::write(wake_fd, &one, sizeof one);
    }

    static int on_socket_change(CURL*, curl_socket_t fd, int what, void* user, void*);
    static int on_timer_change(CURLM*, long timeout_ms, void* user);
};

int Client::Impl::on_socket_change(CURL*, curl_socket_t fd, int what, void* user, void*) {
    const auto* impl = static_cast<const Impl*>(user);
    if (what == CURL_POLL_REMOVE) {
        // Already gone from the set when libcurl closed it first.
        (void)::epoll_ctl(impl->epoll_fd, EPOLL_CTL_DEL, fd, nullptr);
        return 0;
    }
    epoll_event event{};
    event.events = ((what & CURL_POLL_IN) ? EPOLLIN : 0u) | ((what & CURL_POLL_OUT) ? EPOLLOUT : 0u);
    event.data.fd = fd;
    if (::epoll_ctl(impl->epoll_fd, EPOLL_CTL_MOD, fd, &event) != 0 && errno == ENOENT)
        (void)::epoll_ctl(impl->epoll_fd, EPOLL_CTL_ADD, fd, &event);
    return 0;
}

// libcurl names a new time only when it changed; one that passed is spent.
int Client::Impl::on_timer_change(CURLM*, long timeout_ms, void* user) {
    auto* impl = static_cast<Impl*>(user);
    if (timeout_ms < 0)
        impl->timer.reset();
    else
        impl->timer = Clock::now() + std::chrono::milliseconds(timeout_ms);
    return 0;
}

Client::Client(ClientOptions options) : impl_(std::make_unique<Impl>()) {
    impl_->options = options;
    global_init_once();
    impl_->multi = curl_multi_init();
    impl_->epoll_fd = ::epoll_create1(EPOLL_CLOEXEC);
    impl_->wake_fd = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    epoll_event wake{};
    wake.events = EPOLLIN;
    wake.data.fd = impl_->wake_fd;
    (void)::epoll_ctl(impl_->epoll_fd, EPOLL_CTL_ADD, impl_->wake_fd, &wake);
    curl_multi_setopt(impl_->multi, CURLMOPT_SOCKETFUNCTION, Impl::on_socket_change);
    curl_multi_setopt(impl_->multi, CURLMOPT_SOCKETDATA, impl_.get());
    curl_multi_setopt(impl_->multi, CURLMOPT_TIMERFUNCTION, Impl::on_timer_change);
    curl_multi_setopt(impl_->multi, CURLMOPT_TIMERDATA, impl_.get());
    // No cap on connections, per host or in all: a request past a cap waits
    // in libcurl's queue until an earlier one to that host ends, and a few
    // slow queries to an agent would hold its login and its tree behind
    // them. No connection is kept for reuse; the bound on libcurl's cache
    // of idle ones (by default four per transfer added) only makes sure a
    // burst never leaves its connections open, whatever a handle asks.
    curl_multi_setopt(impl_->multi, CURLMOPT_MAXCONNECTS, 8L);
    {
        std::lock_guard lock(impl_->waker->mutex);
        impl_->waker->wake = [impl = impl_.get()] { impl->wake(); };
    }
    // Completions check the reply body with the UTF-8 validator, whose
    // implementation objects are statics made on first use. Made here, they
    // are destroyed after the shared client at exit; made first by a late
    // completion they would be gone while the network thread still runs
    // ("pure virtual method called").
    (void)text::is_valid_utf8("");
    impl_->thread = std::thread([impl = impl_.get()] { impl->run(); });
}

Client::~Client() { shutdown(); }

void Client::shutdown() {
    {
        // Under the queue's lock: a start that comes later sees the flag.
        std::lock_guard lock(impl_->mutex);
        if (impl_->stopping.exchange(true)) return;
    }
    {
        // A stop flag that outlives the client must not reach a freed handle.
        std::lock_guard lock(impl_->waker->mutex);
        impl_->waker->wake = nullptr;
    }
    impl_->wake();
    if (impl_->thread.joinable()) impl_->thread.join();
    std::deque<std::unique_ptr<Transfer>> never_started;
    {
        std::lock_guard lock(impl_->mutex);
        never_started.swap(impl_->queued);
    }
    impl_->in_flight.store(0);
    curl_multi_cleanup(impl_->multi);
    impl_->multi = nullptr;
    // After the cleanup, which still names the sockets it closes.
    ::close(impl_->epoll_fd);
    ::close(impl_->wake_fd);
}

namespace {
// How many Burst scopes are open, and the shared client once it is made;
// only that client holds its wake-ups back.
std::atomic<int> burst_depth{0};
std::atomic<Client*> shared_client{nullptr};
// Set when a request was queued without a wake-up.
std::atomic<bool> burst_held{false};
}  // namespace

Client& Client::shared() {
    static Client client;
    static const bool registered = (shared_client.store(&client), true);
    (void)registered;
    return client;
}

Burst::Burst() { burst_depth.fetch_add(1); }

Burst::~Burst() {
    if (burst_depth.fetch_sub(1) != 1) return;
    Client* client = shared_client.load();
    if (!client) return;
    Client::Impl& impl = *client->impl_;
    // The flag is taken under the queue's lock, where a start sets it: one
    // that saw the burst open has set it by now, and one after sees it
    // closed and wakes the thread itself. The idle network thread sleeps
    // until woken, so a wake-up lost here would hold the request for good.
    std::lock_guard lock(impl.mutex);
    if (!burst_held.exchange(false)) return;
    if (!impl.stopping.load() && !impl.queued.empty()) impl.wake();
}

std::size_t Client::in_flight() const { return impl_->in_flight.load(); }

bool Client::is_asleep() const { return impl_->asleep.load(); }

void Client::Impl::enqueue(std::unique_ptr<Transfer> t) {
    {
        std::lock_guard lock(mutex);
        // After shutdown nothing runs it: the completion goes uncalled.
        if (stopping.load()) return;
        in_flight.fetch_add(1);
        // The network thread takes the whole queue at once, so only the
        // first request of a burst needs to wake it: a click that starts
        // a thousand requests makes one wake-up, not a thousand.
        const bool first = queued.empty();
        queued.push_back(std::move(t));
        const Client* shared = shared_client.load();
        const bool held = burst_depth.load() > 0 && shared && shared->impl_.get() == this;
        // Under the lock: shutdown cannot clean the handle up meanwhile.
        if (held) burst_held.store(true);
        if (first && !held) wake();
    }
}

void Client::start(HttpRequest request, Completion done) {
    auto t = std::make_unique<Transfer>();
    t->options = impl_->options;
    t->request = std::move(request);
    t->done = std::move(done);
    impl_->enqueue(std::move(t));
}

void Client::start_stream(HttpRequest request, StreamHandler handler, StreamStop stop) {
    auto t = std::make_unique<Transfer>();
    t->options = impl_->options;
    t->request = std::move(request);
    t->stream = handler ? std::move(handler) : StreamHandler([](StreamEvent&&) { return StreamControl::Continue; });
    stop.attach(impl_->waker);
    t->stop = std::move(stop);
    impl_->enqueue(std::move(t));
}

void Client::Impl::finish_stream(Transfer* t, CURLcode code) {
    if (!t->caller_stopped()) {
        if (code == CURLE_OK) {
            if (!t->head_sent) {
                long status = 0;
                curl_easy_getinfo(t->easy, CURLINFO_RESPONSE_CODE, &status);
                t->head_sent = true;
                t->deliver(StreamHead{t->request.url, status, t->response.status_text, std::move(t->stream_headers),
                                      status >= 200 && status <= 299});
            }
            t->deliver(StreamPiece{});
        } else {
            t->deliver(StreamFailure{failure_text(*t, code)});
        }
    }
    // The handler and what it holds go now, on this thread: a holder can
    // see that the stream has ended.
    t->stream = nullptr;
}

void Client::Impl::finish(Transfer* t, CURLcode code) {
    if (t->streaming()) {
        finish_stream(t, code);
        return;
    }
    Reply reply;
    if (code == CURLE_OK) {
        long status = 0;
        curl_easy_getinfo(t->easy, CURLINFO_RESPONSE_CODE, &status);
        t->response.status = status;
        HttpReply ok{std::move(t->response), std::nullopt};
        if (text::is_valid_utf8(ok.response.body)) {
            // The same bytes become the text, with room for the JSON
            // parser's padding so that it reads them in place.
            std::string& body = ok.response.body;
            if (body.capacity() - body.size() < json::kParsePadding) body.reserve(body.size() + json::kParsePadding);
            ok.text.emplace(std::move(body));
            body.clear();
        }
        reply = std::move(ok);
    } else if (t->body_too_large) {
        reply = std::unexpected(body_too_large_text(t->options.max_body));
    } else {
        reply = std::unexpected(failure_text(*t, code));
    }
    // A completion must not take the network thread down with it.
    try {
        if (t->done) t->done(std::move(reply));
    } catch (...) {
    }
}

void Client::Impl::start_queued() {
    std::deque<std::unique_ptr<Transfer>> fresh;
    {
        std::lock_guard lock(mutex);
        fresh.swap(queued);
    }
    std::size_t failed = 0;
    for (auto& t : fresh) {
        // Adding sets libcurl's timer to now: the next turn starts them.
        if (!configure(*t) || curl_multi_add_handle(multi, t->easy) != CURLM_OK) {
            finish(t.get(), CURLE_FAILED_INIT);
            ++failed;
            continue;
        }
        t->slot = active.size();
        if (t->streaming()) ++streams;
        active.push_back(std::move(t));
    }
    if (failed) in_flight.fetch_sub(failed);
}

// Frees a transfer whose handle left the multi: the last one takes its slot.
void Client::Impl::drop(Transfer* t) {
    const std::size_t slot = t->slot;
    if (t->streaming()) --streams;
    if (slot + 1 != active.size()) {
        std::swap(active[slot], active.back());
        active[slot]->slot = slot;
    }
    active.pop_back();
}

// Streams stopped by their owner end here, even when their peer is silent.
void Client::Impl::end_stopped_streams() {
    if (streams == 0) return;
    std::vector<Transfer*> stopped;
    for (const auto& t : active)
        if (t->streaming() && t->stop && t->stop->stopped()) stopped.push_back(t.get());
    for (Transfer* t : stopped) {
        curl_multi_remove_handle(multi, t->easy);
        finish(t, CURLE_ABORTED_BY_CALLBACK);
        drop(t);
        in_flight.fetch_sub(1);
    }
}

// A transfer counts as in flight until it is freed, not only until its
// completion ran: freeing a burst of thousands takes a while, and a waiter
// that takes the client for idle before then works beside it.
void Client::Impl::take_done() {
    // Every message is read before any handle is removed: libcurl looks
    // for a removed handle's message through the whole message list, so
    // removing while messages wait made a burst of thousands of finished
    // transfers cost the square of their number.
    std::vector<std::pair<Transfer*, CURLcode>> done;
    int left = 0;
    while (CURLMsg* msg = curl_multi_info_read(multi, &left)) {
        if (msg->msg != CURLMSG_DONE) continue;
        Transfer* t = nullptr;
        curl_easy_getinfo(msg->easy_handle, CURLINFO_PRIVATE, reinterpret_cast<char**>(&t));
        done.emplace_back(t, msg->data.result);
    }
    for (const auto& [t, code] : done) {
        curl_multi_remove_handle(multi, t->easy);
        finish(t, code);
        drop(t);
    }
    if (!done.empty()) in_flight.fetch_sub(done.size());
}

// Every wake-up comes through the eventfd or a socket, and libcurl names
// the time it wants its timeouts run. An idle console sleeps until woken:
// a periodic turn would keep the process using the processor while nothing
// happens. While transfers run, a bound keeps an event libcurl missed from
// holding one up for long.
int Client::Impl::wait_bound() const {
    constexpr long long kRunningBound = 1000;
    if (timer) {
        const auto due = std::chrono::ceil<std::chrono::milliseconds>(*timer - Clock::now()).count();
        return static_cast<int>(std::clamp<long long>(due, 0, active.empty() ? INT_MAX : kRunningBound));
    }
    return active.empty() ? -1 : static_cast<int>(kRunningBound);
}

void Client::Impl::run() {
    std::vector<epoll_event> events(1024);
    int running = 0;
    while (!stopping.load()) {
        start_queued();
        end_stopped_streams();
        const int wait_ms = wait_bound();
        asleep.store(wait_ms < 0);
        const int ready = ::epoll_wait(epoll_fd, events.data(), static_cast<int>(events.size()), wait_ms);
        asleep.store(false);
        for (int i = 0; i < ready; ++i) {
            const epoll_event& e = events[static_cast<std::size_t>(i)];
            if (e.data.fd == wake_fd) {
                std::uint64_t count = 0;
                (void)!::read(wake_fd, &count, sizeof count);
                continue;
            }
            const int flags = ((e.events & (EPOLLIN | EPOLLHUP | EPOLLRDHUP)) ? CURL_CSELECT_IN : 0) |
                              ((e.events & EPOLLOUT) ? CURL_CSELECT_OUT : 0) |
                              ((e.events & EPOLLERR) ? CURL_CSELECT_ERR : 0);
            curl_multi_socket_action(multi, e.data.fd, flags, &running);
        }
        if (timer && Clock::now() >= *timer) {
            timer.reset();
            curl_multi_socket_action(multi, CURL_SOCKET_TIMEOUT, 0, &running);
        }
        take_done();
    }
    for (auto& t : active) curl_multi_remove_handle(multi, t->easy);
    // The abandoned completions go now, on this thread, before shutdown returns.
    active.clear();
    streams = 0;
}

}  // namespace velk::net
