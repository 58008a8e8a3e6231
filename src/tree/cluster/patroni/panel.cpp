// The Patroni cluster page: configuration, leader, members table and the
// member status blocks. Drawing only; what a click asks for is carried out
// after the page is drawn.
#include "tree/cluster/patroni/patroni_cluster.h"

#include "info_rows/info_rows.h"
#include "info_rows/language.h"
#include "tree/tree.h"
#include "ui/fit_table.h"
#include "ui/labels.h"
#include "ui/request_mark.h"
#include "ui/scope.h"

#include <fmt/format.h>
#include <imgui.h>

#include <algorithm>
#include <array>
#include <string>

namespace velk::tree::cluster::patroni {

namespace {

using info_rows::Language;

// What the operator clicked in this frame.
struct PageClicks {
    // Weak, so a remembered click does not keep a node alive. A later click in the same frame
    // overwrites an earlier one.
    NodeWeak select;
    // Empty while no link was clicked.
    std::string open_url;
};

// Captions that fall back to the key itself.
std::string_view caption_or_key(const Language& lang, std::string_view key) {
    // Without a translation the result views the same characters as `key`, so the key's storage
    // must last as long as the caption is used.
    return info_rows::tr(lang.texts, key).value_or(key);
}

// `beside`: on the line of the item before.
void draw_request(const std::optional<agent::PendingRequest>& request, bool hover_name, bool beside) {
    // Draws nothing without a request, a mark or spinner while it has no error, and an error icon
    // with the text as its tooltip once it failed. `hover_name` picks the mark that carries the
    // request's name over the plain spinner.
    const RequestState state = request_state(request);
    // SameLine affects whichever item is drawn next, so it is called only when a mark follows;
    // otherwise the next widget of the page would move up onto this line.
    if (state != RequestState::None && beside) ImGui::SameLine();
    switch (state) {
        case RequestState::None: return;
        case RequestState::Pending: {
            // Any request kept without a failure: whether it is still out is
            // the request's own to say.
            const bool out = request->on_the_wire();
            if (hover_name)
                ui::request_mark(out ? ui::RequestMark::Pending : ui::RequestMark::Held, request->name, {});
            else
                ui::spinner(out);
            return;
        }
        case RequestState::Failed:
            ui::text(info_rows::icon("err"));
            if (ImGui::IsItemHovered()) {
                ui::Tooltip tip;
                // request_state returns Failed only when the error is set, so the dereference
                // holds.
                ui::text(*request->error);
            }
            return;
    }
}

// An absent value draws no row at all, while a 0 that was really reported still gets one.
void opt_u64(std::string_view key, const std::optional<std::uint64_t>& value, const Language& lang) {
    if (value) info_rows::info_row_u64(key, *value, lang);
}

void opt_str(std::string_view key, const std::optional<std::string>& value, const Language& lang) {
    if (value) info_rows::info_row_str(key, *value, lang);
}

void patroni_parameters_rows(const PostgreParams& p, const Language& lang) {
    opt_str("hot_standby", p.hot_standby, lang);
    opt_str("wal_level", p.wal_level, lang);
    opt_str("max_wal_senders", p.max_wal_senders, lang);
    opt_str("max_replication_slots", p.max_replication_slots, lang);
    opt_str("max_connections", p.max_connections, lang);
}

// Draws only the settings that were in the reply. Without `parameters` the function returns before
// the tree node, so no empty section appears.
void patroni_postgresql_rows(const ConfPostgre& pg, const Language& lang) {
    if (pg.use_slots) info_rows::info_row_bool("use_slots", *pg.use_slots, lang);
    if (pg.use_pg_rewind) info_rows::info_row_bool("use_pg_rewind", *pg.use_pg_rewind, lang);
    if (!pg.parameters) return;
    // The tree node object lives until the end of the if statement, so the rows are drawn while it
    // is still open.
    if (ui::TreeNodeKey section{"##parameters", ImGuiTreeNodeFlags_DefaultOpen, caption_or_key(lang, "parameters")})
        patroni_parameters_rows(*pg.parameters, lang);
}

// Top level of the configuration: plain values first, then the nested postgresql section, which is
// left out entirely when the reply had none.
void patroni_config_rows(const Config& config, const Language& lang) {
    opt_u64("ttl", config.ttl, lang);
    opt_u64("loop_wait", config.loop_wait, lang);
    opt_u64("retry_timeout", config.retry_timeout, lang);
    opt_u64("maximum_lag_on_failover", config.maximum_lag_on_failover, lang);
    if (!config.postgresql) return;
    if (ui::TreeNodeKey section{"##postgresql", ImGuiTreeNodeFlags_DefaultOpen, caption_or_key(lang, "postgresql")})
        patroni_postgresql_rows(*config.postgresql, lang);
}

// A fixed key after "###" keeps the section's state when the language changes.
bool section(const Language& lang, std::string_view key, const char* id) {
    const std::string title = fmt::format("{}###{}", info_rows::tr_or_missing(lang, key), id);
    return ImGui::CollapsingHeader(title.c_str(), ImGuiTreeNodeFlags_DefaultOpen);
}

// Needs node.leader to be set, which show() checks before the call. The leader is stored as an OID
// and looked up among the matched members to get a node that can be clicked.
void patroni_leader_row(PatroniCluster& node, const Language& lang, PageClicks& clicks) {
    ImGui::TextUnformatted(info_rows::tr_or_missing(lang, "leader"));
    ImGui::SameLine();
    const auto found = node.members.by_instance.find(*node.leader);
    if (found != node.members.by_instance.end())
        if (const NodeRef instance = found->second.instance.lock()) {
            if (ui::link_label(instance->name(), 0)) clicks.select = instance;
            return;
        }
    // The bare OID is shown when by_instance has no entry for it, as after patroni_fetch cleared
    // the members, or when the instance node no longer exists.
    ImGui::Text("%llu", static_cast<unsigned long long>(*node.leader));
}

// Fills one row. Each TableNextColumn moves one cell on, so the order here must follow kColumns,
// and a cell without a value must still be stepped into or the later ones would shift left.
void patroni_members_table_body(const PatroniCluster& node, const PatroniMember& member, PageClicks& clicks) {
    ImGui::TableNextColumn();
    {
        NodeRef host;
        // The agent, its host map, the entry and the node behind it may each be missing; in all of
        // these cases `host` stays null and the reported host text is drawn instead of a link.
        if (const agent::AgentHandle& agent = node.agent(); agent && agent->host_nodes)
            if (const auto entry = agent->host_nodes->find(member.host); entry != agent->host_nodes->end())
                host = entry->second.lock();
        if (host) {
            if (ui::link_label(host->name(), 0)) clicks.select = host;
        } else {
            ui::text(member.host);
        }
    }
    ImGui::TableNextColumn();
    // A member with no matching instance, or one whose node is gone, leaves this cell empty.
    if (const NodeRef instance = member.instance.lock())
        if (ui::link_label(instance->name(), 1)) clicks.select = instance;
    ImGui::TableNextColumn();
    ui::text(member.name);
    ImGui::TableNextColumn();
    ui::text(role_letter(member.role));
    ImGui::TableNextColumn();
    ui::text(member.state);
    ImGui::TableNextColumn();
    if (member.lag) ui::text(*member.lag);
    ImGui::TableNextColumn();
    ui::text(member.host);
    ImGui::TableNextColumn();
    ImGui::Text("%u", static_cast<unsigned>(member.port));
    ImGui::TableNextColumn();
    if (member.timeline) ImGui::Text("%llu", static_cast<unsigned long long>(*member.timeline));
    ImGui::TableNextColumn();
    // The URL is copied into `clicks`, so it no longer depends on the member when it is opened at
    // the end of show().
    if (ui::web_link(member.api_url, 2)) clicks.open_url = member.api_url;
}

// Caption keys in cell order. "host" stands twice: the first column links to the host node when
// one is known, the seventh shows the reported host text as it is.
constexpr std::array<std::string_view, 10> kColumns{"host", "instance", "name",     "role",    "state",
                                                    "lag",  "host",     "port",     "timeline", "api_url"};

// Sets up the columns, draws the caption row by hand and then one row per member. The array's size
// gives the column count, so a new column needs a key in kColumns and a cell in
// patroni_members_table_body.
void patroni_members_table(PatroniCluster& node, const Language& lang, PageClicks& clicks) {
    const ImGuiTableFlags flags = ImGuiTableFlags_RowBg | ImGuiTableFlags_SizingFixedFit;
    // Never narrower than its columns, so a narrow page does not squeeze
    // them: the members area scrolls sideways instead.
    ui::Table table("##patroni_members", static_cast<int>(kColumns.size()), flags,
                    ImVec2(ui::full_or_fitted_width("##patroni_members"), 0.0f));
    // Dear ImGui allows no column or row calls when the table did not begin, so nothing below may
    // run then.
    if (!table) return;
    for (std::size_t i = 0; i < kColumns.size(); ++i) {
        // All ten columns have the same label "##column"; the index gives each its own ID.
        ui::Id column{static_cast<int>(i)};
        ImGui::TableSetupColumn("##column", ImGuiTableColumnFlags_WidthFixed, 0.0f);
    }
    const PatroniMembers& m = node.members;
    // The key is built from the storage address of the unmatched members and the total number of
    // members, so it follows a changed list as far as these two values change.
    const ui::FitColumns fit{ui::rows_key(m.unmatched.data(), m.by_instance.size() + m.unmatched.size())};
    ImGui::TableNextRow(ImGuiTableRowFlags_Headers);
    for (const std::string_view key : kColumns) {
        ImGui::TableNextColumn();
        ui::header_label(info_rows::tr_or_missing(lang, key));
    }
    // Matched members come first in OID order, then the unmatched ones in reply order. The status
    // section uses the same for_each, so both lists agree.
    node.members.for_each([&](PatroniMember& member) {
        // The member's address keeps the links of one row apart from equal ones in other rows. It
        // stays valid here because the member list is not changed while the table is drawn.
        ui::Id row{&member};
        ImGui::TableNextRow();
        patroni_members_table_body(node, member, clicks);
    });
}

// These fields are drawn without a presence test. A location of 0 can also mean that the reply
// gave no usable number, as lenient_location stores 0 then.
void patroni_xlog_rows(const Xlog& xlog, const Language& lang) {
    info_rows::info_row_bool("paused", xlog.paused, lang);
    info_rows::info_row_u64("received_location", xlog.received_location, lang);
    info_rows::info_row_u64("replayed_location", xlog.replayed_location, lang);
    info_rows::info_row_str("replayed_timestamp", xlog.replayed_timestamp, lang);
}

// Fields the status reader requires are always drawn; those held as optionals go through opt_str
// and opt_u64 or an explicit test and leave no gap when absent.
void patroni_status_rows(const Status& status, const Language& lang) {
    info_rows::info_row_str("database_system_identifier", status.database_system_identifier, lang);
    info_rows::info_row_u64("dcs_last_seen", status.dcs_last_seen, lang);
    if (ui::TreeNodeKey section{"##patroni", ImGuiTreeNodeFlags_DefaultOpen, caption_or_key(lang, "patroni")}) {
        info_rows::info_row_str("scope", status.patroni.scope, lang);
        info_rows::info_row_str("version", status.patroni.version, lang);
    }
    opt_str("postmaster_start_time", status.postmaster_start_time, lang);
    info_rows::info_row_str("role", status.role, lang);
    opt_u64("server_version", status.server_version, lang);
    info_rows::info_row_str("state", status.state, lang);
    opt_u64("timeline", status.timeline, lang);
    if (status.xlog)
        if (ui::TreeNodeKey section{"##xlog", ImGuiTreeNodeFlags_DefaultOpen, caption_or_key(lang, "xlog")})
            patroni_xlog_rows(*status.xlog, lang);
}

// Draws one member's block: with a status, a tree node holding its rows; without one, the name and
// the state of its request.
void patroni_status_view(const PatroniCluster& node, PatroniMember& member, const Language& lang) {
    // Polling comes first so that a status that has just arrived is drawn in this same frame.
    node.poll_status(member);
    ui::Group block;
    if (member.status) {
        // A member's name is looked up as a caption, as the other keys of the page.
        ui::TreeNodeKey title{"##member", ImGuiTreeNodeFlags_DefaultOpen | ImGuiTreeNodeFlags_AllowItemOverlap,
                              caption_or_key(lang, member.name)};
        // Must directly follow the title, because SameLine places the mark beside the last item;
        // after the rows it would end up next to the last of them.
        draw_request(member.status_request, true, true);
        if (title) patroni_status_rows(*member.status, lang);
    } else {
        ui::text(member.name);
        // After a body of plain null there is neither a status nor a request, so the name stands
        // alone.
        draw_request(member.status_request, true, true);
    }
}

void patroni_status_section(PatroniCluster& node, const Language& lang) {
    node.members.for_each([&](PatroniMember& member) {
        // Every block uses the same IDs, such as "##member" and "##xlog"; the member's address
        // keeps their open states separate.
        ui::Id block{&member};
        patroni_status_view(node, member, lang);
    });
}

}  // namespace

// Each reply is polled before the part of the page that depends on it is drawn. Clicks are only
// collected on the way and carried out at the end, when no drawing code still refers to the
// members.
void PatroniCluster::show(Tree& tree, const Language& lang) {
    PageClicks clicks;
    poll_config();
    draw_request(config_request, true, false);
    // patroni_fetch does not clear `config`, so the last configuration stays visible while a new
    // request is waiting or after it failed.
    if (config && section(lang, "config", "patroni_config")) patroni_config_rows(*config, lang);

    // This may replace the whole member list and the leader, so it has to run before anything
    // below takes references to members.
    poll_cluster();
    draw_request(cluster_request, false, false);
    {
        // The config above can fill a short page: the members and their
        // statuses keep a readable height then, and the page scrolls to them.
        const float readable = 12.0f * ImGui::GetTextLineHeightWithSpacing();
        // The height is the space left, but at least 12 text lines: with room for 5 lines the area
        // is still 12 high.
        ui::Child area("##patroni_members_area", {0, std::max(ImGui::GetContentRegionAvail().y, readable)}, false,
                       ImGuiWindowFlags_HorizontalScrollbar);
        if (leader) {
            patroni_leader_row(*this, lang, clicks);
            ImGui::Separator();
        }
        if (section(lang, "nodes", "patroni_nodes")) patroni_members_table(*this, lang, clicks);
        ImGui::Separator();
        if (section(lang, "status", "patroni_status")) patroni_status_section(*this, lang);
    }

    if (!clicks.open_url.empty()) open_api_url(clicks.open_url);
    // Expired covers both no click and a node that has gone since the click.
    if (!clicks.select.expired()) tree.select_node(clicks.select);
}

}  // namespace velk::tree::cluster::patroni
