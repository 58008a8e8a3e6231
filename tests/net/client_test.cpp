/*
 * Exercises one-shot requests: what goes on the wire, what a reply carries, how failures read, and
 * what happens to completions when a client shuts down. A completion is a callback, so most tests
 * move the sending half of a slot into it and poll the receiving half until a deadline. The
 * agent's record of requests shows the sending side. Tests share one client except the shutdown
 * test, which makes its own because a client starts nothing more once shut down.
 */
#include "net/client.h"

#include "net/oneshot.h"
#include "support/refusing_port.h"
#include "support/test_agent.h"

#include "json/value.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <netinet/in.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

namespace velk::net {
namespace {

using namespace std::chrono_literals;

// Sends one request on the shared client and waits (bounded) for its reply.
Reply exchange(HttpRequest request) {
    auto [sender, receiver] = make_slot<Reply>();
    Client::shared().start(std::move(request), [s = std::move(sender)](Reply r) mutable { s.send(std::move(r)); });
    const auto until = std::chrono::steady_clock::now() + 5s;
    while (std::chrono::steady_clock::now() < until) {
        // The slot keeps the value and poll gives a pointer into it, so the reply is copied out
        // before the receiver goes.
        if (const Reply* r = receiver.poll()) return *r;
        std::this_thread::sleep_for(1ms);
    }
    // A timeout takes the form of a failed reply, so a test that expects success prints this text
    // as the reason.
    return std::unexpected(std::string("test: no reply in time"));
}


TEST(OneShotSlot, YieldsOnceFilledValueOnEveryPollAndDropsLateValues) {
    auto [sender, receiver] = make_slot<int>();
    EXPECT_EQ(receiver.poll(), nullptr);
    EXPECT_TRUE(sender.send(7));
    const int* first = receiver.poll();
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(*first, 7);
    EXPECT_EQ(receiver.poll(), first) << "the same value in the same place on every later poll";
    EXPECT_FALSE(sender.send(8));  // one value only

    // Here the receiver is destroyed first, at the end of the inner braces, and send reports that
    // nobody can take the value.
    auto [late_sender, late_receiver] = make_slot<int>();
    { auto gone = std::move(late_receiver); }
    EXPECT_FALSE(late_sender.send(1));
}

TEST(HttpClient, CarriesStatusReasonAndBodyAndSendsOnlyTheGivenHeaders) {
    test::TestAgent agent;
    agent.on_path("POST", "/x", {201, "Made It", "body text"});
    // A body well above libcurl's 1 MB "Expect: 100-continue" threshold.
    std::string big(2 << 20, 'a');
    Reply r = exchange({1, agent.base_url() + "/x", {"Accept: */*", "Content-type: application/json"}, big});
    ASSERT_TRUE(r) << r.error();
    EXPECT_EQ(r->response.status, 201);
    EXPECT_EQ(r->response.status_text, "Made It");
    EXPECT_EQ(r->response.body, "") << "the text took the bytes";
    ASSERT_TRUE(r->text);
    EXPECT_EQ(*r->text, "body text");

    const auto reqs = agent.requests();
    ASSERT_EQ(reqs.size(), 1u);
    EXPECT_EQ(reqs[0].body.size(), big.size());
    std::vector<std::string> names;
    for (const auto& [name, value] : reqs[0].headers) names.push_back(name);
    // The exact list, in order: the given two keep their spelling, Host and Content-Length are
    // added, and neither Expect nor User-Agent appears although the body is 2 MiB.
    EXPECT_EQ(names, (std::vector<std::string>{"Host", "Accept", "Content-type", "Content-Length"}));
}

// Copies of a reply (as the other tests take) keep no spare capacity, so the
// completion looks at the text as it comes.
// Requests started while bursts are open (nested, as a list reply sends
// them inside a poll that holds one too) all go out once the last closes,
// each with its own reply.
TEST(HttpClient, RequestsOfABurstAllCompleteAfterItCloses) {
    test::TestAgent agent;
    // Echoes the body, so each reply shows which request it belongs to.
    agent.set_handler([](const test::RecordedRequest& r) -> std::optional<test::FixtureReply> {
        return test::FixtureReply{200, "OK", r.body};
    });
    constexpr int kCount = 40;
    std::vector<SlotReceiver<Reply>> replies;
    {
        const Burst outer;
        for (int i = 0; i < kCount; ++i) {
            // Closes at the end of each pass while the outer burst is still open, so the nesting
            // is entered and left 40 times before the last close.
            const Burst inner;
            auto [sender, receiver] = make_slot<Reply>();
            Client::shared().start({1, agent.base_url() + "/b", {}, std::to_string(i)},
                                   [s = std::move(sender)](Reply r) mutable { s.send(std::move(r)); });
            replies.push_back(std::move(receiver));
        }
    }
    // Waited for outside the block, after the outer burst has closed; inside it the requests could
    // still be held back.
    ASSERT_TRUE(agent.wait_for_requests(kCount));
    for (int i = 0; i < kCount; ++i) {
        const Reply* r = nullptr;
        const auto until = std::chrono::steady_clock::now() + 5s;
        while (!(r = replies[i].poll()) && std::chrono::steady_clock::now() < until) std::this_thread::sleep_for(1ms);
        ASSERT_NE(r, nullptr) << i;
        ASSERT_TRUE(*r) << r->error();
        // Receivers were stored in starting order, so replies[17] must read "17".
        EXPECT_EQ((*r)->text, std::to_string(i));
    }
}

TEST(HttpClient, TextLeavesRoomForTheJsonParserToReadItInPlace) {
    test::TestAgent agent;
    agent.on_path("GET", "/j", {200, "OK", R"({"result_code":0,"output":[]})"});
    // -1 means no reply yet, 0 a reply that cannot be parsed in place, 1 one that can. It is
    // shared with the completion, which may outlive the test if the wait runs out.
    auto in_place = std::make_shared<std::atomic<int>>(-1);
    Client::shared().start({0, agent.base_url() + "/j", {}, {}}, [in_place](Reply r) {
        in_place->store(r && r->text && json::Text(*r->text).in_place ? 1 : 0);
    });
    const auto until = std::chrono::steady_clock::now() + 20s;
    while (in_place->load() < 0 && std::chrono::steady_clock::now() < until) std::this_thread::sleep_for(1ms);
    EXPECT_EQ(in_place->load(), 1);
}

TEST(HttpClient, BodyThatIsNotUtf8ArrivesWithoutText) {
    test::TestAgent agent;
    // The length is given because the bytes hold a NUL: without it the string would end after two
    // bytes instead of four.
    agent.on_path("GET", "/bin", {200, "OK", std::string("\xff\xfe\x00z", 4), "application/octet-stream"});
    Reply r = exchange({0, agent.base_url() + "/bin", {}, {}});
    ASSERT_TRUE(r) << r.error();
    EXPECT_EQ(r->response.body, std::string("\xff\xfe\x00z", 4));
    // 0xff never occurs in UTF-8, so no text is made and the bytes stay in the body, the reverse
    // of a text reply, whose body is left empty.
    EXPECT_FALSE(r->text);
}

TEST(HttpClient, TransportFailuresArriveAsTheTransportsText) {
    const test::RefusingPort nobody;
    Reply refused = exchange({1, "http://127.0.0.1:" + std::to_string(nobody.port()) + "/run-preset", {}, "{}"});
    ASSERT_FALSE(refused);
    EXPECT_NE(refused.error().find("127.0.0.1"), std::string::npos) << refused.error();
    // Matches "Connect" and "connect" alike.
    EXPECT_NE(refused.error().find("onnect"), std::string::npos) << refused.error();

    test::TestAgent agent;
    test::FixtureReply hang_up;
    hang_up.close_without_reply = true;
    agent.on_other(hang_up);
    Reply closed = exchange({0, agent.base_url() + "/gone", {}, {}});
    ASSERT_FALSE(closed);
    EXPECT_FALSE(closed.error().empty());

    // Only http and https: an address from outside data cannot reach files.
    Reply file = exchange({0, "file:///etc/passwd", {}, {}});
    ASSERT_FALSE(file);
}

TEST(HttpClient, MethodsGoOutByName) {
    test::TestAgent agent;
    // Each exchange ends before the next starts, so the agent's record follows the method numbers.
    for (std::uint8_t m : {0, 1, 2, 3}) {
        Reply r = exchange({m, agent.base_url() + "/m", {}, {}});
        ASSERT_TRUE(r) << r.error();
    }
    const auto reqs = agent.requests();
    ASSERT_EQ(reqs.size(), 4u);
    EXPECT_EQ(reqs[0].method, "GET");
    EXPECT_EQ(reqs[1].method, "POST");
    EXPECT_EQ(reqs[2].method, "DELETE");
    EXPECT_EQ(reqs[3].method, "PATCH");
    for (const auto& r : reqs) EXPECT_EQ(r.body, "");
}

// What a completion would touch after its owner is gone; it records every
// call and every destruction of the completion, which must come without one.
struct LateProbe {
    std::atomic<int> calls{0};
    std::atomic<int> destroyed{0};
};

// The mark sits behind a shared pointer so that copies of the completion share it: its destructor
// counts once, when the last copy goes, and not for every temporary.
Completion probe_completion(const std::shared_ptr<LateProbe>& probe) {
    struct Mark {
        std::shared_ptr<LateProbe> probe;
        ~Mark() { probe->destroyed.fetch_add(1); }
    };
    auto mark = std::make_shared<Mark>();
    mark->probe = probe;
    return [probe, mark](Reply) { probe->calls.fetch_add(1); };
}

TEST(HttpClient, ShutdownWithSlowRequestsInFlightCallsNoCompletionAndDropsLaterStarts) {
    test::TestAgent agent;
    // Replies take 3 s, so a shutdown that waited for one could not meet the 2 s bound below.
    agent.on_other({200, "OK", "late", "text/plain", 3s});
    auto probe = std::make_shared<LateProbe>();
    {
        Client client;
        for (int i = 0; i < 20; ++i) client.start({0, agent.base_url() + "/slow", {}, {}}, probe_completion(probe));
        // One request at the agent is enough: the other 19 may be at any stage, and shutdown has
        // to release them all the same.
        ASSERT_TRUE(agent.wait_for_requests(1));
        const auto began = std::chrono::steady_clock::now();
        client.shutdown();
        EXPECT_LT(std::chrono::steady_clock::now() - began, 2s) << "shutdown waits for no reply";
        EXPECT_EQ(probe->calls.load(), 0);
        // Read straight after shutdown returns, without a wait, so the release must be complete by
        // then.
        EXPECT_EQ(probe->destroyed.load(), 20) << "every abandoned completion is released";
        client.start({0, agent.base_url() + "/slow", {}, {}}, probe_completion(probe));
        EXPECT_EQ(probe->destroyed.load(), 21) << "a start after shutdown is dropped at once";
        EXPECT_EQ(client.in_flight(), 0u);
        // A second shutdown, and then the destructor, run on a client already shut down; neither
        // may call a completion.
        client.shutdown();
    }
    agent.stop();
    // Checked again with client and agent both gone, when no late reply can come any more.
    EXPECT_EQ(probe->calls.load(), 0);
}

}  // namespace
}  // namespace velk::net
