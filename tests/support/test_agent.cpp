/*
 * Serves HTTP over plain sockets from several threads. The constructor binds and starts one
 * accepting thread; that thread gives each connection its own worker, which reads requests in a
 * loop, picks a streamed or a fixture reply, records the request and then writes the answer. The
 * reply tables, the handlers, the request log and the list of open sockets are shared between the
 * test's thread and the workers, so `mutex_` guards them. `stopping_` is atomic and is polled in
 * every wait, which lets `stop()` end delays and closed gates early before it joins the threads.
 */
#include "support/test_agent.h"

#include <simdjson.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace velk::test {
namespace {

// The cast matters: `std::tolower` is undefined for negative values, which a plain `char` above
// 0x7F may be.
std::string lower(std::string s) {
    for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

// Gives an empty name for a body that is not JSON, is not an object, or has no text member "name";
// `reply_for` takes empty as "not a preset request". The copy into a string is needed because the
// view points into the parser's memory, which goes away here.
std::string preset_of(const std::string& body) {
    simdjson::dom::parser parser;
    simdjson::dom::element doc;
    if (parser.parse(body).get(doc)) return {};
    simdjson::dom::object obj;
    if (doc.get_object().get(obj)) return {};
    std::string_view name;
    if (obj["name"].get_string().get(name)) return {};
    return std::string(name);
}

// `send` may take only part of the data, so this repeats from the first unsent byte. MSG_NOSIGNAL
// turns a client that has hung up into a false return instead of a SIGPIPE that would end the test
// process.
bool send_all(int fd, const std::string& data) {
    std::size_t sent = 0;
    while (sent < data.size()) {
        ssize_t n = ::send(fd, data.data() + sent, data.size() - sent, MSG_NOSIGNAL);
        if (n <= 0) return false;
        sent += static_cast<std::size_t>(n);
    }
    return true;
}

}  // namespace

void TestAgent::on_stream(const std::string& method, const std::string& path, StreamReply reply) {
    std::lock_guard lock(mutex_);
    streams_[{method, path}] = std::move(reply);
}

void TestAgent::set_stream_handler(std::function<std::optional<StreamReply>(const RecordedRequest&)> handler) {
    std::lock_guard lock(mutex_);
    stream_handler_ = std::move(handler);
}

// Tries the handler, then the table with the full path, then the path without its query:
// "/events?since=5" is looked up as it is, then as "/events". No match gives none, and the caller
// goes on to `reply_for`.
std::optional<StreamReply> TestAgent::stream_for(const RecordedRequest& request) {
    std::function<std::optional<StreamReply>(const RecordedRequest&)> handler;
    {
        // Copied under the lock but called outside it, since `mutex_` is not recursive and a
        // handler that calls back into the agent, say `request_count()`, would deadlock. Workers
        // can run the handler at the same time, so it must guard its own state.
        std::lock_guard lock(mutex_);
        handler = stream_handler_;
    }
    if (handler)
        if (auto r = handler(request)) return r;
    std::lock_guard lock(mutex_);
    const auto path = request.path.substr(0, request.path.find('?'));
    for (const auto& key : {std::pair{request.method, request.path}, std::pair{request.method, path}}) {
        auto it = streams_.find(key);
        if (it != streams_.end()) return it->second;
    }
    return std::nullopt;
}

// True means the reply went out as planned, which includes one cut off by `close_mid_stream`; the
// caller checks that flag itself before it reuses the connection. False means a failed write or a
// stop.
bool TestAgent::send_stream(int fd, const StreamReply& reply, bool close_requested) {
    std::string head = "HTTP/1.1 " + std::to_string(reply.status) + " " + reply.reason + "\r\n";
    head += "Content-Type: " + reply.content_type + "\r\n";
    head += "Transfer-Encoding: chunked\r\n";
    if (close_requested) head += "Connection: close\r\n";
    head += "\r\n";
    if (!send_all(fd, head)) return false;
    for (const BodyPiece& piece : reply.pieces) {
        // Waits in steps of a millisecond so that a long delay does not hold up `stop()`. The
        // delay counts from the end of the previous piece's write.
        const auto until = std::chrono::steady_clock::now() + piece.delay;
        while (!stopping_ && std::chrono::steady_clock::now() < until)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        if (stopping_) return false;
        if (piece.bytes.empty()) continue;  // an empty chunk would end the body
        // A chunk starts with its size in hexadecimal: 26 bytes give "1a". 32 characters hold the
        // longest 64-bit size, 16 digits, with the line end and the terminator.
        char size[32];
        std::snprintf(size, sizeof size, "%zx\r\n", piece.bytes.size());
        if (!send_all(fd, size + piece.bytes + "\r\n")) return false;
    }
    if (reply.close_mid_stream) return true;
    // The chunk of size zero is what tells the client that the body is complete.
    return send_all(fd, "0\r\n\r\n");
}

TestAgent::TestAgent() : TestAgent("127.0.0.1", 0) {}

// Throws when the socket cannot be made or bound. The destructor does not run for a constructor
// that throws, so the failure path closes the socket itself. The thread starts last, once the
// members it reads are set.
TestAgent::TestAgent(const std::string& address, std::uint16_t port) : address_(address) {
    listen_fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (listen_fd_ < 0) throw std::runtime_error("test agent: socket");
    int one = 1;
    ::setsockopt(listen_fd_, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(port);
    // `inet_pton` returns 0 for malformed text without setting errno. Clearing it first lets a
    // zero below mean "not an IPv4 address" rather than some older error.
    errno = 0;
    if (::inet_pton(AF_INET, address.c_str(), &addr.sin_addr) != 1 ||
        ::bind(listen_fd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 || ::listen(listen_fd_, SOMAXCONN) != 0) {
        // Saved before `close`, which may overwrite errno.
        const int failure = errno;
        ::close(listen_fd_);
        throw std::runtime_error("test agent: bind " + address + ":" + std::to_string(port) + ": " +
                                 (failure ? std::strerror(failure) : "not an IPv4 address"));
    }
    // With port 0 the kernel picks the port at bind, so the real number has to be read back for
    // `port()` and `base_url()`.
    socklen_t len = sizeof addr;
    ::getsockname(listen_fd_, reinterpret_cast<sockaddr*>(&addr), &len);
    port_ = ntohs(addr.sin_port);
    acceptor_ = std::thread([this] { serve(); });
}

TestAgent::~TestAgent() { stop(); }

// Only the first call does the work; a later one, such as the destructor's after an explicit stop,
// returns at once. The accepting thread is joined before the workers are collected, so no new
// worker can appear after the swap.
void TestAgent::stop() {
    if (stopping_.exchange(true)) return;
    ::shutdown(listen_fd_, SHUT_RDWR);
    ::close(listen_fd_);
    if (acceptor_.joinable()) acceptor_.join();
    std::vector<std::thread> workers;
    {
        std::lock_guard lock(mutex_);
        // Wakes workers blocked in `recv`. The descriptors in the list are still open, because a
        // worker removes and closes its own under this same lock.
        for (int fd : open_fds_) ::shutdown(fd, SHUT_RDWR);
        // Moved out so that the joins below run without the lock: each worker needs `mutex_` to
        // finish.
        workers.swap(workers_);
    }
    for (auto& t : workers)
        if (t.joinable()) t.join();
}

std::string TestAgent::base_url() const { return "http://" + address_ + ":" + std::to_string(port_); }

void TestAgent::on_preset(const std::string& preset, FixtureReply reply) {
    std::lock_guard lock(mutex_);
    presets_[preset] = std::move(reply);
}

// `param` is compared as a whole with the texts from `preset_param_texts`, so it must be written
// the same way, name, equals sign and value. A second call for the same pair replaces the first
// reply.
void TestAgent::on_preset_param(const std::string& preset, const std::string& param, FixtureReply reply) {
    std::lock_guard lock(mutex_);
    preset_params_[{preset, param}] = std::move(reply);
}

void TestAgent::on_path(const std::string& method, const std::string& path, FixtureReply reply) {
    std::lock_guard lock(mutex_);
    paths_[{method, path}] = std::move(reply);
}

void TestAgent::on_other(FixtureReply reply) {
    std::lock_guard lock(mutex_);
    other_ = std::move(reply);
}

void TestAgent::set_handler(std::function<std::optional<FixtureReply>(const RecordedRequest&)> handler) {
    std::lock_guard lock(mutex_);
    handler_ = std::move(handler);
}

// "node-tree.json" becomes the reply for preset "node-tree", and "table/oid=16392.json" the one
// for preset "table" with that parameter. Contents are read now, so later changes on disk have no
// effect. A folder that cannot be opened throws.
void TestAgent::load_fixture_dir(const std::string& dir) {
    const auto read = [](const std::filesystem::path& path) {
        std::ifstream in(path, std::ios::binary);
        std::stringstream ss;
        ss << in.rdbuf();
        return ss.str();
    };
    for (const auto& entry : std::filesystem::directory_iterator(dir)) {
        if (entry.is_directory()) {
            for (const auto& file : std::filesystem::directory_iterator(entry.path()))
                if (file.path().extension() == ".json" && file.path().stem().string().find('=') != std::string::npos)
                    on_preset_param(entry.path().filename().string(), file.path().stem().string(),
                                    FixtureReply{200, "OK", read(file.path())});
            // Folders are done here; without this a folder whose own name ends in ".json" would be
            // read as a file below.
            continue;
        }
        if (entry.path().extension() != ".json") continue;
        on_preset(entry.path().stem().string(), FixtureReply{200, "OK", read(entry.path())});
    }
}

std::vector<RecordedRequest> TestAgent::requests() const {
    std::lock_guard lock(mutex_);
    return requests_;
}

std::size_t TestAgent::request_count() const {
    std::lock_guard lock(mutex_);
    return requests_.size();
}

void TestAgent::clear_requests() {
    std::lock_guard lock(mutex_);
    requests_.clear();
}

// Returns true at once if enough requests are already recorded, false when the time runs out. The
// count starts again after `clear_requests()`. A recorded request may still be waiting for its
// reply.
bool TestAgent::wait_for_requests(std::size_t count, std::chrono::milliseconds limit) const {
    std::unique_lock lock(mutex_);
    return arrived_.wait_for(lock, limit, [&] { return requests_.size() >= count; });
}

void TestAgent::serve() {
    while (!stopping_) {
        int fd = ::accept4(listen_fd_, nullptr, nullptr, SOCK_CLOEXEC);
        if (fd < 0) {
            // `stop()` shuts the listening socket down, which makes the blocked accept fail; the
            // flag tells that from a passing error.
            if (stopping_) return;
            continue;
        }
        int one = 1;
        ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
        // The socket is listed and its worker stored under one lock, so `stop()` finds both or
        // neither. Numbering happens here too: the pre-increment gives the first connection 1.
        // Finished threads stay in `workers_` until `stop()` joins them.
        std::lock_guard lock(mutex_);
        if (stopping_) {
            ::close(fd);
            return;
        }
        open_fds_.push_back(fd);
        workers_.emplace_back([this, fd, connection = ++accepted_] { handle_connection(fd, connection); });
    }
}

// The most specific reply wins: handler, preset with parameter, preset, full path, path without
// query, then `other_`. A preset name with no table entry falls through to the path lookups.
FixtureReply TestAgent::reply_for(const RecordedRequest& request) {
    std::function<std::optional<FixtureReply>(const RecordedRequest&)> handler;
    {
        std::lock_guard lock(mutex_);
        handler = handler_;
    }
    if (handler)
        if (auto r = handler(request)) return *r;
    const std::vector<std::string> params = request.preset.empty() ? std::vector<std::string>{}
                                                                    : preset_param_texts(request.body);
    std::lock_guard lock(mutex_);
    // Goes in the order of the body, so when two parameters both have a reply, the one the client
    // wrote first decides.
    for (const std::string& param : params) {
        auto it = preset_params_.find({request.preset, param});
        if (it != preset_params_.end()) return it->second;
    }
    if (!request.preset.empty()) {
        auto it = presets_.find(request.preset);
        if (it != presets_.end()) return it->second;
    }
    auto path = request.path.substr(0, request.path.find('?'));
    for (const auto& key : {std::pair{request.method, request.path}, std::pair{request.method, path}}) {
        auto it = paths_.find(key);
        if (it != paths_.end()) return it->second;
    }
    return other_;
}

// One pass of the loop serves one request, and the connection stays open for the next unless the
// client asked to close, the reply closes it, or a read or write fails.
void TestAgent::handle_connection(int fd, std::uint64_t connection) {
    // Outlives the loop on purpose: one `recv` may bring the end of this request together with the
    // start of the next, and those bytes must stay for the next pass.
    std::string buffer;
    char chunk[65536];
    bool keep = true;
    while (keep && !stopping_) {
        // Read the head.
        std::size_t head_end;
        while ((head_end = buffer.find("\r\n\r\n")) == std::string::npos) {
            ssize_t n = ::recv(fd, chunk, sizeof chunk, 0);
            // Zero means the peer closed, or `stop()` shut the socket down. A half-read request is
            // dropped without being recorded.
            if (n <= 0) {
                keep = false;
                break;
            }
            buffer.append(chunk, static_cast<std::size_t>(n));
        }
        if (!keep) break;
        RecordedRequest req;
        req.connection = connection;
        // The 4 takes in the blank line that ends the head.
        req.raw_head = buffer.substr(0, head_end + 4);
        std::istringstream head(req.raw_head);
        std::string line;
        std::getline(head, line);
        if (!line.empty() && line.back() == '\r') line.pop_back();
        {
            std::istringstream rl(line);
            rl >> req.method >> req.path;
        }
        // Stays 0 when there is no such header, so the request then has an empty body.
        std::size_t content_length = 0;
        bool close_requested = false;
        while (std::getline(head, line)) {
            if (!line.empty() && line.back() == '\r') line.pop_back();
            if (line.empty()) break;
            auto colon = line.find(':');
            if (colon == std::string::npos) continue;
            std::string name = line.substr(0, colon);
            std::string value = line.substr(colon + 1);
            while (!value.empty() && value.front() == ' ') value.erase(0, 1);
            // Names are compared in lower case but stored as sent. Both checks must come before
            // the moves below empty the strings.
            if (lower(name) == "content-length") content_length = std::stoul(value);
            if (lower(name) == "connection" && lower(value) == "close") close_requested = true;
            req.headers.emplace_back(std::move(name), std::move(value));
        }
        buffer.erase(0, head_end + 4);
        while (buffer.size() < content_length) {
            ssize_t n = ::recv(fd, chunk, sizeof chunk, 0);
            if (n <= 0) {
                keep = false;
                break;
            }
            buffer.append(chunk, static_cast<std::size_t>(n));
        }
        if (!keep) break;
        req.body = buffer.substr(0, content_length);
        buffer.erase(0, content_length);
        req.preset = preset_of(req.body);
        std::optional<StreamReply> stream = stream_for(req);
        // The reply is fixed before the request is recorded. A test that sees the request and then
        // changes a table therefore affects later requests, not this one.
        FixtureReply reply = stream ? FixtureReply{} : reply_for(req);
        {
            std::lock_guard lock(mutex_);
            requests_.push_back(req);
        }
        // Comes before the delay and the gate, so that a test can wait for a request whose reply
        // is still held back.
        arrived_.notify_all();
        if (stream) {
            if (!send_stream(fd, *stream, close_requested) || close_requested || stream->close_mid_stream) break;
            continue;
        }
        if (reply.delay.count() > 0) {
            auto until = std::chrono::steady_clock::now() + reply.delay;
            while (!stopping_ && std::chrono::steady_clock::now() < until)
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        // A gate that is never opened ends with `stop()`, and the check below then leaves without
        // sending anything.
        while (reply.gate && !reply.gate->is_open() && !stopping_)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        if (reply.close_without_reply || stopping_) break;
        std::string out = "HTTP/1.1 " + std::to_string(reply.status) + " " + reply.reason + "\r\n";
        out += "Content-Type: " + reply.content_type + "\r\n";
        out += "Content-Length: " + std::to_string(reply.body.size()) + "\r\n";
        if (close_requested) out += "Connection: close\r\n";
        out += "\r\n";
        out += reply.body;
        if (!send_all(fd, out)) break;
        if (close_requested) break;
    }
    ::shutdown(fd, SHUT_RDWR);
    // Removing and closing happen under one lock. Otherwise the number could be reused by a new
    // socket while still listed, and `stop()` would shut down the wrong one.
    std::lock_guard lock(mutex_);
    open_fds_.erase(std::remove(open_fds_.begin(), open_fds_.end(), fd), open_fds_.end());
    ::close(fd);
}

// simdjson carries an error along the chain, so a broken body or a missing "params" comes out as
// an empty list.
std::vector<std::string> preset_param_texts(const std::string& body) {
    std::vector<std::string> out;
    simdjson::dom::parser parser;
    simdjson::dom::object params;
    if (parser.parse(body)["params"].get_object().get(params)) return out;
    for (const auto field : params) {
        const simdjson::dom::element value = field.value;
        std::string_view text;
        std::uint64_t u = 0;
        std::int64_t i = 0;
        bool b = false;
        // The first type that fits decides. Unsigned comes before signed, so -5 falls through to
        // the signed branch: {"oid":16392,"d":-5,"all":true} gives "oid=16392", "d=-5" and
        // "all=true". A null, an array, an object or a number with a fraction adds nothing.
        if (!value.get_string().get(text))
            out.push_back(std::string(field.key) + "=" + std::string(text));
        else if (!value.get_uint64().get(u))
            out.push_back(std::string(field.key) + "=" + std::to_string(u));
        else if (!value.get_int64().get(i))
            out.push_back(std::string(field.key) + "=" + std::to_string(i));
        else if (!value.get_bool().get(b))
            out.push_back(std::string(field.key) + "=" + (b ? "true" : "false"));
    }
    return out;
}

// Binary mode keeps the bytes as they are on disk. An empty file and a missing one look the same
// to the caller.
std::string read_fixture(const std::string& relative) {
    std::ifstream in(std::string(VELK_FIXTURE_DIR) + "/" + relative, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

// Empty names are dropped, so "a,,b" gives a and b. Blanks are kept as part of a name.
std::set<std::string> preset_list(const char* names) {
    std::set<std::string> out;
    std::string_view rest = names ? names : "";
    while (!rest.empty()) {
        // Without a comma `find` gives npos, which is cut to the length so the rest counts as the
        // last name. For "node-tree,db-list" this is 9, then 7; the second `min` keeps the removal
        // at 7 instead of 8, past the end.
        const std::size_t comma = std::min(rest.find(','), rest.size());
        if (comma > 0) out.emplace(rest.substr(0, comma));
        rest.remove_prefix(std::min(comma + 1, rest.size()));
    }
    return out;
}

}  // namespace velk::test
