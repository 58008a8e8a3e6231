// The run-preset senders: one body shape each, one sending procedure.
#include "agent/agent.h"
#include "json/writer.h"
#include "log/log.h"
#include "net/client.h"

#include <fmt/format.h>

namespace velk::agent {

namespace {

constexpr std::string_view kTarget = "velk::agent";

// The host goes in unchanged, so it must be a bare name or address without a scheme or port.
std::string run_preset_url(const std::string& host, std::uint16_t port) {
    return fmt::format("http://{}:{}/run-preset", host, port);
}

// Starts the POST and returns the pending request that receives its reply.
PendingRequest start_run_preset(std::string url, std::string name, std::string body,
                                std::optional<net::RepaintContext> repaint) {
    // The sender half travels with the callback and the receiver half goes back to the caller, so
    // the reply reaches whoever holds the returned PendingRequest.
    auto [sender, receiver] = net::make_slot<net::Reply>();
    // Must come before the moves below, which empty both strings.
    log::debug(kTarget, "{} -> POST {}", name, url);
    net::HttpRequest request{1, std::move(url), {"Accept: */*", "Content-type: application/json"}, std::move(body)};
    // The callback owns its repaint context and sender, because it can run after this function has
    // returned. It is mutable so that on_fetch_done gets them as non-const objects.
    net::Client::shared().start(std::move(request),
                                [repaint = std::move(repaint), sender = std::move(sender)](net::Reply reply) mutable {
                                    on_fetch_done(repaint, sender, std::move(reply));
                                });
    // The trailing 1 is the POST method again and has to match the one given to the request above.
    return PendingRequest{std::move(name), std::nullopt, std::move(receiver), 1};
}

// Every body opens with "name" and closes with "ticket" while one is held.
class Body {
public:
    // A refresh of a big instance sends thousands of bodies at once, each
    // some hundred bytes: written into one block, not grown a few times over.
    explicit Body(std::string_view preset) {
        out_.reserve(512);
        out_.begin_object().member("name", preset);
    }
    json::Writer& w() { return out_; }
    // Closes the object opened by the constructor, so all other members must be written before
    // this call. It also takes the text out of the writer, which makes it a one-time call. Preset
    // "p" with ticket "t" and nothing in between gives {"name":"p","ticket":"t"}; without a ticket
    // the member is left out entirely.
    std::string finish(const std::string& ticket) {
        if (!ticket.empty()) out_.member("ticket", ticket);
        out_.end_object();
        return out_.take();
    }

private:
    json::Writer out_;
};

// Writes only the key itself; conn.write has to supply exactly one value for it.
void conn_member(json::Writer& w, const ConnStr& conn) {
    w.key("conn_str");
    conn.write(w);
}

}  // namespace

// The pattern shared by the senders below: the Body constructor writes the preset name into the
// JSON first, so r.name can then be moved into the pending request. Assigning `field` replaces the
// request it held before.
void Agent::send_preset(const std::string& to, PresetRequest r, std::optional<PendingRequest>& field) const {
    Body body(r.name);
    conn_member(body.w(), r.conn_str);
    field = start_run_preset(run_preset_url(to, port), std::move(r.name), body.finish(ticket), repaint_ctx);
}

// For presets that need no connection: the body holds the name and, if there is one, the ticket.
void Agent::send_preset_bare(const std::string& to, std::string preset, std::optional<PendingRequest>& field) const {
    Body body(preset);
    field = start_run_preset(run_preset_url(to, port), std::move(preset), body.finish(ticket), repaint_ctx);
}

void Agent::send_preset_oid(const std::string& to, presets::PresetOid r, std::optional<PendingRequest>& field) const {
    Body body(r.name);
    body.w().key("params").begin_object().member("oid", r.oid).end_object();
    conn_member(body.w(), r.conn_str);
    field = start_run_preset(run_preset_url(to, port), std::move(r.name), body.finish(ticket), repaint_ctx);
}

// The state is written beside "params", not inside it, as in the other two SQL senders. Their
// member order differs, which has no meaning in a JSON object.
void Agent::send_sql_command(const std::string& to, presets::SqlCommand r,
                             std::optional<PendingRequest>& field) const {
    Body body(r.name);
    conn_member(body.w(), r.conn_str);
    presets::write_stateful(body.w(), r.stateful);
    body.w().key("params").begin_object().member("sql_command", r.sql_command).end_object();
    field = start_run_preset(run_preset_url(to, port), std::move(r.name), body.finish(ticket), repaint_ctx);
}

void Agent::send_sql_query(const std::string& to, presets::SqlQuery r, std::optional<PendingRequest>& field) const {
    Body body(r.name);
    presets::write_stateful(body.w(), r.stateful);
    conn_member(body.w(), r.conn_str);
    body.w()
        .key("params")
        .begin_object()
        .member("sql_query", r.sql_query)
        .member("rows_limit", r.rows_limit)
        .end_object();
    field = start_run_preset(run_preset_url(to, port), std::move(r.name), body.finish(ticket), repaint_ctx);
}

void Agent::send_sql_cursor(const std::string& to, presets::SqlCursor r,
                            std::optional<PendingRequest>& field) const {
    Body body(r.name);
    conn_member(body.w(), r.conn_str);
    presets::write_stateful(body.w(), r.stateful);
    // Without a row count the whole "params" member is omitted, not sent as null or as an empty
    // object.
    if (r.rows) body.w().key("params").begin_object().member("rows", *r.rows).end_object();
    field = start_run_preset(run_preset_url(to, port), std::move(r.name), body.finish(ticket), repaint_ctx);
}

void Agent::send_backup_create(const std::string& to, presets::BackupCreate r,
                               std::optional<PendingRequest>& field) const {
    Body body(r.name);
    // The "port" in these params comes from the request; the agent's own port is used only for the
    // URL. No connection string is sent by the backup senders.
    body.w()
        .key("params")
        .begin_object()
        .member("backups_dir", r.backups_dir)
        .member("data_directory", r.data_directory)
        .member("port", r.port)
        .member("compress", r.compress)
        .member("comment", r.comment)
        .end_object();
    field = start_run_preset(run_preset_url(to, port), std::move(r.name), body.finish(ticket), repaint_ctx);
}

void Agent::send_backup_item(const std::string& to, presets::BackupItem r,
                             std::optional<PendingRequest>& field) const {
    Body body(r.name);
    body.w()
        .key("params")
        .begin_object()
        .member("backups_dir", r.backups_dir)
        .member("backup_id", r.backup_id)
        .end_object();
    field = start_run_preset(run_preset_url(to, port), std::move(r.name), body.finish(ticket), repaint_ctx);
}

void Agent::send_backup_dir(const std::string& to, presets::BackupDir r, std::optional<PendingRequest>& field) const {
    Body body(r.name);
    body.w().key("params").begin_object().member("backups_dir", r.backups_dir).end_object();
    field = start_run_preset(run_preset_url(to, port), std::move(r.name), body.finish(ticket), repaint_ctx);
}

void Agent::send_log_from_file(const std::string& to, presets::LogFromFile r,
                               std::optional<PendingRequest>& field) const {
    Body body(r.name);
    body.w()
        .key("params")
        .begin_object()
        .member("timestamp1", r.timestamp1)
        .member("timestamp2", r.timestamp2)
        .member("log_path", r.log_path)
        .member("show_log_rows", r.show_log_rows)
        .end_object();
    field = start_run_preset(run_preset_url(to, port), std::move(r.name), body.finish(ticket), repaint_ctx);
}

void Agent::send_explain_analyze(const std::string& to, presets::ExplainAnalyze r,
                                 std::optional<PendingRequest>& field) const {
    // Refers into r, which lives until the function returns; moving r.name at the end does not
    // touch r.params.
    const presets::SqlExplainParams& p = r.params;
    Body body(r.name);
    // The keys are the wire names and need not equal the field names: use_settings is sent as
    // "use_sett". Renaming a field must leave its key alone.
    body.w()
        .key("params")
        .begin_object()
        .member("port_par", p.port_par)
        .member("dbname_par", p.dbname_par)
        .member("sql_query", p.sql_query)
        .member("use_costs", p.use_costs)
        .member("use_verbose", p.use_verbose)
        .member("use_summary", p.use_summary)
        .member("use_sett", p.use_settings)
        .member("use_analyze", p.use_analyze)
        .member("use_buffers", p.use_buffers)
        .member("use_wal", p.use_wal)
        .member("use_timing", p.use_timing)
        .end_object();
    field = start_run_preset(run_preset_url(to, port), std::move(r.name), body.finish(ticket), repaint_ctx);
}

void Agent::send_node_tree_upd(const std::string& to, presets::NodeTreeUpd r,
                               std::optional<PendingRequest>& field) const {
    Body body(r.name);
    conn_member(body.w(), r.conn_str);
    // Two different names are in play: r.node_name becomes "name" inside "params", while the
    // top-level "name" written by Body is the preset's.
    body.w()
        .key("params")
        .begin_object()
        .member("current", r.current)
        .member("name", r.node_name)
        .member("comment", r.comment)
        .member("info", r.info)
        .end_object();
    field = start_run_preset(run_preset_url(to, port), std::move(r.name), body.finish(ticket), repaint_ctx);
}

namespace {

// Builds the whole body for senders whose params arrive as finished JSON. The text is inserted
// raw, without quoting or escaping, so it must be one complete JSON value such as {"oid":5}; a
// malformed one would break the entire body.
std::string params_body(const std::string& name, const ConnStr& conn, std::string_view params,
                        const std::string& ticket) {
    Body body(name);
    conn_member(body.w(), conn);
    body.w().key("params").raw(params);
    return body.finish(ticket);
}

}  // namespace

void Agent::send_preset_params(const std::string& to, std::string name, const ConnStr& conn_str,
                               std::string_view params, std::optional<PendingRequest>& field) const {
    // Built in its own statement because params_body reads `name` and the next line moves from it.
    // As arguments of a single call the two would have no fixed order, and the body could be given
    // an empty name.
    std::string text = params_body(name, conn_str, params, ticket);
    field = start_run_preset(run_preset_url(to, port), std::move(name), std::move(text), repaint_ctx);
}

// Sends the same body as send_preset_params, but appends the request to pending_actions instead of
// replacing a field, so several can be outstanding at once.
void Agent::push_preset_params(const std::string& to, std::string name, const ConnStr& conn_str,
                               std::string_view params) {
    std::string text = params_body(name, conn_str, params, ticket);
    pending_actions.push_back(start_run_preset(run_preset_url(to, port), std::move(name), std::move(text), repaint_ctx));
}

void Agent::send_params_only(const std::string& to, std::string name, std::string_view params,
                             std::optional<PendingRequest>& field) const {
    Body body(name);
    body.w().key("params").raw(params);
    // Calling finish beside the move is fine here: Body wrote the name when it was constructed and
    // finish does not read it again.
    field = start_run_preset(run_preset_url(to, port), std::move(name), body.finish(ticket), repaint_ctx);
}

void Agent::send_server_command(const std::string& to, std::string name, std::string_view pgdata,
                                std::optional<PendingRequest>& field) const {
    Body body(name);
    // Unlike the raw params above, pgdata is plain text that the writer turns into a JSON string
    // value.
    body.w().key("params").begin_object().member("pgdata", pgdata).end_object();
    field = start_run_preset(run_preset_url(to, port), std::move(name), body.finish(ticket), repaint_ctx);
}

// The three tree edits below take no target address: they go to the agent's own host and are
// queued in pending_actions, so one edit does not displace another still waiting for its reply.
void Agent::send_node_tree_new(presets::NodeTreeNew r) {
    Body body(r.name);
    conn_member(body.w(), r.conn_str);
    body.w().key("params").begin_object();
    // Runs between begin_object and "parent", so it has to write complete members into the open
    // "params" object and leave that object open.
    tree::write_ty(body.w(), r.ty);
    body.w().member("parent", r.parent).end_object();
    pending_actions.push_back(
        start_run_preset(run_preset_url(host, port), std::move(r.name), body.finish(ticket), repaint_ctx));
}

void Agent::send_node_tree_del(presets::NodeTreeDel r) {
    Body body(r.name);
    conn_member(body.w(), r.conn_str);
    body.w().key("params").begin_object().member("current", r.current).member("parent", r.parent).end_object();
    pending_actions.push_back(
        start_run_preset(run_preset_url(host, port), std::move(r.name), body.finish(ticket), repaint_ctx));
}

void Agent::send_node_tree_move(presets::NodeTreeMove r) {
    Body body(r.name);
    conn_member(body.w(), r.conn_str);
    // Both parents are sent, so the request itself says where the node leaves and where it
    // arrives.
    body.w()
        .key("params")
        .begin_object()
        .member("current", r.current)
        .member("old_parent", r.old_parent)
        .member("new_parent", r.new_parent)
        .end_object();
    pending_actions.push_back(
        start_run_preset(run_preset_url(host, port), std::move(r.name), body.finish(ticket), repaint_ctx));
}

void Agent::send_agent_status(const net::RepaintContext& repaint, const std::string& to) {
    // Creates the entry for this address if there is none yet. That matters to show_login_status,
    // which draws a status only for hosts that already have an entry.
    AgentStatus& entry = status_requests[to];
    static constexpr std::string_view kName = "velk-agent-status";
    Body body(kName);
    // The status request never carries the ticket.
    std::string text = body.finish({});
    // Repeats the steps of start_run_preset because the reply has to go to on_login_fetch_done,
    // whereas that helper is tied to on_fetch_done.
    auto [sender, receiver] = net::make_slot<net::Reply>();
    net::HttpRequest request{1, run_preset_url(to, port), {"Accept: */*", "Content-type: application/json"},
                             std::move(text)};
    net::Client::shared().start(std::move(request), [repaint, sender = std::move(sender)](net::Reply reply) mutable {
        on_login_fetch_done(repaint, sender, std::move(reply));
    });
    // Only the request is replaced; whatever else the entry holds stays as it was while the new
    // reply is awaited.
    entry.request = PendingRequest{std::string(kName), std::nullopt, std::move(receiver), 1};
}

}  // namespace velk::agent
