/*
 * Checks the REST sender against a local test server, and the rotation of a connection pool in
 * memory. A send fills the caller's optional with a pending request, and the tests wait for its
 * reply before looking at what the server recorded. The pool test also swaps the process-wide log
 * observer and level, and has to put both back.
 */
#include "agent/rest.h"

#include "log/log.h"
#include "support/reply_wait.h"
#include "support/test_agent.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace velk::agent {
namespace {

TEST(RestSender, EveryMethodCarriesTheTwoHeadersAndAnEmptyBody) {
    test::TestAgent server;
    server.on_path("GET", "/cluster", {200, "OK", R"({"members":[]})"});
    // Declared before the repaint context, whose callback refers to it, and atomic because that
    // callback may run on another thread.
    std::atomic<int> repaints{0};
    net::RepaintContext repaint([&] { ++repaints; });
    // The order is the sender's numbering: 0 is GET, 1 POST, 2 DELETE and 3 PATCH.
    const char* names[] = {"GET", "POST", "DELETE", "PATCH"};
    for (std::uint8_t method = 0; method < 4; ++method) {
        SCOPED_TRACE(names[method]);
        std::optional<PendingRequest> field;
        send_rest_request(server.base_url(), repaint, method, "cluster", field);
        ASSERT_TRUE(field);
        EXPECT_EQ(field->name, "cluster");
        EXPECT_EQ(field->method, method);
        const net::Reply* reply = test::wait_for_reply(*field);
        ASSERT_NE(reply, nullptr);
        ASSERT_TRUE(reply->has_value());
        // Only GET is registered for this path. The 404 of the others still counts as a reply, not
        // as a transport error.
        EXPECT_EQ((*reply)->response.status, method == 0 ? 200 : 404);
        const auto req = server.requests().back();
        EXPECT_EQ(req.method, names[method]);
        EXPECT_EQ(req.path, "/cluster");
        EXPECT_EQ(req.body, "");
        std::vector<std::string> headers;
        for (const auto& [name, value] : req.headers) headers.push_back(name + ": " + value);
        // The transport's own Host (and Content-Length where a body is posted) around our two.
        ASSERT_GE(headers.size(), 3u);
        EXPECT_EQ(headers[0], "Host: 127.0.0.1:" + std::to_string(server.port()));
        EXPECT_EQ(headers[1], "Accept: */*");
        EXPECT_EQ(headers[2], "Content-Type: application/json");
        for (std::size_t i = 3; i < headers.size(); ++i) EXPECT_EQ(headers[i], "Content-Length: 0");
    }
    // A repaint may be counted slightly after its reply is seen, so the total is waited for.
    EXPECT_TRUE(test::wait_until([&] { return repaints.load() >= 4; })) << repaints.load();
}

TEST(RestSender, JoinsBaseAndPathWithOneSlashAsGiven) {
    test::TestAgent server;
    net::RepaintContext repaint([] {});
    std::optional<PendingRequest> field;
    send_rest_request(server.base_url(), repaint, 0, "leader?node=3", field);
    // Waiting here keeps the first request from being replaced in `field` while still under way,
    // and fixes the order of the records.
    ASSERT_NE(test::wait_for_reply(*field), nullptr);
    send_rest_request(server.base_url() + "/", repaint, 0, "map", field);
    ASSERT_NE(test::wait_for_reply(*field), nullptr);
    const auto reqs = server.requests();
    ASSERT_EQ(reqs.size(), 2u);
    EXPECT_EQ(reqs[0].path, "/leader?node=3");
    EXPECT_EQ(reqs[1].path, "//map");  // a trailing slash of the base is not trimmed
}

TEST(ConnPool, RotatesAndCountsAttempts) {
    std::vector<std::string> lines;
    auto previous = log::set_observer([&](const log::Record& r) {
        if (r.target == "velk::agent") lines.emplace_back(r.message);
    });
    log::init("velk::agent=warn", "never");

    // Starts on the last of three addresses, so the first step wraps from 2 to 0 and two more lead
    // back to 2.
    ConnPool three{{"a", "b", "c"}, 2, 0};
    three.next();
    EXPECT_EQ(three.current, 0u);
    EXPECT_EQ(three.address(), "a");
    three.next();
    three.next();
    EXPECT_EQ(three.current, 2u);
    EXPECT_EQ(three.attempts, 3u);
    three.next();
    EXPECT_EQ(three.attempts, 4u);  // counts on until the caller resets it

    ConnPool one{{"only"}, 0, 0};
    one.next();
    EXPECT_EQ(one.current, 0u);
    EXPECT_EQ(one.attempts, 1u);

    // Drops whatever the earlier pools logged, so the comparison below sees the empty pool's line
    // alone.
    lines.clear();
    ConnPool empty;
    // An index beyond the end must be brought back to 0, and `address` must give an empty string
    // instead of indexing an empty list.
    empty.current = 5;
    empty.next();
    EXPECT_EQ(empty.current, 0u);
    EXPECT_EQ(empty.attempts, 1u);
    EXPECT_EQ(empty.address(), "");
    EXPECT_EQ(lines, (std::vector<std::string>{"New Current: 0"}));

    log::init("", "never");
    log::set_observer(previous);
}

}  // namespace
}  // namespace velk::agent
