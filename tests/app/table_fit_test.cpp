// The console's tables with the demo data, at the default window and at a
// large one: every column is at least as wide as the widest text drawn in it
// (as the table's own columns measured it), the processes table scrolls
// sideways, a table inside a scrolling page keeps a height for its rows, the
// metric toggles wrap and a text with a line break stays on one line. Every
// reply lands after the frame that asked for it, so a table drawn while its
// request is out is first drawn without its rows; and a walk over every node
// and tab of the demo tree looks at every table it draws.
#include "app/app.h"
#include "app/frame_pacer.h"
#include "net/client.h"
#include "tree/cluster/strovel/strovel_cluster.h"
#include "tree/host/host.h"
#include "tree/instance/backup/backup_panel.h"
#include "tree/instance/cache/cache.h"
#include "tree/instance/database/database.h"
#include "tree/instance/database/profiling/profiling_state.h"
#include "tree/instance/database/schemas/object_panel.h"
#include "tree/instance/database/sessions/sessions_state.h"
#include "tree/instance/instance.h"
#include "tree/instance/database/panel.h"
#include "tree/instance/database/space/database_space.h"
#include "tree/instance/metrics/metrics_tab.h"
#include "tree/instance/metrics/requests.h"
#include "tree/instance/panel.h"
#include "tree/instance/role/privileges/privilege.h"
#include "tree/instance/role/role.h"
#include "tree/instance/space/space_tab.h"
#include "tree/instance/tab_states.h"
#include "ui/fit_table.h"
#include "ui/fonts.h"

#include "support/demo_console.h"
#include "support/demo_servers.h"
#include "support/gui_harness.h"
#include "support/test_agent.h"
#include "support/text_capture.h"

#include <gtest/gtest.h>
#include <imgui_internal.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <ranges>
#include <set>
#include <string>
#include <vector>

