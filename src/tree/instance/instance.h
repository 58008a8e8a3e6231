#pragma once
// A kvb server instance in the object tree, under its host and, when it is a
// cluster member, listed by its cluster too. It owns its settings record, the
// address cell through which every request of its own and of the nodes it
// makes reaches its host's agent, the states of its panel's tabs, its three
// background loads ("db-list", "role-list", "inst-space") and the indexes of
// the database and role nodes it shows under "Databases", "Users" and
// "Roles". GUI thread only.
#include "agent/pending_request.h"
#include "json/value.h"
#include "sql/sql_panel.h"
#include "tree/boxed.h"
#include "tree/edit_copy.h"
#include "tree/instance/instance_info.h"
#include "tree/instance/lazy_state.h"
#include "tree/instance/maps.h"
#include "tree/instance/tab_states.h"
#include "tree/node.h"
#include "ui/code_view.h"

#include <ctime>
#include <optional>
#include <string>
#include <string_view>

namespace velk::tree::instance {

// One of the three background loads.
enum class Load : std::uint8_t { Dbs, Roles, Space };

// How a poll records an HTTP status other than 200: the navigator's poll the
// number, the header's poll the status text.
enum class StatusForm : std::uint8_t { Number, Text };

// What one load looks like after a poll, for its mark in a header row.
struct LoadState {
    // Held: the reply is in and waits to be applied (the space overview's
    // until the instance knows its databases), nothing of it on the wire.
    enum Kind : std::uint8_t { None, Pending, Held, Failed, HttpFailed } kind = None;
    std::string_view name;
    std::string_view detail;  // the error, or the HTTP status text
    std::optional<std::string_view> body;
};

class Instance : public Node {
public:
    // The own address cell takes the host text of the live host parent's
    // address cell (empty without one) and the record's port; the header and
    // every tab state hold it, and the stored record's host is that text.
    Instance(NodeHeader&& header, InstanceInfo info, NodeWeak host_parent, NodeWeak cluster_parent);
    // The same with that host text given: a tree builder knows it for every
    // parent, and reading it from the parent costs each instance a visit to
    // a node far away in memory.
    Instance(NodeHeader&& header, InstanceInfo info, NodeWeak host_parent, NodeWeak cluster_parent,
             const std::string& parent_host);
    // The roles' membership links can form cycles: they are cut here.
    ~Instance() override;

    const net::AddressCell& addr() const override { return own_addr; }
    // Replaces the cluster link and forgets the membership view's choice.
    void set_cluster_parent(NodeWeak cluster) override;
    std::optional<NodeId> cluster_parent_id() const override;
    std::optional<NodeId> host_parent_id() const override;
    // The settings being edited, else the stored ones.
    std::optional<std::string> info_json() const override { return instance_info.current().to_json(); }

    // "db-list" and "role-list" to the host's agent on the stored host and
    // port, the server status, then the selected tab's requests.
    void refresh() override;
    // Takes the three loads' replies; a failed load stops the later ones.
    void poll_tree() override;
    bool has_tree_poll() const override { return true; }
    bool has_tree_request() const override;
    // Applies a confirmed settings record, then marks the three loads.
    void poll_panel() override;

    std::string debug_text() const override;
    // The tab strip and the selected tab (panel.cpp).
    void show_side(Tree& tree, const info_rows::Language& lang) override;
    void show(Tree& tree, const info_rows::Language& lang) override;

    // Model halves of the polls, usable without a window.
    // Reads the settings record a confirmed update left in the header.
    void apply_custom_info();
    // Polls one load as the header does and says how to mark it.
    LoadState poll_load(Load load, StatusForm form);
    BoxedOptional<agent::PendingRequest>& load_request(Load load);

    EditCopy<InstanceInfo> instance_info;
    NodeWeak host_parent;
    NodeWeak cluster_parent;
    // Held apart, each made with the first request it takes: most instances
    // of a large tree never send one.
    BoxedOptional<agent::PendingRequest> command_request;
    BoxedOptional<agent::PendingRequest> db_request;
    BoxedOptional<agent::PendingRequest> role_request;
    BoxedOptional<agent::PendingRequest> space_request;
    std::string status_output;
    LazyState<ui::CodeView, Instance> status_view{*this};  // shows `status_output`
    LazyCell<DatabaseMap> db_map;
    LazyCell<RoleMaps> role_maps;
    // Each tab's state is made when something first uses it, with the
    // instance's agent and address cell.
    LazyState<ConfigPanel, Instance> config{*this};
    LazyState<HbaPanel, Instance> hba{*this};
    // The log and metrics ranges both end at the moment the instance was
    // made, whichever tab is made first and however late.
    LazyState<LogTab, Instance> log{*this};
    LazyState<MetricsPanel, Instance> metrics{*this};
    // Made with the stored backups directory and data directory.
    LazyState<BackupPanel, Instance> backup{*this};
    LazyState<InstanceSpace, Instance> space{*this};
    LazyState<cache::CacheState, Instance> cache{*this};
    BoxedOptional<NodeId> cluster_choice;
    InstanceTab tab = InstanceTab::Info;
    net::AddressCell own_addr;
    // The instance's console on its own cell; its database and user are the
    // lowest-oid database and login role of the last lists.
    LazyState<sql::SqlPanel, Instance> sql{*this};
    // Why the last confirmed settings record did not read; shown in the
    // header row until the next one comes.
    BoxedOptional<std::string> info_error;

private:
    template <class, class>
    friend class LazyState;
    // How each tab state above starts, when something first uses it.
    template <class T>
    static std::unique_ptr<T> make_state(const Instance& inst);

    // What the log and metrics tabs start from, as they were when the
    // instance was made.
    std::time_t made_at_;
    std::string made_name_;
};

template <>
std::unique_ptr<ui::CodeView> Instance::make_state<ui::CodeView>(const Instance&);
template <>
std::unique_ptr<ConfigPanel> Instance::make_state<ConfigPanel>(const Instance&);
template <>
std::unique_ptr<HbaPanel> Instance::make_state<HbaPanel>(const Instance&);
template <>
std::unique_ptr<LogTab> Instance::make_state<LogTab>(const Instance&);
template <>
std::unique_ptr<MetricsPanel> Instance::make_state<MetricsPanel>(const Instance&);
template <>
std::unique_ptr<BackupPanel> Instance::make_state<BackupPanel>(const Instance&);
template <>
std::unique_ptr<InstanceSpace> Instance::make_state<InstanceSpace>(const Instance&);
template <>
std::unique_ptr<cache::CacheState> Instance::make_state<cache::CacheState>(const Instance&);
template <>
std::unique_ptr<sql::SqlPanel> Instance::make_state<sql::SqlPanel>(const Instance&);

// Appliers of the status-200 replies of "db-list" and "role-list": the
// nodes of the same oid are kept with their state and take the row's
// values, new oids get nodes, missing ones go; both indexes are rebuilt in
// place. An error changes nothing.
std::optional<json::Error> apply_db_list(Instance& inst);
std::optional<json::Error> apply_role_list(Instance& inst);

// Sends the server command `command` ("kvb-status", ...) with the stored
// data directory into `command_request`, dropping what it held (control.cpp).
void run_instance_command(Instance& inst, std::string_view command);
// The selected tab's own requests, as a click on it or a refresh sends them.
void request_tab(Instance& inst);

}  // namespace velk::tree::instance
