/*
 * Turns the agent's flat JSON list of plan nodes into a linked graph and draws the details of one
 * node. read_query_profiles yields plain records in reply order; build_query_graph then indexes
 * them by number, wraps them in ProfilePayload objects and links parents and children in both
 * directions. A payload owns its profile, so the graph needs nothing of the list once it is built.
 */
#include "tree/instance/cache/wait_profile.h"

#include "info_rows/info_rows.h"
#include "info_rows/language.h"
#include "json/reader.h"
#include "ui/glyphs.h"

#include <imgui.h>

#include <algorithm>
#include <map>
#include <memory>

namespace velk::tree::instance::cache {

namespace plans = database::plans;

namespace {

// On an error `p` may be partly filled; the caller drops it together with the records read before
// it.
std::optional<json::Error> read_profile(json::Value v, QueryProfile& p) {
    return json::read_record(
        v, {"struct QueryProfile with 6 elements"}, json::field("node_id", p.node_id),
        json::field("parent_id", p.parent_id),
        json::field_with("node_name",
                         [&p](json::Value n) -> std::optional<json::Error> {
                             // The node type goes through its own reader, whose error is passed on
                             // and fails the whole record.
                             auto ty = plans::plan_node_type_from_value(n);
                             if (!ty) return ty.error();
                             p.node_name = *ty;
                             return std::nullopt;
                         }),
        json::field("relname", p.relname), json::field("stats", p.stats), json::field("is_current", p.is_current));
}

}  // namespace

json::Result<QueryProfiles> read_query_profiles(json::Value value) {
    simdjson::dom::array array;
    // simdjson returns an error code here, so a non-zero result means the value is no array.
    if (value.get_array().get(array)) return std::unexpected(json::invalid_type(value, "a sequence"));
    QueryProfiles out;
    out.reserve(array.size());
    for (json::Value element : array) {
        QueryProfile p;
        if (auto e = read_profile(element, p)) return std::unexpected(std::move(*e));
        out.push_back(std::move(p));
    }
    return out;
}

std::string query_profile_title(const QueryProfile& profile) {
    std::string out(ui::glyph_utf8(plans::plan_node_type_code_point(profile.node_name)));
    out += ' ';
    out += plans::plan_node_type_name(profile.node_name);
    return out;
}

// The title is made from the member `profile`, not from `p`, which is already moved from. This
// works because `profile` is declared before `title_` and members are initialised in that order.
ProfilePayload::ProfilePayload(QueryProfile p) : profile(std::move(p)), title_(query_profile_title(profile)) {}

void ProfilePayload::payload_body() { query_profile_rows(profile); }

graph_view::Rgba ProfilePayload::payload_colour() const {
    if (!profile.is_current) return {};
    return graph_view::premultiply(0, 255, 0, 255);
}

void query_profile_rows(const QueryProfile& profile) {
    const info_rows::Language& en = info_rows::english();
    info_rows::tr_label("relname", en);
    ImGui::SameLine();
    info_rows::value_label(profile.relname);
    info_rows::tr_label("stats", en);
    ImGui::SameLine();
    info_rows::value_label(profile.stats);
}

std::optional<std::string> build_query_graph(graph_view::GraphView& view, QueryProfiles profiles) {
    // Stable, so records with the same number stay in reply order and the later one wins in the
    // map below: of two records numbered 3, the second is kept.
    std::stable_sort(profiles.begin(), profiles.end(),
                     [](const QueryProfile& a, const QueryProfile& b) { return a.node_id < b.node_id; });
    std::map<std::uint64_t, QueryProfile> by_id;
    for (QueryProfile& p : profiles) by_id.insert_or_assign(p.node_id, std::move(p));
    if (by_id.empty()) return std::string(kNoRoot);

    auto first = by_id.begin();
    const std::uint64_t root_number = first->first;
    // Keyed by node number, except that the root sits at 0. No other profile can claim that slot:
    // were there a 0 in the list, it would be the smallest and so the root.
    graph_view::NodeMap nodes;
    auto root = graph_view::make_graph_node(0, std::make_unique<ProfilePayload>(std::move(first->second)));
    nodes.emplace(0, root);
    by_id.erase(first);

    // The root's own number names the root, whatever number it has: a real
    // server numbers from 0, but an agent that starts elsewhere must not
    // leave the top node's children under an unreachable placeholder.
    const auto node_for = [&](std::uint64_t number) -> std::shared_ptr<graph_view::GraphNode> {
        if (number == root_number) return root;
        // Creates a placeholder for a number met first as a parent. If that number's own profile
        // comes later in the loop, it replaces the payload and the links made so far stay.
        auto& slot = nodes[number];
        if (!slot) slot = graph_view::make_graph_node(number, std::make_unique<ProfilePayload>(QueryProfile{}));
        return slot;
    };
    for (auto& [number, profile] : by_id) {
        auto child = node_for(number);
        const std::uint64_t parent_number = profile.parent_id;
        child->payload = std::make_unique<ProfilePayload>(std::move(profile));
        auto parent = node_for(parent_number);
        parent->children.insert_or_assign(number, child);
        // The root is filed under its graph id, not its reported number: with nodes 5 and 6, where
        // 6 names parent 5, node 6 gets parent key 0.
        child->parents.insert_or_assign(parent_number == root_number ? 0 : parent_number, parent);
    }
    graph_view::GraphView built(root, std::move(nodes));
    // The new graph replaces the old one whole, so the repaint hook has to be carried over first.
    built.request_repaint = view.request_repaint;
    view = std::move(built);
    return std::nullopt;
}

}  // namespace velk::tree::instance::cache
