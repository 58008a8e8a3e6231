#pragma once
// Small helpers for the tree model tests: captured log records, request slots
// filled by hand, and fixture replies decoded into rows.
#include "agent/agent.h"
#include "agent/pending_request.h"
#include "json/reader.h"
#include "log/log.h"
#include "support/log_capture.h"
#include "net/oneshot.h"
#include "net/reply.h"
#include "text/utf8.h"
#include "tree/node.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

namespace velk::tree::testing {

// A node type that counts what the code under test asks of it.
class Counting : public Node {
public:
    explicit Counting(NodeHeader h) : Node(std::move(h)) {}
    void refresh() override { ++refreshes; }
    void poll_panel() override { ++polls; }
    int refreshes = 0;
    int polls = 0;
};

// Log lines as "<target> <message>", filtered as given (warnings by default).
struct LogCapture : test::LogCapture {
    explicit LogCapture(std::string_view filter = "warn") : test::LogCapture(filter, Level::Left) {}
};

inline net::Reply http_reply(long status, std::string body, std::string reason = "OK") {
    net::HttpReply http;
    http.response = net::Response{status, std::move(reason), body};
    if (text::is_valid_utf8(body)) http.text = std::move(body);
    return http;
}

// A request whose reply is already there.
inline agent::PendingRequest answered(std::string name, net::Reply reply) {
    auto [sender, receiver] = net::make_slot<net::Reply>();
    sender.send(std::move(reply));
    return agent::PendingRequest{std::move(name), std::nullopt, std::move(receiver), 1};
}

// A request whose reply has not come yet; the sender end stays with the test.
struct Waiting {
    net::SlotSender<net::Reply> sender;
    agent::PendingRequest request;
};
inline Waiting waiting(std::string name) {
    auto [sender, receiver] = net::make_slot<net::Reply>();
    return {std::move(sender), agent::PendingRequest{std::move(name), std::nullopt, std::move(receiver), 1}};
}

inline std::string envelope(std::string_view output) {
    return std::string(R"({"result_code":0,"output":)") + std::string(output) + "}";
}

}  // namespace velk::tree::testing
