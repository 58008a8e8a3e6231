/*
 * Runs the login against a local test server, from the two requests it sends to what the form
 * shows. `login` sends the status and login presets, and `poll_login`, called once per frame,
 * takes the reply and updates the ticket, the messages and the login window. The tests separate
 * replies that arrive but give no ticket, which empty the old one, from HTTP and transport
 * failures, which keep it. A failure stays visible until the next login replaces it.
 */
#include "agent/login.h"

#include "support/repaint_counter.h"
#include "support/log_capture.h"
#include "support/reply_wait.h"
#include "support/test_agent.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <thread>

namespace velk::agent {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;
using State = LoginIndicator::State;

struct Login : ::testing::Test {
    test::TestAgent server;
    Agent agent;
    test::RepaintCounter repaints;

    Login() {
        agent.host = "127.0.0.1";
        agent.port = server.port();
        agent.user = "alice";
        // The agent starts without a repaint context, and the tests dereference this one for every
        // `login` call.
        agent.repaint_ctx = repaints.context();
        // Every login also asks for the agent's status, so it is answered here and the tests need
        // to set up only the login preset.
        server.on_preset("velk-agent-status", {200, "OK", R"({"result_code":0,"output":"1.4.2"})"});
    }

    // Polls the way the form does, frame after frame, until the login is no longer pending.
    LoginIndicator settle() {
        // The deadline turns a login that never finishes into a `Pending` result that fails the
        // caller's check, instead of a test that hangs.
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(5);
        LoginIndicator out = poll_login(agent);
        while (out.state == State::Pending && std::chrono::steady_clock::now() < until) {
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
            out = poll_login(agent);
        }
        return out;
    }

    // Both requests go out at once on fresh connections: their accept order is their sending order.
    std::vector<std::string> presets_in_sending_order() {
        auto requests = server.requests();
        // The server may record the two requests in either order, so they are sorted by
        // connection. The stable sort keeps the recorded order within one connection.
        std::stable_sort(requests.begin(), requests.end(),
                         [](const auto& a, const auto& b) { return a.connection < b.connection; });
        std::vector<std::string> out;
        for (const auto& r : requests) out.push_back(r.preset);
        return out;
    }

    std::string login_body_sent() {
        // Waits for both requests, since the login may be recorded second. If it is not found, the
        // empty string returned fails the caller's comparison.
        EXPECT_TRUE(server.wait_for_requests(2));
        for (const auto& r : server.requests())
            if (r.preset == "velk-login") return r.body;
        return {};
    }
};

TEST_F(Login, BodyCarriesUserAndPasswordOnlyWhenSetAndNeverATicket) {
    struct Case {
        std::string password;
        std::string ticket;
        std::string body;
    };
    const Case cases[] = {
        {"", "",
         R"({"name":"velk-login","conn_str":{"host":"127.0.0.1","port":6000,"dbname":"velk","user":"alice"}})"},
        {"p\"w", "held",
         R"({"name":"velk-login","conn_str":{"host":"127.0.0.1","port":6000,"dbname":"velk","user":"alice","password":"p\"w"}})"},
    };
    server.on_preset("velk-login", {200, "OK", R"({"result_code":0,"output":{"login_ticket":"t"}})"});
    // Differs from the HTTP port the server listens on, so the body shows which of the two ports
    // goes into `conn_str`.
    agent.kvb_port = 6000;
    for (const Case& c : cases) {
        // Without this, the wait for two requests would already be met by those of the previous
        // row.
        server.clear_requests();
        agent.password = c.password;
        // The second row holds a ticket while logging in, and its expected body has no trace of
        // it.
        agent.ticket = c.ticket;
        agent.login(*agent.repaint_ctx);
        EXPECT_EQ(login_body_sent(), c.body);
        EXPECT_THAT(presets_in_sending_order(), ElementsAre("velk-agent-status", "velk-login"));
        // Lets this login finish before the next row clears the record and sends again.
        settle();
    }
    // Only the last row's two requests are left here, because each row begins by clearing the
    // record.
    for (const auto& r : server.requests()) {
        EXPECT_EQ(r.path, "/run-preset");
        // From the bytes as received: the request line and exactly these
        // headers in this order, none added by the HTTP library (no Expect).
        EXPECT_EQ(r.raw_head, "POST /run-preset HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(server.port()) +
                                  "\r\nAccept: */*\r\nContent-type: application/json\r\nContent-Length: " +
                                  std::to_string(r.body.size()) + "\r\n\r\n");
        if (r.preset == "velk-agent-status") {
            EXPECT_EQ(r.body, R"({"name":"velk-agent-status"})");
        }
    }
}

