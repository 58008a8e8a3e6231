/*
 * Serves the replies recorded in a demo directory from local HTTP servers: an agent on each
 * address the demo tree names, all on one port, a server for each member folder under "rest", and
 * a chat service that streams one answer in pieces. The constructor reads the fixtures and starts
 * the servers in that order, and throws when a file it needs is unreadable or a port cannot be
 * had. Each handler looks up its reply and records the request as answered or missed. The handlers
 * share those records and the open cursors under mutex_.
 */
#include "support/demo_servers.h"

#include <simdjson.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <map>
#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <stdexcept>

namespace velk::test {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

constexpr std::string_view kChatPath = "/v1/chat/completions";

// Binary mode keeps the bytes as they are on disk, so a reply goes out exactly as it was recorded.
std::string read_file(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) throw std::runtime_error("demo: cannot read " + path.string());
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

// The addresses the demo tree names for its hosts, 127.0.0.1 first. A name
// ("localhost") is served on 127.0.0.1, where it resolves.
std::vector<std::string> host_addresses(const fs::path& tree_file) {
    const std::string text = read_file(tree_file);
    simdjson::dom::parser parser;
    simdjson::dom::element doc;
    if (parser.parse(text).get(doc)) throw std::runtime_error("demo: " + tree_file.string() + " is not JSON");
    std::vector<std::string> out{"127.0.0.1"};
    simdjson::dom::array rows;
    // A tree without an "output" array still gets the one agent on 127.0.0.1.
    if (doc["output"].get_array().get(rows)) return out;
    for (simdjson::dom::element row : rows) {
        std::string_view type;
        std::string_view dns;
        // simdjson's get returns an error code that is true on failure, so a row without a node
        // type, or of another type than a host, is passed over.
        if (row["node_type"].get_string().get(type) || type != "host") continue;
        if (row["info"]["dns_name"].get_string().get(dns)) continue;
        const std::string address(dns);
        if (address.starts_with("127.") && std::ranges::find(out, address) == out.end()) out.push_back(address);
    }
    return out;
}

std::string json_escaped(std::string_view text) {
    std::string out;
    for (char c : text) {
        switch (c) {
            case '"': out += "\\\""; break;
            case '\\': out += "\\\\"; break;
            case '\n': out += "\\n"; break;
            case '\t': out += "\\t"; break;
            case '\r': out += "\\r"; break;
            default:
                // The cast matters where char is signed: a byte of a UTF-8 sequence would be
                // negative there and pass for a control character. With it, such bytes are copied
                // unchanged.
                if (static_cast<unsigned char>(c) < 0x20) {
                    char buf[8];
                    std::snprintf(buf, sizeof buf, "\\u%04x", static_cast<unsigned>(static_cast<unsigned char>(c)));
                    out += buf;
                } else {
                    out += c;
                }
        }
    }
    return out;
}

// One server-sent event: a "data: " line with the JSON, ended by the blank line that tells the
// reader the event is complete.
std::string chat_record(std::string_view content) {
    return R"(data: {"choices":[{"delta":{"content":")" + json_escaped(content) + "\"}}]}\n\n";
}

// The demo's samples are of one day; a chart asks for a range, today's by
// default. They are moved to the day the range ends, at the same times of
// day, so the charts of the default range are drawn.
std::string on_the_asked_day(std::string reply, std::string_view request) {
    simdjson::dom::parser parser;
    simdjson::dom::element body;
    std::string_view finish;
    // A request that is not JSON, or whose end is too short to hold a ten-character date, leaves
    // the reply as recorded.
    if (parser.parse(request.data(), request.size()).get(body) ||
        body["params"]["finish_dt"].get_string().get(finish) || finish.size() < 10)
        return reply;
    // The single space after the colon is part of the match, so a fixture must write its samples
    // that way for them to be moved.
    constexpr std::string_view kKey = R"("dt": ")";
    // The new date is as long as the old one, so the text never shifts while it is searched. With
    // a finish of "2031-02-03 18:00", a sample at "2030-05-06 10:15" becomes "2031-02-03 10:15".
    for (std::size_t at = reply.find(kKey); at != std::string::npos; at = reply.find(kKey, at + kKey.size()))
        if (at + kKey.size() + 10 <= reply.size()) reply.replace(at + kKey.size(), 10, finish.substr(0, 10));
    return reply;
}

