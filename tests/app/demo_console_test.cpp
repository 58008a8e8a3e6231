// The stand-in console's own case: it holds each reply for a frame, and the
// loop it draws as draws none while it waits for an event, so a request that
// reaches the stand-in only then must still be answered.
#include "net/client.h"
#include "support/demo_console.h"
#include "support/text_capture.h"

#include <gtest/gtest.h>

#include <chrono>
#include <mutex>
#include <set>
#include <string>
#include <thread>

namespace velk::test {
namespace {

tree::NodeRef child(const tree::NodeRef& node, std::string_view name) {
    for (const tree::NodeRef& n : node->children())
        if (n && n->name() == name) return n;
    return nullptr;
}

// A database's schemas opened and left for the root page at once: their
// request is out with no spinner in sight, so the loop waits for an event,
// and it reaches the stand-in only then. Its reply still goes, the loop
// draws it in, and the schemas' page shows it.
TEST(DemoConsoleLoop, ARequestThatArrivesWhileTheLoopWaitsReachesTheScreen) {
    DemoConsole c({900, 550});
    const tree::NodeRef db =
        c.open(test::kDemoDatabase);
    ASSERT_NE(db, nullptr);
    ASSERT_TRUE(c.settle());
    const tree::NodeRef schemas = child(db, "Schemas");
    ASSERT_NE(schemas, nullptr);
    ASSERT_EQ(child(schemas, "sales"), nullptr) << "the schemas are not loaded yet";
    std::mutex mutex;
    std::set<std::string> arrived_while_waiting;
    c.set_on_arrival([&](const RecordedRequest& r) {
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        bool waits = false;
        while (!(waits = c.loop_waits) && std::chrono::steady_clock::now() < until)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        std::lock_guard lock(mutex);
        if (waits) arrived_while_waiting.insert(r.preset);
    });
    c.app.tree.select_node(schemas);
    c.frame();
    ASSERT_FALSE(drawn_text_at("", "sales").has_value()) << "the page's first frame is without its data";
    c.app.tree.select_node(c.app.tree.root);
    const DemoConsole::LoopRun run = c.draw_as_the_loop();
    c.set_on_arrival({});
    EXPECT_TRUE(run.settled);
    ASSERT_EQ(net::Client::shared().in_flight(), 0u);
    {
        std::lock_guard lock(mutex);
        ASSERT_TRUE(arrived_while_waiting.contains("schema-list"));
    }

    // Drawn in the frame that selects it: a request that frame might ask is
    // not answered before a frame has ended.
    c.app.tree.select_node(schemas);
    c.gui.frame([&] { c.app.update(c.repaint); });
    EXPECT_TRUE(drawn_text_at("", "sales").has_value()) << drawn_glyphs("");
}

}  // namespace
}  // namespace velk::test