namespace velk::app {
namespace {

using tree::NodeRef;
namespace inst_ns = tree::instance;
namespace db_ns = tree::instance::database;

using Console = test::DemoConsole;
using test::demo_replies;

// Tables drawn in the last frame.
std::vector<ImGuiTable*> drawn_tables() {
    ImGuiContext& g = *GImGui;
    std::vector<ImGuiTable*> out;
    for (int i = 0; i < g.Tables.GetMapSize(); ++i)
        if (ImGuiTable* t = g.Tables.TryGetMapData(i); t && t->LastFrameActive == g.FrameCount) out.push_back(t);
    return out;
}

float content_width(const ImGuiTableColumn& c) {
    return std::max({c.ContentMaxXFrozen, c.ContentMaxXUnfrozen, c.ContentMaxXHeadersUsed, c.ContentMaxXHeadersIdeal}) -
           c.WorkMinX;
}

// The drawn table with `columns` columns and at least one body row.
ImGuiTable* table_with(int columns) {
    for (ImGuiTable* t : drawn_tables())
        if (t->ColumnsCount == columns && t->CurrentRow >= 1) return t;
    return nullptr;
}

// The last row `t` drew stands whole above its sideways bar, inside the
// view of its rows.
void expect_last_row_whole(const ImGuiTable& t, const std::string& where) {
    const ImRect view = t.InnerWindow->InnerClipRect;
    EXPECT_LE(t.RowPosY2, view.Max.y + 1.0f) << where << ": the last row ends under the table's foot";
    const ImRect last_row(t.OuterRect.Min.x, t.RowPosY1 - 0.5f, t.OuterRect.Max.x, FLT_MAX);
    const std::optional<ImRect> glyphs = test::drawn_glyphs_box(t.InnerWindow->Name, last_row);
    ASSERT_TRUE(glyphs) << where << ": no text in the last row";
    EXPECT_LE(glyphs->Max.y, view.Max.y + 0.5f) << where << ": the last row's text runs under the bar";
}

// A table as tall as its rows ends at its last one: right above its
// sideways bar where it shows one, else at its foot, with no spare strip.
void expect_ends_at_last_row(const ImGuiTable& t, const std::string& where) {
    EXPECT_LE(t.InnerWindow->InnerClipRect.Max.y - t.RowPosY2, 2.0f)
        << where << ": room under the last row, " << (t.InnerWindow->ScrollbarX ? "above its bar" : "with no bar");
}

// Settles with each table of `ids` at the end of its rows (where it
// scrolls) and every window around it scrolled as far as brings its foot
// into that window's view. `scrolls` (when given) keeps where each window
// stood before, to be put back.
bool settle_at_tables_feet(Console& c, const std::vector<ImGuiID>& ids,
                           std::map<ImGuiWindow*, float>* scrolls = nullptr) {
    const auto scroll_to = [&](ImGuiWindow* w, float y) {
        if (scrolls != nullptr) scrolls->emplace(w, w->Scroll.y);
        ImGui::SetScrollY(w, y);
    };
    return c.settle([&] {
        for (const ImGuiID id : ids) {
            ImGuiTable* t = ImGui::TableFindByID(id);
            if (t == nullptr || t->InnerWindow == nullptr) continue;
            if (t->Flags & ImGuiTableFlags_ScrollY) scroll_to(t->InnerWindow, t->InnerWindow->ScrollMax.y);
            float foot = t->OuterRect.Max.y;
            for (ImGuiWindow* w = t->OuterWindow; w != nullptr; w = w->ParentWindow) {
                const float below = foot - w->InnerRect.Max.y;
                if (below > 0.0f) scroll_to(w, std::min(w->Scroll.y + below, w->ScrollMax.y));
                if (!(w->Flags & ImGuiWindowFlags_ChildWindow)) break;
                foot = w->Rect().Max.y;
            }
        }
        return true;
    });
}

struct ViewCase {
    const char* name;
    int columns;  // of the view's table
    // Opens the view and returns the state `Console::settle` waits for.
    std::function<std::function<bool()>(Console&)> open;
    // Checks of this view beyond the column widths.
    std::function<void(Console&, ImGuiTable*, ImVec2)> extra;
};

std::shared_ptr<inst_ns::Instance> instance_of(Console& c) {
    return std::dynamic_pointer_cast<inst_ns::Instance>(c.open({"Production", "Billing", "billing-db1", "billing-main"}));
}

std::function<bool()> table_shown(int columns) {
    return [columns] { return table_with(columns) != nullptr; };
}

std::function<std::function<bool()>(Console&)> instance_tab(inst_ns::InstanceTab tab, int columns) {
    return [tab, columns](Console& c) {
        const auto inst = instance_of(c);
        if (!inst) return std::function<bool()>([] { return true; });
        inst->tab = tab;
        inst_ns::request_tab(*inst);
        return table_shown(columns);
    };
}

std::function<std::function<bool()>(Console&)> database_tab(db_ns::DatabaseTab tab, int columns) {
    return [tab, columns](Console& c) {
        const auto db = std::dynamic_pointer_cast<db_ns::Database>(
            c.open({"Production", "Billing", "billing-db1", "billing-main", "Databases", "billing"}));
        if (!db) return std::function<bool()>([] { return true; });
        db->tab = tab;
        if (tab == db_ns::DatabaseTab::Sessions) db_ns::sessions::request_active_sessions(db->sessions);
        if (tab == db_ns::DatabaseTab::Profiling) db_ns::profiling::request_profiled_queries(db->profiling);
        if (tab == db_ns::DatabaseTab::Info) db->refresh();
        return table_shown(columns);
    };
}

const std::vector<ViewCase>& view_cases() {
    static const std::vector<ViewCase> cases{
        {"databases list", 4,
         [](Console& c) {
             c.open({"Production", "Billing", "billing-db1", "billing-main", "Databases"});
             return table_shown(4);
         },
         nullptr},
        {"special settings", 2, database_tab(db_ns::DatabaseTab::Info, 2), nullptr},
        {"processes", 12, database_tab(db_ns::DatabaseTab::Sessions, 12),
         [](Console&, ImGuiTable* table, ImVec2 size) {
             const ImGuiTable& t = *table;
             EXPECT_TRUE(t.Flags & ImGuiTableFlags_ScrollX);
             if (size.x < 1000.0f) {
                 EXPECT_GT(t.InnerWindow->ScrollMax.x, 0.0f) << "wider than its area: it scrolls";
             }
         }},
        {"profiled queries", 7, database_tab(db_ns::DatabaseTab::Profiling, 7),
         [](Console&, ImGuiTable* table, ImVec2) {
             const ImGuiTable& t = *table;
             // The table holds all its columns; its area scrolls sideways,
             // with the bar at the area's own foot.
             const ImGuiTableColumn& last = t.Columns[t.ColumnsCount - 1];
             EXPECT_LE(last.MaxX, t.OuterRect.Max.x + 1.0f);
             ImGuiWindow* area = t.OuterWindow;
             ASSERT_TRUE(std::string_view(area->Name).find("profiled_queries_area") != std::string_view::npos)
                 << area->Name;
             if (t.OuterRect.Max.x > area->InnerRect.Max.x + 1.0f) {
                 EXPECT_TRUE(area->ScrollbarX);
             }
         }},
        {"cached plans", 12,
         [](Console& c) {
             const auto inst = instance_of(c);
             if (!inst) return std::function<bool()>([] { return true; });
             // Room for the list above the plan, whatever height the split
             // opens at: the widths are what this looks at.
             inst->cache->top_panel.share = 0.6f;
             inst->tab = inst_ns::InstanceTab::Cache;
             inst_ns::request_tab(*inst);
             return table_shown(12);
         },
         nullptr},
        {"metrics configuration", 4,
         [](Console& c) {
             const auto inst = instance_of(c);
             if (!inst) return std::function<bool()>([] { return true; });
             inst->tab = inst_ns::InstanceTab::Metrics;
             inst_ns::request_tab(*inst);
             inst->metrics->show_config = true;
             return table_shown(4);
         },
         nullptr},
        {"database horizons", 4,
         [](Console& c) {
             const auto inst = instance_of(c);
             if (!inst) return std::function<bool()>([] { return true; });
             inst->tab = inst_ns::InstanceTab::Space;
             inst_ns::click_instance_space_tab(*inst, 2);  // the freezing view
             // The list stands at the foot of the page: scrolled to, as a
             // reader would.
             return std::function<bool()>([] {
                 for (ImGuiWindow* w : GImGui->Windows)
                     if (w->Active && std::string_view(w->Name).starts_with("##central_panel/"))
                         ImGui::SetScrollY(w, w->ScrollMax.y);
                 return table_with(4) != nullptr;
             });
         },
         nullptr},
        {"hba rules", 8, instance_tab(inst_ns::InstanceTab::Hba, 8), nullptr},
        {"backups", 10, instance_tab(inst_ns::InstanceTab::Backup, 10),
         [](Console& c, ImGuiTable* table, ImVec2) {
             const ImGuiTable& t = *table;
             // Every row one line high: the comment with a line break too.
             const auto inst = instance_of(c);
             const float pitch = ui::text_row_pitch();
             const auto rows = static_cast<float>(inst->backup->backups.size());
             EXPECT_LE(t.InnerWindow->ContentSize.y, pitch * (rows + 1.0f) + 2.0f);
         }},
        {"users", 3,
         [](Console& c) {
             c.open({"Production", "Billing", "billing-db1", "billing-main", "Users"});
             return table_shown(3);
         },
         nullptr},
        {"roles", 3,
         [](Console& c) {
             c.open({"Production", "Billing", "billing-db1", "billing-main", "Roles"});
             return table_shown(3);
         },
         nullptr},
        {"privileges", 7,
         [](Console& c) {
             const auto role = std::dynamic_pointer_cast<inst_ns::role::Role>(
                 c.open({"Production", "Billing", "billing-db1", "billing-main", "Users", "postgres"}));
             if (!role) return std::function<bool()>([] { return true; });
             role->tab = inst_ns::role::RoleTab::Privileges;
             inst_ns::role::privileges::request_role_privs(role->role_privileges);
             return table_shown(7);
         },
         nullptr},
        {"dependencies of a sequence", 6,
         [](Console& c) {
             const NodeRef seq = c.open({"Production", "Billing", "billing-db1", "billing-main", "Databases",
                                         "billing", "Schemas", "sales", "Sequences", "orders_id_seq"});
             if (!seq) return std::function<bool()>([] { return true; });
             c.gui.activate(db_ns::schemas::dependencies_section_id(seq->id()), [&] { c.app.update(c.repaint); });
             return table_shown(6);
         },
         [](Console& c, ImGuiTable* table, ImVec2) {
             // The demo holds four dependencies: the table is as tall as they
             // are, and the last stands whole above its sideways bar, with
             // nothing to scroll.
             const ImGuiID id = table->ID;
             ASSERT_TRUE(settle_at_tables_feet(c, {id})) << "the page scrolled to the table's foot";
             table = ImGui::TableFindByID(id);
             EXPECT_EQ(table->InnerWindow->ScrollMax.y, 0.0f);
             EXPECT_EQ(table->CurrentRow, 4);
             expect_last_row_whole(*table, "four dependencies");
             expect_ends_at_last_row(*table, "four dependencies");
             // "view" in the Obj Type box, typed as an operator would.
             const ImGuiTableColumn& obj_type = table->Columns[2];
             const float box_y = table->OuterRect.Min.y + ImGui::GetStyle().CellPadding.y + ImGui::GetTextLineHeight() +
                                 ImGui::GetStyle().ItemSpacing.y + ImGui::GetFrameHeight() * 0.5f;
             const auto update = [&] { c.app.update(c.repaint); };
             c.gui.click({(obj_type.MinX + obj_type.MaxX) * 0.5f, box_y}, update);
             c.gui.type("view", update);
             ImGuiTable* t = nullptr;
             ASSERT_TRUE(c.settle([&] {
                 t = ImGui::TableFindByID(id);
                 return t != nullptr && t->LastFrameActive == GImGui->FrameCount && t->CurrentRow == 1;
             })) << "one match left";
             EXPECT_EQ(t->InnerWindow->ScrollMax.y, 0.0f);
             expect_last_row_whole(*t, "the one match of \"view\"");
             expect_ends_at_last_row(*t, "the one match of \"view\"");
             EXPECT_TRUE(test::drawn_whole_inside(t->InnerWindow->Name, "orders_total", t->InnerWindow->InnerClipRect));
         }},
        {"metric toggles", 0,
         [](Console& c) {
             const auto inst = instance_of(c);
             if (!inst) return std::function<bool()>([] { return true; });
             inst->tab = inst_ns::InstanceTab::Metrics;
             inst_ns::request_tab(*inst);
             inst_ns::MetricsPanel* panel = &*inst->metrics;
             return std::function<bool()>([panel] {
                 const auto kvb = panel->metric_tree.children.find("kvb");
                 if (kvb == panel->metric_tree.children.end()) return false;
                 const auto& commit = kvb->second.children.at("tx").children.at("commit");
                 panel->selected_metric = commit.metric;
                 return panel->show_config == false && commit.metric != nullptr;
             });
         },
         [](Console&, ImGuiTable*, ImVec2) {
             // Twelve toggles, one per database: none passes the right edge.
             ImGuiWindow* chart = nullptr;
             for (ImGuiWindow* w : GImGui->Windows)
                 if (w->Active && std::string_view(w->Name).find("/metric_chart_") != std::string_view::npos) chart = w;
             ASSERT_NE(chart, nullptr);
             EXPECT_LE(chart->DC.CursorMaxPos.x, chart->WorkRect.Max.x + 1.0f);
         }},
    };
    return cases;
}

class TableFit : public ::testing::TestWithParam<ImVec2> {};

TEST_P(TableFit, ColumnsHoldTheirWidestTextAndTablesShowTheirRows) {
    const ImVec2 size = GetParam();
    for (const ViewCase& view : view_cases()) {
        SCOPED_TRACE(view.name);
        // A console of its own per view, so each table is shown for the
        // first time.
        Console c(size);
        const auto shown = view.open(c);
        const bool seen = c.settle(shown);
        if (!seen)
            for (ImGuiWindow* w : GImGui->Windows)
                if (w->Active) std::printf("window %s scroll %.0f/%.0f\n", w->Name, w->Scroll.y, w->ScrollMax.y);
        if (!seen)
            for (ImGuiTable* t : drawn_tables())
                std::printf("table %d columns, row %d, height %.0f\n", t->ColumnsCount, t->CurrentRow, t->OuterRect.GetHeight());
        ASSERT_TRUE(seen) << "the view never showed its rows";
        ImGuiTable* table = view.columns > 0 ? table_with(view.columns) : nullptr;
        if (view.columns > 0) {
            ASSERT_NE(table, nullptr);
        }
        for (int n = 0; table != nullptr && n < table->ColumnsCount; ++n) {
            const ImGuiTableColumn& column = table->Columns[n];
            if (!column.IsEnabled || (column.Flags & ImGuiTableColumnFlags_WidthStretch)) continue;
            EXPECT_GE(column.WidthGiven + 1.0f, content_width(column)) << "column " << n;
        }
        if (view.extra) view.extra(c, table, size);
    }
}

INSTANTIATE_TEST_SUITE_P(DemoWindows, TableFit, ::testing::Values(ImVec2(900, 550), ImVec2(1600, 1000)),
                         [](const auto& info) { return info.param.x < 1000.0f ? "Default" : "Large"; });


// The demo replies with the cluster members out of reach: their REST ports
// are fixed, and other tests serve them. The strovel members still come
// from the tree itself.
test::DemoAgentReplies demo_replies_without_members(std::uint16_t unused_port) {
    test::DemoAgentReplies replies = demo_replies();
    std::string& tree = replies.by_preset("node-tree");
    const auto replace_all = [&](std::string_view from, const std::string& to) {
        for (std::size_t at = tree.find(from); at != std::string::npos; at = tree.find(from, at + to.size()))
            tree.replace(at, from.size(), to);
    };
    replace_all(R"("cluster_node_list":["127.0.0.1","localhost"])", R"("cluster_node_list":[])");
    replace_all(R"("api-port":8008)", R"("api-port":)" + std::to_string(unused_port));
    return replies;
}

// The demo replies with a settings list longer than every view.
test::DemoAgentReplies with_long_lists(test::DemoAgentReplies replies) {
    std::string& settings = replies.by_preset("common-settings");
    std::string more;
    for (int i = 0; i < 60; ++i)
        more += R"(,{"category":"Write-Ahead Log / Settings","name":"wal_long_list_)" + std::to_string(i) +
                R"(","pending_restart":false,"short_desc":"A setting of a long list.","show_reset_val":"1",)"
                R"("show_setting":"1","source":"default"})";
    settings.insert(settings.rfind(']'), more);
    return replies;
}

