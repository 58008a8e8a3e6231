// The client's connections against servers that keep, close and reset them
// as real ones do: every request goes on the wire once, a connection that
// dies before its reply ends the request as a transport error, reads never
// fail because a server ended an idle connection, and a burst leaves no
// idle connection behind.
#include "net/client.h"

#include "support/keeping_server.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace velk::net {
namespace {

using test::KeepingServer;
using test::KeepingServerOptions;

using namespace std::chrono_literals;

// Replies of requests started together, waited for together.
class Replies {
public:
    void start(Client& client, HttpRequest request) {
        std::size_t index = 0;
        {
            std::lock_guard lock(state_->mutex);
            index = state_->replies.size();
            state_->replies.emplace_back();
        }
        client.start(std::move(request), [state = state_, index](Reply r) {
            std::lock_guard lock(state->mutex);
            state->replies[index] = std::move(r);
            ++state->landed;
            state->changed.notify_all();
        });
    }
    // Every reply, once all came within `limit`; empty otherwise.
    std::vector<Reply> wait(std::chrono::milliseconds limit) {
        std::unique_lock lock(state_->mutex);
        if (!state_->changed.wait_for(lock, limit, [&] { return state_->landed == state_->replies.size(); }))
            return {};
        std::vector<Reply> all;
        for (auto& r : state_->replies) all.push_back(std::move(*r));
        return all;
    }

private:
    struct State {
        std::mutex mutex;
        std::condition_variable changed;
        std::vector<std::optional<Reply>> replies;
        std::size_t landed = 0;
    };
    std::shared_ptr<State> state_ = std::make_shared<State>();
};

// A preset that acts, as the console sends it.
HttpRequest action(const KeepingServer& server, std::size_t i) {
    return {1, server.url("/r/" + std::to_string(i)), {"Content-type: application/json"}, R"({"preset":"kvb-restart"})"};
}

Reply one_reply(Client& client, HttpRequest request) {
    Replies replies;
    replies.start(client, std::move(request));
    std::vector<Reply> all = replies.wait(10s);
    if (all.empty()) return std::unexpected(std::string("test: no reply within 10 s"));
    return std::move(all.front());
}

// A server that resets a kept connection once it has read the next request
// on it in full: a client that reuses connections sends that request again
// on a new one. Requests go one after another, so each could reuse the
// connection of the one before.
TEST(HttpClientConnections, EveryRequestReachesTheServerOnceAndAResetIsReported) {
    struct Case {
        const char* what;
        std::size_t reset_request;
        bool answered;
    };
    for (const Case& c : {Case{"the second request of a connection reset", 2, true},
                          Case{"every request reset", 1, false}}) {
        KeepingServer server({.reset_request = c.reset_request});
        Client client;
        for (std::size_t i = 0; i < 6; ++i) {
            const Reply reply = one_reply(client, action(server, i));
            if (c.answered) {
                ASSERT_TRUE(reply) << c.what << ", request " << i << ": " << reply.error();
                EXPECT_EQ(reply->text, "ok") << c.what;
            } else {
                ASSERT_FALSE(reply) << c.what << ", request " << i;
                EXPECT_NE(reply.error().find("reset"), std::string::npos) << c.what << ": " << reply.error();
            }
            // The reply landed after any copy of the request reached the server.
            EXPECT_EQ(server.received("/r/" + std::to_string(i)), 1u) << c.what << ", request " << i;
        }
    }
}

// Servers end kept connections when they have been idle a while, or after
// every reply: a read sent as one ends, or just after, is answered all the
// same, and goes out once.
TEST(HttpClientConnections, RequestsToServersThatEndTheirConnectionsAreAnswered) {
    struct Case {
        const char* what;
        KeepingServerOptions options;
        std::vector<std::chrono::milliseconds> pauses;  // before each request after the first
    };
    const Case cases[] = {
        {"closed after 1 s idle", {.idle_close = 1000ms}, {900ms, 1000ms, 1100ms}},
        {"Connection: close", {.close_each = true}, {0ms, 0ms, 0ms, 0ms, 0ms}},
    };
    for (const Case& c : cases) {
        KeepingServer server(c.options);
        Client client;
        for (std::size_t i = 0; i <= c.pauses.size(); ++i) {
            if (i > 0) std::this_thread::sleep_for(c.pauses[i - 1]);
            const Reply reply = one_reply(client, {0, server.url("/r/" + std::to_string(i)), {}, {}});
            ASSERT_TRUE(reply) << c.what << ", request " << i << ": " << reply.error();
            EXPECT_EQ(reply->text, "ok") << c.what;
            EXPECT_EQ(server.received("/r/" + std::to_string(i)), 1u) << c.what << ", request " << i;
        }
    }
}

// An agent serves each connection on a worker of its own: none of a
// burst's connections may stay open once it is answered, not even the few
// that libcurl's cache of idle ones would keep.
TEST(HttpClientConnections, ABurstLeavesNoConnectionOpenOnceAnswered) {
    KeepingServer server({});
    Client client;
    Replies replies;
    for (std::size_t i = 0; i < 300; ++i) replies.start(client, {0, server.url("/r/" + std::to_string(i)), {}, {}});
    const std::vector<Reply> all = replies.wait(20s);
    ASSERT_EQ(all.size(), 300u) << "the burst was not answered within 20 s";
    for (const Reply& r : all) ASSERT_TRUE(r) << r.error();
    EXPECT_TRUE(server.wait_for_open_at_most(0, 5s)) << server.connections_open() << " connections stay open";
}

}  // namespace
}  // namespace velk::net