// The answer as a chat service streams it: a record for every few words,
// the way tokens arrive, with each code fence a token of its own, then the
// end marker.
std::vector<BodyPiece> chat_pieces(const std::string& answer) {
    std::vector<BodyPiece> pieces;
    std::size_t begin = 0;
    std::string pending;  // the line break after a fence, sent with what follows
    while (begin < answer.size()) {
        std::size_t end;
        // A fence is looked for only where a piece begins. That is enough for one that opens a
        // line, because the word loop below ends its piece after each line break. The rest of the
        // fence's line, such as a language name, goes with it.
        if (answer.compare(begin, 3, "```") == 0) {
            end = answer.find('\n', begin);
            end = end == std::string::npos ? answer.size() : end;
            pieces.push_back({chat_record(pending + answer.substr(begin, end - begin)), 25ms});
            pending = end < answer.size() ? "\n" : "";
            begin = end + pending.size();
            continue;
        }
        end = begin;
        for (int words = 0; words < 3 && end < answer.size(); ++words) {
            // The separator stays with the word before it, so the pieces join up to the original
            // text. "one two three four" is cut after three words into "one two three " and
            // "four".
            end = answer.find_first_of(" \n", end);
            end = end == std::string::npos ? answer.size() : end + 1;
            if (answer[end - 1] == '\n') break;
        }
        pieces.push_back({chat_record(pending + answer.substr(begin, end - begin)), 25ms});
        pending.clear();
        begin = end;
    }
    pieces.push_back({"data: [DONE]\n\n", 0ms});
    return pieces;
}

// The "output" text of a demo reply file, and the number of the cursor its
// "stateful" names.
std::string reply_output(const fs::path& file, std::uint64_t& cursor) {
    // `output` points into the parser's memory, so the text is copied into a string before the
    // parser goes.
    const std::string text = read_file(file);
    simdjson::dom::parser parser;
    simdjson::dom::element doc;
    std::string_view output;
    if (parser.parse(text).get(doc) || doc["output"].get_string().get(output) ||
        doc["stateful"]["Existing"].get_uint64().get(cursor))
        throw std::runtime_error("demo: " + file.string() + " is no cursor reply");
    return std::string(output);
}

std::string where(const std::string& address, std::uint16_t port) {
    return address + ":" + std::to_string(port);
}

}  // namespace

DemoServers::DemoServers(const std::string& demo_dir) : DemoServers(demo_dir, {}) {}

// `held` names the presets whose replies get the never_ gate in serve_agent.
DemoServers::DemoServers(const std::string& demo_dir, std::set<std::string> held)
    : dir_(demo_dir), held_(std::move(held)) {
    agent_addresses_ = host_addresses(fs::path(dir_) / "node-tree.json");
    // One free port on every address: a port free on 127.0.0.1 may be taken
    // on another, so a few ports are tried.
    for (int attempt = 0; attempt < 20 && agents_.empty(); ++attempt) {
        // Local to one attempt: when an address refuses the port, the servers started so far are
        // destroyed with it, and the next attempt begins with a new port.
        std::vector<Peer> started;
        try {
            // Port 0 lets the system pick a free port; the other addresses are then asked for that
            // same number.
            started.push_back({agent_addresses_[0], std::make_unique<TestAgent>(agent_addresses_[0], 0)});
            const std::uint16_t port = started[0].server->port();
            for (std::size_t i = 1; i < agent_addresses_.size(); ++i)
                started.push_back({agent_addresses_[i], std::make_unique<TestAgent>(agent_addresses_[i], port)});
        } catch (const std::runtime_error&) {
            continue;
        }
        agents_ = std::move(started);
    }
    if (agents_.empty())
        throw std::runtime_error("demo: found no port free on all of the agent addresses of the demo tree");
    agent_port_ = agents_[0].server->port();
    // The cursor's header and rows are the outputs of the two replies a
    // cursor's first request and its fetch would give in one go.
    cursors_.header = reply_output(fs::path(dir_) / "sql-cursor-with-hold.json", cursors_.next);
    // Read only because reply_output demands a number; the cursors take theirs from cursors_.next.
    std::uint64_t fetch_id = 0;
    const std::string rows = reply_output(fs::path(dir_) / "sql-cursor-fetch.json", fetch_id);
    for (std::size_t begin = 0; begin < rows.size();) {
        // For the last line find gives npos, which min turns into the end of the text. Blank lines
        // are skipped: "a\n\nb" gives the rows "a" and "b".
        const std::size_t end = std::min(rows.find('\n', begin), rows.size());
        if (end > begin) cursors_.rows.push_back(rows.substr(begin, end - begin));
        begin = end + 1;
    }
    // The handlers read the cursor's header and rows, so they are set only after both are filled
    // in.
    for (Peer& peer : agents_) serve_agent(*peer.server, peer.address);

    std::vector<fs::path> folders;
    if (fs::is_directory(fs::path(dir_) / "rest"))
        for (const auto& entry : fs::directory_iterator(fs::path(dir_) / "rest"))
            if (entry.is_directory()) folders.push_back(entry.path());
    // Directory order is unspecified; sorting starts the members, and lists them in
    // rest_addresses, in the same order on every run.
    std::ranges::sort(folders);
    for (const fs::path& folder : folders) {
        const std::string name = folder.filename().string();
        const std::size_t cut = name.rfind('_');
        const int port = cut == std::string::npos ? 0 : std::atoi(name.c_str() + cut + 1);
        if (port <= 0 || port > 65535) throw std::runtime_error("demo: " + folder.string() + " names no <address>_<port>");
        serve_rest(name.substr(0, cut), static_cast<std::uint16_t>(port), folder.string());
    }
    serve_chat();
}

