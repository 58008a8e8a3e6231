#include "app/frame_pacer.h"

#include "agent/rest.h"
#include "net/client.h"
#include "support/demo_console.h"
#include "support/holding_server.h"
#include "tree/instance/instance.h"
#include "ui/draw_digest.h"
#include "ui/frame_request.h"
#include "ui/labels.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

namespace velk::app {
namespace {

constexpr int kUntilEvent = FramePacer::kUntilEvent;

// Frames drawn at `now` asking for `request`, each drawing `digest`, until
// the pacer would wait; the count drawn, bounded so a pacer that never stops
// fails instead of hanging.
int frames_until_wait(FramePacer& pacer, const ui::FrameRequest& request, std::uint64_t now,
                      std::uint64_t digest = 7) {
    int drawn = 0;
    while (pacer.wait_ms(now) == 0 && drawn < 100) {
        pacer.after_frame(request, now, digest);
        ++drawn;
    }
    return drawn;
}

// After start and after each event, frames come until two in a row draw the
// same, never fewer than three (a window ImGui has just shown draws only in
// its second frame) and never more than thirty; then a frame that asked for
// nothing leaves the loop waiting for the next event, with no timeout,
// whatever is out on the network.
TEST(FramePacer, DrawsAfterAnEventUntilTwoFramesInARowDrawTheSame) {
    struct Case {
        const char* name;
        std::vector<std::uint64_t> digests;  // what the frames draw, the last one repeated
        int frames;
    };
    const std::vector<Case> cases{
        {"nothing changes", {7}, 3},
        {"settled within the first three", {1, 2, 2}, 3},
        {"a scroll bar appears late", {1, 2, 3, 4, 5, 5}, 6},
        {"two layouts in turn", {1, 2, 1, 2, 1, 2, 1, 2, 1, 2, 1, 2, 1, 2, 1, 2, 1, 2, 1, 2, 1, 2, 1, 2, 1, 2, 1, 2, 1,
                                 2, 1, 2, 1, 2, 1, 2},
         30},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FramePacer pacer;
        for (int round = 0; round < 2; ++round) {  // at start, then after an event
            std::size_t at = 0;
            int drawn = 0;
            while (pacer.wait_ms(1000) == 0 && drawn < 100) {
                pacer.after_frame({}, 1000, c.digests[std::min(at++, c.digests.size() - 1)]);
                ++drawn;
            }
            EXPECT_EQ(drawn, c.frames);
            EXPECT_EQ(pacer.wait_ms(500000), kUntilEvent) << "time alone brings no frame";
            pacer.on_event();
        }
    }
}

TEST(FramePacer, AFrameAskedAtOnceComesAndThenTheLoopRests) {
    FramePacer pacer;
    frames_until_wait(pacer, {}, 0);
    pacer.after_frame({.wanted = true, .due_in = {}}, 10, 8);
    EXPECT_EQ(pacer.wait_ms(10), 0);
    EXPECT_EQ(frames_until_wait(pacer, {}, 10, 8), 1);
    EXPECT_EQ(pacer.wait_ms(10), kUntilEvent);
}

// A spinner's frame waits its time: the wait counts from the frame that asked,
// a frame late is drawn at once, and only the last frame's wish counts.
TEST(FramePacer, AFrameAskedForLaterIsDueThen) {
    struct Case {
        const char* name;
        std::optional<double> due_in;
        std::uint64_t now;  // when the loop asks, the frame was drawn at 1000
        int wait;
    };
    for (const Case c : {Case{"a spinner's step", 0.1, 1000, 100}, Case{"part of it gone", 0.1, 1060, 40},
                         Case{"due", 0.1, 1100, 0}, Case{"overdue", 0.1, 5000, 0},
                         Case{"part of a millisecond", 0.0101, 1000, 11}, Case{"asked for the past", -1.0, 1000, 0},
                         Case{"nothing asked", std::nullopt, 1000, kUntilEvent}}) {
        SCOPED_TRACE(c.name);
        FramePacer pacer;
        frames_until_wait(pacer, {}, 0);
        pacer.after_frame({.due_in = c.due_in}, 1000, 7);
        EXPECT_EQ(pacer.wait_ms(c.now), c.wait);
    }
    FramePacer pacer;
    frames_until_wait(pacer, {}, 0);
    pacer.after_frame({.due_in = 0.1}, 1000, 7);
    pacer.after_frame({}, 1100, 7);
    EXPECT_EQ(pacer.wait_ms(1100), kUntilEvent) << "the spinner went out of sight";
}

// The whole console with its requests held out: while a page shows a
// spinner for them its frames ask for the next step, and once the root page
// is shown, with the same requests still out, a settled frame asks for none,
// so the loop sleeps until a reply or input comes.
TEST(FramePacer, TheConsoleAsksForFramesOnlyWhileASpinnerIsInSight) {
    test::DemoConsole c({900, 550});
    const tree::NodeRef host = c.open({"Production", "Billing", "billing-db1"});
    ASSERT_NE(host, nullptr);
    ASSERT_TRUE(c.settle());
    tree::NodeRef instance;
    for (const tree::NodeRef& child : host->children())
        if (child && child->name() == "billing-main") instance = child;
    ASSERT_NE(instance, nullptr);

    ui::FrameRequest request;
    ui::install_frame_request(&request);
    // Frames without letting a reply go, until one asks for no frame at once.
    const auto settled_request = [&] {
        for (int i = 0; i < 50; ++i) {
            request = {};
            c.gui.frame([&] { c.app.update(c.repaint); });
            if (!request.wanted) return request;
        }
        ADD_FAILURE() << "every frame asked for another at once";
        return request;
    };
    const std::size_t before = c.agent.request_count();
    c.app.tree.select_node(instance);
    settled_request();
    ASSERT_TRUE(c.agent.wait_for_requests(before + 1));
    const ui::FrameRequest spinning = settled_request();
    ASSERT_TRUE(spinning.due_in.has_value()) << "the instance page shows its requests' spinner";
    EXPECT_DOUBLE_EQ(*spinning.due_in, ui::kSpinnerStep);

    c.app.tree.select_node(c.app.tree.root);
    const ui::FrameRequest resting = settled_request();
    EXPECT_GT(net::Client::shared().in_flight(), 0u) << "the replies are still held";
    EXPECT_FALSE(resting.due_in.has_value()) << "no spinner on the root page, no frame asked";
    ui::install_frame_request(nullptr);
}

// An instance that knows no databases holds its space reply back until it
// does: its spinner waits on nothing on the wire and stands still, and the
// page asks for no frame, though a request of another view is out. A
// request of the page's own out on the wire turns its spinner.
TEST(FramePacer, ASpinnerWithNothingOnTheWireAsksForNoFrame) {
    test::DemoAgentReplies replies = test::demo_replies();
    replies.by_preset("db-list") = R"({"result_code":0,"output":[]})";
    test::DemoConsole c({900, 550}, std::move(replies));
    const auto instance = std::dynamic_pointer_cast<tree::instance::Instance>(
        c.open({"Production", "Billing", "billing-db1", "billing-main"}));
    ASSERT_NE(instance, nullptr);
    ASSERT_TRUE(c.settle());
    ASSERT_EQ(net::Client::shared().in_flight(), 0u);
    ASSERT_TRUE(instance->space_request.has_value()) << "the space reply is held back";
    ASSERT_FALSE(instance->space_request->on_the_wire());

    test::HoldingServer server({"127.0.0.1"});
    net::HttpRequest other;
    other.url = server.url(0, "/hold");
    net::Client::shared().start(std::move(other), [](net::Reply) {});
    ASSERT_TRUE(server.wait_for_held(1, std::chrono::seconds(5)));

    ui::FrameRequest request;
    ui::install_frame_request(&request);
    const auto frame = [&] {
        request = {};
        c.gui.frame([&] { c.app.update(c.repaint); });
        return ui::draw_digest(*ImGui::GetDrawData());
    };
    const std::uint64_t drawn = frame();
    EXPECT_FALSE(request.due_in.has_value()) << "a frame asked " << request.due_in.value_or(0.0) << " s on";
    EXPECT_FALSE(request.wanted);
    // Frames of a sixtieth of a second each: twenty span more than a step.
    int turned = 0;
    for (int i = 0; i < 20; ++i) turned += frame() != drawn;
    EXPECT_EQ(turned, 0) << "frames of 20 that turned the held-back spinner";

    // A database list of the instance's own that the server keeps: its
    // spinner, beside the held-back one, turns.
    std::optional<agent::PendingRequest> list;
    agent::send_rest_request(server.url(0, ""), c.repaint, 0, "hold", list);
    ASSERT_TRUE(server.wait_for_held(2, std::chrono::seconds(5)));
    instance->db_request = std::move(list);
    frame();
    const std::uint64_t before = frame();
    ASSERT_TRUE(request.due_in.has_value()) << "the list's spinner asks for its next step";
    EXPECT_DOUBLE_EQ(*request.due_in, ui::kSpinnerStep);
    for (int i = 0; i < 7; ++i) frame();
    EXPECT_NE(frame(), before) << "the list's spinner turns";
    ui::install_frame_request(nullptr);
    instance->db_request.reset();  // its reply, when the server goes, is dropped
}

}  // namespace
}  // namespace velk::app
