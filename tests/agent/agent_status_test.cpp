/*
 * Exercises the agent status request from sending to drawing, against a local test server. Most
 * tests preset a reply, send the request, wait for the reply and then poll, as the interface does
 * each frame. The first poll after a reply consumes it and updates the host's entry in
 * status_requests; later polls answer from that entry, which is why several tests poll repeatedly.
 * The drawing tests run the widgets in a GUI harness and check captured text, colours and sizes.
 */
#include "agent/agent_status.h"

#include "agent/status_view.h"
#include "info_rows/language.h"
#include "support/gui_harness.h"
#include "support/text_capture.h"
#include "ui/labels.h"
#include "ui/scope.h"
#include "support/reply_wait.h"
#include "support/refusing_port.h"
#include "support/test_agent.h"

#include <gtest/gtest.h>

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace velk::agent {
namespace {

using State = StatusIndicator::State;


// The server is declared before the agent and so outlives it on destruction. The repaint callback
// does nothing, since the tests poll by themselves.
struct StatusFixture : ::testing::Test {
    test::TestAgent server;
    Agent agent;
    net::RepaintContext repaint{[] {}};
    const std::string host = "127.0.0.1";

    StatusFixture() {
        // The ticket and the closed login are a known starting point; a later test checks that
        // failed replies leave both as they are.
        agent.port = server.port();
        agent.ticket = "T";
        agent.login_open = false;
        agent.repaint_ctx = repaint;
    }

    // Returns once the reply has arrived, so the caller's next poll finds it. A failed assertion
    // here leaves only this helper, not the test that called it.
    void answer(test::FixtureReply reply) {
        server.on_preset("velk-agent-status", std::move(reply));
        agent.send_agent_status(repaint, host);
        ASSERT_NE(test::wait_for_reply(*agent.status_requests.at(host).request), nullptr);
    }
};

TEST_F(StatusFixture, NeverAskedShowsOnlyTheIconWithAnEmptyVersion) {
    StatusIndicator s = poll_agent_status(agent, "never");
    EXPECT_EQ(s.state, State::Idle);
    EXPECT_EQ(s.output, "");
    // Polling an unknown host creates its entry, even though nothing was sent.
    EXPECT_EQ(agent.status_requests.count("never"), 1u);
}

TEST_F(StatusFixture, SuccessStoresTheVersionAndDropsTheRequest) {
    answer({200, "OK", R"({"result_code":0,"output":"1.4.2"})"});
    StatusIndicator s = poll_agent_status(agent, host);
    EXPECT_EQ(s.state, State::Idle);
    EXPECT_EQ(s.output, "1.4.2");
    // The request is gone after the poll, while the version stays in the entry.
    EXPECT_FALSE(agent.status_requests.at(host).request);
}

TEST_F(StatusFixture, PendingRequestKeepsShowingTheKnownVersion) {
    agent.status_requests[host].output = "1.0";
    test::FixtureReply slow{200, "OK", R"({"result_code":0,"output":"2.0"})"};
    // The copy handed to the server shares this gate through the pointer, so opening it below lets
    // the held reply go. Until then the request is certain to be pending.
    slow.gate = std::make_shared<test::ReplyGate>();
    server.on_preset("velk-agent-status", slow);
    agent.send_agent_status(repaint, host);
    // Makes sure the request has reached the server before the pending state is checked.
    ASSERT_TRUE(server.wait_for_requests(1));
    StatusIndicator s = poll_agent_status(agent, host);
    EXPECT_EQ(s.state, State::Pending);
    EXPECT_EQ(s.name, "velk-agent-status");
    EXPECT_EQ(s.output, "1.0");
    slow.gate->open();
    ASSERT_NE(test::wait_for_reply(*agent.status_requests.at(host).request), nullptr);
    EXPECT_EQ(poll_agent_status(agent, host).output, "2.0");
}

TEST_F(StatusFixture, RefusedConnectionStaysFailedUntilANewRequest) {
    const test::RefusingPort nobody;
    agent.port = nobody.port();
    agent.send_agent_status(repaint, host);
    ASSERT_NE(test::wait_for_reply(*agent.status_requests.at(host).request), nullptr);
    // The first round consumes the failure; the other two show that it is kept without a request
    // behind it.
    for (int frame = 0; frame < 3; ++frame) {
        StatusIndicator s = poll_agent_status(agent, host);
        EXPECT_EQ(s.state, State::Failed);
        EXPECT_EQ(s.name, "velk-agent-status");
        EXPECT_NE(s.detail().find("127.0.0.1"), std::string_view::npos) << s.detail();
    }
    // Back to the live server: a new request has to replace the failure with its own result.
    agent.port = server.port();
    answer({200, "OK", R"({"result_code":0,"output":"3"})"});
    EXPECT_EQ(poll_agent_status(agent, host).state, State::Idle);
}

TEST_F(StatusFixture, HttpErrorShowsStatusTextAndUnescapedBodyThenKeepsTheError) {
    // The body is a quoted JSON string whose backslash and n become a real line break when it is
    // unescaped. The status text has escaped quotes but none around it, and is unescaped too.
    answer({500, "Internal \\\"Error\\\" here", "\"line one\\nline two\"", "text/plain"});
    StatusIndicator s = poll_agent_status(agent, host);
    EXPECT_EQ(s.state, State::HttpFailed);
    EXPECT_EQ(s.detail(), "Internal \"Error\" here");
    ASSERT_TRUE(s.body);
    EXPECT_EQ(*s.body, "line one\nline two");
    // The body is there only in the poll that consumes the reply; from the next one on, the state
    // is Failed and just the detail remains.
    StatusIndicator later = poll_agent_status(agent, host);
    EXPECT_EQ(later.state, State::Failed);
    EXPECT_EQ(later.detail(), "Internal \"Error\" here");
}

TEST_F(StatusFixture, UndecodableRepliesStayFailedUntilTheNextRequestAndLeaveTheSessionAlone) {
    struct Case {
        std::string body;
        std::string detail;
    };
    // In order: an output of the wrong type, a nonzero result code whose output becomes the detail
    // without its inner quotes, a missing result code, and a byte that is not valid UTF-8. All of
    // them arrive with HTTP status 200, so the failure comes from the body alone.
    const Case cases[] = {
        {R"({"result_code":0,"output":12})", "invalid type: integer `12`, expected a string"},
        {R"({"result_code":4,"output":"\"agent busy\""})", "agent busy"},
        {R"({"output":"x"})", "No result code"},
        {"{\"result_code\":0,\"output\":\"1.\xff\"}", "reply body is not valid UTF-8"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.body);
        // Set again for each case, because the successful request at the end of the previous one
        // left 2.0 here.
        agent.status_requests[host].output = "1.0";
        answer({200, "OK", c.body});
        for (int frame = 0; frame < 3; ++frame) {
            StatusIndicator s = poll_agent_status(agent, host);
            EXPECT_EQ(s.state, State::Failed);
            EXPECT_EQ(s.name, "velk-agent-status");
            EXPECT_EQ(s.detail(), c.detail);
            EXPECT_EQ(s.output, "1.0");
        }
        // A bad status reply must not log the user out, open the login or post a message.
        EXPECT_EQ(agent.ticket, "T");
        EXPECT_FALSE(agent.login_open);
        EXPECT_TRUE(agent.messages.empty());
        // The next request clears it.
        answer({200, "OK", R"({"result_code":0,"output":"2.0"})"});
        EXPECT_EQ(poll_agent_status(agent, host).state, State::Idle);
        EXPECT_EQ(agent.status_requests.at(host).output, "2.0");
    }
}

// The version line is laid out like every info row: as high as a field, the
// version in the strong text colour, the caption there before any version.
TEST(AgentVersionRow, IsAnInfoRowWithItsCaptionAlsoWhenEmpty) {
    test::GuiHarness gui;
    for (const std::string_view version : {std::string_view("1.4.2"), std::string_view()}) {
        SCOPED_TRACE(version);
        float height = 0;
        ImU32 last_colour = 0;
        std::string text;
        // The second frame: in its first the new window is as small as it
        // can be, and the version, cut off at its edge, draws nothing.
        gui.frames(2, [&] {
            ui::Window w("row", nullptr, 0);
            text = test::capture_text([&] { agent_version_row(version, info_rows::english()); });
            height = ImGui::GetItemRectSize().y;
            const ImDrawList* list = ImGui::GetWindowDrawList();
            // Vertices are appended in drawing order, so the last one belongs to the version's
            // text. Without a version it would belong to something else, hence the colour is
            // checked only when there is one.
            if (list->VtxBuffer.Size > 0) last_colour = list->VtxBuffer.back().col;
            // Checked inside the frame, where the font and style that give the frame height are in
            // effect.
            EXPECT_FLOAT_EQ(height, ImGui::GetFrameHeight());
        });
        EXPECT_EQ(text, version.empty() ? "VELK Agent version" : "VELK Agent version 1.4.2");
        if (!version.empty()) {
            EXPECT_EQ(last_colour, ui::strong_text_colour());
        }
    }
}

TEST_F(StatusFixture, TwoNodesOfOneHostShareOneEntry) {
    // Entries are keyed by host, so the second send finds the first one's entry.
    agent.send_agent_status(repaint, host);
    agent.send_agent_status(repaint, host);
    EXPECT_EQ(agent.status_requests.size(), 1u);
}

// The indicator draws server text that looks like formats and IDs as text:
// the mark beside the host's asterisk, the host with no request bare, and the
// hovered mark's tooltip with the preset, the status text and no body that is
// not UTF-8.
TEST_F(StatusFixture, DrawsHostileTextInEveryState) {
    test::GuiHarness gui;
    // Combines printf and fmt placeholders with ImGui's ## and ### ID markers, which would vanish
    // or be replaced if the text were used as a format or a label.
    answer({500, "%s %n {} ##x ###y", std::string("\"%s\xff\""), "text/plain"});
    std::string logged;
    ImVec2 mark{};
    const auto draw = [&] {
        // A fixed place and size let the mouse positions below be chosen: 390, 190 lies in the far
        // corner, away from the marks.
        ImGui::SetNextWindowPos({0, 0});
        ImGui::SetNextWindowSize({400, 200});
        ui::Window w("status", nullptr, 0);
        // A tooltip ends ImGui's log as it ends; a clipboard log keeps the
        // text up to there.
        ImGui::LogToClipboard(0);
        show_agent_status(agent, host, info_rows::english());
        // Taken before the second indicator is drawn, while the last item is still the first
        // host's mark.
        mark = {(ImGui::GetItemRectMin().x + ImGui::GetItemRectMax().x) / 2,
                (ImGui::GetItemRectMin().y + ImGui::GetItemRectMax().y) / 2};
        show_agent_status(agent, "other", info_rows::english());
        // The clipboard is filled when the log finishes, so it can only be read after this.
        ImGui::LogFinish();
        logged = ImGui::GetClipboardText();
    };
    gui.move_mouse({390, 190});
    gui.frames(3, draw);
    const std::string asterisk(info_rows::icon("asterisk"));
    {
        // The log may begin with line breaks. After them, the first line is the failed host and
        // the second the host without a request.
        const std::string shown = logged.substr(logged.find_first_not_of('\n'));
        const std::size_t end = shown.find('\n');
        const std::string first = shown.substr(0, end);
        EXPECT_EQ(first.rfind(asterisk + " ", 0), 0u) << shown;
        EXPECT_GT(first.size(), asterisk.size() + 1) << "a mark beside the asterisk: " << shown;
        EXPECT_EQ(shown.substr(end + 1, shown.find('\n', end + 1) - end - 1), asterisk)
            << "the host with no request shows the asterisk alone: " << shown;
    }
    EXPECT_EQ(logged.find("###y"), std::string::npos) << "no tooltip unhovered: " << logged;

    // The centre measured in the last unhovered frame; the window has not moved since, so the
    // pointer lands on the mark.
    gui.move_mouse(mark);
    gui.frames(2, draw);
    EXPECT_NE(logged.find("velk-agent-status -> %s %n {} ##x ###y\n"), std::string::npos) << logged;
    EXPECT_EQ(logged.find("%s\xff"), std::string::npos) << "a body that is not UTF-8 is not drawn";
    // The drawing has already polled this host in every frame, and the stored detail is still
    // unchanged.
    EXPECT_EQ(poll_agent_status(agent, host).detail(), "%s %n {} ##x ###y");
}

}  // namespace
}  // namespace velk::agent
