#pragma once
// Preset records: a preset name and the values of one request shape, ready
// for the sender of that shape to write. Builders only copy and convert.
#include "agent/conn_str.h"
#include "agent/presets/stateful.h"
#include "tree/node_id.h"

#include <cstdint>
#include <optional>
#include <string>

namespace velk::agent::presets {

struct LogFromFile {
    std::string name = "log-from-file";
    std::string timestamp1;
    std::string timestamp2;
    std::string log_path;
    std::uint16_t show_log_rows = 0;
};

struct BackupOptions {
    std::string comment;
    bool compress = false;
};

struct BackupCreate {
    std::string name;  // "backup-full" or "backup-incremental"
    std::string backups_dir;
    std::string data_directory;
    std::uint16_t port = 0;
    std::string compress;  // "--compress" or empty
    std::string comment;
};

struct BackupItem {
    std::string name;  // "backup-remove" or "backup-validate"
    std::string backups_dir;
    std::string backup_id;
};

struct BackupDir {
    std::string name;  // "backup-list", "backup-log"
    std::string backups_dir;
};

// The explain options of the plan request form.
struct ExplainOptions {
    std::uint16_t port = 0;
    std::string dbname;
    std::string sql;
    bool costs = false;
    bool verbose = false;
    bool summary = false;
    bool settings = false;
    bool analyze = false;
    bool buffers = false;
    bool wal = false;
    bool timing = false;
};

// The explain parameters as sent: every member text, switches "on"/"off".
struct SqlExplainParams {
    std::string port_par;
    std::string dbname_par;
    std::string sql_query;
    std::string use_costs;
    std::string use_verbose;
    std::string use_summary;
    std::string use_settings;
    std::string use_analyze;
    std::string use_buffers;
    std::string use_wal;
    std::string use_timing;
};

struct ExplainAnalyze {
    std::string name = "explain-analyze";
    SqlExplainParams params;
};

struct NodeTreeNew {
    std::string name = "node-tree-new";
    ConnStr conn_str;
    tree::NodeType ty = tree::NodeType::Unknown;
    std::string parent;  // the parent's NodeId JSON text
};

struct NodeTreeMove {
    std::string name = "node-tree-move";
    ConnStr conn_str;
    std::string current;
    std::string old_parent;
    std::string new_parent;
};

struct NodeTreeDel {
    std::string name = "node-tree-del";
    ConnStr conn_str;
    std::string current;
    std::string parent;
};

struct NodeTreeUpd {
    std::string name = "node-tree-upd";
    ConnStr conn_str;
    std::string current;
    std::string node_name;
    std::string comment;
    std::string info;  // "{}" when the node gives none
};

struct PresetOid {
    std::string name;  // "db-info", "role-info"
    ConnStr conn_str;
    std::uint64_t oid = 0;
};

struct SqlCommand {
    std::string name;
    ConnStr conn_str;
    Stateful stateful;
    std::string sql_command;
};

struct SqlQuery {
    std::string name;
    ConnStr conn_str;
    Stateful stateful;
    std::string sql_query;
    std::uint64_t rows_limit = 0;
};

// "sql-cursor-fetch" carries the rows to fetch; "sql-cursor-close" none.
struct SqlCursor {
    std::string name;
    ConnStr conn_str;
    Stateful stateful;
    std::optional<std::uint64_t> rows;
};

}  // namespace velk::agent::presets

namespace velk::agent {

// The base record: a preset name and its connection block. The static
// builders make the records of the shapes with a fixed conversion.
struct PresetRequest {
    std::string name;
    ConnStr conn_str;

    static presets::LogFromFile log_from_file(std::string log_path, std::string timestamp1, std::string timestamp2,
                                              std::uint16_t rows);
    static presets::BackupCreate backup_create(std::string name, std::string backups_dir, std::string data_directory,
                                               std::uint16_t port, const presets::BackupOptions& options);
    static presets::BackupItem backup_item(std::string name, std::string backups_dir, std::string backup_id);
    static presets::ExplainAnalyze explain_analyze(const presets::ExplainOptions& options);
    static presets::NodeTreeNew node_tree_new(ConnStr conn_str, tree::NodeType ty, const tree::NodeId& parent);
    static presets::NodeTreeMove node_tree_move(ConnStr conn_str, const tree::NodeId& current,
                                                const tree::NodeId& old_parent, const tree::NodeId& new_parent);
    static presets::NodeTreeDel node_tree_del(ConnStr conn_str, const tree::NodeId& current,
                                              const tree::NodeId& parent);
    static presets::NodeTreeUpd node_tree_upd(ConnStr conn_str, const tree::NodeId& current, std::string name,
                                              std::string comment, std::optional<std::string> info);

    // For logs: the connection block without its password.
    std::string debug_string() const;
};

}  // namespace velk::agent