// The handlers hold `this`, so the servers are stopped before the members they use are destroyed.
DemoServers::~DemoServers() { stop(); }

void DemoServers::stop() {
    for (Peer& peer : agents_) peer.server->stop();
    for (Peer& peer : rest_) peer.server->stop();
    if (chat_) chat_->stop();
}

// Takes mutex_ itself, so no caller may hold it: cursor_reply has let it go by the time
// serve_agent records its answer. For a miss only `what` is kept.
void DemoServers::record(std::string what, std::string body, bool miss, bool from_agent) {
    std::lock_guard lock(mutex_);
    if (miss)
        misses_.push_back(std::move(what));
    else
        answered_.push_back({std::move(what), std::move(body), from_agent});
}

// File names are the keys. "node-tree.json" answers the preset node-tree, while a file in a folder
// named after a preset answers that preset only when a parameter of the request matches the file's
// stem.
DemoAgentReplies::DemoAgentReplies(const std::string& demo_dir) {
    for (const auto& entry : fs::directory_iterator(demo_dir)) {
        if (entry.is_regular_file() && entry.path().extension() == ".json")
            by_preset_[entry.path().stem().string()] = read_file(entry.path());
        const std::string name = entry.path().filename().string();
        if (!entry.is_directory() || name == "rest" || name == "chat") continue;  // the members' and the chat's
        for (const auto& file : fs::directory_iterator(entry.path()))
            if (file.is_regular_file() && file.path().extension() == ".json")
                by_param_[name][file.path().stem().string()] = read_file(file.path());
    }
}

// A reply for one of the request's parameters wins over the preset's general one, and the first
// parameter text with a file decides. The body in the result points into this object's maps, so it
// must not outlive them.
std::optional<DemoAgentReplies::Found> DemoAgentReplies::find(const RecordedRequest& request) const {
    if (request.preset.empty()) return std::nullopt;
    if (const auto folder = by_param_.find(request.preset); folder != by_param_.end())
        for (const std::string& param : preset_param_texts(request.body))
            if (const auto it = folder->second.find(param); it != folder->second.end())
                return Found{request.preset + " " + param, &it->second};
    if (const auto it = by_preset_.find(request.preset); it != by_preset_.end())
        return Found{request.preset, &it->second};
    return std::nullopt;
}

std::optional<DemoAgentReplies::Found> DemoAgentReplies::find(const std::string& preset,
                                                              const std::string& body) const {
    // The preset and the body are all that the other find reads, so the remaining fields keep
    // their defaults.
    RecordedRequest request;
    request.preset = preset;
    request.body = body;
    return find(request);
}

