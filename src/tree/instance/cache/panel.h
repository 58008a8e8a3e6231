#pragma once
// The drawing of an instance's cache tab: the request marks, the totals and
// the cached-plans table above; below, while a plan is chosen, the node
// detail on the right, the plan's query on the left and the plan or its
// wait profile in the middle. The state and its requests are cache.h's.
// GUI thread only.
#include "info_rows/language.h"
#include "tree/instance/cache/cache.h"

namespace velk::tree {
struct Tree;
}
namespace velk::ui {
class FileDialog;
}

namespace velk::tree::instance::cache {

// The whole tab, as the instance panel draws it every frame.
void show_cache_tab(CacheState& state, Tree& tree, const info_rows::Language& lang);

// The marks of the two cache requests; takes their replies.
void cache_panel_poll(CacheState& state);
// The totals, the "clear_filters" button and the table.
void cache_panel(CacheState& state, const info_rows::Language& lang, Tree& tree);
void cache_info_rows(const CacheInfo& info, const info_rows::Language& lang);
// The twelve columns; a row click chooses its plan after the whole table,
// a database link selects that database's node.
void cached_plans_table(CacheState& state, const info_rows::Language& lang, Tree& tree);

// The strip above the chosen plan's graph, with the marks of its requests.
void cached_plan_panel(CacheState& state, const PlanInfo& plan, const info_rows::Language& lang);
// The strip, then the explained plan or the wait profile as a graph or as rows.
void cached_plan_graph(CacheState& state, const PlanInfo& plan, const info_rows::Language& lang,
                       ui::FileDialog& dialog);
void cached_plan_query_view(CacheState& state, const PlanInfo& plan);
void profile_node_detail(graph_view::GraphNode& node);

}  // namespace velk::tree::instance::cache
