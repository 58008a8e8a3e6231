// The console's confirmation popups with the demo data in the default
// window: each opens inside the window, the lower ones of a page above
// their buttons, whole.
#include "tree/instance/backup/backup_panel.h"
#include "tree/instance/database/database.h"
#include "tree/instance/database/panel.h"
#include "tree/instance/instance.h"
#include "tree/instance/panel.h"
#include "tree/instance/tab_states.h"

#include "support/demo_console.h"
#include "support/gui_harness.h"

#include <gtest/gtest.h>
#include <imgui_internal.h>

#include <functional>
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

TEST(ConfirmPopups, EachOpensWholeInsideTheDefaultWindow) {
    struct Case {
        const char* what;
        std::function<std::function<bool()>(Console&)> open;
        std::vector<std::string_view> button;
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
    };
    Console c(kDefault);
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        const std::function<bool()> ready = k.open(c);
        ASSERT_TRUE(c.settle(ready));
        ASSERT_TRUE(open_by(c, k.button)) << "the button opens its popup";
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
