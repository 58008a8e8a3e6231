/*
 * Keeps the state behind the cache view: general cache figures, a filterable list of cached plans,
 * and the plan and profile of the one that is chosen. A refresh drops the old data and sends two
 * independent requests, whose replies are taken by poll_cache_replies. Choosing a plan sends its
 * explain request, while the profile is requested by a separate call; poll_plan_replies takes both
 * replies. Decoded values wait in locals until their poll has returned, and a failed decode is
 * kept on its pending request. The sending functions do nothing without an agent and an address.
 */
#include "tree/instance/cache/cache.h"

#include "json/writer.h"
#include "log/log.h"
#include "tree/instance/database/plans/request.h"

#include <utility>

namespace velk::tree::instance::cache {

namespace {

using State = agent::ViewReply::State;

// Adapts the plan list to the shared filter cache, which needs row matching here but no columns,
// so the column and cell members give empty answers. It holds a view of the rows and a reference
// to the filter, so it must not outlive either; kept_rows makes one for a single refresh.
struct RowSource final : info_rows::FilterTableSource {
    RowSource(std::span<const std::shared_ptr<PlanInfo>> r, const PlanInfo& f) : rows(r), filter(f) {}
    std::span<const std::shared_ptr<PlanInfo>> rows;
    const PlanInfo& filter;

