// Every filtered list that scrolls shows its matches from the first when a
// filter is typed while it stands scrolled down, whichever panel it is in.
#include "tree/instance/cache/cache.h"
#include "tree/instance/cache/panel.h"
#include "tree/instance/config/config_panel.h"
#include "tree/instance/config/panel.h"
#include "tree/instance/database/profiling/profiling_state.h"
#include "tree/instance/database/schemas/dependency.h"
#include "tree/instance/hba/hba_panel.h"
#include "tree/instance/hba/panel.h"
#include "tree/instance/role/privileges/panel.h"
#include "tree/instance/role/privileges/privilege.h"
#include "tree/tree.h"

#include "info_rows/filter_table.h"
#include "info_rows/language.h"
#include "support/gui_harness.h"
#include "support/reply_wait.h"
#include "support/text_capture.h"
#include "ui/fit_table.h"
#include "ui/scope.h"

#include <fmt/format.h>
#include <gtest/gtest.h>
#include <imgui_internal.h>

#include <cfloat>
#include <cmath>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

namespace velk::tree::instance {
namespace {

// Each list holds rows "row_000" to "row_299"; the filter "_1" keeps the
// hundred from "row_100", still more than the list shows at once.
constexpr int kRows = 300;
std::string row_name(int i) { return fmt::format("row_{:03}", i); }
// One row far below the first screen holds the widest text of the column
// that shows the names; it still counts whole for a fit (64 characters at
// most), and no filter below matches it.
constexpr int kWideRow = 280;
const std::string kWideName = row_name(kWideRow) + "_the_widest_name_of_its_column_below_the_first_view";
std::string cell_name(int i) { return i == kWideRow ? kWideName : row_name(i); }

// One list as its panel draws it, inside the window "##center".
struct FilteredList {
    virtual ~FilteredList() = default;
    virtual void draw() = 0;
    // Sets "_1" in the box of the column that shows the row names.
    virtual void type_filter() = 0;
};

const info_rows::Language& lang() { return info_rows::english(); }

struct ConfigList final : FilteredList {
    config::ConfigPanel panel{std::make_shared<agent::Agent>(), net::make_address("127.0.0.1", 5432)};
    ConfigList() {
        std::vector<config::ConfigSetting> rows;
        for (int i = 0; i < kRows; ++i) {
            config::ConfigSetting s;
            s.category = "Write-Ahead Log";
            s.name = cell_name(i);
            rows.push_back(std::move(s));
        }
        apply_common_settings(panel, std::move(rows));
    }
    void draw() override { show_config(panel, lang()); }
    void type_filter() override { panel.filter.name = "_1"; }
};

struct HbaList final : FilteredList {
    hba::HbaPanel panel{std::make_shared<agent::Agent>(), net::make_address("127.0.0.1", 5432)};
    HbaList() {
        hba::HbaSettings rules;
        for (int i = 0; i < kRows; ++i) {
            hba::HbaConfig rule;
            rule.ty = "host";
            rule.database = {cell_name(i)};
            rules.push_back(std::move(rule));
        }
        apply_hba_settings(panel, std::move(rules));
    }
    void draw() override { show_hba(panel, lang()); }
    void type_filter() override { panel.filter.database_filter = "_1"; }
};

// The table every list of records with a box per column shares (sessions,
// backup settings, object dependencies), here over dependencies.
struct RecordList final : FilteredList {
    std::vector<database::schemas::Dependency> rows;
    database::schemas::Dependency filter;
    info_rows::FilterTableCache cache;
    RecordList() {
        for (int i = 0; i < kRows; ++i)
            rows.push_back({"normal", cell_name(i), "table", static_cast<std::uint64_t>(16384 + i), "orders", {}});
    }
    void draw() override { database::schemas::show_filter_table(rows, filter, cache, lang()); }
    void type_filter() override { filter.obj_name = "_1"; }
};

struct CacheList final : FilteredList {
    agent::AgentHandle agent = std::make_shared<agent::Agent>();
    Tree tree{agent};
    cache::CacheState state;
    CacheList() {
        cache::PlansList plans;
        for (int i = 0; i < kRows; ++i) {
            cache::PlanInfo plan;
            plan.query_id = i + 1;
            // The query column shows a line count: the name shows as the
            // plan's database, which no node of the tree lists.
            plan.query = "select " + row_name(i);
            plan.dbname = cell_name(i);
            plans.push_back(std::move(plan));
        }
        state.set_plans(cache::build_plan_map(std::move(plans)));
    }
    void draw() override { cache::cache_panel(state, lang(), tree); }
    void type_filter() override { state.plan_filter.query = "_1"; }
};

struct PrivilegesList final : FilteredList {
    agent::AgentHandle agent = std::make_shared<agent::Agent>();
    Tree tree{agent};
    role::RolePrivileges privileges;
    PrivilegesList() {
        std::vector<role::privileges::Privilege> rows;
        for (int i = 0; i < kRows; ++i) {
            role::privileges::Privilege row;
            row.grantee = row.owner = row.grantor = 16388;
            row.schema = "public";
            row.obj_type = "table";
            row.obj_name = cell_name(i);
            row.privs = "SELECT";
            rows.push_back(std::move(row));
        }
        take_rows(privileges, std::move(rows));
    }
    void draw() override {
        role::privileges::show_privileges(privileges, {"analyst", 16388}, tree, privileges.all_users_and_roles, lang());
    }
    void type_filter() override { privileges.filters.obj_name = "_1"; }
};

struct ProfilingList final : FilteredList {
    database::profiling::ProfilingTab tab;
    ProfilingList() {
        std::vector<database::profiling::Query> queries;
        for (int i = 0; i < kRows; ++i) {
            database::profiling::Query q;
            q.query_id = i + 1;
            q.backend_pid = 4000 + i;
            q.query_string = "select 1";
            q.query_started = cell_name(i);
            queries.push_back(std::move(q));
        }
        set_queries(*tab.state, database::profiling::store_query_list(std::move(queries)));
    }
    void draw() override { profiling_panel(tab, lang()); }
    void type_filter() override { tab.state->filter.query_started = "_1"; }
};

struct ListCase {
    const char* name;
    const char* table;  // the table's key, part of its scrolling window's name
    std::function<std::unique_ptr<FilteredList>()> make;
    bool resizable = true;  // the operator drags its columns' borders
};

void PrintTo(const ListCase& c, std::ostream* out) { *out << c.name; }

template <class List>
ListCase list_case(const char* name, const char* table, bool resizable = true) {
    return {name, table, [] { return std::make_unique<List>(); }, resizable};
}

// The scrolling table drawn in the last frame whose key is `key`.
ImGuiTable* table_named(std::string_view key) {
    ImGuiContext& g = *GImGui;
    for (int i = 0; i < g.Tables.GetMapSize(); ++i)
        if (ImGuiTable* t = g.Tables.TryGetMapData(i); t && t->LastFrameActive == g.FrameCount &&
                                                       t->InnerWindow != t->OuterWindow &&
                                                       std::string_view(t->InnerWindow->Name).find(key) != std::string_view::npos)
            return t;
    return nullptr;
}

// The list of the case, alone in a large window.
struct FilteredLists : ::testing::TestWithParam<ListCase> {
    // A failing case waits out the bound; a passing one settles in a few frames.
    static constexpr std::chrono::seconds kBound{2};
    test::GuiHarness gui{{1600, 1000}};
    std::unique_ptr<FilteredList> list = GetParam().make();
    void frame() {
        gui.frame([&] {
            ImGui::SetNextWindowPos({0, 0});
            ImGui::SetNextWindowSize({1600, 1000});
            ui::Window w("##center", nullptr, ImGuiWindowFlags_NoDecoration);
            list->draw();
        });
    }
    // Frames until the list's table is drawn, longer than its view.
    ImGuiTable* longer_than_its_view() {
        ImGuiTable* table = nullptr;
        const bool drawn = test::frames_until_idle(
            [&] { frame(); },
            [&] { return (table = table_named(GetParam().table)) != nullptr && table->InnerWindow->ScrollMax.y > 0.0f; },
            kBound);
        return drawn ? table : nullptr;
    }
};

TEST_P(FilteredLists, AFilterTypedWhileScrolledDownShowsTheFirstMatchAtTheTop) {
    const auto frame = [&] { this->frame(); };
    ImGuiTable* table = longer_than_its_view();
    ASSERT_NE(table, nullptr) << "the list is longer than its view";
    ImGuiWindow* body = table->InnerWindow;
    ImGui::SetScrollY(body, body->ScrollMax.y);
    ASSERT_TRUE(test::frames_until_idle(
        frame, [&] { return body->Scroll.y > 0.0f && body->Scroll.y == body->ScrollMax.y; }, kBound))
        << "scrolled to its end";
    ASSERT_FALSE(test::drawn_whole_inside("##center/", row_name(100), table->InnerClipRect));

    list->type_filter();
    EXPECT_TRUE(test::frames_until_idle(
        frame,
        [&] {
            return body->Scroll.y == 0.0f && body->ScrollMax.y > 0.0f &&
                   test::drawn_whole_inside("##center/", row_name(100), table->InnerClipRect);
        },
        kBound))
        << "scroll " << body->Scroll.y << " of " << body->ScrollMax.y;
    EXPECT_FALSE(test::drawn_text_at("##center/", row_name(99))) << "only the matches are listed";
}

// The fit counts every row of the list, not the first screen it draws: the
// widest name, far below, is drawn whole once scrolled to. A column the
// operator drags narrower keeps that width when a filter changes the rows
// shown.
TEST_P(FilteredLists, TheWidestTextBelowTheFirstScreenIsWholeAndADraggedWidthHoldsThroughAFilter) {
    const auto frame = [&] { this->frame(); };
    ImGuiTable* table = longer_than_its_view();
    ASSERT_NE(table, nullptr) << "the list is longer than its view";
    ASSERT_FALSE(test::drawn_text_at("##center/", row_name(kWideRow))) << "below the first screen";
    // Turned to as a reader would: page by page down the list until the
    // row shows, then sideways until its column's right edge is in view.
    ImGuiWindow* body = table->InnerWindow;
    const auto scrolled_to = [&](ImGuiWindow* w, float x, float y) {
        ImGui::SetScrollX(w, x);
        ImGui::SetScrollY(w, y);
        return test::frames_until_idle(
            frame,
            [&] {
                // ImGui scrolls to whole pixels.
                return std::abs(w->Scroll.x - std::min(x, w->ScrollMax.x)) < 1.0f &&
                       std::abs(w->Scroll.y - std::min(y, w->ScrollMax.y)) < 1.0f;
            },
            kBound);
    };
    std::optional<ImVec2> wide_at;
    for (float y = 0.0f; !wide_at && y <= body->ScrollMax.y + body->InnerRect.GetHeight();
         y += body->InnerRect.GetHeight() * 0.5f) {
        ASSERT_TRUE(scrolled_to(body, body->Scroll.x, y));
        wide_at = test::drawn_text_at("##center/", row_name(kWideRow));
    }
    ASSERT_TRUE(wide_at) << "the row, scrolled to";
    int column = -1;
    for (int n = 0; n < table->ColumnsCount; ++n)
        if (table->Columns[n].MinX <= wide_at->x && wide_at->x < table->Columns[n].MaxX) column = n;
    ASSERT_GE(column, 0);
    // The table's own sideways bar, or its area's where the table is as
    // wide as its columns.
    ImGuiWindow* sideways = (table->Flags & ImGuiTableFlags_ScrollX) ? body : table->OuterWindow;
    const float past = table->Columns[column].MaxX + 2.0f - sideways->InnerClipRect.Max.x;
    if (past > 0.0f) {
        ASSERT_TRUE(scrolled_to(sideways, sideways->Scroll.x + past, sideways->Scroll.y));
    }
    EXPECT_TRUE(test::drawn_whole_inside("##center/", kWideName, table->InnerClipRect))
        << "the widest name, scrolled to";
    if (!GetParam().resizable) return;

    // Dragged by its right border, 40 points to the left; ImGui gives the
    // last column of a table that scrolls sideways no border to drag, so
    // there the one before it.
    const int narrowed = column + 1 < table->ColumnsCount ? column : column - 1;
    const float fitted = table->Columns[narrowed].WidthGiven;
    const ImVec2 border(table->Columns[narrowed].MaxX, table->InnerClipRect.GetCenter().y);
    gui.move_mouse(border);
    for (int i = 0; i < 2; ++i) frame();
    gui.press_mouse();
    frame();
    gui.move_mouse({border.x - 40.0f, border.y});
    for (int i = 0; i < 2; ++i) frame();
    gui.release_mouse();
    frame();
    gui.move_mouse({-FLT_MAX, -FLT_MAX});
    frame();
    const float dragged = table->Columns[narrowed].WidthGiven;
    ASSERT_NEAR(dragged, fitted - 40.0f, 1.0f) << "the border was dragged";

    list->type_filter();
    ASSERT_TRUE(test::frames_until_idle(
        frame,
        [&] {
            return body->Scroll.y == 0.0f && test::drawn_whole_inside("##center/", row_name(100), table->InnerClipRect);
        },
        kBound))
        << "the filter shows its first match";
    // As long as a fit of new rows would take to stand.
    for (int i = 0; i < ui::kFramesToFit; ++i) frame();
    EXPECT_NEAR(table->Columns[narrowed].WidthGiven, dragged, 1.0f) << "through the filter";
}

INSTANTIATE_TEST_SUITE_P(EveryPanel, FilteredLists,
                         ::testing::Values(list_case<ConfigList>("Config", "##config_table"),
                                           list_case<HbaList>("Hba", "##hba_table"),
                                           list_case<RecordList>("RecordTable", "##filter_table"),
                                           list_case<CacheList>("Cache", "##cached_plans"),
                                           list_case<PrivilegesList>("Privileges", "##privileges"),
                                           list_case<ProfilingList>("Profiling", "##profiled_queries", false)),
                         [](const ::testing::TestParamInfo<ListCase>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace velk::tree::instance
