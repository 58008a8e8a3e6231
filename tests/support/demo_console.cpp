#include "support/demo_console.h"

#include "net/client.h"
#include "support/fake_file_dialog.h"
#include "support/reply_wait.h"
#include "support/settings_session.h"
#include "ui/fit_table.h"

#include <gtest/gtest.h>

#include <optional>

namespace velk::test {

DemoAgentReplies demo_replies() { return DemoAgentReplies(std::string(VELK_FIXTURE_DIR) + "/demo"); }

DemoConsole::DemoConsole(ImVec2 size, DemoAgentReplies replies) : gui(size) {
    agent.set_handler([this, replies = std::move(replies)](const RecordedRequest& r) -> std::optional<FixtureReply> {
        const auto reply = replies.find(r);
        if (!reply) return std::nullopt;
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
