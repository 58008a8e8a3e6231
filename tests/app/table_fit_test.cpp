// The console's tables with the demo data, at the default window and at a
// large one: every column is at least as wide as the widest text drawn in it
// (as the table's own columns measured it), the processes table scrolls
// sideways, a table inside a scrolling page keeps a height for its rows, the
// metric toggles wrap and a text with a line break stays on one line.
#include "app/app.h"
#include "tree/instance/backup/backup_panel.h"
#include "tree/instance/cache/cache.h"
#include "tree/instance/database/database.h"
#include "tree/instance/database/profiling/profiling_state.h"
#include "tree/instance/database/schemas/object_panel.h"
#include "tree/instance/database/sessions/sessions_state.h"
#include "tree/instance/instance.h"
#include "tree/instance/metrics/metrics_tab.h"
#include "tree/instance/tab_states.h"
#include "tree/instance/metrics/requests.h"
#include "tree/instance/role/privileges/privilege.h"
#include "tree/instance/role/role.h"
#include "tree/instance/space/space_tab.h"

#include "support/fake_file_dialog.h"
#include "support/gui_harness.h"
#include "support/settings_session.h"
#include "support/test_agent.h"

#include <gtest/gtest.h>
#include <imgui_internal.h>

#include <chrono>
#include <cstdio>
#include <functional>
#include <string>
#include <thread>
#include <vector>

namespace velk::app {
namespace {

using tree::NodeRef;
namespace inst_ns = tree::instance;
namespace db_ns = tree::instance::database;

struct Console {
    test::TestAgent agent;
    test::GuiHarness gui;
    App app = create_app();
    net::RepaintContext repaint{[] {}};

    explicit Console(ImVec2 size) : gui(size) {
        agent.load_fixture_dir(std::string(VELK_FIXTURE_DIR) + "/demo");
        app.file_dialog = std::make_unique<test::FakeFileDialog>();
        test::first_frame_with_settings(gui, app, repaint,
                                        "[agent]\nhost = \"127.0.0.1\"\nport = " + std::to_string(agent.port()) +
                                            "\nuser = \"demo\"\npassword = \"demo\"\n");
        until([&] { return !app.tree.root->children().empty(); });
    }

    void frame() {
        gui.frame([&] { app.update(repaint); });
    }

    // Frames, with the network given time between them, until `done` holds
    // (five seconds at most); then three more, so a fit measured in the
    // first of them has been applied.
    bool until(const std::function<bool()>& done) {
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(5);
        while (!done()) {
            if (std::chrono::steady_clock::now() > end) return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
            frame();
        }
        for (int i = 0; i < 3; ++i) {
            frame();
            done();  // keeps doing what it does to bring the view in sight
        }
        return true;
    }

    // Selects each named node in turn below the root, loading a node's
    // children when it has none yet.
    NodeRef open(std::initializer_list<std::string_view> path) {
        NodeRef node = app.tree.root;
        for (std::string_view name : path) {
            const auto find = [&]() -> NodeRef {
                for (const NodeRef& child : node->children())
                    if (child && child->name() == name) return child;
                return nullptr;
            };
            if (!find()) {
                node->refresh();
                if (!until([&] { return find() != nullptr; })) {
                    ADD_FAILURE() << "no node " << name;
                    return nullptr;
                }
            }
            node = find();
            app.tree.select_node(node);
            frame();
        }
        return node;
    }
};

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

struct ViewCase {
    const char* name;
    int columns;  // of the view's table
    // Opens the view and returns what `Console::until` waits for.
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
             const float pitch = ImGui::GetTextLineHeight() + 2.0f * ImGui::GetStyle().CellPadding.y;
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
         [](Console&, ImGuiTable* table, ImVec2) {
             const ImGuiTable& t = *table;
             const auto rows = test::read_fixture("demo/obj-depend-list.json");
             ASSERT_FALSE(rows.empty());
             const float line = ImGui::GetTextLineHeight();
             const float pad = ImGui::GetStyle().CellPadding.y;
             // The demo holds four dependencies; all of them are in view.
             EXPECT_GE(t.OuterRect.GetHeight(), 2.0f * line + 2.0f * pad + 4.0f * (line + 2.0f * pad) - 1.0f);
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
        const bool seen = c.until(shown);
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

}  // namespace
}  // namespace velk::app
