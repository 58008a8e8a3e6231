#pragma once
// The wait profile of a running query: the flat list of plan nodes the agent
// reports (each naming its own number and its parent's), its reader, and the
// graph the graph view draws from it: titled by node type, the current node
// tinted green, relation and statistics inside. GUI thread only.
#include "graph_view/graph_view.h"
#include "json/value.h"
#include "tree/instance/database/plans/node_type.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace velk::tree::instance::database::profiling {

struct QueryProfile {
    std::uint64_t node_id = 0;
    std::uint64_t parent_id = 0;
    plans::PlanNodeType node_name = plans::PlanNodeType::Unknown;
    std::string relname;
    std::string stats;
    bool is_current = false;
    bool operator==(const QueryProfile&) const = default;
};

using QueryProfiles = std::vector<QueryProfile>;

// An object with all six keys (others skipped, a repeat refused) or an array
// of exactly six values; every value is read strictly.
json::Result<QueryProfile> read_query_profile(json::Value value);
json::Result<QueryProfiles> read_query_profiles(json::Value value);
// The whole "sql-profile-dump-qep" (or "sql-profile-wait-qep") body.
json::Result<QueryProfiles> decode_query_profiles(std::string_view body);

// The glyph of the node's type, one blank, and the type's variant name
// ("SequentialScan").
std::string profile_node_title(const QueryProfile& profile);

class ProfilePayload : public graph_view::GraphPayload {
public:
    explicit ProfilePayload(QueryProfile profile = {});
    std::string_view payload_title() const override { return title_; }
    void payload_body() override;
    // Opaque green for the current node.
    graph_view::Rgba payload_colour() const override;

    const QueryProfile& profile() const { return profile_; }
    void set_profile(QueryProfile profile);

private:
    QueryProfile profile_;
    std::string title_;
};

// "Relation" and "Stats" rows, captioned in English whatever the language.
void query_profile_rows(const QueryProfile& profile);

inline constexpr std::string_view kNoRoot = "no root!";

// Replaces `view` by the graph of `profiles`: the smallest node id is the
// root, stored under id 0; a parent no profile describes is a placeholder.
// A node naming the root's own number, or 0, as its parent hangs under the
// root. An empty list is the error "no root!" and leaves `view` as it was.
// The layout direction starts top-down again.
std::optional<std::string> build_query_graph(graph_view::GraphView& view, QueryProfiles profiles);

}  // namespace velk::tree::instance::database::profiling