// The demo replies with the databases cut to the first two (no fewer
// than the views that name "billing" need), or with sixty databases and
// rules more than the demo's own, and (as with_long_lists) settings.
test::DemoAgentReplies with_list_sizes(bool few) {
    test::DemoAgentReplies replies = few ? demo_replies() : with_long_lists(demo_replies());
    std::string& dbs = replies.by_preset("db-list");
    // The demo's lists hold one row a line, the last without a comma.
    const std::size_t first = dbs.find("\n{") + 1;
    const std::size_t second_end = dbs.find("\n", dbs.find("\n{", first) + 1);
    if (few) {
        dbs = dbs.substr(0, second_end);
        if (dbs.back() == ',') dbs.pop_back();
        dbs += "\n]}";
        return replies;
    }
    const std::string db = dbs.substr(first, dbs.find("\n", first) - first);
    std::string& rules = replies.by_preset("hba-settings");
    const std::size_t rule_at = rules.find("\n{") + 1;
    const std::string rule = rules.substr(rule_at, rules.find("\n", rule_at) - rule_at);
    std::string more_dbs, more_rules;
    for (int i = 0; i < 60; ++i) {
        std::string d = db, r = rule;
        const std::string oid = "\"oid\":5,", name = "\"postgres\"";
        d.replace(d.find(oid), oid.size(), "\"oid\":" + std::to_string(30000 + i) + ",");
        d.replace(d.find(name), name.size(), "\"listed_db_" + std::to_string(i) + "\"");
        const std::string users = "\"user_name\":[\"";
        r.replace(r.find(users), users.size(), users + "listed_user_" + std::to_string(i) + "\",\"");
        if (d.back() != ',') d += ',';
        if (r.back() != ',') r += ',';
        more_dbs += d + "\n";
        more_rules += r + "\n";
    }
    dbs.insert(first, more_dbs);
    rules.insert(rule_at, more_rules);
    return replies;
}

