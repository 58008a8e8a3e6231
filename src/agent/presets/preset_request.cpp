/*
 * Fills preset records from typed arguments and sends nothing. Texts and connection blocks are
 * moved or copied in, node ids become JSON text, and switches become the words the request
 * carries. Most records bring their own preset name; backup_create and backup_item take it from
 * the caller.
 */
#include "agent/presets/preset_request.h"

#include <fmt/format.h>

namespace velk::agent {

using namespace presets;

// The path comes first here but after the timestamps in the record. All three are plain strings,
// so swapped arguments would still compile.
LogFromFile PresetRequest::log_from_file(std::string log_path, std::string timestamp1, std::string timestamp2,
                                         std::uint16_t rows) {
    LogFromFile r;
    r.timestamp1 = std::move(timestamp1);
    r.timestamp2 = std::move(timestamp2);
    r.log_path = std::move(log_path);
    r.show_log_rows = rows;
    return r;
}

BackupCreate PresetRequest::backup_create(std::string name, std::string backups_dir, std::string data_directory,
                                          std::uint16_t port, const BackupOptions& options) {
    // Values are matched to BackupCreate's members by position, so the order must follow the
    // struct. The last two are both text: a swap would put the comment in place of the switch.
    return BackupCreate{std::move(name),   std::move(backups_dir), std::move(data_directory), port,
                        options.compress ? "--compress" : "", options.comment};
}

BackupItem PresetRequest::backup_item(std::string name, std::string backups_dir, std::string backup_id) {
    return BackupItem{std::move(name), std::move(backups_dir), std::move(backup_id)};
}

ExplainAnalyze PresetRequest::explain_analyze(const ExplainOptions& o) {
    const auto sw = [](bool on) { return std::string(on ? "on" : "off"); };
    // The server refuses BUFFERS, WAL and TIMING without ANALYZE; the form
    // keeps them set while ANALYZE is off, so they are sent off then.
    const auto with_analyze = [&](bool on) { return sw(on && o.analyze); };
    ExplainAnalyze r;
    // Eleven text members are filled by position, so a new or moved member in SqlExplainParams
    // needs the same change here. With analyze off and buffers on, use_analyze and use_buffers
    // both go out as "off"; with both on, both are "on".
    r.params = SqlExplainParams{fmt::format("{}", o.port),   o.dbname,           o.sql,
                                sw(o.costs),                 sw(o.verbose),      sw(o.summary),
                                sw(o.settings),              sw(o.analyze),      with_analyze(o.buffers),
                                with_analyze(o.wal),         with_analyze(o.timing)};
    return r;
}

NodeTreeNew PresetRequest::node_tree_new(ConnStr conn_str, tree::NodeType ty, const tree::NodeId& parent) {
    NodeTreeNew r;
    r.conn_str = std::move(conn_str);
    r.ty = ty;
    r.parent = parent.to_json();
    return r;
}

NodeTreeMove PresetRequest::node_tree_move(ConnStr conn_str, const tree::NodeId& current,
                                           const tree::NodeId& old_parent, const tree::NodeId& new_parent) {
    NodeTreeMove r;
    r.conn_str = std::move(conn_str);
    // The three ids share one type, so only their order in the call tells the moved node from its
    // old and new parent.
    r.current = current.to_json();
    r.old_parent = old_parent.to_json();
    r.new_parent = new_parent.to_json();
    return r;
}

NodeTreeDel PresetRequest::node_tree_del(ConnStr conn_str, const tree::NodeId& current, const tree::NodeId& parent) {
    NodeTreeDel r;
    r.conn_str = std::move(conn_str);
    r.current = current.to_json();
    r.parent = parent.to_json();
    return r;
}

NodeTreeUpd PresetRequest::node_tree_upd(ConnStr conn_str, const tree::NodeId& current, std::string name,
                                         std::string comment, std::optional<std::string> info) {
    NodeTreeUpd r;
    r.conn_str = std::move(conn_str);
    r.current = current.to_json();
    r.node_name = std::move(name);
    r.comment = std::move(comment);
    // Only an absent info becomes an empty JSON object; an empty string that was passed in is sent
    // as it is.
    r.info = info ? std::move(*info) : std::string("{}");
    return r;
}

std::string PresetRequest::debug_string() const {
    // The connection block goes through its own debug form, which masks the password; printing its
    // members here would bypass that.
    return fmt::format("PresetRequest {{ name: {:?}, conn_str: {} }}", name, conn_str.debug_string());
}

}  // namespace velk::agent
