// The console's confirmation popups with the demo data in the default
// window: each opens inside the window, the lower ones of a page above
// their buttons, whole.
#include "info_rows/language.h"
#include "tree/cluster/strovel/strovel_cluster.h"
#include "tree/instance/backup/backup_panel.h"
#include "tree/instance/database/database.h"
#include "tree/instance/database/panel.h"
#include "tree/instance/instance.h"
#include "tree/instance/panel.h"
#include "tree/instance/tab_states.h"

#include "support/demo_console.h"
#include "support/gui_harness.h"
#include "support/test_agent.h"
#include "support/text_capture.h"

#include <gtest/gtest.h>
#include <imgui_internal.h>

#include <cfloat>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace velk::app {
namespace {

namespace inst_ns = tree::instance;
namespace db_ns = tree::instance::database;

using Console = test::DemoConsole;

const ImVec2 kDefault{900, 550};

std::shared_ptr<inst_ns::Instance> billing_main(Console& c) {
    return std::dynamic_pointer_cast<inst_ns::Instance>(c.open({"Production", "Billing", "billing-db1", "billing-main"}));
}

// The instance's backup tab with a backup chosen, its list in.
std::function<bool()> backup_chosen(Console& c) {
    const auto inst = billing_main(c);
    if (!inst) return [] { return true; };
    inst_ns::select_tab(*inst, inst_ns::InstanceTab::Backup);
    inst_ns::backup::BackupPanel* panel = &*inst->backup;
    return [panel] {
        if (panel->backups.empty()) return false;
        panel->selected_backup = "SN5R3D";
        return true;
    };
}

// The billing database's sessions tab with its first session chosen, so
// the detail panel shows the actions.
std::function<bool()> session_chosen(Console& c) {
    const auto db = std::dynamic_pointer_cast<db_ns::Database>(
        c.open({"Production", "Billing", "billing-db1", "billing-main", "Databases", "billing"}));
    if (!db) return [] { return true; };
    db_ns::click_tab(*db, db_ns::DatabaseTab::Sessions);
    db_ns::sessions::request_active_sessions(db->sessions);
    db_ns::sessions::SessionsState* state = &db->sessions;
    return [state] {
        auto& list = *state->process_list;
        if (list.processes.empty()) return false;
        list.selected = list.processes.begin()->second;
        return true;
    };
}

// The control row of an instance outside any cluster.
std::function<bool()> instance_page(Console& c) {
    const auto inst = std::dynamic_pointer_cast<inst_ns::Instance>(
        c.open({"Production", "Billing", "billing-db1", "billing-reports"}));
    if (inst) inst_ns::select_tab(*inst, inst_ns::InstanceTab::Info);
    return [] { return true; };
}

// The strovel cluster's page, its members listed and its leader chosen.
std::function<bool()> strovel_page(Console& c) {
    std::shared_ptr<tree::cluster::strovel::StrovelCluster> node;
    for (const auto& [id, n] : c.app.tree.node_index)
        if (id.ty == tree::NodeType::Cluster && n->name() == "ledger-ha")
            node = std::dynamic_pointer_cast<tree::cluster::strovel::StrovelCluster>(n);
    if (!node) return [] { return true; };
    c.app.tree.select_node(node);
    return [node] { return node->members.size() == 2 && node->selected_node && !node->map_request && !node->info_request; };
}

// The navigator's row of an instance outside any cluster, selected, the
// navigator widened as far as shows its name whole.
std::function<bool()> instance_row(Console& c) {
    c.app.left_panel.size = 320.0f;
    c.open({"Production", "Billing", "billing-db1", "billing-reports"});
    return [] { return true; };
}

// Where the navigator drew `label` in the last frame, with its window's name.
std::optional<ImVec2> navigator_label(std::string_view label) {
    for (const ImGuiWindow* w : GImGui->Windows)
        if (w->Active && std::string_view(w->Name).find("##tree_scroll") != std::string_view::npos)
            return test::drawn_text_at(w->Name, label);
    return std::nullopt;
}

// A secondary click on the selected instance's label opens its menu; its
// delete button the confirmation.
bool open_row_delete(Console& c) {
    const std::optional<ImVec2> at = navigator_label("billing-reports");
    if (!at) return false;
    c.gui.move_mouse({at->x + 4.0f, at->y + 4.0f});
    c.frame();
    c.gui.press_mouse(1);
    c.frame();
    c.gui.release_mouse(1);
    c.frame();
    c.gui.move_mouse({-FLT_MAX, -FLT_MAX});
    if (GImGui->OpenPopupStack.Size != 1) return false;
    const char* del = info_rows::icon("delete");
    c.gui.activate(ImHashStr(del, 0, GImGui->OpenPopupStack.back().Window->ID), [&] { c.app.update(c.repaint); });
    return GImGui->OpenPopupStack.Size == 2;
}

// Activates the item at `path` (ID parts below a window) in whichever
// window drew it, newest first, until a popup is open.
bool open_by(Console& c, const std::vector<std::string_view>& path) {
    const auto draw = [&] { c.app.update(c.repaint); };
    c.frame();
    std::vector<ImGuiID> seeds;
    for (const ImGuiWindow* w : GImGui->Windows)
        if (w->Active) seeds.push_back(w->ID);
    for (auto it = seeds.rbegin(); it != seeds.rend(); ++it) {
        ImGuiID id = *it;
        for (std::string_view part : path) id = ImHashStr(part.data(), part.size(), id);
        c.gui.activate(id, draw);
        if (!GImGui->OpenPopupStack.empty()) return true;
    }
    return false;
}

// The strovel page scrolled to its foot, where the member's actions stand
// in the default window, and its Delete pressed.
bool open_member_delete(Console& c) {
    for (int i = 0; i < 3; ++i) {
        for (ImGuiWindow* w : GImGui->Windows)
            if (w->Active) ImGui::SetScrollY(w, w->ScrollMax.y);
        c.frame();
    }
    return open_by(c, {"###delete"});
}

TEST(ConfirmPopups, EachOpensWholeInsideTheDefaultWindow) {
    struct Case {
        const char* what;
        std::function<std::function<bool()>(Console&)> open;
        std::vector<std::string_view> button;
        std::function<bool(Console&)> press = nullptr;  // in place of the button
    };
    const std::vector<Case> cases{
        {"backup: remove the old ones", backup_chosen, {"backup_list", "###remove_old"}},
        {"backup: remove outdated WAL", backup_chosen, {"backup_list", "###remove_wal"}},
        {"backup: remove the chosen one", backup_chosen, {"backup_list", "###remove_one"}},
        {"instance: stop", instance_page, {"###cmd_stop"}},
        {"instance: reload", instance_page, {"###cmd_reload"}},
        {"instance: restart", instance_page, {"###cmd_restart"}},
        {"session: cancel the query", session_chosen, {"pg-cancel-backend", "###action"}},
        {"session: terminate the connection", session_chosen, {"pg-terminate-backend", "###action"}},
        {"navigator: delete the instance", instance_row, {}, open_row_delete},
        // Last: choosing a cluster turns the navigator to the cluster view.
        {"strovel: remove the chosen member", strovel_page, {}, open_member_delete},
    };
    test::TestAgent leader("127.0.0.2", 0);
    Console c(kDefault, test::with_strovel_leader(leader));
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        const std::function<bool()> ready = k.open(c);
        ASSERT_TRUE(c.settle(ready));
        ASSERT_TRUE(k.press ? k.press(c) : open_by(c, k.button)) << "the button opens its popup";
        ASSERT_TRUE(c.settle());
        ASSERT_FALSE(GImGui->OpenPopupStack.empty()) << "the popup stays open";
        const ImGuiWindow* popup = GImGui->OpenPopupStack.back().Window;
        ASSERT_NE(popup, nullptr);
        EXPECT_TRUE(popup->Active && !popup->Hidden);
        const ImRect r = popup->Rect();
        EXPECT_GE(r.Min.x, 0.0f);
        EXPECT_GE(r.Min.y, 0.0f);
        EXPECT_LE(r.Max.x, kDefault.x) << "from " << r.Min.x;
        EXPECT_LE(r.Max.y, kDefault.y) << "from " << r.Min.y;
        // Its content is no wider or taller than the popup shows.
        EXPECT_LE(popup->ContentSizeIdeal.x + 2.0f * popup->WindowPadding.x, r.GetWidth() + 1.0f);
        EXPECT_LE(popup->ContentSizeIdeal.y + 2.0f * popup->WindowPadding.y, r.GetHeight() + 1.0f);
        ImGui::ClosePopupsExceptModals();
        ASSERT_TRUE(c.settle());
    }
}

}  // namespace
}  // namespace velk::app
