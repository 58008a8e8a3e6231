// The demo console moved through by keys: a navigator row and an instance
// page's tab are reached with the arrows and chosen with Space or Return,
// the first focus given by one click as a hand on the pointer gives it.
#include "tree/instance/instance.h"
#include "tree/instance/panel.h"
#include "tree/instance/tab_states.h"

#include "support/demo_console.h"
#include "support/text_capture.h"

#include <gtest/gtest.h>
#include <imgui_internal.h>

#include <cfloat>
#include <memory>
#include <optional>
#include <string>

namespace velk::app {
namespace {

namespace inst_ns = tree::instance;

struct KeysOnPages : ::testing::Test {
    test::DemoConsole c{{900, 550}};

    void key(ImGuiKey k) {
        c.gui.key(k, [&] { c.app.update(c.repaint); });
        ASSERT_TRUE(c.settle());
    }
    // One click on the text, then the pointer away, as the keys need no pointer.
    void click_text(std::string_view window, std::string_view text) {
        const std::optional<ImVec2> at = test::drawn_text_at(window, text);
        ASSERT_TRUE(at) << text << " is not drawn";
        c.gui.click({at->x + 3.0f, at->y + 3.0f}, [&] { c.app.update(c.repaint); });
        c.gui.move_mouse({-FLT_MAX, -FLT_MAX});
        ASSERT_TRUE(c.settle());
    }
};

// Where the keyboard focus is, on the screen.
ImRect focus_rect() {
    const ImGuiWindow* w = GImGui->NavWindow;
    if (w == nullptr) return {};
    const ImRect r = w->NavRectRel[GImGui->NavLayer];
    return {r.Min.x + w->Pos.x, r.Min.y + w->Pos.y, r.Max.x + w->Pos.x, r.Max.y + w->Pos.y};
}

// A row is its expander, then its name: Down reaches the row below, Right
// its name (a few taps at most, as a hand goes by the highlight), and Space
// or Return chooses it.
TEST_F(KeysOnPages, ANavigatorRowIsChosenByKeys) {
    c.app.left_panel.size = 320.0f;  // the names whole
    c.open(test::kDemoInstance);
    ASSERT_TRUE(c.settle());
    const tree::NodeRef first = c.app.tree.current();
    ASSERT_TRUE(first);
    click_text("##left_panel", first->name());
    for (ImGuiKey chooser : {ImGuiKey_Space, ImGuiKey_Enter}) {
        SCOPED_TRACE(chooser == ImGuiKey_Space ? "Space" : "Return");
        const tree::NodeRef from = c.app.tree.current();
        const std::optional<ImRect> from_row = test::drawn_text_box("##left_panel", from->name());
        ASSERT_TRUE(from_row);
        // A spot on the name of the row below, clear of its expander.
        const ImVec2 below{from_row->Min.x + 20.0f, from_row->Max.y + 12.0f};
        key(ImGuiKey_DownArrow);
        for (int i = 0; i < 3 && !focus_rect().Contains(below); ++i) key(ImGuiKey_RightArrow);
        EXPECT_EQ(c.app.tree.current(), from) << "the arrows alone chose a row";
        key(chooser);
        const tree::NodeRef now = c.app.tree.current();
        ASSERT_TRUE(now);
        EXPECT_NE(now, from) << "no row was chosen";
        const std::optional<ImRect> now_row = test::drawn_text_box("##left_panel", now->name());
        ASSERT_TRUE(now_row);
        EXPECT_GT(now_row->Min.y, from_row->Min.y) << "the row chosen is not the one below";
    }
}

TEST_F(KeysOnPages, AnInstanceTabIsChosenByKeys) {
    const auto inst = std::dynamic_pointer_cast<inst_ns::Instance>(c.open(test::kDemoInstance));
    ASSERT_TRUE(inst);
    inst_ns::select_tab(*inst, inst_ns::InstanceTab::Info);
    ASSERT_TRUE(c.settle());
    click_text("##central_panel", "Info");
    ASSERT_EQ(inst->tab, inst_ns::InstanceTab::Info);
    key(ImGuiKey_RightArrow);
    EXPECT_EQ(inst->tab, inst_ns::InstanceTab::Info) << "the arrow alone chose a tab";
    key(ImGuiKey_Space);
    EXPECT_EQ(inst->tab, inst_ns::InstanceTab::Sql);
    key(ImGuiKey_RightArrow);
    key(ImGuiKey_Enter);
    EXPECT_EQ(inst->tab, inst_ns::InstanceTab::Config);
}

}  // namespace
}  // namespace velk::app