void DemoServers::serve_agent(TestAgent& server, const std::string& address) {
    // Shared ownership keeps the replies alive as long as the handler, and with them the bodies
    // that find points to.
    auto replies = std::make_shared<const DemoAgentReplies>(dir_);
    const std::string at = where(address, server.port());
    server.set_handler([this, replies, at](const RecordedRequest& r) -> std::optional<FixtureReply> {
        // Cursors are tried first: the demo directory holds files named after these presets too,
        // and find would give the same recorded reply to every request.
        if (std::optional<std::string> body = cursor_reply(r)) {
            record(at + " " + r.preset, *body, false, true);
            return FixtureReply{200, "OK", std::move(*body)};
        }
        const std::optional<DemoAgentReplies::Found> found = replies->find(r);
        if (!found) {
            record(at + " " + r.method + " " + r.path + " " + (r.preset.empty() ? "-" : r.preset), {}, true);
            return FixtureReply{404, "Not Found", "no demo reply for this request", "text/plain"};
        }
        // Metrics are matched to the requested day on a copy; the recorded reply stays as it is
        // for the next request.
        std::string body = r.preset == "metrics-data" ? on_the_asked_day(*found->body, r.body) : *found->body;
        record(at + " " + found->what, body, false, true);
        FixtureReply reply{200, "OK", std::move(body)};
        // The request is already recorded as answered here, though its reply waits at the gate.
        // Cursor requests have returned above, so naming them in held_ has no effect.
        if (held_.contains(r.preset)) reply.gate = never_;
        return reply;
    });
}

// Plays the agent's side of a cursor: opening gives a number and the header, each fetch the next
// rows, and closing forgets the number. Any other preset gives nullopt, which sends the caller on
// to the recorded replies.
std::optional<std::string> DemoServers::cursor_reply(const RecordedRequest& request) {
    const bool open = request.preset == "sql-cursor-with-hold";
    const bool fetch = request.preset == "sql-cursor-fetch";
    if (!open && !fetch && request.preset != "sql-cursor-close") return std::nullopt;
    // reply("Existing", 7, "") gives {"result_code":0,"stateful":{"Existing":7},"output":""}.
    const auto reply = [](std::string_view state, std::uint64_t id, std::string_view output) {
        return R"({"result_code":0,"stateful":{")" + std::string(state) + R"(":)" + std::to_string(id) +
               R"(},"output":")" + json_escaped(output) + R"("})";
    };
    // Held to the end, so that requests arriving together get different numbers and two fetches of
    // one cursor never send the same row.
    std::lock_guard lock(mutex_);
    if (open) {
        const std::uint64_t id = cursors_.next++;
        // An entry in `sent` means the cursor is open; its value is how many rows have gone out.
        cursors_.sent[id] = 0;
        return reply("Existing", id, cursors_.header);
    }
    simdjson::dom::parser parser;
    simdjson::dom::element body;
    std::uint64_t id = 0;
    // The number stands under "Existing" in a fetch and under "Close" in a close. One that is
    // missing, was never given out or is already closed gets an error in the body, while the HTTP
    // status stays 200.
    if (parser.parse(request.body).get(body) ||
        body["stateful"][fetch ? "Existing" : "Close"].get_uint64().get(id) || !cursors_.sent.contains(id))
        return R"({"result_code":1,"stateful":"None","output":"ERROR:  cursor is not open"})";
    if (!fetch) {
        cursors_.sent.erase(id);
        return reply("Close", id, "");
    }
    std::uint64_t rows = 0;
    // A fetch that names no usable row count gets none, and the cursor stays where it was.
    if (body["params"]["rows"].get_uint64().get(rows)) rows = 0;
    // A reference, so the position moves in the map itself and the next fetch goes on from there.
    // With five rows, fetches of three give three, then two, then an empty output; the cursor
    // stays open until it is closed.
    std::size_t& sent = cursors_.sent[id];
    std::string output;
    for (; rows > 0 && sent < cursors_.rows.size(); --rows) output += cursors_.rows[sent++] + "\n";
    return reply("Existing", id, output);
}