// The settings and the databases list are as tall as their rows: two of
// them (a filter's matches, a short reply) end the table at the last row,
// with the sideways bar right under it where one shows. Many settings fill
// the space left, the last row whole once scrolled
// to; many databases stay as tall as their rows, and the page scrolls to
// the last. A table that takes the space left whatever its rows leaves
// their column lines and bar at the page's foot.
class TablesAsTallAsRows : public ::testing::TestWithParam<ImVec2> {};

TEST_P(TablesAsTallAsRows, EndAtTheirLastRowOrFillTheSpaceLeft) {
    struct Case {
        const char* name;
        int columns;
        std::function<void(Console&, bool few)> open;
        // Many rows scroll in the space left, else the page scrolls.
        bool fills_page;
    };
    const Case cases[] = {
        {"settings", 7,
         [](Console& c, bool few) {
             const auto inst = instance_of(c);
             ASSERT_NE(inst, nullptr);
             // Two of the demo's settings hold the word.
             if (few) inst->config->filter.name = "autovacuum";
             inst_ns::select_tab(*inst, inst_ns::InstanceTab::Config);
         },
         true},
        {"databases", 4,
         [](Console& c, bool) { c.open({"Production", "Billing", "billing-db1", "billing-main", "Databases"}); },
         false},
    };
    int with_bar = 0;
    for (const bool few : {true, false}) {
        SCOPED_TRACE(few ? "two rows" : "many rows");
        Console c(GetParam(), with_list_sizes(few));
        for (const Case& view : cases) {
            SCOPED_TRACE(view.name);
            view.open(c, few);
            ImGuiTable* t = nullptr;
            ASSERT_TRUE(c.settle([&] {
                t = table_with(view.columns);
                return t != nullptr && (few ? t->CurrentRow == 2 : t->CurrentRow > 2);
            })) << "the view shows its rows";
            const ImGuiID id = t->ID;
            ImGuiWindow* page = t->OuterWindow;
            const auto foot = [](const ImGuiTable& table) { return table.OuterRect.Max.y; };
            if (few || !view.fills_page) {
                ASSERT_TRUE(settle_at_tables_feet(c, {id})) << "the page scrolled to the table's foot";
                t = ImGui::TableFindByID(id);
                EXPECT_EQ(t->InnerWindow->ScrollMax.y, 0.0f) << "nothing to scroll";
                expect_ends_at_last_row(*t, view.name);
                expect_last_row_whole(*t, view.name);
                const ImGuiWindow* barred = t->InnerWindow;
                const float bar = barred->ScrollbarX ? ImGui::GetStyle().ScrollbarSize : 0.0f;
                if (barred->ScrollbarX) ++with_bar;
                EXPECT_LE(foot(*t) - t->RowPosY2, bar + 2.0f)
                    << (barred->ScrollbarX ? "the sideways bar stands under the last row" : "its foot");
                continue;
            }
            EXPECT_GT(t->InnerWindow->ScrollMax.y, 0.0f) << "the rows scroll inside the table";
            EXPECT_LE(foot(*t), page->InnerClipRect.Max.y + 1.0f) << "no taller than the space left";
            EXPECT_GE(foot(*t), page->InnerClipRect.Max.y - ImGui::GetStyle().ItemSpacing.y - 1.0f)
                << "as tall as the space left";
            ASSERT_TRUE(settle_at_tables_feet(c, {id})) << "scrolled to the last row";
            t = ImGui::TableFindByID(id);
            EXPECT_EQ(t->InnerWindow->Scroll.y, t->InnerWindow->ScrollMax.y);
            expect_last_row_whole(*t, view.name);
        }
    }
    // In the default window the settings scroll sideways.
    if (GetParam().x < 1000.0f) {
        EXPECT_GE(with_bar, 1) << "a table with a sideways bar was looked at";
    }
}

