#pragma once
// The test agent: a real HTTP/1.1 server on 127.0.0.1 with a free port. It
// keeps every request's raw bytes (head and body, so header order can be
// checked) and answers from a table of fixture replies, by preset name for
// run-preset requests and by method and path otherwise. A reply can be
// delayed, carry any status and reason phrase, any body bytes (not JSON, not
// UTF-8), or be replaced by closing the connection.
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace velk::test {

struct RecordedRequest {
    std::string raw_head;  // request line and headers as received, CRLFs included
    std::string method;
    std::string path;
    std::vector<std::pair<std::string, std::string>> headers;  // in the order sent
    std::string body;
    std::string preset;  // the "name" member of a run-preset body, if any
    // Accept order of the connection it came on, from 1. Requests sent at once
    // on fresh connections keep their sending order here, while the order of
    // `requests()` follows whichever connection's thread read first.
    std::uint64_t connection = 0;
};

// Holds a reply until the test opens it, so a test can look at a request
// while it is still out however slowly the machine runs, instead of racing a
// delay. Share one gate between replies to release them together.
class ReplyGate {
public:
    void open() { open_ = true; }
    bool is_open() const { return open_; }

private:
    std::atomic<bool> open_{false};
};

struct FixtureReply {
    int status = 200;
    std::string reason = "OK";
    std::string body;
    std::string content_type = "application/json";
    std::chrono::milliseconds delay{0};
    bool close_without_reply = false;
    std::shared_ptr<ReplyGate> gate{};  // if set, the reply waits (after `delay`) until it opens
};

// A streamed reply: the head, then the body in pieces, as the chunks of a
// chunked reply, each on its own write after its delay. With
// `close_mid_stream` the connection closes after the last piece instead of
// ending the body.
struct BodyPiece {
    std::string bytes;
    std::chrono::milliseconds delay{0};
};

struct StreamReply {
    int status = 200;
    std::string reason = "OK";
    std::string content_type = "text/event-stream";
    std::vector<BodyPiece> pieces;
    bool close_mid_stream = false;
};

class TestAgent {
public:
    TestAgent();  // binds 127.0.0.1 on a free port and starts serving
    // Binds a loopback address of the caller's choice ("127.0.0.2") and a
    // fixed port (0: a free one), for peers whose port the console fixes.
    TestAgent(const std::string& address, std::uint16_t port);
    ~TestAgent();
    TestAgent(const TestAgent&) = delete;
    TestAgent& operator=(const TestAgent&) = delete;

    std::uint16_t port() const { return port_; }
    std::string base_url() const;

    // Replies for run-preset requests by preset name.
    void on_preset(const std::string& preset, FixtureReply reply);
    // A reply for the run-preset requests of `preset` whose "params" hold
    // `param` ("oid=16392", as `preset_param_texts` writes it); it comes
    // before the preset's reply by name.
    void on_preset_param(const std::string& preset, const std::string& param, FixtureReply reply);
    // Replies by method and path ("GET", "/cluster").
    void on_path(const std::string& method, const std::string& path, FixtureReply reply);
    // Any request not matched above; default: 404 "Not Found".
    void on_other(FixtureReply reply);
    // A handler that runs first; returning a reply overrides the tables.
    void set_handler(std::function<std::optional<FixtureReply>(const RecordedRequest&)> handler);

    // Streamed replies by method and path, and a handler that runs before
    // them; both come before every fixture reply above.
    void on_stream(const std::string& method, const std::string& path, StreamReply reply);
    void set_stream_handler(std::function<std::optional<StreamReply>(const RecordedRequest&)> handler);

    // Loads "<preset>.json" files of a fixture folder as 200 replies, and
    // the files "<param>=<value>.json" of its folders "<preset>/" as the
    // replies for that parameter's value.
    void load_fixture_dir(const std::string& dir);

    std::vector<RecordedRequest> requests() const;
    std::size_t request_count() const;
    void clear_requests();
    // Waits (bounded) until at least `count` requests have arrived.
    bool wait_for_requests(std::size_t count, std::chrono::milliseconds limit = std::chrono::seconds(20)) const;

    void stop();

private:
    void serve();
    void handle_connection(int fd, std::uint64_t connection);
    std::optional<StreamReply> stream_for(const RecordedRequest& request);
    bool send_stream(int fd, const StreamReply& reply, bool close_requested);
    FixtureReply reply_for(const RecordedRequest& request);

    int listen_fd_ = -1;
    std::string address_ = "127.0.0.1";
    std::uint16_t port_ = 0;
    std::atomic<bool> stopping_{false};
    std::thread acceptor_;
    mutable std::mutex mutex_;
    mutable std::condition_variable arrived_;
    std::vector<std::thread> workers_;
    std::vector<int> open_fds_;
    std::uint64_t accepted_ = 0;
    std::vector<RecordedRequest> requests_;
    std::map<std::string, FixtureReply> presets_;
    std::map<std::pair<std::string, std::string>, FixtureReply> preset_params_;
    std::map<std::pair<std::string, std::string>, FixtureReply> paths_;
    FixtureReply other_{404, "Not Found", "", "text/plain", {}, false};
    std::function<std::optional<FixtureReply>(const RecordedRequest&)> handler_;
    std::map<std::pair<std::string, std::string>, StreamReply> streams_;
    std::function<std::optional<StreamReply>(const RecordedRequest&)> stream_handler_;
};

// Reads a fixture file from tests/fixtures (relative path), empty if missing.
std::string read_fixture(const std::string& relative);

// "<param>=<value>" of every text, number or boolean member of a run-preset
// body's "params", in body order: a text as it is, a number in decimal.
std::vector<std::string> preset_param_texts(const std::string& body);

// The presets of a comma-separated list, as the servers' holding variables
// name them; none for null.
std::set<std::string> preset_list(const char* names);

}  // namespace velk::test
