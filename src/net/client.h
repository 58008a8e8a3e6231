#pragma once
// The HTTP client: one network thread runs a curl multi handle for every
// transfer of the process, so a frame may start thousands of requests without
// a thread each. `start` may be called from any thread and returns at once;
// the completion runs on the network thread, exactly once per request.
// Every request goes out at once on a connection of its own, made for it
// and closed after its reply: none waits for another to end, however many
// hang on a host, and none is sent twice. A connection that dies before the
// reply ends its request as a transport error; nothing is retried.
#include "net/reply.h"
#include "net/stream.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace velk::net {

// The `method` values of requests: 0 GET, 1 POST, 2 DELETE, 3 PATCH.
enum class Method : std::uint8_t { Get = 0, Post = 1, Delete = 2, Patch = 3 };
std::string_view method_name(std::uint8_t method);

struct HttpRequest {
    std::uint8_t method = 1;
    std::string url;
    std::vector<std::string> headers;  // "Name: value", sent in this order
    std::string body;
};

using Completion = std::function<void(Reply)>;

// The largest reply body a transfer keeps: a longer one ends as a transport
// error and is read no further. One field of a reply can hold a gigabyte.
inline constexpr std::size_t kMaxReplyBody = std::size_t{1} << 30;

// TCP keepalive of every connection. A request may wait silently for
// minutes (a long query, EXPLAIN ANALYZE), so nothing times it out; but a
// peer whose host is gone (power loss, a cut link, a dropped VPN) would keep
// it waiting for ever. Probes start after `idle_s` without traffic, every `interval_s`;
// a host that answers them is never cut. One that does not is given up
// `user_timeout_ms` after it was last heard from, also while data of ours
// waits for its acknowledgement (where probes alone never end it).
struct KeepAlive {
    long idle_s = 30;
    long interval_s = 10;
    unsigned user_timeout_ms = 90'000;
};

struct ClientOptions {
    std::size_t max_body = kMaxReplyBody;
    KeepAlive keepalive;
};

// The transport error of a body longer than `max_body`.
std::string body_too_large_text(std::size_t max_body);

// The transport error of a request whose connection could not be opened
// because the process (EMFILE) or the system (ENFILE) has no file
// descriptor left; empty for any other error number.
std::string no_descriptor_text(int error_number);

// Raises the soft limit of open file descriptors to the hard one, as servers
// do: every request in flight holds a connection of its own, and hundreds
// of slow ones to loaded agents are an ordinary day. Returns the soft limit
// now in force. Called once at start, before any thread.
std::size_t raise_descriptor_limit();

// The soft descriptor limit the process had before raise_descriptor_limit
// (the one in force if it was not called): what the programs the console
// starts get, since those that use select() cannot use a raised one.
std::uint64_t initial_descriptor_limit();

class Client {
public:
    explicit Client(ClientOptions options = {});
    ~Client();  // shutdown()
    Client(const Client&) = delete;
    Client& operator=(const Client&) = delete;

    void start(HttpRequest request, Completion done);
    // The streaming mode on the same network thread: `handler` gets the
    // events of the exchange in order (see net/stream.h) until the body ends,
    // the transfer fails, the handler returns Stop or `stop` is set.
    void start_stream(HttpRequest request, StreamHandler handler, StreamStop stop);
    // Transfers started and not yet completed and freed (for tests and
    // benchmarks).
    std::size_t in_flight() const;
    // Whether the network thread waits without a timeout, for a request,
    // a stop or shutdown to wake it: nothing runs and libcurl has no timer
    // (for tests).
    bool is_asleep() const;
    // Stops the network thread. Transfers still running are abandoned: their
    // completions are destroyed without being called, and no completion runs
    // after this returns. Requests started later are dropped the same way.
    // The console calls it when it quits, before the owners of pending
    // requests and the repaint target go away.
    void shutdown();

    // The process-wide client every sender uses; created on first use.
    static Client& shared();

private:
    friend class Burst;
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

// While one lives, requests started on the shared client wait in its queue
// without waking the network thread, which takes them all when the last one
// goes. A reply that applies a big list sends thousands of requests and then
// goes on building nodes: the network thread working through them meanwhile
// only competes with it for the allocator and the cores. Requests still go
// out in the order they were started. GUI thread only; nests.
class Burst {
public:
    Burst();
    ~Burst();
    Burst(const Burst&) = delete;
    Burst& operator=(const Burst&) = delete;
};

}  // namespace velk::net