INSTANTIATE_TEST_SUITE_P(DemoWindows, TablesAsTallAsRows, ::testing::Values(ImVec2(900, 550), ImVec2(1600, 1000)),
                         [](const auto& info) { return info.param.x < 1000.0f ? "Default" : "Large"; });

// The tree in navigator order, as far as it is built.
std::vector<NodeRef> walk(const NodeRef& root) {
    std::vector<NodeRef> out;
    std::vector<NodeRef> stack{root};
    while (!stack.empty()) {
        NodeRef node = stack.back();
        stack.pop_back();
        out.push_back(node);
        if (!node->owns_children()) continue;
        const tree::NodeList& children = node->children();
        for (auto it = children.rbegin(); it != children.rend(); ++it) stack.push_back(*it);
    }
    return out;
}

// The whole text of a cell shows in a tooltip while the mouse rests on it.
// The widest cell of `column` is found by resting on each drawn row in turn:
// one of them must show a tooltip as wide as the column needs.
bool shows_whole_on_hover(Console& c, ImGuiID table_id, int column, float needed) {
    ImGuiTable* t = ImGui::TableFindByID(table_id);
    if (t == nullptr) return false;
    const ImRect clip = t->InnerClipRect;
    const float x = std::clamp(t->Columns[column].MinX + 2.0f, clip.Min.x, clip.Max.x - 1.0f);
    const float wrap = ImGui::GetFontSize() * 40.0f;
    const float step = ImGui::GetTextLineHeight() * 0.5f;
    bool shown = false;
    for (float y = clip.Min.y + 1.0f; y < clip.Max.y && !shown; y += step) {
        c.gui.move_mouse({x, y});
        c.frame();
        c.frame();
        for (ImGuiWindow* w : GImGui->Windows)
            if (w->Active && (w->Flags & ImGuiWindowFlags_Tooltip) &&
                w->ContentSize.x + 1.0f >= std::min(needed, wrap))
                shown = true;
    }
    c.gui.move_mouse({-FLT_MAX, -FLT_MAX});
    c.frame();
    return shown;
}

// Every table drawn in the last frame: each fixed column is as wide as the
// widest text drawn in it, or that text shows whole on hover.
void expect_tables_fitted(Console& c, const std::string& where) {
    std::vector<ImGuiID> ids;
    for (ImGuiTable* t : drawn_tables()) ids.push_back(t->ID);
    for (const ImGuiID id : ids) {
        for (int n = 0;; ++n) {
            ImGuiTable* t = ImGui::TableFindByID(id);
            if (t == nullptr || n >= t->ColumnsCount) break;
            const ImGuiTableColumn& column = t->Columns[n];
            if (!column.IsEnabled || !(column.Flags & ImGuiTableColumnFlags_WidthFixed)) continue;
            const float needed = content_width(column);
            const float given = column.WidthGiven;
            if (given + 1.0f >= needed) continue;
            const std::string window = t->OuterWindow->Name;
            if (shows_whole_on_hover(c, id, n, needed)) continue;
            ADD_FAILURE() << where << ": a table in " << window << ", column " << n << " of " << t->ColumnsCount
                          << ", is " << given << " wide for a text of " << needed;
        }
    }
}

// After an event the loop draws until two frames in a row draw the same,
// and that frame is the one the next would draw: the view holds one layout.
void expect_settles_as_drawn(Console& c, const std::string& where) {
    const Console::LoopRun run = c.draw_as_the_loop();
    EXPECT_TRUE(run.settled) << where << ": the frame after the loop's last draws something else";
    EXPECT_LT(run.longest, FramePacer::kMaxSettleFrames) << where << ": no two frames in a row draw the same";
}

// The window whose scrolling moves a table's rows: the table's own when it
// scrolls itself, else the one it is drawn in.
ImGuiWindow* rows_scroller(const ImGuiTable& t) {
    return (t.Flags & ImGuiTableFlags_ScrollY) ? t.InnerWindow : t.OuterWindow;
}

