#pragma once
// The cache tab of an instance: the cache totals and the cached plans
// ("sql-cache-info", "sql-plans-info"), the plan chosen in the table with
// its explained plan ("explain-analyze-cached-plan") and the wait profile of
// a backend running it ("sql-profile-wait-qep"). One record per instance,
// owned by the instance node; no drawing here. GUI thread only.
#include "agent/agent.h"
#include "agent/pending_request.h"
#include "agent/view_reply.h"
#include "graph_view/graph_view.h"
#include "info_rows/filter_table.h"
#include "net/socket_address.h"
#include "tree/instance/cache/records.h"
#include "tree/instance/database/plans/state.h"
#include "tree/instance/database/profiling/query_graph.h"
#include "tree/instance/maps.h"
#include "ui/code_view.h"
#include "ui/panels.h"
#include "ui/sideways_row.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace velk::tree::instance::cache {

inline constexpr std::string_view kPlansTarget = "velk::tree::instance::cache::plans";
inline constexpr std::string_view kCacheInfoPreset = "sql-cache-info";
inline constexpr std::string_view kPlansInfoPreset = "sql-plans-info";
inline constexpr std::string_view kExplainPreset = "explain-analyze-cached-plan";
inline constexpr std::string_view kProfilePreset = "sql-profile-wait-qep";

enum class GraphKind : std::uint8_t { Explain, Profiling };
enum class GraphMode : std::uint8_t { Graph, List };

struct CacheState {
    CacheState() = default;
    CacheState(agent::AgentHandle agent, net::AddressCell addr);

    agent::AgentHandle agent;
    net::AddressCell addr;

    // The totals: the first element of the last "sql-cache-info" list.
    std::optional<CacheInfo> cache_info;
    // A request whose `error` is set holds a failure shown until the next
    // request: transport, HTTP and decoding failures alike.
    std::optional<agent::PendingRequest> info_request;
    std::optional<agent::PendingRequest> plans_request;

    // The table: the plans by ascending query id, and the same plans in that
    // order for the table's rows.
    PlanMap plan_map;
    PlanInfo plan_filter;
    std::weak_ptr<PlanInfo> selected_plan;
    // Empty until the instance has applied its first database list.
    DatabaseMapLink databases;

    // The chosen plan's explain: its own plans view, whose `explain_pending`
    // is the "explain-analyze-cached-plan" request and whose history holds
    // only the latest reply's entry.
    database::plans::PlansState plan_view;
    // The wait profile's graph and request.
    graph_view::GraphView query_view;
    std::optional<agent::PendingRequest> profile_pending;
    std::uint64_t backend_id = 0;
    GraphKind mode = GraphKind::Explain;
    GraphMode view = GraphMode::Graph;
    bool show_sql = true;

    // What the tab's widgets remember between frames.
    ui::SidewaysRow plan_strip;
    ui::CodeView query_text{text::CodeLanguage::Sql};
    // The list's height as a share of the tab, so that the chosen plan's
    // graph below keeps its part when the window shrinks or grows.
    ui::PanelShare top_panel{0.5f, 20.0f};
    ui::PanelSize detail_panel{200.0f, 96.0f};
    ui::PanelSize query_panel{200.0f, 96.0f};

    // The rows that pass the filter, as indexes into `plan_rows()`; found
    // again only when the filter or the plans change.
    std::span<const std::uint32_t> kept_rows();
    std::uint64_t filter_changes() const { return cache_.filter_changes(); }
    std::span<const std::shared_ptr<PlanInfo>> plan_rows() const { return rows_; }
    // Replaces the plans (from a reply, or emptied by a reload).
    void set_plans(PlanMap map);

private:
    std::vector<std::shared_ptr<PlanInfo>> rows_;
    info_rows::FilterTableCache cache_;
};

// Empties the totals, sends "sql-cache-info", empties the plans and the
// choice, then sends "sql-plans-info"; both on the instance's "velk"
// database, to the agent at the instance's host.
void cache_get_info(CacheState& state);

// The two replies of this frame, each polled on its own; a failure stays in
// its request until the next `cache_get_info`.
struct CacheReplies {
    agent::ViewReply info;
    agent::ViewReply plans;
};
CacheReplies poll_cache_replies(CacheState& state);

// A row click: the plan becomes the chosen one; while it lives its plan
// graph is emptied and its explain sent; a waiting profile request is
// dropped either way.
void choose_plan(CacheState& state, const std::weak_ptr<PlanInfo>& plan);

// The database node of the plan's `db_oid` while the instance's map has
// it, else null (its name is then shown as plain text).
DatabaseRef plan_database(const CacheState& state, const PlanInfo& plan);

// {"name","params":{port_par, dbname_par, query_id, the eight switches},"ticket"}:
// the agent is told port and database by the parameters, so no "conn_str".
void send_cached_plan_explain(CacheState& state, const PlanInfo& plan);

// {"name","conn_str","params":{"query_id","backend_id"},"ticket"} on the plan's database.
void send_profile_request(CacheState& state, const PlanInfo& plan);

struct PlanReplies {
    agent::ViewReply explain;
    agent::ViewReply profile;
};
// Each polled on its own. A readable explain replaces the plan graph (its
// history keeps only this entry); a readable profile replaces the profile
// graph. Failures stay in their request until it is sent again.
PlanReplies poll_plan_replies(CacheState& state);

}  // namespace velk::tree::instance::cache
