#include "support/demo_console.h"

#include "app/frame_pacer.h"
#include "net/client.h"
#include "support/fake_file_dialog.h"
#include "support/reply_wait.h"
#include "support/settings_session.h"
#include "ui/draw_digest.h"
#include "ui/fit_table.h"
#include "ui/frame_request.h"

#include <gtest/gtest.h>

#include <chrono>
#include <optional>
#include <thread>

namespace velk::test {

DemoAgentReplies demo_replies() { return DemoAgentReplies(std::string(VELK_FIXTURE_DIR) + "/demo"); }

DemoAgentReplies with_strovel_leader(TestAgent& leader) {
    const std::string to = R"("api-port":)" + std::to_string(leader.port());
    const auto on_that_port = [&](std::string text) {
        constexpr std::string_view from = R"("api-port":8008)";
        for (std::size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
            text.replace(at, from.size(), to);
        return text;
    };
    leader.on_path("GET", "/map", {200, "OK", on_that_port(read_fixture("demo/rest/127.0.0.2_8008/map.json"))});
    leader.on_path("GET", "/info", {200, "OK", read_fixture("demo/rest/127.0.0.2_8008/info.json")});
    DemoAgentReplies replies = demo_replies();
    replies.by_preset("node-tree") = on_that_port(replies.by_preset("node-tree"));
    return replies;
}

DemoConsole::DemoConsole(ImVec2 size, DemoAgentReplies replies) : gui(size) {
    agent.set_handler([this, replies = std::move(replies)](const RecordedRequest& r) -> std::optional<FixtureReply> {
        const auto reply = replies.find(r);
        if (!reply) return std::nullopt;
        std::function<void(const RecordedRequest&)> arrival;
        {
            std::lock_guard lock(gate_mutex);
            arrival = on_arrival;
        }
        if (arrival) arrival(r);  // outside the lock: the loop's release takes it
        std::lock_guard lock(gate_mutex);
        return FixtureReply{200, "OK", *reply->body, "application/json", {}, false, gate};
    });
    app.file_dialog = std::make_unique<FakeFileDialog>();
    first_frame_with_settings(gui, app, repaint,
                              "[agent]\nhost = \"127.0.0.1\"\nport = " + std::to_string(agent.port()) +
                                  "\nuser = \"demo\"\npassword = \"demo\"\n");
    release();
    settle([&] { return !app.tree.root->children().empty(); });
}

DemoConsole::~DemoConsole() {
    {
        std::lock_guard lock(gate_mutex);
        gate->open();
    }
    agent.stop();  // no connection thread asks for the gate after this
}

void DemoConsole::set_on_arrival(std::function<void(const RecordedRequest&)> arrival) {
    std::lock_guard lock(gate_mutex);
    on_arrival = std::move(arrival);
}

void DemoConsole::release() {
    std::lock_guard lock(gate_mutex);
    gate->open();
    gate = std::make_shared<ReplyGate>();
}

void DemoConsole::frame() {
    gui.frame([&] { app.update(repaint); });
    release();
}

bool DemoConsole::settle(const std::function<bool()>& holds) {
    if (!frames_until_idle([&] { frame(); }, holds)) return false;
    for (int i = 0; i < ui::kFramesToFit; ++i) {
        frame();
        if (holds) holds();  // keeps doing what it does to bring the view in sight
    }
    return true;
}

DemoConsole::LoopRun DemoConsole::draw_as_the_loop() {
    using Clock = std::chrono::steady_clock;
    const auto start = Clock::now();
    const auto ms = [&] {
        return static_cast<std::uint64_t>(
            std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count());
    };
    ui::FrameRequest request;
    ui::install_frame_request(&request);
    struct Uninstall {
        ~Uninstall() { ui::install_frame_request(nullptr); }
    } uninstall;
    app::FramePacer pacer;  // its first frames come unasked, as after an event
    LoopRun run;
    int since_event = 0;
    int seen = repaints->load();
    std::uint64_t last = 0;
    const auto draw = [&] {
        loop_waits = false;
        request = {};
        frame();
        return ui::draw_digest(*ImGui::GetDrawData());
    };
    while (Clock::now() - start < std::chrono::seconds(20)) {
        if (pacer.wait_ms(ms()) == 0) {
            last = draw();
            pacer.after_frame(request, ms(), last);
            ++run.frames;
            run.longest = std::max(run.longest, ++since_event);
            continue;
        }
        // A completion asks for its repaint before its transfer counts as
        // done: with none out, every repaint to come has been counted.
        const bool idle = net::Client::shared().in_flight() == 0;
        if (const int now = repaints->load(); now != seen) {
            seen = now;
            pacer.on_event();
            since_event = 0;
            continue;
        }
        if (idle) {
            run.settled = draw() == last;
            return run;
        }
        // No frame comes while the loop waits: a reply held for the next one
        // would wait for a frame that waits for it. The wire answers without
        // frames, and every request out was sent from a frame that has ended,
        // so its view has had its first frame without the data.
        loop_waits = true;
        release();
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    ADD_FAILURE() << "the loop still draws or waits after twenty seconds";
    return run;
}

tree::NodeRef DemoConsole::open(const std::vector<std::string_view>& path) {
    tree::NodeRef node = app.tree.root;
    for (std::string_view name : path) {
        const auto find = [&]() -> tree::NodeRef {
            for (const tree::NodeRef& child : node->children())
                if (child && child->name() == name) return child;
            return nullptr;
        };
        if (!find()) {
            node->refresh();
            if (!settle([&] { return find() != nullptr; })) {
                ADD_FAILURE() << "no node " << name;
                return nullptr;
            }
        }
        node = find();
        app.tree.select_node(node);
        frame();
    }
    return node;
}

}  // namespace velk::test
