#pragma once
// The one record through which the console talks to the agents: where the
// tree's agent is and how to log in, the ticket every request carries, the
// requests outstanding for the application as a whole, the message log, the
// window flags, the node registries, the chat state and the repaint handle.
// Shared by the application, the tree and every node behind one handle;
// touched on the GUI thread only.
#include "agent/bot_settings.h"
#include "agent/chat_state.h"
#include "agent/conn_str.h"
#include "agent/pending_request.h"
#include "agent/presets/preset_request.h"
#include "net/repaint.h"
#include "tree/node_id.h"
#include "ui/url_opener.h"

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace velk::tree {
class Node;
}

namespace velk::ui {
class FileDialog;
}

namespace velk::agent {

// A separately shared cell (SharedCell, chat_state.h): every holder of a copy sees each change.
template <class T, class... A>
SharedCell<T> make_cell(A&&... args) {
    return std::make_shared<T>(std::forward<A>(args)...);
}

// One entry of the message log.
struct Message {
    std::string text;
    std::int64_t code = 0;  // the agent's result code; 0 success, -1 a failure of the console's own
    bool operator==(const Message&) const = default;
};

// The agent version of one host and its outstanding status request.
struct AgentStatus {
    std::string output;
    std::optional<PendingRequest> request;
};

// Weak, like every index over the tree: the nodes hold the Agent, so owning
// entries would keep a dropped tree and the Agent alive through each other.
using HostRegistry = std::map<std::string, std::weak_ptr<tree::Node>>;
using ClusterRegistry = std::map<tree::NodeId, std::weak_ptr<tree::Node>>;

struct Agent {
    std::string host;
    std::uint16_t port = 0;          // HTTP port of every agent
    std::uint16_t kvb_port = 5432;   // kvb port of the agent's own tree store
    std::string metrics_db = "metrics";
    std::string user;
    std::string password;  // secret
    std::string ticket;    // secret; sent with every run-preset request while not empty
    std::optional<PendingRequest> login_request;
    std::map<std::string, AgentStatus> status_requests;  // by host text as used in the URL
    std::vector<PendingRequest> pending_actions;         // tree actions in the order sent
    std::vector<Message> messages;
    bool login_open = true;
    SharedCell<bool> settings_open = make_cell<bool>(false);
    std::string_view settings_title = "settings";
    SharedCell<HostRegistry> host_nodes = make_cell<HostRegistry>();
    SharedCell<ClusterRegistry> cluster_nodes = make_cell<ClusterRegistry>();
    ChatState chat;
    std::optional<net::RepaintContext> repaint_ctx;
    // The application's file dialog, for panels that save or load files;
    // set by the App, null in tools and tests that give none.
    ui::FileDialog* file_dialog = nullptr;
    // The links opened in the browser until their opener ended.
    ui::LinkOpener links;

    // The agent's own tree store: host, kvb_port, dbname and user "velk", no password.
    ConnStr conn_str() const;

    // Senders: each writes its shape's body, starts the POST to
    // http://<host>:<port>/run-preset and returns at once. The ones with a
    // field replace what it held (its late reply is then discarded).
    void send_preset(const std::string& host, PresetRequest request, std::optional<PendingRequest>& field) const;
    void send_preset_bare(const std::string& host, std::string preset, std::optional<PendingRequest>& field) const;
    void send_preset_oid(const std::string& host, presets::PresetOid request,
                         std::optional<PendingRequest>& field) const;
    void send_sql_command(const std::string& host, presets::SqlCommand request,
                          std::optional<PendingRequest>& field) const;
    void send_sql_query(const std::string& host, presets::SqlQuery request,
                        std::optional<PendingRequest>& field) const;
    // {"name","conn_str","stateful"[,"params":{"rows":n}],"ticket"}
    void send_sql_cursor(const std::string& host, presets::SqlCursor request,
                         std::optional<PendingRequest>& field) const;
    void send_backup_create(const std::string& host, presets::BackupCreate request,
                            std::optional<PendingRequest>& field) const;
    void send_backup_item(const std::string& host, presets::BackupItem request,
                          std::optional<PendingRequest>& field) const;
    void send_backup_dir(const std::string& host, presets::BackupDir request,
                         std::optional<PendingRequest>& field) const;
    void send_log_from_file(const std::string& host, presets::LogFromFile request,
                            std::optional<PendingRequest>& field) const;
    void send_explain_analyze(const std::string& host, presets::ExplainAnalyze request,
                              std::optional<PendingRequest>& field) const;
    // {"name","conn_str","params","ticket"}: `params` is a JSON object the
    // caller wrote (json::Writer), placed into the body as it is.
    void send_preset_params(const std::string& host, std::string name, const ConnStr& conn_str,
                            std::string_view params, std::optional<PendingRequest>& field) const;
    // The same shape appended to pending_actions, for actions whose replies
    // the tree-action poll applies.
    void push_preset_params(const std::string& host, std::string name, const ConnStr& conn_str,
                            std::string_view params);
    // {"name","params","ticket"}: for presets whose parameters name their own
    // target, so the body carries no connection block.
    void send_params_only(const std::string& host, std::string name, std::string_view params,
                          std::optional<PendingRequest>& field) const;
    // {"name","params":{"pgdata"},"ticket"}: a server command, which
    // concerns the server process and so carries no connection block.
    void send_server_command(const std::string& host, std::string name, std::string_view pgdata,
                             std::optional<PendingRequest>& field) const;
    void send_node_tree_upd(const std::string& host, presets::NodeTreeUpd request,
                            std::optional<PendingRequest>& field) const;
    // Tree actions go to the Agent's host and are appended to pending_actions.
    void send_node_tree_new(presets::NodeTreeNew request);
    void send_node_tree_del(presets::NodeTreeDel request);
    void send_node_tree_move(presets::NodeTreeMove request);
    // "velk-agent-status" to `host`; never carries the ticket.
    void send_agent_status(const net::RepaintContext& repaint, const std::string& host);
    // "velk-agent-status" to the agent host, then "velk-login" (login.cpp);
    // the new login request replaces an earlier one, whose reply is discarded.
    void login(const net::RepaintContext& repaint);

    // Opens a web address in the desktop's browser; an opener that cannot
    // start or that fails is reported by log_link_failures.
    void open_link(std::string_view url);
    // Moves the failures of link openers into the message log: once a frame.
    void log_link_failures();

    // For logs: secrets (password, ticket, chat key) show as "***".
    std::string debug_string() const;
};

using AgentHandle = std::shared_ptr<Agent>;

}  // namespace velk::agent
