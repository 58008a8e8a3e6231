#pragma once
// The whole console (App::update) against the test agent serving the demo
// replies of tests/fixtures/demo, headless. Every reply waits until a frame
// has ended after its request arrived, so a view that shows while its
// request is out always has a first frame without its data, as it has over
// a real network, however fast this machine answers.
#include "app/app.h"
#include "support/demo_servers.h"
#include "support/gui_harness.h"
#include "support/test_agent.h"
#include "tree/node.h"

#include <functional>
#include <initializer_list>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

namespace velk::test {

// The demo fixtures' agent replies, chosen as the demo servers choose them.
DemoAgentReplies demo_replies();

struct DemoConsole {
    TestAgent agent;
    GuiHarness gui;
    app::App app = app::create_app();
    net::RepaintContext repaint{[] {}};
    std::mutex gate_mutex;
    std::shared_ptr<ReplyGate> gate = std::make_shared<ReplyGate>();

    // Logs in and waits for the tree's first level.
    explicit DemoConsole(ImVec2 size, DemoAgentReplies replies = demo_replies());
    ~DemoConsole();
    DemoConsole(const DemoConsole&) = delete;
    DemoConsole& operator=(const DemoConsole&) = delete;

    // Lets the replies to every request that has arrived so far go out.
    void release();
    // One frame of the whole console, then the replies asked for in it go.
    void frame();
    // Frames until a frame starts and ends with no request out (every reply
    // taken, and none of them led to another request) and `holds` holds;
    // then the frames a fit needs to size the columns for the rows taken.
    // False when that takes longer than twenty seconds.
    bool settle(const std::function<bool()>& holds = {});
    // Selects each named node in turn below the root, loading a node's
    // children when it has none yet.
    tree::NodeRef open(const std::vector<std::string_view>& path);
};

}  // namespace velk::test