    std::size_t row_count() const override { return rows.size(); }
    std::size_t column_count() const override { return 0; }
    std::string_view column_key(std::size_t) const override { return {}; }
    void filter_cells(std::vector<std::string>& out) const override { out = {filter.query_id_text, filter.query}; }
    std::string* filter_box(std::size_t) override { return nullptr; }
    bool any_filter_set() const override { return plan_filter_set(filter); }
    void clear_filters() override {}
    bool row_matches(std::size_t row) const override {
        // With no filter set a row is kept without looking at its plan.
        return !plan_filter_set(filter) || plan_row_matches(*rows[row], filter);
    }
    void row_cells(std::size_t, std::vector<std::string>& out) const override { out.clear(); }
    const void* rows_address() const override { return rows.data(); }
};

}  // namespace

CacheState::CacheState(agent::AgentHandle a, net::AddressCell cell) : agent(std::move(a)), addr(std::move(cell)) {
    // Copied from the member, since the parameter has already been moved from.
    plan_view.agent = agent;
}

// Applies the current filter before answering. The indices refer to rows_, so they have to be
// fetched again after set_plans.
std::span<const std::uint32_t> CacheState::kept_rows() {
    cache_.refresh(RowSource(rows_, plan_filter));
    return cache_.kept();
}

void CacheState::set_plans(PlanMap map) {
    plan_map = std::move(map);
    rows_.clear();
    rows_.reserve(plan_map.size());
    // The rows share the map's plan objects and follow its iteration order, so row numbers have a
    // fixed meaning until the next call.
    for (const auto& [id, plan] : plan_map) rows_.push_back(plan);
    // Needed although the cache can ask for the rows' address: the cleared vector may reuse its
    // storage, so 10 plans replaced by 10 others can have the same address and count.
    cache_.invalidate();
}

void cache_get_info(CacheState& state) {
    if (!state.agent || !state.addr) return;
    const agent::Agent& agent = *state.agent;
    // Old figures go before the request is sent, so they are not taken for the new answer while it
    // is awaited or if it fails.
    state.cache_info.reset();
    agent.send_preset(state.addr->host,
                      agent::PresetRequest{std::string(kCacheInfoPreset), agent::ConnStr::from_address(state.addr, "velk")},
                      state.info_request);
    state.set_plans({});
    // The choice belongs to the list just emptied; plan_view and query_text are not touched here.
    state.selected_plan.reset();
    agent.send_preset(state.addr->host,
                      agent::PresetRequest{std::string(kPlansInfoPreset), agent::ConnStr::from_address(state.addr, "velk")},
                      state.plans_request);
}

CacheReplies poll_cache_replies(CacheState& state) {
    CacheReplies out;
    if (!state.agent) return out;
    agent::Agent& agent = *state.agent;

    std::optional<CacheInfo> info;
    out.info = agent::poll_view_reply(state.info_request, kCacheTarget, "get_info", agent.repaint_ctx,
                                      [&](std::string_view body) -> std::optional<json::Error> {
                                          auto decoded = decode_cache_info(agent, body);
                                          if (!decoded) return decoded.error();
                                          info = *decoded;
                                          return std::nullopt;
                                      });
    if (out.info.state == State::Decoded) {
        // Stored only on a decoded reply; in the other states cache_info stays as it was.
        state.cache_info = info;
    } else if (out.info.state == State::DecodeFailed) {
        log::error(kCacheTarget, "{} -> {}", out.info.name, out.info.detail);
        agent::keep_decode_failure(state.info_request, out.info);
    }

    // The plans are polled whatever became of the figures, so one request can fail while the other
    // is shown.
    PlansList plans;
    out.plans = agent::poll_view_reply(state.plans_request, kCacheTarget, "get_plans_info", agent.repaint_ctx,
                                       [&](std::string_view body) -> std::optional<json::Error> {
                                           auto decoded = decode_plans_info(body);
                                           if (!decoded) return decoded.error();
                                           plans = std::move(*decoded);
                                           return std::nullopt;
                                       });
    if (out.plans.state == State::Decoded) {
        state.set_plans(build_plan_map(std::move(plans)));
    } else if (out.plans.state == State::DecodeFailed) {
        log::error(kCacheTarget, "{} -> {}", out.plans.name, out.plans.detail);
        agent::keep_decode_failure(state.plans_request, out.plans);
    }
    return out;
}

void choose_plan(CacheState& state, const std::weak_ptr<PlanInfo>& plan) {
    state.selected_plan = plan;
    // The lock keeps the plan alive while its text is read and its request is built. If the plan
    // is already gone, no explain is sent and the graph and text are left alone.
    if (auto chosen = plan.lock()) {
        // The graph is cleared before the send, because the new request is written into the same
        // plan_view.
        database::plans::clear_plan_graph(state.plan_view);
        state.query_text.set_text(chosen->query);
        send_cached_plan_explain(state, *chosen);
    }
    // A profile still under way was asked for the plan chosen before; its reply would otherwise be
    // built into a graph under the new one. This happens even when the plan has expired.
    state.profile_pending.reset();
}

// Returns null when the database map is gone or has no entry for the plan's db_oid, so callers
// must test the result.
DatabaseRef plan_database(const CacheState& state, const PlanInfo& plan) {
    const std::shared_ptr<DatabaseMap> map = state.databases.lock();
    if (!map) return nullptr;
    auto found = map->find(plan.db_oid);
    return found == map->end() ? nullptr : found->second;
}

void send_cached_plan_explain(CacheState& state, const PlanInfo& plan) {
    if (!state.agent || !state.addr) return;
    json::Writer params;
    // The target is named by port and database inside the parameters, as this request carries no
    // connection block. With use_analyze off, timing and WAL are off too: PostgreSQL's EXPLAIN
    // lets those two be switched on only together with ANALYZE.
    params.begin_object()
        .member("port_par", state.addr->port)
        .member("dbname_par", plan.dbname)
        .member("query_id", plan.query_id)
        .member("use_costs", "on")
        .member("use_verbose", "on")
        .member("use_settings", "on")
        .member("use_summary", "on")
        .member("use_analyze", "off")
        .member("use_timing", "off")
        .member("use_buffers", "on")
        .member("use_wal", "off")
        .end_object();
    state.agent->send_params_only(state.addr->host, std::string(kExplainPreset), params.take(),
                                  state.plan_view.explain_pending);
}

void send_profile_request(CacheState& state, const PlanInfo& plan) {
    if (!state.agent || !state.addr) return;
    json::Writer params;
    params.begin_object()
        .member("query_id", plan.query_id)
        .member("backend_id", state.backend_id)
        .end_object();
    // Connects to the plan's own database, unlike the two requests of cache_get_info. The reply is
    // taken by poll_plan_replies.
    state.agent->send_preset_params(state.addr->host, std::string(kProfilePreset),
                                    agent::ConnStr::from_address(state.addr, plan.dbname), params.take(),
                                    state.profile_pending);
}

PlanReplies poll_plan_replies(CacheState& state) {
    PlanReplies out;
    if (!state.agent) return out;
    database::plans::PlansState& view = state.plan_view;
    out.explain = database::plans::poll_explain(view, kPlansTarget);
    // A failed decode also goes through the trimming if there are entries; with no reply the
    // history is left alone.
    if (out.explain.state == State::Decoded || (out.explain.state == State::DecodeFailed && !view.history.empty())) {
        // Only the latest entry serves the graph's heat; the panel shows no history.
        if (view.history.size() > 1) view.history.erase(view.history.begin(), view.history.end() - 1);
        // After the trimming at most one entry is left: of A, B, C only C remains, now at index 0.
        // An empty history has no selection.
        view.selected_entry = view.history.empty() ? std::nullopt : std::optional<std::size_t>(0);
    }

    database::profiling::QueryProfiles profiles;
    out.profile = agent::poll_view_reply(state.profile_pending, kPlansTarget, "get_profile_wait_qep",
                                         state.agent->repaint_ctx,
                                         [&](std::string_view body) -> std::optional<json::Error> {
                                             auto decoded = database::profiling::decode_query_profiles(body);
                                             if (!decoded) {
                                                 log::error(kPlansTarget, "QueryProfiles: parse error: {}",
                                                            decoded.error().text);
                                                 return decoded.error();
                                             }
                                             profiles = std::move(*decoded);
                                             return std::nullopt;
                                         });
    if (out.profile.state == State::Decoded) {
        // A body can decode and still not give a graph. That error is turned into a decode failure
        // here, after the poll has already reported success.
        if (auto error = database::profiling::build_query_graph(state.query_view, std::move(profiles))) {
            out.profile.state = State::DecodeFailed;
            out.profile.detail = std::move(*error);
        }
    }
    // A separate test rather than an else branch, so that it handles failures from the decoder and
    // from the graph building alike.
    if (out.profile.state == State::DecodeFailed) {
        log::error(kPlansTarget, "{} -> {}", out.profile.name, out.profile.detail);
        agent::keep_decode_failure(state.profile_pending, out.profile);
    }
    return out;
}

}  // namespace velk::tree::instance::cache
