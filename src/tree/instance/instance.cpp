/*
 * Keeps one server instance of the tree: its settings, its address, the state of its tabs and the
 * loads of databases, roles and space. refresh sends the list requests from the stored settings;
 * poll_tree later takes the replies through poll_load, which applies a good one and keeps the
 * error of a bad one in the request itself. The tab states are built from the node's agent handle
 * and address. When new settings arrive with the node's info, apply_custom_info reads them,
 * updates the address in place and replaces the record.
 */
#include "tree/instance/instance.h"

#include "agent/conn_str.h"
#include "json/reader.h"
#include "log/log.h"
#include "net/client.h"
#include "text/unescape.h"
#include "tree/instance/role/role.h"
#include "tree/instance/space/inst_space.h"

#include <fmt/format.h>

#include <chrono>
#include <utility>

namespace velk::tree::instance {

namespace {

constexpr std::string_view kTarget = "velk::tree::instance";

// Locking the weak link gives no id once the node is gone, so a stale parent is never reported.
std::optional<NodeId> live_id(const NodeWeak& link) {
    if (const NodeRef node = link.lock()) return node->id();
    return std::nullopt;
}

// Gives an empty host when the parent no longer exists.
std::string parent_host(const NodeWeak& host) {
    if (const NodeRef parent = host.lock()) return parent->addr()->host;
    return {};
}

// The status part of the log line of a load that got another HTTP status.
std::string_view status_label(Load load) {
    switch (load) {
        case Load::Dbs: return " -> get_dbs - ";
        case Load::Roles: return " -> get_users_and_roles - ";
        case Load::Space: break;
    }
    // Space leaves the switch by `break` and ends here, so the function returns on every path.
    return " -> get_space_overview - ";
}

}  // namespace

// `host` is copied, not moved, because `parent_host(host)` reads it in the same argument list,
// where the order of evaluation is not fixed.
Instance::Instance(NodeHeader&& header, InstanceInfo info, NodeWeak host, NodeWeak cluster)
    : Instance(std::move(header), std::move(info), host, std::move(cluster), parent_host(host)) {}

// Members are built in the order the class declares them: `instance_info` has to come before
// `own_addr`, which takes its port from there.
Instance::Instance(NodeHeader&& header, InstanceInfo info, NodeWeak host, NodeWeak cluster,
                   const std::string& host_text)
    : Node(std::move(header)),
      instance_info(std::move(info)),
      host_parent(std::move(host)),
      cluster_parent(std::move(cluster)),
      own_addr(net::make_address(host_text, instance_info.stored().port)),
      made_at_(std::chrono::system_clock::to_time_t(std::chrono::system_clock::now())),
      made_name_(name()) {
    // The host comes from the parent, not from the record, so the stored settings are made to
    // agree with the address.
    instance_info.stored_mut().host = own_addr->host;
    header_.addr = own_addr;
}

template <>
std::unique_ptr<ui::CodeView> Instance::make_state<ui::CodeView>(const Instance&) {
    return std::make_unique<ui::CodeView>(text::CodeLanguage::Log);
}

template <>
std::unique_ptr<ConfigPanel> Instance::make_state<ConfigPanel>(const Instance& i) {
    return std::make_unique<ConfigPanel>(i.header_.agent, i.own_addr);
}

template <>
std::unique_ptr<HbaPanel> Instance::make_state<HbaPanel>(const Instance& i) {
    return std::make_unique<HbaPanel>(i.header_.agent, i.own_addr);
}

template <>
std::unique_ptr<LogTab> Instance::make_state<LogTab>(const Instance& i) {
    // The picker starts at the time the node was made, not at the time the tab is first opened.
    auto tab = std::make_unique<LogTab>(ui::TimePicker::at(i.made_at_));
    tab->agent = i.header_.agent;
    tab->addr = i.own_addr;
    return tab;
}

template <>
std::unique_ptr<MetricsPanel> Instance::make_state<MetricsPanel>(const Instance& i) {
    auto panel = std::make_unique<MetricsPanel>();
    panel->agent = i.header_.agent;
    panel->addr = i.own_addr;
    // This is the name from construction; a later change of the node's name does not reach it.
    panel->instance_name = i.made_name_;
    panel->range.to = ui::TimePicker::at(i.made_at_);
    // `from` is derived from `to`, so `to` must be set first. A node made at 14:30 starts with the
    // range from 00:00 to 14:30 of that day.
    panel->range.from = ui::TimePicker::start_of_day(panel->range.to);
    return panel;
}

template <>
std::unique_ptr<BackupPanel> Instance::make_state<BackupPanel>(const Instance& i) {
    auto panel = std::make_unique<BackupPanel>();
    panel->agent = i.header_.agent;
    panel->addr = i.own_addr;
    // Copied once here; apply_custom_info brings a panel that already exists up to date.
    panel->backups_dir = i.instance_info.stored().backups_dir;
    panel->data_dir = i.instance_info.stored().pgdata;
    return panel;
}

template <>
std::unique_ptr<InstanceSpace> Instance::make_state<InstanceSpace>(const Instance& i) {
    auto state = std::make_unique<InstanceSpace>();
    state->agent = i.header_.agent;
    return state;
}

template <>
std::unique_ptr<cache::CacheState> Instance::make_state<cache::CacheState>(const Instance& i) {
    return std::make_unique<cache::CacheState>(i.header_.agent, i.own_addr);
}

template <>
std::unique_ptr<sql::SqlPanel> Instance::make_state<sql::SqlPanel>(const Instance& i) {
    return std::make_unique<sql::SqlPanel>(i.header_.agent, i.own_addr);
}

Instance::~Instance() {
    // A role lists the roles it is a member of as its children; members of
    // each other would keep each other alive.
    RoleMaps* maps = role_maps.made();
    // `made` only looks for the maps. If they were never built there are no roles, and so no cycle
    // to break.
    if (!maps) return;
    for (auto* map : {&maps->users, &maps->roles})
        for (auto& [oid, role] : *map) role->header_mut().children.clear();
}

void Instance::set_cluster_parent(NodeWeak cluster) {
    cluster_parent = std::move(cluster);
    // A choice made under the earlier parent does not carry over to the new one.
    cluster_choice.reset();
}

std::optional<NodeId> Instance::cluster_parent_id() const { return live_id(cluster_parent); }
std::optional<NodeId> Instance::host_parent_id() const { return live_id(host_parent); }

// Sends the database and role lists anew and asks for the instance's status. The replies are taken
// later by poll_tree, not here.
void Instance::refresh() {
    // The stored settings: an edited port waits until the agent confirms it.
    const InstanceInfo& stored = instance_info.stored();
    const agent::ConnStr block{stored.host, stored.port, "velk", "velk", std::nullopt};
    {
        const agent::AgentHandle agent = header_.agent;
        const std::string host = own_addr->host;
        agent->send_preset(host, agent::PresetRequest{"db-list", block}, db_request);
        agent->send_preset(host, agent::PresetRequest{"role-list", block}, role_request);
    }
    // A command the operator gave whose outcome has not been taken yet
    // (a restart still running) is not replaced unseen by the status.
    const bool command_waits = command_request && !command_request->error && command_request->name != "kvb-status";
    // A running restart without an error blocks the status command; a failed command or an earlier
    // "kvb-status" does not.
    if (!command_waits) run_instance_command(*this, "kvb-status");
    cluster_choice.reset();
    request_tab(*this);
}

// Returns the field itself, not a copy, because poll_load writes the error into it and must see
// when applying a reply clears it.
BoxedOptional<agent::PendingRequest>& Instance::load_request(Load load) {
    switch (load) {
        case Load::Dbs: return db_request;
        case Load::Roles: return role_request;
        case Load::Space: break;
    }
    return space_request;
}

// Takes one load a step further and reports what to show for it. A new failure is first written to
// `field->error`, then the function calls itself once, so new and kept failures are described by
// the same branch. The error must be set before that call, or it would not end.
LoadState Instance::poll_load(Load load, StatusForm form) {
    BoxedOptional<agent::PendingRequest>& field = load_request(load);
    // No request means nothing to show, and poll_tree goes on to the next load.
    if (!field) return {};
    LoadState state{LoadState::Pending, field->name, {}, {}};
    // Polled even when an error is kept, since the status text and body of an HTTP failure are
    // read from the reply.
    const net::Reply* reply = field->poll();
    if (field->error) {
        state.kind = LoadState::Failed;
        state.detail = *field->error;
        // An HTTP failure keeps showing its status text and body.
        if (reply && reply->has_value() && (*reply)->response.status != 200) {
            state.kind = LoadState::HttpFailed;
            // Replaces the kept error text: for a 404 under StatusForm::Number the field holds
            // "404", while the returned state carries the response's status text. An undecodable
            // reply with status 200 stays Failed with its own error.
            state.detail = (*reply)->response.status_text;
            if ((*reply)->text && !(*reply)->text->empty()) state.body = *(*reply)->text;
        }
        return state;
    }
    if (!reply) return state;
    // The request ended without an HTTP response, so there is no status or body, only the error
    // text.
    if (!reply->has_value()) {
        log::error(kTarget, "{} -> {}", field->name, reply->error());
        field->error = text::unescape_output(reply->error());
        return poll_load(load, form);
    }
    const net::Response& response = (*reply)->response;
    if (response.status == 200) {
        std::optional<json::Error> error;
        switch (load) {
            case Load::Dbs: error = apply_db_list(*this); break;
            case Load::Roles: error = apply_role_list(*this); break;
            // The overview logs and keeps its own failures; its reply waits
            // here until the instance knows its databases.
            case Load::Space:
                apply_inst_space(*this, repaint_ctx());
                // Three outcomes: an empty field means the overview was taken, an error is
                // described by the branch above, and otherwise the good reply stays in the field
                // as Held and is tried again at the next poll.
                if (!field) return {};
                if (field->error) return poll_load(load, form);
                state.kind = LoadState::Held;
                return state;
        }
        if (!error) return {};
        log::error(kTarget, "{} -> {}", field->name, error->text);
        field->error = text::unescape_output_owned(std::move(error->text));
        return poll_load(load, form);
    }
    // For a database list with status 404 the line reads as the request's name followed by " ->
    // get_dbs - 404".
    log::error(kTarget, "{}{}{}", field->name, status_label(load), response.status);
    field->error = form == StatusForm::Number ? fmt::format("{}", response.status)
                                              : text::unescape_output(response.status_text);
    return poll_load(load, form);
}

void Instance::poll_tree() {
    // The database list sends the space and bloat requests of every
    // database; the network thread takes them once the role list is applied
    // too, instead of competing with it.
    const net::Burst burst;
    for (const Load load : {Load::Dbs, Load::Roles, Load::Space}) {
        // Only a failure stops the loop. A load still pending lets the later ones be polled in the
        // same pass.
        const LoadState state = poll_load(load, StatusForm::Number);
        // A failed load holds the later ones back until the next refresh.
        if (state.kind == LoadState::Failed || state.kind == LoadState::HttpFailed) return;
    }
}

bool Instance::has_tree_request() const {
    // A request with a kept error is finished and does not count, while a held space reply still
    // does.
    for (const auto* field : {&db_request, &role_request, &space_request})
        if (*field && !(*field)->error) return true;
    return false;
}

void Instance::apply_custom_info() {
    // The text is moved out of the header, so each one is read a single time, even if it turns out
    // not to parse.
    std::optional<std::string> custom = std::exchange(header_.info.stored_mut().custom_info, std::nullopt);
    if (!custom) return;
    auto doc = json::Document::parse(*custom);
    auto record = doc ? read_instance_info(doc->root(), own_addr->host) : std::unexpected(doc.error());
    if (!record) {
        log::warn(kTarget, "instance settings do not read: {}", record.error().text);
        // The address and settings stay as they were; only the error is kept, until a record reads
        // well.
        info_error = record.error().text;
        return;
    }
    info_error.reset();
    // The port is written into the existing address, because the header and the tabs were given
    // this cell. Making a new one would leave them with the old port.
    own_addr->port = record->port;
    // A backup tab not made yet takes them from the stored record.
    if (BackupPanel* panel = backup.made()) {
        panel->backups_dir = record->backups_dir;
        panel->data_dir = record->pgdata;
    }
    // Must come last, as it moves from the record read above. The whole EditCopy is replaced, not
    // just its stored half.
    instance_info = EditCopy<InstanceInfo>(std::move(*record));
}

std::string Instance::debug_text() const {
    return fmt::format("{}\n{}", header_.debug_text(), instance_info.stored().debug_text());
}

}  // namespace velk::tree::instance
