#pragma once
// The whole console (App::update) against the test agent serving the demo
// replies of tests/fixtures/demo, headless. Every reply waits until a frame
// has ended after its request arrived, so a view that shows while its
// request is out always has a first frame without its data, as it has over
// a real network, however fast this machine answers. Drawing as the loop
// does, a reply also goes once the loop waits for an event: no frame comes
// before it then, and the frame its request was sent from has ended.
#include "app/app.h"
#include "support/demo_servers.h"
#include "support/gui_harness.h"
#include "support/test_agent.h"
#include "tree/node.h"

#include <atomic>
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
// Paths below the root of the demo tree, for DemoConsole::open: the leader
// instance and its "billing" database.
inline const std::vector<std::string_view> kDemoInstance{"Production", "Billing", "billing-db1", "billing-main"};
inline const std::vector<std::string_view> kDemoDatabase{"Production",   "Billing",   "billing-db1",
                                                         "billing-main", "Databases", "billing"};
// The demo replies with the strovel cluster's leader member served by
// `leader` on a free port of its own address; the tree and the map name
// that port.
DemoAgentReplies with_strovel_leader(TestAgent& leader);

struct DemoConsole {
    TestAgent agent;
    GuiHarness gui;
    app::App app = app::create_app();
    // Counted: a reply's repaint is the event that wakes the loop.
    std::shared_ptr<std::atomic<int>> repaints = std::make_shared<std::atomic<int>>(0);
    net::RepaintContext repaint{[count = repaints] { count->fetch_add(1); }};
    std::mutex gate_mutex;
    std::shared_ptr<ReplyGate> gate = std::make_shared<ReplyGate>();
    std::function<void(const RecordedRequest&)> on_arrival;  // under gate_mutex
    // Whether draw_as_the_loop waits for an event with requests out.
    std::atomic<bool> loop_waits{false};

    // Logs in and waits for the tree's first level.
    explicit DemoConsole(ImVec2 size, DemoAgentReplies replies = demo_replies());
    ~DemoConsole();
    DemoConsole(const DemoConsole&) = delete;
    DemoConsole& operator=(const DemoConsole&) = delete;

    // Runs `arrival` on the stand-in's thread as each request arrives from
    // now on, before its reply is held: a test delays an arrival there.
    void set_on_arrival(std::function<void(const RecordedRequest&)> arrival);
    // Lets the replies to every request that has arrived so far go out.
    void release();
    // One frame of the whole console, then the replies asked for in it go.
    void frame();
    // Frames until a frame starts and ends with no request out (every reply
    // taken, and none of them led to another request) and `holds` holds;
    // then the frames a fit needs to size the columns for the rows taken.
    // False when that takes longer than twenty seconds.
    bool settle(const std::function<bool()>& holds = {});
    // Draws as the event loop does from an event on (app::FramePacer over
    // each frame's draw digest, a reply's repaint as the next event, the
    // held replies let go while it waits for one), until the loop would
    // sleep with nothing out on the wire. `settled`: one more frame, as a
    // pointer moved over nothing would draw, draws what the last one drew,
    // so the frame left on screen is the settled one. Bounded by twenty
    // seconds.
    struct LoopRun {
        bool settled = false;
        int frames = 0;  // drawn by the loop
        int longest = 0;  // the most frames drawn after one event
    };
    LoopRun draw_as_the_loop();
    // Selects each named node in turn below the root, loading a node's
    // children when it has none yet.
    tree::NodeRef open(const std::vector<std::string_view>& path);
};

}  // namespace velk::test