// Every list drawn in the last frame that reaches past its view and ends its
// window, scrolled to its end: the list's end is in view and its last row is
// drawn whole inside the view, above that end. `checked` holds the tables
// already looked at (the message log shows in every view); each list looked
// at goes into `lists` as its window's name and column count.
void expect_last_rows_whole(Console& c, const std::string& where, std::set<ImGuiID>& checked,
                            std::set<std::string>& lists) {
    struct List {
        ImGuiID id;
        ImGuiWindow* scroller;
        std::vector<ImGuiWindow*> around;  // the windows it lies in, innermost first
    };
    std::vector<List> todo;
    std::map<ImGuiWindow*, float> scrolls;
    for (ImGuiTable* t : drawn_tables()) {
        ImGuiWindow* w = rows_scroller(*t);
        if (checked.contains(t->ID) || t->CurrentRow < 1 || w->ScrollMax.y <= 0.0f) continue;
        // A list with more below it in its window never comes to the foot.
        if (t->RowPosY2 + ImGui::GetStyle().ItemSpacing.y + 2.0f < w->DC.CursorMaxPos.y) continue;
        checked.insert(t->ID);
        List l{t->ID, w, {}};
        scrolls.emplace(w, w->Scroll.y);
        for (ImGuiWindow* p = w; p->Flags & ImGuiWindowFlags_ChildWindow; p = p->ParentWindow) {
            l.around.push_back(p->ParentWindow);
            scrolls.emplace(p->ParentWindow, p->ParentWindow->Scroll.y);
        }
        todo.push_back(std::move(l));
    }
    if (todo.empty()) return;
    // Kept there frame by frame: the list at its end, and each window around
    // it scrolled as far as brings the foot of what it holds into its view.
    // (A page's height also changes by a pixel once its first lines lie above
    // the screen's top.)
    EXPECT_TRUE(c.settle([&] {
        for (const List& l : todo) {
            ImGui::SetScrollY(l.scroller, l.scroller->ScrollMax.y);
            ImGuiWindow* inner = l.scroller;
            for (ImGuiWindow* w : l.around) {
                const float below = inner->Rect().Max.y - w->InnerRect.Max.y;
                if (below > 0.0f) ImGui::SetScrollY(w, std::min(w->Scroll.y + below, w->ScrollMax.y));
                inner = w;
            }
        }
        return true;
    })) << where << " settles scrolled to its lists' ends";
    for (const List& l : todo) {
        const ImGuiTable* t = ImGui::TableFindByID(l.id);
        const std::string name = std::string(l.scroller->Name) + " #" + std::to_string(t ? t->ColumnsCount : 0);
        lists.insert(name);
        if (t == nullptr || t->LastFrameActive != GImGui->FrameCount) {
            ADD_FAILURE() << where << ": " << name << " is gone once scrolled to its end";
            continue;
        }
        const ImRect view = l.scroller->InnerClipRect;
        const float end = t->RowPosY2;  // where the clipper ends the list, or where its last row ends
        const float last_top = t->RowPosY1;
        EXPECT_GE(l.scroller->Scroll.y + 1.0f, l.scroller->ScrollMax.y) << where << ": " << name;
        EXPECT_LE(end, view.Max.y + 1.0f) << where << ": " << name << " ends below its view";
        EXPECT_LT(last_top, end) << where << ": " << name << " draws its last row past the list's end";
        const ImRect last_row(t->OuterRect.Min.x, last_top - 0.5f, t->OuterRect.Max.x, FLT_MAX);
        const std::optional<ImRect> glyphs = test::drawn_glyphs_box(l.scroller->Name, last_row);
        if (!glyphs) {
            ADD_FAILURE() << where << ": " << name << " draws no text in its last row";
            continue;
        }
        EXPECT_LE(glyphs->Max.y, std::min(view.Max.y, end) + 0.5f)
            << where << ": the last row of " << name << " reaches to " << glyphs->Max.y << ", its view ends at "
            << view.Max.y << " and the list at " << end;
    }
    expect_settles_as_drawn(c, where + " with its lists at their ends");
    for (const auto& [w, scroll] : scrolls) ImGui::SetScrollY(w, scroll);
}

// Every table drawn in the last frame with rows and a sideways bar in view,
// the first time it shows one: scrolled to its end where it scrolls, its
// last row stands whole above the bar. `barred` gathers the tables looked
// at, by window name.
void expect_rows_above_sideways_bars(Console& c, const std::string& where, std::set<std::string>& barred) {
    std::vector<ImGuiID> ids;
    for (ImGuiTable* t : drawn_tables())
        if (t->CurrentRow >= 1 && (t->Flags & ImGuiTableFlags_ScrollX) && t->InnerWindow->ScrollbarX &&
            !barred.contains(t->InnerWindow->Name))
            ids.push_back(t->ID);
    if (ids.empty()) return;
    std::map<ImGuiWindow*, float> scrolls;
    EXPECT_TRUE(settle_at_tables_feet(c, ids, &scrolls)) << where << " settles with its tables at their ends";
    for (const ImGuiID id : ids) {
        const ImGuiTable* t = ImGui::TableFindByID(id);
        if (t == nullptr || t->LastFrameActive != GImGui->FrameCount || !t->InnerWindow->ScrollbarX) continue;
        barred.insert(t->InnerWindow->Name);
        // A table as tall as its rows has nothing to scroll; one whose body
        // scrolls by less than a row came out short of them, its last row
        // half under the bar, unless it was held to the least height.
        const float scroll = t->InnerWindow->ScrollMax.y;
        const bool least = std::abs(t->OuterRect.GetHeight() - ui::kLeastScrollingTableHeight) < 1.0f;
        EXPECT_TRUE(least || scroll == 0.0f || scroll >= ui::text_row_pitch() - 1.0f)
            << where << ", " << t->InnerWindow->Name << ": scrolls by " << scroll << " under its sideways bar";
        expect_last_row_whole(*t, where + ", " + t->InnerWindow->Name);
    }
    for (const auto& [w, scroll] : scrolls) ImGui::SetScrollY(w, scroll);
}

// Node by node in navigator order, every tab and sub-tab, as an operator
// would click them: `look` runs on each view, named by `where`, and waits
// for its replies itself.
void walk_every_view(Console& c, const std::function<void(const std::string&)>& look) {
    std::set<tree::NodeId> visited;
    bool dependencies_opened = false;
    for (int round = 0; round < 2000; ++round) {
        NodeRef next;
        for (const NodeRef& node : walk(c.app.tree.root))
            if (!visited.contains(node->id())) {
                next = node;
                break;
            }
        if (!next) break;
        visited.insert(next->id());
        const std::string where = next->label() + " (oid " + std::to_string(next->oid()) + ")";
        c.app.tree.select_node(next);
        next->header_mut().opened = true;
        next->refresh();
        look(where);
        // The first schema object's dependencies, opened as a reader opens
        // them: every object shows them in the same table.
        if (!dependencies_opened && test::drawn_text_at("##central_panel", "Dependencies")) {
            dependencies_opened = true;
            c.gui.activate(db_ns::schemas::dependencies_section_id(next->id()), [&] { c.app.update(c.repaint); });
            look(where + " dependencies");
        }
        if (auto host = std::dynamic_pointer_cast<tree::host::Host>(next)) {
            host->tab = tree::host::HostTab::Space;
            host->refresh();
            look(where + " space");
            host->tab = tree::host::HostTab::Info;
        } else if (auto inst = std::dynamic_pointer_cast<inst_ns::Instance>(next)) {
            for (const auto tab : inst_ns::shown_tabs(inst->instance_info.stored().use_metrics)) {
                inst_ns::select_tab(*inst, tab);
                look(where + " tab " + std::string(inst_ns::tab_key(tab)));
                if (tab == inst_ns::InstanceTab::Metrics) {
                    inst->metrics->show_config = true;
                    look(where + " metrics configuration");
                    inst->metrics->show_config = false;
                }
                if (tab != inst_ns::InstanceTab::Space) continue;
                for (std::uint8_t sub : {1, 2, 0}) {
                    inst_ns::click_instance_space_tab(*inst, sub);
                    look(where + " space sub-tab " + std::to_string(sub));
                }
            }
            inst_ns::select_tab(*inst, inst_ns::InstanceTab::Info);
        } else if (auto db = std::dynamic_pointer_cast<db_ns::Database>(next)) {
            using db_ns::DatabaseTab;
            namespace space = db_ns::space;
            for (const DatabaseTab tab : {DatabaseTab::Sql, DatabaseTab::Space, DatabaseTab::Sessions,
                                          DatabaseTab::Plans, DatabaseTab::Profiling, DatabaseTab::Info}) {
                db_ns::click_tab(*db, tab);
                look(where + " tab " + std::to_string(static_cast<int>(tab)));
                if (tab != DatabaseTab::Space) continue;
                for (const space::SpaceTab sub : {space::SpaceTab::Bloating, space::SpaceTab::Freezing}) {
                    space::click_space_tab(*db, sub);
                    look(where + " space sub-tab " + std::to_string(static_cast<int>(sub)));
                }
                space::click_space_tab(*db, space::SpaceTab::Bloating);
                space::click_bloat_view(db->space, space::BloatView::Indexes);
                look(where + " index bloat");
                space::click_space_tab(*db, space::SpaceTab::Overview);
            }
        } else if (auto role = std::dynamic_pointer_cast<inst_ns::role::Role>(next)) {
            role->tab = inst_ns::role::RoleTab::Privileges;
            inst_ns::role::privileges::request_role_privs(role->role_privileges);
            look(where + " privileges");
            role->tab = inst_ns::role::RoleTab::Info;
        }
    }
}

