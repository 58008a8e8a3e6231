#pragma once
// Everything `scripts/demo` serves, so that every panel of the demo tree is
// filled without a real agent, cluster or chat service:
// - the test agent with the demo folder's "<preset>.json" replies, on every
//   address the demo tree names for a host, all on one port (the agent port
//   is the same for every host). Where a real agent's answer depends on what
//   is asked (a role's details by its oid), a folder "<preset>/" holds one
//   reply "<param>=<value>.json" per value (a text as it is, a number in
//   decimal), chosen by the request's "params"; "<preset>.json", when there
//   is one, answers the values the folder has no file for. A single query's
//   cursor is kept as an agent keeps one: "sql-cursor-with-hold" opens a
//   cursor of its own number over the rows of "sql-cursor-fetch.json", each
//   "sql-cursor-fetch" answers the next "rows" of them (none once all were
//   sent), and "sql-cursor-close" closes it;
// - one REST peer per folder "rest/<address>_<port>" of the demo folder (the
//   Patroni and strovel members), each answering GET "/<path>" from the file
//   "<path>.json" or "<path>.txt" below it;
// - a chat-completion stand-in on a free port, streaming the answer of
//   "chat/answer.md" record by record.
// Every request that finds no reply is kept as a miss, so a check can tell
// a panel that asked for something the demo does not serve.
#include "support/test_agent.h"

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace velk::test {

// The test agent's replies of a demo folder: "<preset>.json" by preset and
// "<preset>/<param>=<value>.json" by preset and one of the request's
// parameters, which comes first. The demo servers answer from it, and a check
// of the demo data asks it what a request of the console would get.
class DemoAgentReplies {
public:
    explicit DemoAgentReplies(const std::string& demo_dir);
    struct Found {
        std::string what;  // the preset, and the "<param>=<value>" that chose the reply
        const std::string* body;
    };
    std::optional<Found> find(const RecordedRequest& request) const;
    // The same for a run-preset body (its "name" and "params").
    std::optional<Found> find(const std::string& preset, const std::string& body) const;
    // The reply by preset alone, for a check that changes it.
    std::string& by_preset(const std::string& preset) { return by_preset_[preset]; }

private:
    std::map<std::string, std::string> by_preset_;
    std::map<std::string, std::map<std::string, std::string>> by_param_;
};

class DemoServers {
public:
    // Starts every server; a port that cannot be bound throws a
    // std::runtime_error naming the address, the port and what it is for.
    explicit DemoServers(const std::string& demo_dir);
    // The same, with the agent's replies to the presets of `held` kept back
    // until the servers stop, as an agent busy with long queries keeps them:
    // for trying what the console does while requests hang.
    DemoServers(const std::string& demo_dir, std::set<std::string> held);
    ~DemoServers();
    DemoServers(const DemoServers&) = delete;
    DemoServers& operator=(const DemoServers&) = delete;

    std::uint16_t agent_port() const { return agent_port_; }
    const std::vector<std::string>& agent_addresses() const { return agent_addresses_; }
    // "127.0.0.1:8009" and so on, in folder order.
    std::vector<std::string> rest_addresses() const;
    std::string chat_url() const;

    // The console's settings file for the demo: [agent] at 127.0.0.1 and
    // [chatbot] at the stand-in, with a made-up key.
    std::string settings_toml() const;

    // "<address>:<port> <method> <path> [<preset>]" of every request that
    // got a 404 because nothing in the demo folder answers it.
    std::vector<std::string> misses() const;
    // Every request that was answered, as "<address>:<port> <preset or path>",
    // with the body it got.
    struct Answered {
        std::string what;
        std::string body;
        bool from_agent = false;  // a run-preset reply of the test agent
    };
    std::vector<Answered> answered() const;
    std::size_t chat_requests() const;

    void stop();

private:
    // The open cursors of single queries: number, and how many of the demo's
    // rows each has sent.
    struct Cursors {
        std::string header;  // the output that opens a cursor
        std::vector<std::string> rows;  // the lines a cursor fetches, in order
        std::uint64_t next = 0;
        std::map<std::uint64_t, std::size_t> sent;
    };
    std::optional<std::string> cursor_reply(const RecordedRequest& request);
    struct Peer {
        std::string address;
        std::unique_ptr<TestAgent> server;
    };
    void serve_agent(TestAgent& server, const std::string& address);
    void serve_rest(const std::string& address, std::uint16_t port, const std::string& dir);
    void serve_chat();
    void record(std::string what, std::string body, bool miss, bool from_agent = false);

    std::string dir_;
    std::set<std::string> held_;  // set before any server starts
    std::shared_ptr<ReplyGate> never_ = std::make_shared<ReplyGate>();
    std::uint16_t agent_port_ = 0;
    std::vector<std::string> agent_addresses_;
    std::vector<Peer> agents_;
    std::vector<Peer> rest_;
    std::unique_ptr<TestAgent> chat_;
    mutable std::mutex mutex_;
    std::vector<std::string> misses_;
    std::vector<Answered> answered_;
    Cursors cursors_;  // under `mutex_`
};

}  // namespace velk::test
