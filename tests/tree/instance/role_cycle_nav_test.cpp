// Roles that are members of each other, drawn by the navigator: a role that
// is already open above its own row is drawn closed, so the rows end.
#include "tree/instance/instance.h"
#include "tree/instance/role/role.h"

#include "info_rows/language.h"
#include "support/gui_harness.h"
#include <imgui_internal.h>
#include "tree/tree.h"
#include "ui/scope.h"
#include "tree/tree_test_support.h"

#include <gtest/gtest.h>

#include <cmath>

namespace velk::tree::instance {
namespace {

TEST(RoleCycleNavigator, ARoleOnItsOwnPathIsDrawnClosed) {
    test::GuiHarness gui;
    auto agent = std::make_shared<agent::Agent>();
    Tree tree{agent};
    auto inst = std::make_shared<Instance>(
        NodeHeader({7, 0, 7, NodeType::Instance}, "i", "", net::make_address(), agent),
        InstanceInfo{"", "", "", 5432, InstanceRole::Leader, false}, NodeWeak(), NodeWeak());
    inst->role_request = testing::answered(
        "role-list", testing::http_reply(200, testing::envelope(
                                                  R"([{"oid":1,"rolname":"alice","rolcanlogin":true,"memberof":[2]},)"
                                                  R"({"oid":2,"rolname":"staff","memberof":[1]}])")));
    inst->poll_tree();
    ASSERT_FALSE(inst->role_request);
    auto host = std::make_shared<Node>(NodeHeader({3, 0, 0, NodeType::Host}, "h", "", net::make_address(), agent));
    host->header_mut().children.push_back(inst);
    inst->expand_all();
    // Every row open, memberships included.
    for (auto* map : {&inst->role_maps->users, &inst->role_maps->roles})
        for (auto& [oid, r] : *map) r->header().opened = true;

    float lines = 0;
    const info_rows::Language& lang = info_rows::english();
    auto draw = [&] {
        ImGui::SetNextWindowPos({0, 0});
        ImGui::SetNextWindowSize({400, 800});
        if (ui::Window w{"nav", nullptr, ImGuiWindowFlags_NoDecoration}) {
            host->show_children(tree, false, lang);
            const ImGuiWindow* win = ImGui::GetCurrentWindow();
            lines = (win->DC.CursorPos.y - win->DC.CursorStartPos.y) /
                    (ImGui::GetFrameHeight() + ImGui::GetStyle().ItemSpacing.y);
        }
    };
    gui.frames(2, draw);
    // i; Roles > staff > alice > staff (closed); Users > alice > staff > alice (closed).
    EXPECT_EQ(std::lround(lines), 9);
}

}  // namespace
}  // namespace velk::tree::instance