class EveryTable : public ::testing::TestWithParam<ImVec2> {};

// Every view of the walk, once its replies are in.
TEST_P(EveryTable, FitsTheWidestTextOfEachColumnOnEveryNodeAndTab) {
    const std::uint16_t unused = test::TestAgent().port();  // free again once this returns
    Console c(GetParam(), with_long_lists(demo_replies_without_members(unused)));
    ASSERT_FALSE(c.app.tree.root->children().empty()) << "the demo tree is shown";
    // The message log shown, long, and tall enough to leave the panels above
    // it short: the child tables then reach past their views too.
    for (int i = 0; i < 60; ++i) c.app.agent->messages.push_back({"message " + std::to_string(i), i});
    c.app.show_log = true;
    c.app.log_panel.size = GetParam().y * 0.4f;
    c.app.log_panel.min = 1.0f;
    // Where a table showed rows, with its column count.
    std::set<std::string> with_rows;
    std::set<ImGuiID> scrolled;
    std::set<std::string> lists;
    std::set<std::string> barred;
    walk_every_view(c, [&](const std::string& where) {
        EXPECT_TRUE(c.settle()) << where << " settles";
        expect_settles_as_drawn(c, where);
        for (ImGuiTable* t : drawn_tables())
            if (t->CurrentRow >= 1) with_rows.insert(where + " #" + std::to_string(t->ColumnsCount));
        expect_tables_fitted(c, where);
        expect_last_rows_whole(c, where, scrolled, lists);
        expect_rows_above_sideways_bars(c, where, barred);
    });
    // In the default window the dependencies show a sideways bar.
    if (GetParam().x < 1000.0f) {
        EXPECT_TRUE(std::ranges::any_of(
            barred, [](const std::string& w) { return w.find("##filter_table") != std::string::npos; }))
            << "a dependency table with a sideways bar was looked at";
    }
    // The long lists came to their ends: the settings and the message log.
    const auto looked_at = [&](std::string_view list) {
        return std::ranges::any_of(lists, [&](const std::string& l) { return l.find(list) != std::string::npos; });
    };
    EXPECT_TRUE(looked_at("##config_table_")) << "the settings reach past their view";
    EXPECT_TRUE(looked_at("##message_log_")) << "the message log reaches past its view";
    // The walk reached the lists that arrive after their table is first
    // drawn: a schemas list and a database's freezing table.
    const auto reached = [&](std::string_view node, std::string_view step) {
        return std::ranges::any_of(with_rows, [&](const std::string& w) {
            return w.find(node) != std::string::npos && w.ends_with(step);
        });
    };
    EXPECT_TRUE(reached("Schemas (oid", ") #3"));
    EXPECT_TRUE(reached("billing (oid", "space sub-tab 2 #5"));
}

INSTANTIATE_TEST_SUITE_P(DemoWindows, EveryTable, ::testing::Values(ImVec2(900, 550), ImVec2(1600, 1000)),
                         [](const auto& info) { return info.param.x < 1000.0f ? "Default" : "Large"; });

// The column widths of every table drawn in the last frame that shows rows.
std::map<ImGuiID, std::vector<float>> table_widths() {
    std::map<ImGuiID, std::vector<float>> out;
    for (ImGuiTable* t : drawn_tables()) {
        if (t->CurrentRow < 1) continue;
        std::vector<float>& widths = out[t->ID];
        for (int n = 0; n < t->ColumnsCount; ++n) widths.push_back(t->Columns[n].WidthGiven);
    }
    return out;
}

// The demo's strovel cluster, selected, once both its members are listed
// and nothing of it is in flight; none where it is not in the tree or does
// not settle.
std::shared_ptr<tree::cluster::strovel::StrovelCluster> open_strovel_cluster(Console& c) {
    std::shared_ptr<tree::cluster::strovel::StrovelCluster> node;
    for (const auto& [id, n] : c.app.tree.node_index)
        if (id.ty == tree::NodeType::Cluster && n->name() == "ledger-ha")
            node = std::dynamic_pointer_cast<tree::cluster::strovel::StrovelCluster>(n);
    if (node == nullptr) return nullptr;
    c.app.tree.select_node(node);
    if (!c.settle([&] { return node->members.size() == 2 && !node->map_request && !node->info_request; }))
        return nullptr;
    return node;
}