TEST_F(Login, SuccessStoresTheTicketAppendsOkAndClosesTheLoginWindow) {
    server.on_preset("velk-login", {200, "OK", R"({"result_code":0,"output":{"login_ticket":"tk-1","other":1}})"});
    agent.ticket = "old";
    // Two rounds show that a repeated login works from the state the first one left: the window is
    // opened again by hand, and each round adds exactly one message.
    for (int round = 1; round <= 2; ++round) {
        agent.login_open = true;
        agent.login(*agent.repaint_ctx);
        EXPECT_EQ(settle().state, State::Idle);
        EXPECT_EQ(agent.ticket, "tk-1");
        EXPECT_FALSE(agent.login_open);
        EXPECT_FALSE(agent.login_request.has_value());
        ASSERT_EQ(agent.messages.size(), static_cast<std::size_t>(round)) << "one OK per login";
    }
    EXPECT_EQ(agent.messages.back(), (Message{"OK", 0}));
    EXPECT_GT(repaints.load(), 0);

    // The positional form of the ticket is read as well.
    server.on_preset("velk-login", {200, "OK", R"({"result_code":0,"output":["tk-2"]})"});
    agent.login(*agent.repaint_ctx);
    EXPECT_EQ(settle().state, State::Idle);
    EXPECT_EQ(agent.ticket, "tk-2");
}

TEST_F(Login, ReplyFailuresEmptyTheTicketAndStayShownUntilTheNextLogin) {
    struct Case {
        std::string body;
        std::string error;  // as logged after "LoginTicket: parse error: "
        std::string shown;  // after "velk-login -> "
    };
    // All of these come with HTTP status 200 and still give no ticket. An object wrapped in a JSON
    // string is refused, not parsed a second time. An empty `error` marks the row whose text comes
    // from the JSON reader and is checked only for being there.
    const Case cases[] = {
        {R"({"result_code":1,"output":"\"wrong password\""})", "wrong password", "wrong password"},
        {"not json", "", ""},
        {R"({"output":{"login_ticket":"t"}})", "No result code", "No result code"},
        {R"({"result_code":"0","output":{"login_ticket":"t"}})", "No result code", "No result code"},
        {R"({"result_code":0})", "missing field `output`", "missing field `output`"},
        {R"({"result_code":0,"output":{"ticket":"t"}})", "missing field `login_ticket`",
         "missing field `login_ticket`"},
        {R"({"result_code":0,"output":"{\"login_ticket\":\"t\"}"})",
         R"(invalid type: string "{"login_ticket":"t"}", expected struct LoginTicket)",
         R"(invalid type: string "{"login_ticket":"t"}", expected struct LoginTicket)"},
        // HTTP 200 with bytes that are not UTF-8 is no login either.
        {"{\"result_code\":0,\"output\":{\"login_ticket\":\"\xFF\"}}", "reply body is not valid UTF-8",
         "reply body is not valid UTF-8"},
    };
    for (const Case& c : cases) {
        server.on_preset("velk-login", {200, "OK", c.body});
        // An old ticket is put in place for each row, so that its removal can be seen.
        agent.ticket = "old";
        agent.login_open = false;
        test::LogCapture logs{"velk::agent=error"};
        agent.login(*agent.repaint_ctx);
        const LoginIndicator shown = settle();
        ASSERT_EQ(shown.state, State::Failed) << c.body;
        EXPECT_EQ(shown.name, "velk-login");
        const auto lines = logs.lines();
        // One failure writes two lines: first the decoder's, naming the type it wanted, then the
        // login's, naming the preset.
        ASSERT_EQ(lines.size(), 2u) << c.body;
        if (c.error.empty()) {
            EXPECT_FALSE(shown.detail.empty()) << "the JSON reader's message";
            EXPECT_EQ(lines[0], "ERROR velk::agent LoginTicket: parse error: " + std::string(shown.detail));
        } else {
            EXPECT_EQ(shown.detail, c.shown);
            EXPECT_EQ(lines[0], "ERROR velk::agent LoginTicket: parse error: " + c.error);
        }
        EXPECT_EQ(lines[1], "ERROR velk::agent velk-login -> " + std::string(shown.detail));
        EXPECT_EQ(agent.ticket, "");
        // Only a successful login appends a message; a refusal is reported through the indicator
        // alone.
        EXPECT_THAT(agent.messages, IsEmpty());
        EXPECT_FALSE(agent.login_open);

        // Later frames show the same error and log nothing more.
        const std::string detail(shown.detail);
        const LoginIndicator again = poll_login(agent);
        EXPECT_EQ(again.state, State::Failed);
        EXPECT_EQ(again.detail, detail);
        EXPECT_EQ(logs.lines().size(), 2u);
    }
}

