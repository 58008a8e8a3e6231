/*
 * Runs streaming POSTs on the shared client against a scripted local agent and checks which events
 * reach the handler, and in what order. A stream that runs its course gives a head, then non-empty
 * pieces, then one empty piece; a failure event takes the place of that last piece when the
 * transfer breaks. The handler stores events in a recorder under its mutex, and the test thread
 * waits on the recorder before it locks and reads them. The handler keeps a plain pointer to the
 * recorder, so the recorder has to outlive the stream.
 */
#include "net/client.h"

#include "support/refusing_port.h"
#include "support/test_agent.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

namespace velk::net {
namespace {

using namespace std::chrono_literals;

// What a stream handed its handler, kept for the test thread.
struct Recorder {
    std::mutex mutex;
    std::condition_variable changed;
    std::vector<StreamEvent> events;
    bool ended = false;  // the end of the body or a failure came
    // The default -1 matches no event, because the index compared with it is at least 0; 0 stops
    // at the head.
    int stop_after = -1;  // return Stop from the event with this index

    StreamHandler handler() {
        return [this](StreamEvent&& e) {
            std::lock_guard lock(mutex);
            // Worked out before the move below, which leaves the event unfit to inspect. A piece
            // with no bytes marks the end of the body, while a head never counts as an end.
            const bool end = std::holds_alternative<StreamFailure>(e) ||
                             (std::holds_alternative<StreamPiece>(e) && std::get<StreamPiece>(e).bytes.empty());
            events.push_back(std::move(e));
            ended = ended || end;
            // Notified with the lock held, so a waiting test cannot wake and destroy the recorder
            // while the handler still uses it.
            changed.notify_all();
            // The event just stored has index size - 1: after the first push the size is 1, the
            // index is 0, and a stop_after of 0 returns Stop.
            return static_cast<int>(events.size()) - 1 == stop_after ? StreamControl::Stop : StreamControl::Continue;
        };
    }
    bool wait_end(std::chrono::milliseconds limit = 5s) {
        std::unique_lock lock(mutex);
        return changed.wait_for(lock, limit, [&] { return ended; });
    }
    // True once at least n events came, for streams that are stopped and so never set the end
    // flag.
    bool wait_count(std::size_t n, std::chrono::milliseconds limit = 5s) {
        std::unique_lock lock(mutex);
        return changed.wait_for(lock, limit, [&] { return events.size() >= n; });
    }
    // Takes the mutex itself, so call it before locking the recorder; the mutex is not recursive
    // and a second lock on the same thread would hang or worse.
    std::string body() {
        std::lock_guard lock(mutex);
        std::string out;
        for (const auto& e : events)
            if (const auto* p = std::get_if<StreamPiece>(&e)) out += p->bytes;
        return out;
    }
};

HttpRequest post(const std::string& url) {
    return {1, url, {"Content-Type: application/json", "Authorization: Bearer k"}, "{}"};
}

TEST(HttpStream, HeadThenPiecesInOrderThenAnEmptyPiece) {
    test::TestAgent agent;
    agent.on_stream("POST", "/chat", {200, "OK", "text/event-stream",
                                      {{"data: one\n\n", 0ms}, {"data: two\n\n", 20ms}, {"data: [DONE]\n\n", 20ms}}});
    Recorder rec;
    Client::shared().start_stream(post(agent.base_url() + "/chat"), rec.handler(), StreamStop());
    ASSERT_TRUE(rec.wait_end());
    std::lock_guard lock(rec.mutex);
    // Head, one piece and the end are the least possible: the three writes of the agent may arrive
    // merged or split, so the number of pieces is not fixed.
    ASSERT_GE(rec.events.size(), 3u);
    const auto* head = std::get_if<StreamHead>(&rec.events.front());
    ASSERT_NE(head, nullptr);
    EXPECT_EQ(head->status, 200);
    EXPECT_EQ(head->status_text, "OK");
    EXPECT_TRUE(head->success);
    EXPECT_EQ(head->url, agent.base_url() + "/chat");
    ASSERT_FALSE(head->headers.empty());
    EXPECT_EQ(head->headers.front(), (std::pair<std::string, std::string>{"Content-Type", "text/event-stream"}));
    std::string body;
    // Skips the head at 0 and the closing piece at the back: with five events it visits 1, 2 and
    // 3.
    for (std::size_t i = 1; i + 1 < rec.events.size(); ++i) {
        const auto* p = std::get_if<StreamPiece>(&rec.events[i]);
        ASSERT_NE(p, nullptr);
        EXPECT_FALSE(p->bytes.empty());
        body += p->bytes;
    }
    EXPECT_EQ(body, "data: one\n\ndata: two\n\ndata: [DONE]\n\n");
    const auto* end = std::get_if<StreamPiece>(&rec.events.back());
    ASSERT_NE(end, nullptr);
    EXPECT_TRUE(end->bytes.empty());
}

TEST(HttpStream, UnsuccessfulHeadCarriesTheReasonPhrase) {
    test::TestAgent agent;
    agent.on_stream("POST", "/chat", {401, "Unauthorized", "application/json", {{"{\"error\":1}", 0ms}}});
    Recorder rec;
    rec.stop_after = 0;
    Client::shared().start_stream(post(agent.base_url() + "/chat"), rec.handler(), StreamStop());
    // Waits for a count because a stream stopped at its head never reports an end.
    ASSERT_TRUE(rec.wait_count(1));
    // Stop on the head: nothing follows it.
    const auto until = std::chrono::steady_clock::now() + 200ms;
    while (std::chrono::steady_clock::now() < until && Client::shared().in_flight() > 0) std::this_thread::sleep_for(1ms);
    std::lock_guard lock(rec.mutex);
    ASSERT_EQ(rec.events.size(), 1u);
    const auto& head = std::get<StreamHead>(rec.events[0]);
    EXPECT_EQ(head.status, 401);
    EXPECT_EQ(head.status_text, "Unauthorized");
    EXPECT_FALSE(head.success);
}

TEST(HttpStream, FailuresArriveAsOneFailureEvent) {
    {
        const test::RefusingPort nobody;
        Recorder rec;
        Client::shared().start_stream(post("http://127.0.0.1:" + std::to_string(nobody.port()) + "/chat"),
                                      rec.handler(), StreamStop());
        ASSERT_TRUE(rec.wait_end());
        std::lock_guard lock(rec.mutex);
        // Nobody answered, so the failure is the sole event, with no head before it.
        ASSERT_EQ(rec.events.size(), 1u);
        EXPECT_NE(std::get<StreamFailure>(rec.events[0]).text.find("127.0.0.1"), std::string::npos);
    }
    {
        // Cut off in the middle of the body: the pieces read, then a failure.
        test::TestAgent agent;
        agent.on_stream("POST", "/chat", {200, "OK", "text/event-stream", {{"data: par", 0ms}}, true});
        Recorder rec;
        Client::shared().start_stream(post(agent.base_url() + "/chat"), rec.handler(), StreamStop());
        ASSERT_TRUE(rec.wait_end());
        EXPECT_EQ(rec.body(), "data: par");
        std::lock_guard lock(rec.mutex);
        // Only the last event is checked, since the body may come in more than one piece.
        EXPECT_TRUE(std::holds_alternative<StreamFailure>(rec.events.back()));
    }
    {
        Recorder rec;
        // The refused scheme is reported through the handler like other failures, again without a
        // head.
        Client::shared().start_stream(post("file:///etc/passwd"), rec.handler(), StreamStop());
        ASSERT_TRUE(rec.wait_end());
        std::lock_guard lock(rec.mutex);
        ASSERT_EQ(rec.events.size(), 1u);
        EXPECT_TRUE(std::holds_alternative<StreamFailure>(rec.events[0]));
    }
}

TEST(HttpStream, StopFlagEndsASilentStreamWithoutFurtherEvents) {
    test::TestAgent agent;
    // The second piece is due after 10 s, so a transfer gone within the 3 s allowed below was
    // ended by the flag and not by the peer.
    agent.on_stream("POST", "/chat", {200, "OK", "text/event-stream", {{"data: a\n\n", 0ms}, {"data: b\n\n", 10s}}});
    Recorder rec;
    StreamStop stop;
    // The shared client may still carry transfers of earlier tests, so the count is compared with
    // this one and not with zero.
    const std::size_t before = Client::shared().in_flight();
    Client::shared().start_stream(post(agent.base_url() + "/chat"), rec.handler(), stop);
    // Two events are the head and the first piece; from here the stream is silent.
    ASSERT_TRUE(rec.wait_count(2));
    stop.stop();
    // The transfer goes well before the peer's next piece would come.
    const auto until = std::chrono::steady_clock::now() + 3s;
    while (std::chrono::steady_clock::now() < until && Client::shared().in_flight() > before)
        std::this_thread::sleep_for(1ms);
    EXPECT_LE(Client::shared().in_flight(), before);
    std::lock_guard lock(rec.mutex);
    EXPECT_EQ(rec.events.size(), 2u);
    // Stopping is not reported: neither an empty piece nor a failure follows it.
    EXPECT_FALSE(rec.ended);
}

TEST(HttpStream, OneShotRequestsStillWorkBesideAStream) {
    test::TestAgent agent;
    // The 300 ms gap keeps the stream open while the plain request is made.
    agent.on_stream("POST", "/chat", {200, "OK", "text/event-stream", {{"x", 0ms}, {"y", 300ms}}});
    agent.on_path("GET", "/plain", {200, "OK", "plain"});
    Recorder rec;
    Client::shared().start_stream(post(agent.base_url() + "/chat"), rec.handler(), StreamStop());
    std::mutex m;
    std::condition_variable cv;
    std::optional<Reply> reply;
    Client::shared().start({0, agent.base_url() + "/plain", {}, {}}, [&](Reply r) {
        std::lock_guard lock(m);
        reply = std::move(r);
        cv.notify_all();
    });
    {
        std::unique_lock lock(m);
        ASSERT_TRUE(cv.wait_for(lock, 5s, [&] { return reply.has_value(); }));
        ASSERT_TRUE(*reply);
        EXPECT_EQ((*reply)->text, "plain");
    }
    ASSERT_TRUE(rec.wait_end());
    EXPECT_EQ(rec.body(), "xy");
}

}  // namespace
}  // namespace velk::net
