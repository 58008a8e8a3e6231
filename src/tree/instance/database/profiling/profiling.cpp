// The requests of the profiling tab and the taking of their replies. The
// list and dump replies are read here, not by the agent client's decoders:
// a non-zero result code is the request's error and ends no session.
#include "agent/view_reply.h"
#include "log/log.h"
#include "text/unescape.h"
#include "tree/instance/database/profiling/profiling_state.h"
#include "tree/instance/database/profiling/query_graph.h"

#include <utility>

namespace velk::tree::instance::database::profiling {

namespace {

constexpr std::string_view kTarget = "velk::tree::instance::database::profiling";
constexpr std::string_view kQueriesTarget = "velk::tree::instance::database::profiling::queries";

using Mark = ListStatus::Mark;

ListStatus kept_error(std::string_view name, const std::string& error) {
    return {Mark::Failed, std::string(name), error, std::nullopt};
}

// The status of a reply that poll_view_reply took (or did not).
ListStatus status_of(agent::ViewReply&& reply) {
    using State = agent::ViewReply::State;
    ListStatus out{Mark::None, std::move(reply.name), std::move(reply.detail), std::move(reply.body)};
    switch (reply.state) {
        case State::Pending: out.mark = Mark::Pending; break;
        case State::Failed: out.mark = Mark::Failed; break;
        case State::HttpFailed: out.mark = Mark::HttpFailed; break;
        default: break;
    }
    return out;
}

}  // namespace

void set_queries(ProfilingState& state, QueryMap queries) {
    state.queries = std::move(queries);
    state.rows.clear();
    state.rows.reserve(state.queries.size());
    for (const auto& [id, query] : state.queries) state.rows.push_back(query);
    state.filtered.invalidate();
}

void bind_profiling(ProfilingTab& tab, const agent::AgentHandle& agent, const agent::ConnStr& conn_str) {
    tab.agent = agent;
    tab.conn_str = conn_str;
    tab.state->agent = agent;
    tab.state->conn_str = conn_str;
}

void request_profiled_queries(ProfilingTab& tab) {
    set_queries(*tab.state, {});
    tab.state->selected.reset();
    tab.list_error.reset();
    if (!tab.agent) return;  // not bound to a database yet: nowhere to send
    tab.agent->send_preset(tab.conn_str.host, agent::PresetRequest{std::string(kListPreset), tab.conn_str},
                           tab.list_request);
}

ListStatus take_profiled_queries(ProfilingTab& tab) {
    if (!tab.list_request && tab.list_error) return kept_error(kListPreset, *tab.list_error);
    ProfilingState& state = *tab.state;
    agent::ViewReply reply = agent::poll_view_reply(
        tab.list_request, kTarget, "get_list", tab.agent ? tab.agent->repaint_ctx : std::nullopt,
        [&state](std::string_view body) -> std::optional<json::Error> {
            auto list = decode_query_list(body);
            if (!list) {
                log::error(kTarget, "QueryList: parse error: {}", list.error().text);
                return std::move(list.error());
            }
            set_queries(state, store_query_list(std::move(*list)));
            return std::nullopt;
        });
    // A refusal's text was unescaped by the decoder; a second pass would
    // turn the server's own escaped quotes and line breaks into real ones.
    if (reply.state == agent::ViewReply::State::DecodeFailed) {
        log::error(kTarget, "{} -> {}", reply.name, reply.detail);
        tab.list_error = std::move(reply.detail);
        return kept_error(kListPreset, *tab.list_error);
    }
    return status_of(std::move(reply));
}

void request_profile_dump(ProfilingState& state, Query& query) {
    query.dump_error.reset();
    if (!state.agent) return;
    state.agent->send_preset_params(state.conn_str.host, std::string(kDumpPreset), state.conn_str,
                                    dump_params(query.query_id), query.dump_request);
}

DumpStatus take_profile_dump(const agent::AgentHandle& agent, Query& query) {
    if (!query.dump_request && query.dump_error) return {kept_error(kDumpPreset, *query.dump_error), false};
    // A failure kept from an earlier frame hides the profile; in the frame it
    // comes in the profile is still drawn.
    const bool kept_failure = query.dump_request && query.dump_request->error;
    agent::ViewReply reply = agent::poll_view_reply(
        query.dump_request, kTarget, "get_tree", agent ? agent->repaint_ctx : std::nullopt,
        [&query, &agent](std::string_view body) -> std::optional<json::Error> {
            auto profiles = decode_query_profiles(body);
            if (!profiles) {
                log::error(kQueriesTarget, "QueryProfiles: parse error: {}", profiles.error().text);
                return std::move(profiles.error());
            }
            if (auto error = build_query_graph(query.graph, std::move(*profiles))) return json::Error{std::move(*error)};
            if (agent && agent->repaint_ctx && !query.graph.request_repaint) {
                const net::RepaintContext repaint = *agent->repaint_ctx;
                query.graph.request_repaint = [repaint] { repaint.request_repaint(); };
            }
            return std::nullopt;
        });
    if (reply.state == agent::ViewReply::State::DecodeFailed) {
        log::error(kTarget, "{} -> {}", reply.name, reply.detail);
        query.dump_error = std::move(reply.detail);
        return {kept_error(kDumpPreset, *query.dump_error), false};
    }
    return {status_of(std::move(reply)), kept_failure};
}

}  // namespace velk::tree::instance::database::profiling