TEST_F(Login, HttpAndTransportFailuresKeepTheTicket) {
    agent.ticket = "held";
    {
        // The reason phrase holds real backslashes before its quotes. The indicator shows it
        // unescaped, while the log gets the status number instead, and the body "boom" appears in
        // neither.
        server.on_preset("velk-login", {500, "Internal \\\"Server\\\" Error", "boom"});
        test::LogCapture logs{"velk::agent=error"};
        agent.login(*agent.repaint_ctx);
        const LoginIndicator shown = settle();
        ASSERT_EQ(shown.state, State::Failed);
        EXPECT_EQ(shown.detail, "Internal \"Server\" Error");
        // A single line, because a 500 reply never gets as far as decoding a ticket.
        EXPECT_THAT(logs.lines(), ElementsAre("ERROR velk::agent velk-login -> get_login - 500"));
        EXPECT_EQ(poll_login(agent).detail, "Internal \"Server\" Error");
        EXPECT_EQ(logs.lines().size(), 1u);
    }
    {
        test::FixtureReply closed;
        closed.close_without_reply = true;
        server.on_preset("velk-login", closed);
        test::LogCapture logs{"velk::agent=error"};
        agent.login(*agent.repaint_ctx);
        const LoginIndicator shown = settle();
        ASSERT_EQ(shown.state, State::Failed);
        // The wording comes from the transport, so it is checked only for being there and for
        // matching the log line.
        EXPECT_FALSE(shown.detail.empty());
        EXPECT_THAT(logs.lines(), ElementsAre("ERROR velk::agent velk-login -> " + std::string(shown.detail)));
    }
    // Neither failure says anything about the session, so the ticket from before both attempts is
    // still held.
    EXPECT_EQ(agent.ticket, "held");
    EXPECT_THAT(agent.messages, IsEmpty());

    // The next login replaces the failed request.
    server.on_preset("velk-login", {200, "OK", R"({"result_code":0,"output":{"login_ticket":"new"}})"});
    agent.login(*agent.repaint_ctx);
    EXPECT_EQ(settle().state, State::Idle);
    EXPECT_EQ(agent.ticket, "new");
}

TEST_F(Login, ASecondLoginDropsTheFirstReply) {
    // Atomic because the handler may run on a thread other than the test's.
    std::atomic<int> logins{0};
    server.set_handler([&](const test::RecordedRequest& r) -> std::optional<test::FixtureReply> {
        if (r.preset != "velk-login") return std::nullopt;
        // The first login is answered 300 ms late, so the second one's reply can overtake it.
        if (logins++ == 0)
            return test::FixtureReply{200, "OK", R"({"result_code":0,"output":{"login_ticket":"first"}})",
                                      "application/json", std::chrono::milliseconds(300)};
        return test::FixtureReply{200, "OK", R"({"result_code":0,"output":{"login_ticket":"second"}})"};
    });
    agent.login(*agent.repaint_ctx);
    // Both requests of the first login must be in before the second starts; otherwise the second
    // could be counted as login 0 and get the slow reply.
    ASSERT_TRUE(server.wait_for_requests(2));
    agent.login(*agent.repaint_ctx);
    EXPECT_EQ(settle().state, State::Idle);
    EXPECT_EQ(agent.ticket, "second");
    // Polling again makes sense only after the late reply has come in, as it could not have
    // replaced the ticket before that.
    ASSERT_TRUE(test::wait_for_transfers_done()) << "the first reply came and went";
    EXPECT_EQ(poll_login(agent).state, State::Idle);
    EXPECT_EQ(agent.ticket, "second");
    // One message for two logins: the dropped reply adds no OK.
    EXPECT_EQ(agent.messages.size(), 1u);
}

}  // namespace
}  // namespace velk::agent
