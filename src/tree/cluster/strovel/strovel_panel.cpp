// The page of a strovel cluster node: the bottom panel, and above it the
// "info" reply and the map view.
#include "tree/cluster/strovel/strovel_cluster.h"

#include "info_rows/info_rows.h"
#include "info_rows/language.h"
#include "tree/node_panel/scroll_area.h"
#include "tree/tree.h"
#include "ui/buttons.h"
#include "ui/fit_table.h"
#include "ui/fonts.h"
#include "ui/labels.h"
#include "ui/panels.h"
#include "ui/scope.h"

#include <fmt/format.h>
#include <imgui.h>

#include <algorithm>
#include <array>
#include <string>

namespace velk::tree::cluster::strovel {

namespace {

// The spinner or the "err" icon, with the request's name or its error as
// the hover text; an HTTP failure also shows the reply body.
void draw_reply_state(const ReplyState& state) {
    using Kind = ReplyState::Kind;
    switch (state.kind) {
        case Kind::None: return;
        case Kind::Pending:
            ui::spinner(true);
            if (ImGui::IsItemHovered()) {
                ui::Tooltip tip;
                ui::text(state.name);
            }
            return;
        case Kind::Stored:
        case Kind::Failed:
        case Kind::HttpFailed:
            ui::text(info_rows::icon("err"));
            if (ImGui::IsItemHovered()) {
                ui::Tooltip tip;
                ui::text(state.text);
                if (state.body) ui::text(*state.body);
            }
            return;
    }
}

}  // namespace

bool handle_strovel_reply(StrovelCluster& node, std::optional<agent::PendingRequest>& slot, std::string_view log_name,
                          ui::FunctionRef<void(StrovelCluster&)> success) {
    const ReplyState state = poll_strovel_reply(node, slot, log_name, success);
    draw_reply_state(state);
    return state.go_on;
}

void show_strovel_panel(StrovelCluster& node, Tree& tree, const info_rows::Language& lang) {
    // The log panel keeps its two rows of buttons and four lines of the log
    // however far its edge is dragged, also in a window too short for its
    // share; the map view above scrolls instead.
    const ImGuiStyle& style = ImGui::GetStyle();
    const ImFont* mono = ui::font(ui::TextStyle::Monospace);
    const float rows = 2.0f * ImGui::GetFrameHeightWithSpacing() + 3.0f * style.ItemSpacing.y + 1.0f;
    node.bottom_panel.min = rows + 5.0f * mono->FontSize;
    const float page = ImGui::GetContentRegionAvail().y;
    ui::PanelSize panel{std::max(node.bottom_panel.share * page, node.bottom_panel.min), node.bottom_panel.min};
    const float map_min = node.bottom_panel_dragged ? 0.0f : node.map_first_rows;
    const bool held = ui::split_panel(
        "strovel_page", ui::Edge::Bottom, panel, [&] { strovel_bottom_panel(node, lang); },
        [&] { strovel_panel(node, tree, lang); }, map_min);
    if (held && page > 0.0f) {
        node.bottom_panel.share = panel.size / page;
        node.bottom_panel_dragged = true;
    }
}

void strovel_panel(StrovelCluster& node, Tree& tree, const info_rows::Language& lang) {
    // The "info" reply is taken and marked once, by the config row of the
    // map view beside its refresh button: a failure no longer hides the map
    // view, so a mark here as well would show the one error twice.
    node_panel::ScrollArea area{"strovel_map"};
    strovel_map_view(node, tree, lang);
}

namespace {

using info_rows::Language;

// The refresh icon as a button; `key` keeps the IDs of several apart.
bool refresh_button(const char* key) {
    const std::string label = fmt::format("{}##{}", info_rows::icon("refresh"), key);
    return ImGui::Button(label.c_str());
}

bool caption_button(const Language& lang, std::string_view key) {
    const std::string label = fmt::format("{}###{}", info_rows::tr_or_missing(lang, key), key);
    return ImGui::Button(label.c_str());
}

void strovel_leader_row(const StrovelCluster& node, const Language& lang, NodeWeak& select) {
    ImGui::TextUnformatted(info_rows::tr_or_missing(lang, "leader"));
    ImGui::SameLine();
    if (const StrovelMember* leader = leader_member(node)) {
        if (const NodeRef instance = leader->instance.lock())
            if (ui::link_label(instance->name(), 0)) select = instance;
        return;
    }
    ImGui::Text("%llu", static_cast<unsigned long long>(node.leader));
}

void strovel_map_buttons(StrovelCluster& node, const Language& lang) {
    if (node.map_refresh) {
        if (refresh_button("map_refresh")) {
            node.pool.attempts = 0;
            get_members(node);
        }
        ImGui::SameLine();
    }
    ImGui::TextUnformatted(info_rows::tr_or_missing(lang, "nodes"));
}

void strovel_config_rows(const Config& c, const Language& lang) {
    info_rows::info_row_str("node_timeout", c.node_timeout, lang);
    info_rows::info_row_str("pre_voting_timeout", c.pre_voting_timeout, lang);
    info_rows::info_row_str("leader_voting_timeout", c.leader_voting_timeout, lang);
    info_rows::info_row_str("heartbeat_interval", c.heartbeat_interval, lang);
    info_rows::info_row_u32("replication_factor", c.replication_factor, lang);
    info_rows::info_row_bool("quorum_replication", c.quorum_replication, lang);
    info_rows::info_row_str("replication_retry_interval", c.replication_retry_interval, lang);
    info_rows::info_row_bool("autoremove_enabled", c.autoremove_enabled, lang);
    info_rows::info_row_u32("autoremove_minimum", c.autoremove_minimum, lang);
}

const char* kind_name(StrovelNodeKind kind) { return kind == StrovelNodeKind::Kvb ? "KVB" : "JXD"; }

void port_cell(std::uint16_t port) {
    if (port != 0) ImGui::Text("%u", static_cast<unsigned>(port));
}

void strovel_members_table(StrovelCluster& node, const StrovelMember& member, NodeWeak& select) {
    const float h = ImGui::GetTextLineHeight();
    ImGui::TableNextRow(ImGuiTableRowFlags_None, h);
    ImGui::TableNextColumn();
    // The whole row takes the click; the links drawn over it take their own.
    const bool selected = node.selected_node == member.id;
    if (ImGui::Selectable("##row", selected, ImGuiSelectableFlags_SpanAllColumns | ImGuiSelectableFlags_AllowItemOverlap,
                          {0, h}))
        strovel_pick_member(node, member.id);
    ImGui::SameLine(0.0f, 0.0f);
    if (const NodeRef instance = member.instance.lock())
        if (ui::link_label(instance->name(), 1)) select = instance;
    ImGui::TableNextColumn();
    if (member.kind == StrovelNodeKind::Kvb) ui::text(role_letter(member.role));
    ImGui::TableNextColumn();
    ImGui::TextUnformatted(kind_name(member.kind));
    ImGui::TableNextColumn();
    NodeRef host;
    if (const agent::AgentHandle& agent = node.agent(); agent && agent->host_nodes)
        if (const auto entry = agent->host_nodes->find(member.ip); entry != agent->host_nodes->end())
            host = entry->second.lock();
    if (host) {
        if (ui::link_label(host->name(), 2)) select = host;
    } else {
        ui::text(member.ip);
    }
    ImGui::TableNextColumn();
    port_cell(member.db_port);
    ImGui::TableNextColumn();
    port_cell(member.api_port);
}

constexpr std::array<std::string_view, 6> kColumns{"instance", "role", "type", "host", "port", "api_port"};

void strovel_members(StrovelCluster& node, const Language& lang, NodeWeak& select) {
    const ImGuiTableFlags flags = ImGuiTableFlags_RowBg | ImGuiTableFlags_SizingFixedFit;
    // Never narrower than its columns: the members area scrolls sideways.
    ui::Table table("##strovel_members", static_cast<int>(kColumns.size()), flags,
                    ImVec2(ui::full_or_fitted_width("##strovel_members"), 0.0f));
    if (!table) return;
    for (std::size_t i = 0; i < kColumns.size(); ++i) {
        ui::Id column{static_cast<int>(i)};
        ImGui::TableSetupColumn("##column", ImGuiTableColumnFlags_WidthFixed | ImGuiTableColumnFlags_NoResize, 0.0f);
    }
    const ui::FitColumns fit{ui::rows_key(&node.members, node.members.size())};
    ImGui::TableNextRow(ImGuiTableRowFlags_Headers, ImGui::GetTextLineHeight());
    for (const std::string_view key : kColumns) {
        ImGui::TableNextColumn();
        ui::header_label(info_rows::tr_or_missing(lang, key));
    }
    for (const auto& [key, member] : node.members) {
        ui::Id row{&member};
        strovel_members_table(node, member, select);
    }
}

void delete_question(const StrovelCluster::DeleteTarget& target, const Language& lang) {
    ImGui::TextUnformatted(info_rows::tr_or_missing(lang, "delete_sure"));
    ImGui::Text("%llu", static_cast<unsigned long long>(target.id));
    if (!target.ip.empty()) {
        ImGui::SameLine();
        ui::text(target.ip);
    }
    if (target.leader) {
        ImGui::SameLine();
        ImGui::TextUnformatted(info_rows::tr_or_missing(lang, "leader"));
    }
}

}  // namespace

void strovel_node_actions(StrovelCluster& node, const Language& lang) {
    ImGui::TextUnformatted(info_rows::tr_or_missing(lang, "selected_node"));
    ImGui::SameLine();
    if (caption_button(lang, "make_leader")) strovel_make_leader(node);
    ImGui::SameLine();
    const std::string label = fmt::format("{}###delete", info_rows::tr_or_missing(lang, "delete"));
    ui::PopupButton popup(label.c_str(), "delete_popup");
    if (!popup) return;
    if (popup.clicked()) node.delete_target = strovel_delete_target(node);
    if (node.delete_target) {
        delete_question(*node.delete_target, lang);
    } else {
        ImGui::TextUnformatted(info_rows::tr_or_missing(lang, "delete_sure"));
    }
    ImGui::TextUnformatted("");
    if (caption_button(lang, "delete")) {
        std::optional<std::uint64_t> id;
        if (node.delete_target) id = node.delete_target->id;
        node.delete_target.reset();
        ImGui::CloseCurrentPopup();
        strovel_delete_member(node, id);
    } else if (!popup.clicked() && ImGui::IsMouseReleased(ImGuiMouseButton_Left) && ImGui::IsWindowHovered()) {
        // A click anywhere in the question closes it as a click outside does.
        node.delete_target.reset();
        ImGui::CloseCurrentPopup();
    }
}

void strovel_config_view(StrovelCluster& node, const Language& lang) {
    const net::RepaintContext repaint = node.repaint_ctx().value_or(net::RepaintContext{});
    if (refresh_button("info_refresh")) {
        node.pool.attempts = 0;
        strovel_get_info(node);
    }
    ImGui::SameLine();
    if (!handle_strovel_reply(node, node.info_request, "get_status",
                              [&](StrovelCluster& n) { strovel_parse_info(n, repaint); }))
        return;
    const std::string title = fmt::format("{}###strovel_config", info_rows::tr_or_missing(lang, "config"));
    if (ImGui::CollapsingHeader(title.c_str(), ImGuiTreeNodeFlags_DefaultOpen)) strovel_config_rows(node.config, lang);
}

void strovel_map_view(StrovelCluster& node, Tree& tree, const Language& lang) {
    const net::RepaintContext repaint = node.repaint_ctx().value_or(net::RepaintContext{});
    NodeWeak select;
    strovel_leader_row(node, lang, select);
    ImGui::Separator();
    strovel_config_view(node, lang);
    ImGui::Separator();
    strovel_map_buttons(node, lang);
    handle_strovel_reply(node, node.map_request, "get_members",
                         [&](StrovelCluster& n) { strovel_parse_map(n, repaint); });
    // The members' header and first two rows, below what the view drew so
    // far; a list still on its way takes the same room.
    const float row = ImGui::GetTextLineHeight() + 2.0f * ImGui::GetStyle().CellPadding.y;
    node.map_first_rows = ImGui::GetCursorPosY() + 3.0f * row;
    if (node.members.empty()) {
        ImGui::TextUnformatted(info_rows::tr_or_missing(lang, "list_is_empty"));
    } else {
        // Under a long config the height left is a sliver: the members keep
        // a readable area (up to twelve rows, then the area scrolls), which
        // the page scrolls to. The area also scrolls sideways, so a narrow
        // page does not squeeze the columns.
        const ImGuiStyle& style = ImGui::GetStyle();
        const float rows = static_cast<float>(std::min<std::size_t>(node.members.size() + 1, 12));
        const float readable = rows * ImGui::GetTextLineHeightWithSpacing() + ImGui::GetFrameHeightWithSpacing() +
                               style.ScrollbarSize + style.ItemSpacing.y;
        ui::Child area{"strovel_members_area", {0, std::max(ImGui::GetContentRegionAvail().y, readable)}, false,
                       ImGuiWindowFlags_HorizontalScrollbar};
        strovel_members(node, lang, select);
        strovel_node_actions(node, lang);
    }
    if (!select.expired()) tree.select_node(select);
}

void strovel_bottom_panel(StrovelCluster& node, const Language& lang) {
    if (caption_button(lang, "db-config")) strovel_get_node_rest(node, "db-config");
    ImGui::SameLine();
    if (caption_button(lang, "sql/readonly")) strovel_get_node_rest(node, "sql/readonly");
    ImGui::Spacing();
    ImGui::Separator();
    ImGui::Spacing();
    if (refresh_button("logs_refresh")) strovel_get_logs(node);
    ImGui::SameLine();
    ImGui::TextUnformatted(info_rows::tr_or_missing(lang, "log"));
    const net::RepaintContext repaint = node.repaint_ctx().value_or(net::RepaintContext{});
    const ReplyState state = poll_strovel_reply(node, node.rest_request, "get_log",
                                                [&](StrovelCluster& n) { strovel_parse_rest(n, repaint); });
    if (state.kind != ReplyState::Kind::None) ImGui::SameLine();
    draw_reply_state(state);
    ui::show_code_view("log", node.output_view, ui::log_view_options(1));
}

}  // namespace velk::tree::cluster::strovel