// The language button there and back, on whatever the console shows: every
// table that shows rows has the widths it had.
struct RoundTrip {
    std::size_t tables = 0;
    bool wider_in_russian = false;

    void operator()(Console& c, const std::string& where) {
        ASSERT_TRUE(c.settle()) << where << " settles";
        const ImGuiID button = test::GuiHarness::id_in("##top_panel", {"###language"});
        const auto switch_language = [&](std::string_view to) {
            c.gui.activate(button, [&] { c.app.update(c.repaint); });
            ASSERT_EQ(c.app.language->code, to);
            ASSERT_TRUE(c.settle());
        };
        const auto english = table_widths();
        switch_language("ru");
        const auto russian = table_widths();
        switch_language("en");
        const auto back = table_widths();
        for (const auto& [id, widths] : english) {
            ++tables;
            const ImGuiTable* t = ImGui::TableFindByID(id);
            const std::string table = where + ", a table in " + (t ? t->OuterWindow->Name : "?");
            const auto again = back.find(id);
            ASSERT_NE(again, back.end()) << table << " is shown again";
            ASSERT_EQ(again->second.size(), widths.size()) << table;
            const auto ru = russian.find(id);
            for (std::size_t n = 0; n < widths.size(); ++n) {
                const float in_russian = ru != russian.end() && n < ru->second.size() ? ru->second[n] : -1.0f;
                if (in_russian > widths[n] + 20.0f) wider_in_russian = true;
                EXPECT_NEAR(again->second[n], widths[n], 1.0f)
                    << table << ", column " << n << ": " << in_russian << " in Russian";
            }
        }
    }
};

// The language button there and back leaves every table of every view as it
// was: a column widened for a longer caption or a longer translated cell
// narrows again with the shorter one. The walk's views; the instance's
// freezing list at its page's foot; the message log and the settings window,
// which no node shows; and a strovel cluster's members, whose leader the
// walk leaves out of reach.
class LanguageRoundTrip : public ::testing::TestWithParam<ImVec2> {};

TEST_P(LanguageRoundTrip, LeavesTheColumnsAsWideAsBefore) {
    RoundTrip round_trip;
    {
        const std::uint16_t unused = test::TestAgent().port();  // free again once this returns
        Console c(GetParam(), demo_replies_without_members(unused));
        ASSERT_FALSE(c.app.tree.root->children().empty()) << "the demo tree is shown";
        walk_every_view(c, [&](const std::string& where) { round_trip(c, where); });

        const auto inst = instance_of(c);
        ASSERT_NE(inst, nullptr);
        inst_ns::select_tab(*inst, inst_ns::InstanceTab::Space);
        inst_ns::click_instance_space_tab(*inst, 2);
        ASSERT_TRUE(c.settle([] {
            for (ImGuiWindow* w : GImGui->Windows)
                if (w->Active && std::string_view(w->Name).starts_with("##central_panel/"))
                    ImGui::SetScrollY(w, w->ScrollMax.y);
            return table_with(4) != nullptr;
        }));
        round_trip(c, "the instance's freezing list");

        c.app.agent->messages.push_back({"a message of the log", 1});
        c.app.show_log = true;
        round_trip(c, "the message log");
        c.app.show_log = false;
        *c.app.agent->settings_open = true;
        round_trip(c, "the settings window");
    }
    {
        test::TestAgent leader("127.0.0.2", 0);
        Console c(GetParam(), test::with_strovel_leader(leader));
        const auto node = open_strovel_cluster(c);
        ASSERT_NE(node, nullptr) << "the strovel cluster and its members";
        round_trip(c, "the strovel cluster");
    }
    EXPECT_GT(round_trip.tables, 0u);
    EXPECT_TRUE(round_trip.wider_in_russian) << "a Russian caption is longer";
}

INSTANTIATE_TEST_SUITE_P(DemoWindows, LanguageRoundTrip, ::testing::Values(ImVec2(900, 550), ImVec2(1600, 1000)),
                         [](const auto& info) { return info.param.x < 1000.0f ? "Default" : "Large"; });

// The active window whose own name (the last part of its path) starts so.
ImGuiWindow* window_named(std::string_view start) {
    for (ImGuiWindow* w : GImGui->Windows) {
        const std::string_view name(w->Name);
        if (w->Active && name.substr(name.rfind('/') + 1).starts_with(start)) return w;
    }
    return nullptr;
}

// A strovel cluster's page in a mid-sized window, its config open: below the
// leader row and the config's nine rows, the members' header and first two
// rows are drawn where the map view shows them, and the log under them keeps
// its buttons and its readable lines.
TEST(StrovelPageInTheConsole, MembersFirstRowsShowAboveTheLog) {
    // The leader member answers on a free port of its own address.
    test::TestAgent leader("127.0.0.2", 0);
    Console c({1250, 775}, test::with_strovel_leader(leader));
    const auto node = open_strovel_cluster(c);
    ASSERT_NE(node, nullptr) << "the strovel cluster and its members";
    EXPECT_EQ(node->config.heartbeat_interval, "500ms") << "the member's config is shown";

    ImGuiWindow* map = window_named("strovel_map_");
    ASSERT_NE(map, nullptr);
    const ImGuiTable* members = nullptr;
    for (ImGuiTable* t : drawn_tables())
        if (std::string_view(t->OuterWindow->Name).find("/strovel_members_area_") != std::string_view::npos) members = t;
    ASSERT_NE(members, nullptr);
    ASSERT_EQ(members->CurrentRow, 2) << "the header and two members were drawn";
    const float line = ImGui::GetTextLineHeight();
    EXPECT_GE(members->OuterRect.Min.y - map->InnerRect.Min.y, 9.0f * line) << "the config's rows are above them";
    EXPECT_LE(members->RowPosY2, map->InnerClipRect.Max.y) << "the second member's row is in view";

    ImGuiWindow* log = window_named("log_");
    ASSERT_NE(log, nullptr);
    EXPECT_GE(log->Size.y, 4.0f * ui::font(ui::TextStyle::Monospace)->FontSize) << "four lines of log";
}

}  // namespace
}  // namespace velk::app
