// What the loop leaves on screen after a click is the settled frame: with
// the loop's own pacing over each frame's draw digest, the frame after its
// last one (a pointer moved over nothing) draws the same. Steps whose page
// gained or lost a scroll bar a few frames after the click, and pages whose
// layout used to alternate between two forms frame by frame.
#include "app/app.h"
#include "app/frame_pacer.h"
#include "sql/requests.h"
#include "sql/sql_panel.h"
#include "tree/host/host.h"
#include "tree/instance/backup/backup_panel.h"
#include "tree/instance/database/database.h"
#include "tree/instance/database/panel.h"
#include "tree/instance/instance.h"
#include "tree/instance/panel.h"
#include "tree/instance/tab_states.h"

#include "support/demo_console.h"

#include <gtest/gtest.h>
#include <imgui_internal.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace velk::app {
namespace {

using Console = test::DemoConsole;
namespace inst_ns = tree::instance;
namespace db_ns = tree::instance::database;

const std::vector<std::string_view>& kInstance = test::kDemoInstance;
const std::vector<std::string_view>& kDatabase = test::kDemoDatabase;

// Searches every indexed node at whatever depth, so if two share a name, the first in the index's
// order is returned; null if there is none.
tree::NodeRef named(Console& c, std::string_view name) {
    for (const auto& [id, node] : c.app.tree.node_index)
        if (node->name() == name) return node;
    return nullptr;
}

// Looks at direct children only and steps over null entries, so a node of the same name elsewhere
// in the tree cannot be taken by mistake.
tree::NodeRef child(const tree::NodeRef& node, std::string_view name) {
    for (const tree::NodeRef& n : node->children())
        if (n && n->name() == name) return n;
    return nullptr;
}

// Opens the instance's path on each call, also when a click uses it; null if the node there is not
// an Instance.
std::shared_ptr<inst_ns::Instance> instance(Console& c) {
    return std::dynamic_pointer_cast<inst_ns::Instance>(c.open(kInstance));
}

// A false result from the first function fails the test before the click. The click itself does
// not settle, because the frames that follow it are what the test measures.
struct Step {
    const char* name;
    // Brings the console to where the step starts and settles it.
    std::function<bool(Console&)> before;
    // What the click does.
    std::function<void(Console&)> click;
};

// Built on the first call and then shared. The lambdas capture nothing and get their console as an
// argument, so no state passes from one step to the next.
const std::vector<Step>& steps() {
    static const std::vector<Step> all{
        {"back onto a host's space",
         [](Console& c) {
             const auto host = std::dynamic_pointer_cast<tree::host::Host>(c.open({"Production", "Billing", "billing-db2"}));
             if (!host) return false;
             host->tab = tree::host::HostTab::Space;
             host->refresh();
             if (!c.settle()) return false;
             // Moves on to a second host, so that going back in the click returns to the first one
             // with its Space tab still chosen.
             c.open({"Production", "Billing", "billing-db1"});
             return c.settle();
         },
         [](Console& c) { c.app.tree.go_back(); }},
        {"an instance with its control row, opened from its host's link",
         [](Console& c) { return c.open({"Staging", "stage-db1"}) != nullptr && c.settle(); },
         [](Console& c) {
             // A failed ASSERT leaves only this lambda; the test body goes on after it.
             const tree::NodeRef stage = named(c, "stage");
             ASSERT_NE(stage, nullptr);
             c.app.tree.select_node(stage);
             stage->refresh();
         }},
        {"a stateful session's result deleted",
         [](Console& c) {
             const auto db = std::dynamic_pointer_cast<db_ns::Database>(c.open(kDatabase));
             if (!db) return false;
             db_ns::click_tab(*db, db_ns::DatabaseTab::Sql);
             db->sql.single_mode = false;
             sql::create_session(db->sql);
             if (!c.settle()) return false;
             // Each query settles before the next is sent, so the session collects the two results
             // one after the other.
             for (const char* query : {"select 1", "select 2"}) {
                 db->sql.sessions.back().query = query;
                 sql::sql_send_query(db->sql.sessions.back());
                 if (!c.settle()) return false;
             }
             // The click erases the first response, so there has to be one, and the second stays
             // on the page afterwards.
             return db->sql.sessions.back().responses.size() == 2;
         },
         [](Console& c) {
             auto& responses = std::dynamic_pointer_cast<db_ns::Database>(c.app.tree.current())->sql.sessions.back().responses;
             responses.erase(responses.begin());
         }},
        {"backup settings opened",
         [](Console& c) {
             const auto inst = instance(c);
             if (!inst) return false;
             inst_ns::select_tab(*inst, inst_ns::InstanceTab::Backup);
             return c.settle();
         },
         [](Console& c) { instance(c)->backup->settings_open = true; }},
        {"the cache tab", [](Console& c) { return instance(c) != nullptr && c.settle(); },
         [](Console& c) { inst_ns::select_tab(*instance(c), inst_ns::InstanceTab::Cache); }},
        {"the cached plans scrolled to their end",
         [](Console& c) {
             const auto inst = instance(c);
             if (!inst) return false;
             inst_ns::select_tab(*inst, inst_ns::InstanceTab::Cache);
             return c.settle();
         },
         [](Console& c) {
             // The scroll is set inside a frame, after the console has drawn, when the list's
             // window is active and its scroll range is known. ImGui applies the new position when
             // the window next begins, so its effect falls into the loop's frames.
             c.gui.frame([&] {
                 c.app.update(c.repaint);
                 for (ImGuiWindow* w : GImGui->Windows)
                     if (w->Active && std::string_view(w->Name).find("##cached_plans") != std::string_view::npos)
                         ImGui::SetScrollY(w, w->ScrollMax.y);
             });
         }},
        {"an instance's databases list", [](Console& c) { return instance(c) != nullptr && c.settle(); },
         [](Console& c) { c.app.tree.select_node(named(c, "Databases")); }},
        {"a table's page",
         [](Console& c) {
             // A copy, as three more names are appended to the shared path.
             std::vector<std::string_view> tables = kDatabase;
             tables.insert(tables.end(), {"Schemas", "sales", "Tables"});
             const tree::NodeRef folder = c.open(tables);
             if (!folder) return false;
             folder->refresh();
             // Waits for the table itself and not just for a quiet frame, because the click looks
             // it up by name and would otherwise select null.
             return c.settle([&] { return child(folder, "orders") != nullptr; });
         },
         [](Console& c) { c.app.tree.select_node(child(c.app.tree.current(), "orders")); }},
    };
    return all;
}

TEST(SettledFrame, EveryStepLeavesTheFrameTheNextWouldDraw) {
    for (const Step& step : steps()) {
        SCOPED_TRACE(step.name);
        // A new console for each step, so tabs, scroll positions and history of an earlier one
        // cannot affect the result.
        Console c({900, 550});
        ASSERT_TRUE(step.before(c));
        step.click(c);
        // Runs after the click with no frame settled in between, so late changes of layout are
        // seen by the loop.
        const Console::LoopRun run = c.draw_as_the_loop();
        EXPECT_TRUE(run.settled) << "the frame after the loop's last draws something else";
        // The first check compares the last frame with the one after it; this one catches a page
        // that keeps alternating, whose run of frames would reach the pacer's limit.
        EXPECT_LT(run.longest, FramePacer::kMaxSettleFrames) << "no two frames in a row draw the same";
    }
}

}  // namespace
}  // namespace velk::app