void DemoServers::serve_rest(const std::string& address, std::uint16_t port, const std::string& dir) {
    std::unique_ptr<TestAgent> server;
    // The folder name fixes this port, so unlike the agents' it cannot be swapped for another when
    // taken; the error says which folder needed it.
    try {
        server = std::make_unique<TestAgent>(address, port);
    } catch (const std::runtime_error& e) {
        throw std::runtime_error("demo: cannot serve the cluster member replies of " + dir + " on " +
                                 where(address, port) + ": " + e.what() +
                                 " (is another program, or another demo, using that port?)");
    }
    auto replies = std::make_shared<std::map<std::string, FixtureReply>>();
    for (const auto& entry : fs::recursive_directory_iterator(dir)) {
        if (!entry.is_regular_file()) continue;
        const fs::path rel = fs::relative(entry.path(), dir);
        const std::string ext = rel.extension().string();
        if (ext != ".json" && ext != ".txt") continue;
        // The path below the folder without its extension is the request path: "map.json" answers
        // "/map". Two files that differ only in extension would claim the same path.
        const std::string path = "/" + (rel.parent_path() / rel.stem()).generic_string();
        (*replies)[path] = FixtureReply{200, "OK", read_file(entry.path()),
                                        ext == ".json" ? "application/json" : "text/plain; charset=utf-8"};
    }
    const std::string at = where(address, port);
    server->set_handler([this, replies, at](const RecordedRequest& r) -> std::optional<FixtureReply> {
        // The query is cut off before the lookup, so "/map?x=1" finds "/map". A method other than
        // GET counts as a miss even when the path has a file.
        const std::string path = r.path.substr(0, r.path.find('?'));
        const auto it = r.method == "GET" ? replies->find(path) : replies->end();
        if (it == replies->end()) {
            record(at + " " + r.method + " " + r.path, {}, true);
            return FixtureReply{404, "Not Found", "no demo reply for this request", "text/plain"};
        }
        record(at + " " + path, it->second.body, false);
        return it->second;
    });
    rest_.push_back({address, std::move(server)});
}

void DemoServers::serve_chat() {
    chat_ = std::make_unique<TestAgent>();
    // The answer is read and cut up once, here, so a missing file fails the constructor and not a
    // later request.
    const std::vector<BodyPiece> pieces = chat_pieces(read_file(fs::path(dir_) / "chat" / "answer.md"));
    // Takes only a POST to the chat path and declines the rest with nullopt; the plain handler
    // below records whatever reaches it as a miss.
    chat_->set_stream_handler([this, pieces](const RecordedRequest& r) -> std::optional<StreamReply> {
        if (r.method != "POST" || r.path != kChatPath) return std::nullopt;
        record("chat " + r.path, {}, false);
        return StreamReply{200, "OK", "text/event-stream", pieces, false};
    });
    chat_->set_handler([this](const RecordedRequest& r) -> std::optional<FixtureReply> {
        record("chat " + r.method + " " + r.path, {}, true);
        return FixtureReply{404, "Not Found", "the demo chat answers POST " + std::string(kChatPath), "text/plain"};
    });
}

std::vector<std::string> DemoServers::rest_addresses() const {
    std::vector<std::string> out;
    for (const Peer& peer : rest_) out.push_back(where(peer.address, peer.server->port()));
    return out;
}

std::string DemoServers::chat_url() const { return chat_->base_url() + std::string(kChatPath); }

std::string DemoServers::settings_toml() const {
    return "[agent]\nhost = \"127.0.0.1\"\nport = " + std::to_string(agent_port_) +
           "\nuser = \"demo\"\npassword = \"demo\"\n\n"
           "# The demo's own chat stand-in; the key is made up and goes nowhere else.\n"
           "[chatbot]\nurl = \"" +
           chat_url() + "\"\nkey = \"demo-key-not-a-real-one\"\nmodel = \"demo-sql-assistant\"\n";
}

std::vector<std::string> DemoServers::misses() const {
    // The list is copied under the lock, so the caller can read it while the handlers add more.
    std::lock_guard lock(mutex_);
    return misses_;
}

std::vector<DemoServers::Answered> DemoServers::answered() const {
    std::lock_guard lock(mutex_);
    return answered_;
}

std::size_t DemoServers::chat_requests() const {
    std::lock_guard lock(mutex_);
    // Relies on the "chat " label that serve_chat gives its records; those of the agents and
    // members start with an address. Requests the chat refused are among the misses and are not
    // counted.
    return static_cast<std::size_t>(std::ranges::count_if(answered_, [](const Answered& a) { return a.what.starts_with("chat "); }));
}

}  // namespace velk::test
