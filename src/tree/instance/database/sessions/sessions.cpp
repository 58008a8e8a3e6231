// The sessions view's requests and replies: "active-sessions" and the two
// session actions, the list and lock graph each good reply installs, and the
// exchange of the table's and the graph's selections.
#include "agent/decode.h"
#include "agent/view_reply.h"
#include "json/reader.h"
#include "json/writer.h"
#include "log/log.h"
#include "text/unescape.h"
#include "tree/instance/database/sessions/lock_graph.h"
#include "tree/instance/database/sessions/sessions_state.h"

#include <fmt/format.h>

namespace velk::tree::instance::database::sessions {

namespace {

using State = agent::ViewReply::State;

// A graph with no nodes, drawn top to bottom. The repaint callback is set only when the agent has
// a repaint context, so without an agent it stays as the view's default.
graph_view::GraphView empty_graph(const SessionsState& state) {
    graph_view::GraphView view;
    view.direction = graph_view::Direction::TopToBottom;
    if (state.agent && state.agent->repaint_ctx) {
        // Copied so that the callback owns its context and does not reach back into the state or
        // the agent when it runs later.
        const net::RepaintContext repaint = *state.agent->repaint_ctx;
        view.request_repaint = [repaint] { repaint.request_repaint(); };
    }
    return view;
}

// The status row's mark of a reply; an HTTP failure keeps the body (the
// server's own words) as the request's standing error.
SessionsMark mark_of(agent::ViewReply& reply, std::optional<agent::PendingRequest>& field) {
    SessionsMark out;
    out.name = reply.name;
    out.detail = reply.detail;
    switch (reply.state) {
        case State::Pending: out.mark = ui::RequestMark::Pending; break;
        case State::Failed:
        case State::DecodeFailed: out.mark = ui::RequestMark::Failed; break;
        case State::HttpFailed:
            out.mark = ui::RequestMark::HttpFailed;
            out.body = reply.body;
            if (field && reply.body) field->error = *reply.body;
            break;
        // Other states, a decoded reply among them, keep the default mark None; name and detail
        // are filled in all the same.
        default: break;
    }
    return out;
}

// A cancel or terminate answered 200: the result code says whether the
// server did it. A refusal (a superuser's session, say) is "<code>: <text>".
std::optional<json::Error> action_outcome(std::string_view body) {
    auto doc = json::Document::parse(body);
    if (!doc) return doc.error();
    const json::Value root = doc->root();
    // A root that is not an object is treated like a missing code, so both end in the same error
    // below.
    auto code = root.is_object() ? json::member(root, "result_code") : std::nullopt;
    if (!code || !code->is_int64()) return json::Error{std::string(agent::kNoResultCode)};
    if (std::int64_t(*code) == 0) return std::nullopt;
    // The text stays empty when the output is absent or no string: code 1 with output "denied"
    // gives "1: denied", without output "1: ".
    std::string text;
    auto output = json::member(root, "output");
    if (output && output->is_string()) text = text::unescape_output(std::string_view(*output));
    return json::Error{fmt::format("{}: {}", std::int64_t(*code), text)};
}

}  // namespace

void request_active_sessions(SessionsState& state) {
    // The tab draws the graph and exchanges selections only while this is set. The process list is
    // left alone, so the table keeps its rows and its chosen session while the request runs.
    state.lock_graph_ready = false;
    state.lock_graph = empty_graph(state);
    state.list_error.reset();
    if (!state.agent) return;  // not bound to a database yet: nowhere to send
    state.agent->send_preset(state.conn_str.host, agent::PresetRequest{std::string(kActiveSessions), state.conn_str},
                             state.list_request);
}

void run_preset_with_pid(SessionsState& state, std::string_view preset, std::uint64_t pid) {
    json::Writer params;
    params.begin_object().member("pid", pid).end_object();
    state.action_error.reset();
    // Kept apart from the request slot, because a refusal is still shown under this name once the
    // slot is empty.
    state.action_name = std::string(preset);
    if (!state.agent) return;
    state.agent->send_preset_params(state.conn_str.host, std::string(preset), state.conn_str, params.take(),
                                    state.action_request);
}

void load_sessions(SessionsState& state, LockList list) {
    std::vector<std::shared_ptr<Process>> records;
    records.reserve(list.size());
    ProcessMap map;
    for (Process& p : list) {
        // Every session gets the same cell, the one the state holds, so an Explain on any of them
        // arrives in one place. Set before the record is moved out of the list.
        p.pending_explain_sql = state.pending_explain_sql;
        auto record = std::make_shared<Process>(std::move(p));
        // Assignment replaces an earlier record of the same pid, which is what makes the last row
        // win; `record` is moved from only after this.
        map[record->pid] = record;
        records.push_back(std::move(record));
    }
    // A pid listed twice keeps its last row in the table; the graph is drawn
    // from the same rows, or an earlier row's blockers would hang in it with
    // no session naming them.
    std::erase_if(records, [&](const std::shared_ptr<Process>& r) { return map.at(r->pid) != r; });
    state.lock_graph = empty_graph(state);
    // build_lock_graph returns a whole new view, so the repaint callback is saved across the
    // assignment and put back after it.
    auto repaint = state.lock_graph.request_repaint;
    // Viewers are kept by pid and hold the old queries' text, so a new list needs a new set. It
    // must exist before the node bodies below capture it.
    state.query_views = std::make_shared<QueryViews>();
    state.lock_graph = build_lock_graph(records, map);
    state.lock_graph.request_repaint = std::move(repaint);
    for (auto& [id, node] : state.lock_graph.nodes) {
        auto* lock = node->payload_as<LockNode>();
        // The body shares ownership of the viewers but reaches its session through a weak pointer:
        // once the session is gone, the node's window draws no query.
        lock->body = [views = state.query_views](LockNode& n) {
            if (n.pid == 0) return;
            if (auto process = n.process.lock()) query_code_view(*process, *views);
        };
    }
    // Moves the map away, so it comes after the erase and the graph, which both read it. The list
    // then keeps the sessions alive; `records` ends with this function and the graph's nodes hold
    // them weakly.
    state.process_list = make_process_list(std::move(map));
    state.lock_graph_ready = true;
}

std::vector<SessionsMark> poll_sessions(SessionsState& state) {
    std::vector<SessionsMark> marks;
    const std::optional<net::RepaintContext> repaint = state.agent ? state.agent->repaint_ctx : std::nullopt;
    if (state.list_request && state.list_request->error) {
        // A standing failure of the list hides the action until the list is
        // asked for again.
        marks.push_back({ui::RequestMark::Failed, state.list_request->name, *state.list_request->error, {}});
        return marks;
    }
    if (state.list_request) {
        // The decoding callback can return only an error, so the list itself comes out through
        // this variable.
        std::optional<LockList> read;
        agent::ViewReply reply = agent::poll_view_reply(
            state.list_request, kSessionsTarget, "get_list", repaint,
            [&](std::string_view body) -> std::optional<json::Error> {
                return agent::decode_body(nullptr, agent::OnCode::OutputOnly, body,
                                          [&](const json::Value& output) -> std::optional<json::Error> {
                                              auto list = read_lock_list(output);
                                              if (!list) return list.error();
                                              read = std::move(*list);
                                              return std::nullopt;
                                          });
            });
        if (reply.state == State::Decoded && read) {
            load_sessions(state, std::move(*read));
        } else if (reply.state == State::DecodeFailed) {
            log::error(kSessionsTarget, "LockList: parse error: {}", reply.detail);
            log::error(kSessionsTarget, "{} -> {}", reply.name, reply.detail);
            // Unescaped for display only, after the log has taken the text as it came. Storing it
            // in list_error lets later calls show the failure when the slot is empty.
            reply.detail = text::unescape_output(reply.detail);
            state.list_error = reply.detail;
        }
        if (reply.state != State::Decoded) marks.push_back(mark_of(reply, state.list_request));
    } else if (state.list_error) {
        marks.push_back({ui::RequestMark::Failed, std::string(kActiveSessions), *state.list_error, {}});
    }

    if (state.action_request) {
        agent::ViewReply reply = agent::poll_view_reply(state.action_request, kSessionsTarget, "update_list", repaint,
                                                        action_outcome);
        // A nonzero result code reaches this point as DecodeFailed, just like an unreadable body.
        // The refresh clears list_error but not action_error, so the refusal outlasts it.
        if (reply.state == State::Decoded || reply.state == State::DecodeFailed) {
            if (reply.state == State::DecodeFailed) {
                log::error(kSessionsTarget, "{} -> update_list - {}", reply.name, reply.detail);
                state.action_error = reply.detail;
            }
            // Refreshed either way: the list shows what the server did.
            request_active_sessions(state);
        } else {
            marks.push_back(mark_of(reply, state.action_request));
        }
    }
    // Tested after the poll instead of as its else branch, so a refusal stored just above can be
    // shown by the same call if the slot is now empty.
    if (!state.action_request && state.action_error)
        marks.push_back({ui::RequestMark::Failed, state.action_name, *state.action_error, {}});
    return marks;
}

void graph_selection_from_table(SessionsState& state) {
    const auto chosen = state.process_list->selected.lock();
    // With nothing chosen in the table the graph's own selection stands, and
    // table_selection_from_graph can carry it over after the graph is drawn.
    if (!chosen) return;
    const auto found = state.lock_graph.nodes.find(chosen->pid);
    // Nodes are found by pid, but id 0 is the root over all trees, so a session with pid 0 must
    // not select it. A session outside the graph clears the selection; otherwise the old node
    // would overwrite the table's choice after drawing.
    if (found != state.lock_graph.nodes.end() && chosen->pid != 0)
        state.lock_graph.selection = found->second;
    else
        state.lock_graph.selection.reset();
}

void table_selection_from_graph(SessionsState& state) {
    const auto node = state.lock_graph.selection.lock();
    // No selected node leaves the table alone, so a session that takes part in no lock stays
    // chosen.
    if (!node) return;
    const auto* lock = node->payload_as<LockNode>();
    state.process_list->selected = lock ? lock->process : std::weak_ptr<Process>();
}

std::vector<std::uint64_t> lock_tree_choices(const graph_view::GraphView& graph) {
    // The 0 entry is there even when the graph has no root; blockers 12 and 40 give 0, 12, 40.
    std::vector<std::uint64_t> out{0};
    if (auto root = graph.nodes.find(0); root != graph.nodes.end())
        for (const auto& [id, child] : root->second->children) out.push_back(id);
    return out;
}

void focus_lock_tree(graph_view::GraphView& graph, std::uint64_t id) {
    const auto found = graph.nodes.find(id);
    // An unknown id gives null, which empties both root and selection; the chooser then falls back
    // to the "Locks" caption and entry 0.
    std::shared_ptr<graph_view::GraphNode> node = found != graph.nodes.end() ? found->second : nullptr;
    graph.root = node;
    graph.selection = node;
    // Comes after the selection is set, since that is what it pans to.
    graph.pan_to_selection();
    graph.relayout = true;
}

}  // namespace velk::tree::instance::database::sessions
