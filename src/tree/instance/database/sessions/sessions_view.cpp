// The sessions tab's drawing: the status row, the detail of the chosen
// session with its two actions, the processes section and the lock graph
// with its tree chooser. Everything it draws was prepared when the reply came.
#include "info_rows/info_rows.h"
#include "info_rows/language.h"
#include "tree/instance/database/sessions/lock_graph.h"
#include "tree/instance/database/sessions/sessions_state.h"
#include "ui/buttons.h"
#include "ui/file_dialog.h"
#include "ui/flow_row.h"
#include "ui/fonts.h"
#include "ui/labels.h"
#include "ui/scope.h"
#include "ui/whole_text.h"

#include <fmt/format.h>
#include <imgui.h>

#include <algorithm>
#include <chrono>

namespace velk::tree::instance::database::sessions {

namespace {

constexpr ImGuiWindowFlags kScrollBoth = ImGuiWindowFlags_HorizontalScrollbar;

std::string caption(const info_rows::Language& lang, std::string_view key, std::string_view id) {
    return fmt::format("{}###{}", info_rows::tr_or_missing(lang, key), id);
}

std::chrono::sys_seconds seconds_of(TimePoint t) { return std::chrono::floor<std::chrono::seconds>(t); }

void datetime_row(std::string_view key, TimePoint t, const info_rows::Language& lang) {
    info_rows::info_row(
        [&](info_rows::RowLayout& row) { info_rows::info_row_datetime_body(row, key, lang, seconds_of(t)); });
}

// The row with the tree chooser and the graph's toolbar, with room for its
// scroll bar when the window is too narrow for it.
float lock_graph_header_height() { return ImGui::GetFrameHeightWithSpacing() + ImGui::GetStyle().ScrollbarSize; }

// The focused tree's label, or "Locks" in the current language.
std::string focus_caption(const graph_view::GraphView& graph, const info_rows::Language& lang) {
    if (auto root = graph.root.lock())
        if (root->payload) return std::string(root->payload->payload_title());
    return info_rows::tr_or_missing(lang, "locks");
}

void processes_section(SessionsState& state, float tab_height, const info_rows::Language& lang,
                       ui::FileDialog& dialog) {
    const auto graph = [&] {
        if (!state.lock_graph_ready) return;
        graph_selection_from_table(state);
        lock_graph_view(state, lang, dialog);
        state.lock_graph.show();
        table_selection_from_graph(state);
    };
    if (!ImGui::CollapsingHeader(caption(lang, "sessions", "sessions_section").c_str(),
                                 ImGuiTreeNodeFlags_DefaultOpen)) {
        graph();
        return;
    }
    // The list's height follows the tab; the lock graph below keeps a fifth
    // of the tab and never less than its chooser row and four lines of graph.
    ui::PanelShare& share = state.processes_panel;
    ui::PanelSize panel{share.share * tab_height, std::min(share.min, 0.4f * tab_height)};
    const ImGuiStyle& style = ImGui::GetStyle();
    const float graph_min = std::max(0.2f * tab_height, lock_graph_header_height() + style.ItemSpacing.y +
                                                            4.0f * ImGui::GetTextLineHeightWithSpacing());
    // Holds the list through the frame even if a reply replaces it.
    const ProcessListCell list = state.process_list;
    const std::shared_ptr<QueryViews> views = state.query_views;
    const bool held = ui::split_panel(
        "processes", ui::Edge::Top, panel, [&] { processes_toolbar(*list, *views, lang); }, graph, graph_min);
    if (held && tab_height > 0.0f) share.share = panel.size / tab_height;
}

}  // namespace

void sessions_panel(SessionsState& state) {
    bool first = true;
    for (const SessionsMark& m : poll_sessions(state)) {
        if (!first) ImGui::SameLine();
        first = false;
        ui::Id id{m.name.c_str()};
        if (m.body)
            ui::request_mark(m.mark, m.name, m.detail, std::string_view(*m.body));
        else
            ui::request_mark(m.mark, m.name, m.detail);
    }
    if (first) ImGui::Dummy(ImVec2(0.0f, ImGui::GetFrameHeight()));
}

void session_info_rows(const Process& p, const info_rows::Language& lang) {
    info_rows::info_row_u64("pid", p.pid, lang);
    info_rows::info_row_str("application_name", p.application_name, lang);
    datetime_row("backend_start", p.backend_start, lang);
    info_rows::info_row_str("backend_type", p.backend_type, lang);
    info_rows::info_row_str("client_addr", p.client_addr, lang);
    info_rows::info_row_str("client_hostname", p.client_hostname, lang);
    info_rows::info_row_str("db_name", p.db_name, lang);
    // Shown as sent: the server's ids are signed.
    if (p.query_id) info_rows::info_row_str("query_id", *p.query_id, lang);
    datetime_row("query_start", p.query_start, lang);
    info_rows::info_row_str("query_age", p.query_age, lang);
    info_rows::info_row_str("status", p.status, lang);
    info_rows::info_row_str("tx_age", p.tx_age, lang);
    info_rows::info_row_str("user_name", p.user_name, lang);
    info_rows::info_row_str("wait", p.wait, lang);
    info_rows::info_row_str("wait_age", p.wait_age, lang);
    if (p.xid) info_rows::info_row_str("xid", *p.xid, lang);
}

void process_actions(SessionsState& state, const Process& process, const info_rows::Language& lang) {
    struct Action {
        std::string_view key;
        std::string_view preset;
    };
    constexpr Action kActions[] = {{"cancel_query", kCancelBackend}, {"terminate_connection", kTerminateBackend}};
    // The detail panel starts narrow: the second button goes below the
    // first rather than past the panel's edge.
    ui::FlowRow row;
    for (const Action& a : kActions) {
        row.item(a.preset.data(), [&] {
            ui::Id id{a.preset.data()};
            const std::string label = caption(lang, a.key, "action");
            if (ui::fitting_button(label.c_str())) ImGui::OpenPopup("confirm");
            ui::place_popup_at_last_item("confirm");
            ui::Popup popup{"confirm"};
            if (!popup) return;
            ImGui::TextUnformatted(info_rows::tr_or_missing(lang, "sure?"));
            ImGui::TextUnformatted("");
            if (ImGui::Button(caption(lang, a.key, "confirmed").c_str())) {
                run_preset_with_pid(state, a.preset, process.pid);
                ImGui::CloseCurrentPopup();
            }
        });
    }
}

void session_detail_view(SessionsState& state, const Process& process, const info_rows::Language& lang) {
    {
        ui::Font heading(ui::font(ui::TextStyle::Heading));
        ui::text(fmt::format("{}", process.pid));
    }
    ImGui::Separator();
    process_actions(state, process, lang);
    ImGui::Separator();
    ui::Child area{"session_detail", ImVec2(0.0f, 0.0f), false, kScrollBoth};
    if (!area) return;
    query_code_view(process, *state.query_views);
    ImGui::Separator();
    if (ImGui::CollapsingHeader(caption(lang, "info", "session_info").c_str(), ImGuiTreeNodeFlags_DefaultOpen))
        session_info_rows(process, lang);
    ImGui::Separator();
    if (process.blocked_obj_list.empty()) return;
    ImGui::TextUnformatted(info_rows::tr_or_missing(lang, "blocked_objs"));
    for (const BlockedObject& o : process.blocked_obj_list) {
        ui::text(blocked_object_type_name(o.object_type));
        ui::text(o.lock_mode);
        ui::text(o.schema_object_name);
        ImGui::Separator();
    }
}

void lock_graph_view(SessionsState& state, const info_rows::Language& lang, ui::FileDialog& dialog) {
    graph_view::GraphView& graph = state.lock_graph;
    ui::Child strip{"lock_graph_header", ImVec2(0.0f, lock_graph_header_height()), false, kScrollBoth};
    if (!strip) return;
    const auto root = graph.root.lock();
    const std::uint64_t chosen = root ? root->id : 0;
    std::optional<std::uint64_t> picked;
    ImGui::SetNextItemWidth(160.0f);
    {
        const std::string preview = focus_caption(graph, lang);
        ui::FaceCombo combo{"##lock_trees", preview.c_str()};
        if (combo) {
            for (std::uint64_t id : lock_tree_choices(graph)) {
                const std::string label = id == 0 ? caption(lang, "locks", "locks_all") : fmt::format("{}", id);
                if (ImGui::Selectable(label.c_str(), id == chosen)) picked = id;
            }
        }
    }
    if (picked) focus_lock_tree(graph, *picked);
    ImGui::SameLine();
    graph.toolbar(dialog);
}

void show_sessions_tab(SessionsState& state, const info_rows::Language& lang, ui::FileDialog& dialog) {
    const ImVec2 avail = ImGui::GetContentRegionAvail();
    const auto rest = [&] {
        {
            ui::Group row;
            sessions_panel(state);
        }
        processes_section(state, avail.y, lang, dialog);
    };
    const std::shared_ptr<Process> chosen = state.process_list->selected.lock();
    const float half = avail.x * 0.5f;
    if (chosen) {
        state.detail_panel.min = std::min(96.0f, half);
        state.detail_panel.size = std::min(state.detail_panel.size, half);
    }
    // The list and the lock graph keep their windows when a session is
    // chosen: its row stays where it was, in the columns it had.
    ui::split_panel(
        chosen != nullptr, "session_detail_panel", ui::Edge::Right, state.detail_panel,
        [&] { session_detail_view(state, *chosen, lang); }, rest, half);
}

}  // namespace velk::tree::instance::database::sessions
