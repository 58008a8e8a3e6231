/*
 * Reads the plan nodes of a profile reply and links them into the graph that is drawn for a query.
 * decode_query_profiles sends the body through decode_profiling_body, shared with the query list,
 * and gets a flat list in which each entry names its parent by number. build_query_graph then
 * moves each kept entry into a ProfilePayload, joins the nodes by those numbers and swaps the
 * result into the view. The payload answers for a node's title, colour and body, and keeps its
 * title as text that is remade whenever its profile changes.
 */
#include "tree/instance/database/profiling/query_graph.h"

#include "graph_view/geometry.h"
#include "info_rows/info_rows.h"
#include "json/reader.h"
#include "tree/instance/database/profiling/queries.h"
#include "ui/glyphs.h"

#include <algorithm>
#include <map>
#include <utility>

namespace velk::tree::instance::database::profiling {

json::Result<QueryProfile> read_query_profile(json::Value value) {
    QueryProfile p;
    // The node type is an enum with a reader of its own, so it needs a callback; this one writes
    // into `p`, which therefore has to outlive the read_record call below.
    auto node_name = json::field_with("node_name", [&](json::Value v) -> std::optional<json::Error> {
        auto ty = plans::plan_node_type_from_value(v);
        if (!ty) return std::move(ty.error());
        p.node_name = *ty;
        return std::nullopt;
    });
    // As with read_query, the order of the fields is the order of the array form.
    if (auto e = json::read_record(value, {"struct QueryProfile with 6 elements", true}, json::field("node_id", p.node_id),
                                   json::field("parent_id", p.parent_id), node_name, json::field("relname", p.relname),
                                   json::field("stats", p.stats), json::field("is_current", p.is_current)))
        return std::unexpected(std::move(*e));
    return p;
}

json::Result<QueryProfiles> read_query_profiles(json::Value value) {
    return json::read_list(value, read_query_profile);
}

json::Result<QueryProfiles> decode_query_profiles(std::string_view body) {
    QueryProfiles list;
    auto error = decode_profiling_body(body, [&](json::Value output) -> std::optional<json::Error> {
        auto read = read_query_profiles(output);
        if (!read) return std::move(read.error());
        list = std::move(*read);
        return std::nullopt;
    });
    if (error) return std::unexpected(std::move(*error));
    return list;
}

std::string profile_node_title(const QueryProfile& profile) {
    std::string out(ui::glyph_utf8(plans::plan_node_type_code_point(profile.node_name)));
    out += ' ';
    out += plans::plan_node_type_name(profile.node_name);
    return out;
}

// `title_` is made from `profile_`, not from the parameter, which has been moved from by then.
// This relies on `profile_` being declared before `title_`, as members are initialised in
// declaration order.
ProfilePayload::ProfilePayload(QueryProfile profile)
    : profile_(std::move(profile)), title_(profile_node_title(profile_)) {}

// The title is remade with the profile; otherwise a placeholder that gets its profile later would
// keep the title of the empty one.
void ProfilePayload::set_profile(QueryProfile profile) {
    profile_ = std::move(profile);
    title_ = profile_node_title(profile_);
}

void ProfilePayload::payload_body() { query_profile_rows(profile_); }

// Any other node gets the default colour value. At full alpha, premultiplying leaves the green at
// 0, 255, 0.
graph_view::Rgba ProfilePayload::payload_colour() const {
    if (!profile_.is_current) return {};
    return graph_view::premultiply(0, 255, 0, 255);
}

void query_profile_rows(const QueryProfile& profile) {
    const info_rows::Language& english = info_rows::english();
    info_rows::info_row([&](info_rows::RowLayout& row) { info_rows::info_row_body(row, "relname", english, profile.relname); });
    info_rows::info_row([&](info_rows::RowLayout& row) { info_rows::info_row_body(row, "stats", english, profile.stats); });
}

// `profiles` is taken by value because the pairs below hold pointers into it and the entries are
// moved out through them; the vector must not grow or shrink meanwhile.
std::optional<std::string> build_query_graph(graph_view::GraphView& view, QueryProfiles profiles) {
    std::vector<std::pair<std::uint64_t, QueryProfile*>> pairs;
    pairs.reserve(profiles.size());
    for (QueryProfile& p : profiles) pairs.emplace_back(p.node_id, &p);
    // Stable, so that entries with one number stay in list order and the last of them can be told
    // apart.
    std::stable_sort(pairs.begin(), pairs.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    // Of several profiles with one number the last in the list stays.
    std::vector<std::pair<std::uint64_t, QueryProfile*>> unique;
    unique.reserve(pairs.size());
    for (const auto& pair : pairs) {
        if (!unique.empty() && unique.back().first == pair.first)
            unique.back() = pair;
        else
            unique.push_back(pair);
    }
    // Leaves before anything of `view` has been touched.
    if (unique.empty()) return std::string(kNoRoot);

    // The pairs are sorted, so the first has the smallest number. All later numbers are greater
    // and therefore never 0, which keeps them clear of the root's key.
    const std::uint64_t root_number = unique.front().first;
    auto root = graph_view::make_graph_node(0, std::make_unique<ProfilePayload>(std::move(*unique.front().second)));
    graph_view::NodeMap nodes{{0, root}};
    // Finds the node or makes it with an empty profile, so a child may name a parent that comes
    // later in the list; set_profile fills that node in when its own entry is reached.
    const auto node_under = [&](std::uint64_t id) -> const std::shared_ptr<graph_view::GraphNode>& {
        auto [it, inserted] = nodes.try_emplace(id);
        if (inserted) it->second = graph_view::make_graph_node(id, std::make_unique<ProfilePayload>());
        return it->second;
    };
    for (auto it = unique.begin() + 1; it != unique.end(); ++it) {
        // A copy of the pointer and not a reference into the map, since looking up the parent
        // below may insert another node.
        const std::shared_ptr<graph_view::GraphNode> child = node_under(it->first);
        // The server numbers from 0 with the top node its own parent; an
        // agent that numbers from elsewhere still names the top node by its
        // own number, which is the root's.
        const std::uint64_t parent_number = it->second->parent_id == root_number ? 0 : it->second->parent_id;
        if (auto* payload = child->payload_as<ProfilePayload>()) payload->set_profile(std::move(*it->second));
        // With entries 1 (parent 1), 2 (parent 1) and 3 (parent 2), entry 1 becomes node 0, the
        // parent of 2 is turned from 1 into 0, and 3 hangs under 2.
        graph_view::link_graph_nodes(node_under(parent_number), child);
    }

    // The repaint callback belongs to the view's owner and not to the old graph, so it is carried
    // over; the assignment below would otherwise lose it.
    auto repaint = std::move(view.request_repaint);
    graph_view::GraphView built(root, std::move(nodes));
    built.request_repaint = std::move(repaint);
    view = std::move(built);
    return std::nullopt;
}

}  // namespace velk::tree::instance::database::profiling
