// Scrolling and hovering through the whole console on the demo data: a page
// wider than its area shows a horizontal bar, whichever page it is; the
// navigator's rows indented past its right edge answer a hover; and the wheel passes from a table at its end to the page around it.
#include "app/app.h"
#include "support/demo_console.h"
#include "support/gui_harness.h"
#include "support/text_capture.h"
#include "tree/instance/database/database.h"
#include "tree/instance/database/panel.h"
#include "tree/instance/instance.h"
#include "tree/instance/panel.h"
#include "tree/instance/space/space_tab.h"
#include "tree/instance/tab_states.h"

#include <gtest/gtest.h>
#include <imgui_internal.h>

#include <algorithm>
#include <cfloat>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace velk::app {
namespace {

using Console = test::DemoConsole;
using tree::NodeRef;
namespace inst_ns = tree::instance;
namespace db_ns = tree::instance::database;

const std::vector<std::string_view>& kInstance = test::kDemoInstance;

std::vector<ImGuiWindow*> active_windows(std::string_view prefix) {
    std::vector<ImGuiWindow*> out;
    for (ImGuiWindow* w : GImGui->Windows)
        if (w->Active && std::string_view(w->Name).starts_with(prefix)) out.push_back(w);
    return out;
}

// The active window whose name starts with `prefix` and holds `part`.
ImGuiWindow* active_window(std::string_view prefix, std::string_view part) {
    for (ImGuiWindow* w : active_windows(prefix))
        if (std::string_view(w->Name).find(part) != std::string_view::npos) return w;
    return nullptr;
}

struct PageCase {
    const char* name;
    std::vector<std::string_view> path;
    float navigator;  // the navigator's width, dragged from its default
    std::function<void(const NodeRef&)> prepare = nullptr;  // the page's tab
};

// The pages at 900x550 with the navigator dragged wide: each is wider than
// what is left of the window, and each of its areas that scrolls sideways
// shows its bar, at its own foot and in view.
TEST(PageScroll, EveryAreaWiderThanItsPageShowsAHorizontalBar) {
    const PageCase cases[] = {
        {"user", {"Production", "Billing", "billing-db1", "billing-main", "Users", "analyst"}, 400.0f},
        {"database", {"Production", "Billing", "billing-db1", "billing-main", "Databases", "billing"}, 650.0f,
         [](const NodeRef& node) {
             auto db = std::dynamic_pointer_cast<db_ns::Database>(node);
             ASSERT_NE(db, nullptr);
             db->tab = db_ns::DatabaseTab::Info;
             db->refresh();
         }},
    };
    for (const PageCase& page : cases) {
        SCOPED_TRACE(page.name);
        Console c({900, 550});
        c.app.left_panel.size = page.navigator;
        const NodeRef node = c.open(page.path);
        ASSERT_NE(node, nullptr);
        if (page.prepare) page.prepare(node);
        ASSERT_TRUE(c.settle());
        ImGuiWindow* central = active_window("##central_panel", "");
        ASSERT_NE(central, nullptr);
        std::vector<ImGuiWindow*> sideways;
        for (ImGuiWindow* w : active_windows("##central_panel/"))
            if (w->ScrollMax.x > 0.0f) sideways.push_back(w);
        ASSERT_FALSE(sideways.empty()) << "the page is wider than its area at this width";
        for (const ImGuiWindow* w : sideways) {
            SCOPED_TRACE(w->Name);
            EXPECT_TRUE(w->ScrollbarX) << "scrolls sideways with a bar";
            // Where nothing around it scrolls down, the bar must be in view.
            if (w->ParentWindow->ScrollMax.y == 0.0f) {
                EXPECT_LE(w->Rect().Max.y, central->InnerClipRect.Max.y + 1.0f) << "its foot is in view";
            }
        }
    }
}

// What a column's widest cell, its caption included, took last frame.
float content_width(const ImGuiTableColumn& c) {
    return std::max({c.ContentMaxXFrozen, c.ContentMaxXUnfrozen, c.ContentMaxXHeadersUsed, c.ContentMaxXHeadersIdeal}) -
           c.WorkMinX;
}

// The table drawn in the last frame inside the page with `columns` columns
// and at least one body row.
ImGuiTable* page_table(int columns) {
    ImGuiContext& g = *GImGui;
    for (int i = 0; i < g.Tables.GetMapSize(); ++i)
        if (ImGuiTable* t = g.Tables.TryGetMapData(i);
            t && t->LastFrameActive == g.FrameCount && t->ColumnsCount == columns && t->CurrentRow >= 1 &&
            std::string_view(t->OuterWindow->Name).starts_with("##central_panel/"))
            return t;
    return nullptr;
}

// Where the longest start of `text` (blanks aside, at most eight glyphs) was
// drawn in the page: a text cut at an edge shows only its first glyphs.
std::optional<ImVec2> drawn_start(std::string_view text) {
    std::string glyphs;
    for (const char ch : text)
        if (ch != ' ') glyphs += ch;
    std::optional<ImVec2> at;
    for (std::size_t n = std::min<std::size_t>(glyphs.size(), 8); n >= 2 && !at; --n)
        at = test::drawn_text_at("##central_panel/", std::string_view(glyphs).substr(0, n));
    return at;
}

struct ListCase {
    const char* name;
    std::vector<std::string_view> path;
    int columns;
    float navigator;  // dragged so wide that the window's edge cuts `cut`
    std::string_view cut;
};

// The lists of children (a group's or folder's child table, an instance's
// databases, users and roles, a host's instances) in the 250 points or less
// that a navigator dragged to 650 or more leaves at 900x550: every column
// keeps the width of its widest text, the list scrolls sideways by its bar
// and by Shift with the wheel, and a text that the window's edge cuts reads
// whole on hover.
TEST(PageScroll, AListOfChildrenInANarrowPageKeepsItsColumnsAndScrollsSideways) {
    const ListCase cases[] = {
        {"group", {"Production", "Billing"}, 3, 650.0f, "primary site"},
        {"databases", {"Production", "Billing", "billing-db1", "billing-main", "Databases"}, 4, 650.0f,
         "billing_owner"},
        {"users", {"Production", "Billing", "billing-db1", "billing-main", "Users"}, 3, 680.0f, "read-only"},
        {"roles", {"Production", "Billing", "billing-db1", "billing-main", "Roles"}, 3, 720.0f,
         "pg_read_all_settings"},
        {"host", {"Production", "Billing", "billing-db1"}, 4, 680.0f, "leader"},
        {"folder",
         {"Production", "Billing", "billing-db1", "billing-main", "Databases", "billing", "Schemas", "sales", "Tables"},
         3, 650.0f, "Description"},
    };
    for (const ListCase& list : cases) {
        SCOPED_TRACE(list.name);
        Console c({900, 550});
        c.app.left_panel.size = list.navigator;
        ASSERT_NE(c.open(list.path), nullptr);
        ASSERT_TRUE(c.settle([&] { return page_table(list.columns) != nullptr; }));
        const auto draw = [&] { c.app.update(c.repaint); };
        ImGuiTable* table = page_table(list.columns);
        ASSERT_NE(table, nullptr);
        for (int n = 0; n < table->ColumnsCount; ++n) {
            const ImGuiTableColumn& column = table->Columns[n];
            EXPECT_GE(column.WidthGiven + 1.0f, content_width(column)) << "column " << n;
        }
        // A list that scrolls by itself scrolls sideways itself; the others
        // with the page.
        ImGuiWindow* sideways = table->InnerWindow != table->OuterWindow ? table->InnerWindow : table->OuterWindow;
        const ImGuiID sideways_id = sideways->ID;
        EXPECT_GT(sideways->ScrollMax.x, 0.0f) << "wider than the page";
        EXPECT_TRUE(sideways->ScrollbarX) << "with a bar";
        ImGuiWindow* central = active_window("##central_panel", "");
        ASSERT_NE(central, nullptr);
        EXPECT_LE(sideways->Rect().Max.y, central->InnerClipRect.Max.y + 1.0f) << "its bar is in view";

        const std::optional<ImVec2> at = drawn_start(list.cut);
        ASSERT_TRUE(at) << list.cut << " is in view";
        EXPECT_GT(at->x + ImGui::CalcTextSize(list.cut.data(), list.cut.data() + list.cut.size()).x,
                  sideways->InnerClipRect.Max.x)
            << list.cut << " is cut by the edge";
        EXPECT_TRUE(test::shows_whole_on_hover(c.gui, draw, "##central_panel/", list.cut)) << list.cut;

        c.gui.move_mouse({table->OuterRect.Min.x + 20.0f, table->OuterRect.Min.y + 10.0f});
        c.frame();
        c.frame();
        ImGuiIO& io = ImGui::GetIO();
        io.KeyShift = true;
        io.MouseWheel = -1.0f;
        c.frame();
        io.KeyShift = false;
        c.frame();
        c.frame();
        ImGuiWindow* scrolled = ImGui::FindWindowByID(sideways_id);
        ASSERT_NE(scrolled, nullptr);
        EXPECT_GT(scrolled->Scroll.x, 0.0f) << "Shift with the wheel scrolls it sideways";
    }
}

// The page frame's main area: the lowest of the central panel's own areas.
ImGuiWindow* main_area() {
    ImGuiWindow* central = active_window("##central_panel", "");
    ImGuiWindow* lowest = nullptr;
    for (ImGuiWindow* w : active_windows("##central_panel/"))
        if (w->ParentWindow == central && (lowest == nullptr || w->Pos.y > lowest->Pos.y)) lowest = w;
    return lowest;
}

// The navigator's scroll area.
ImGuiWindow* navigator() { return active_window("##left_panel/", "tree_scroll"); }

const std::vector<std::string_view> kSequence{"Production", "Billing", "billing-db1", "billing-main", "Databases",
                                              "billing",    "Schemas", "sales",       "Sequences",    "orders_id_seq"};

// At its default width the navigator shows a schema's rows indented past
// its right edge: nothing of their labels is drawn, yet resting on their
// lines shows each whole.
TEST(NavigatorHover, RowsPastTheRightEdgeShowTheirWholeNameOnTheirLine) {
    Console c({900, 550});
    ASSERT_NE(c.open(kSequence), nullptr);
    ASSERT_TRUE(c.settle());
    ImGuiWindow* nav = navigator();
    ASSERT_NE(nav, nullptr);
    for (std::string_view label : {"Sequences", "orders_id_seq"})
        EXPECT_FALSE(test::drawn_text_at("##left_panel", label)) << label << " lies past the edge";
    // Scrolled down to the schema's rows; then down the navigator's lines,
    // in its left half, over the rows' indentation.
    ImGui::SetScrollY(nav, 8.0f * (ImGui::GetFrameHeight() + ImGui::GetStyle().ItemSpacing.y));
    c.frame();
    c.frame();
    std::string shown;
    const float x = nav->InnerClipRect.Min.x + 40.0f;
    for (float y = nav->InnerClipRect.Min.y + 2.0f; y < nav->InnerClipRect.Max.y; y += ImGui::GetFrameHeight() / 2) {
        c.gui.move_mouse({x, y});
        c.frame();
        c.frame();
        c.frame();
        shown += test::drawn_glyphs("##Tooltip");
    }
    EXPECT_NE(shown.find("Sequences"), std::string::npos) << shown;
    EXPECT_NE(shown.find("orders_id_seq"), std::string::npos) << shown;
    EXPECT_EQ(shown.find("Production"), std::string::npos) << "a row drawn whole needs no tooltip";
}

// On the instance's Bloating view, one table per database under the row of
// sub-tabs: a turn down at a table's foot moves the page, and turns up
// bring the sub-tab row back into view.
TEST(PageWheel, TurnsPastATablesEndMoveThePageBothWays) {
    Console c({900, 550});
    const auto inst = std::dynamic_pointer_cast<inst_ns::Instance>(c.open(kInstance));
    ASSERT_NE(inst, nullptr);
    inst_ns::select_tab(*inst, inst_ns::InstanceTab::Space);
    inst_ns::click_instance_space_tab(*inst, 1);
    ImGuiTable* table = nullptr;
    const auto scrolling_table = [&] {
        table = nullptr;
        ImGuiContext& g = *GImGui;
        for (int i = 0; i < g.Tables.GetMapSize() && table == nullptr; ++i)
            if (ImGuiTable* t = g.Tables.TryGetMapData(i);
                t && t->LastFrameActive == g.FrameCount && t->InnerWindow != t->OuterWindow &&
                t->InnerWindow->ScrollMax.y > 0.0f)
                table = t;
        return table != nullptr;
    };
    ASSERT_TRUE(c.settle(scrolling_table)) << "a table longer than its area";
    ImGuiWindow* page = main_area();
    ASSERT_NE(page, nullptr);
    ASSERT_GT(page->ScrollMax.y, 0.0f) << "the page is longer than its area";
    ImGuiWindow* list = table->InnerWindow;
    const ImGuiID list_id = list->ID;
    // Over the table, where the page shows it.
    c.gui.move_mouse({list->InnerRect.Min.x + 30.0f, std::max(list->InnerRect.Min.y, page->InnerRect.Min.y) + 20.0f});
    c.frame();
    c.frame();
    const auto turn = [&](float wheel) {
        ImGui::GetIO().MouseWheel = wheel;
        c.frame();
        c.frame();
    };
    for (int n = 0; n < 200 && page->Scroll.y == 0.0f; ++n) turn(-1.0f);
    EXPECT_GT(page->Scroll.y, 0.0f) << "a turn down at the table's foot moves the page";
    ImGuiWindow* same = ImGui::FindWindowByID(list_id);
    ASSERT_NE(same, nullptr);
    EXPECT_EQ(same->Scroll.y, same->ScrollMax.y) << "the table had reached its foot";

    for (int n = 0; n < 200 && page->Scroll.y > 0.0f; ++n) turn(1.0f);
    EXPECT_EQ(page->Scroll.y, 0.0f) << "turns up bring the page back to its top";
    const std::optional<ImVec2> tabs = test::drawn_text_at("##central_panel/", "Bloating");
    ASSERT_TRUE(tabs);
    EXPECT_GE(tabs->y, page->InnerClipRect.Min.y) << "the sub-tab row is in view";
}

}  // namespace
}  // namespace velk::app
