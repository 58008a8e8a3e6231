#pragma once
// The wait profile of a cached plan's running execution: the flat list of
// plan nodes the agent reports (each naming its own number and its parent's)
// and the graph built from it. GUI thread only.
#include "graph_view/graph_view.h"
#include "json/value.h"
#include "tree/instance/database/plans/node_type.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace velk::tree::instance::cache {

struct QueryProfile {
    std::uint64_t node_id = 0;
    std::uint64_t parent_id = 0;
    database::plans::PlanNodeType node_name = database::plans::PlanNodeType::Unknown;
    std::string relname;
    std::string stats;
    bool is_current = false;
};

using QueryProfiles = std::vector<QueryProfile>;

// A JSON array of objects of the six members or 6-element arrays, read strictly.
json::Result<QueryProfiles> read_query_profiles(json::Value value);

inline constexpr std::string_view kNoRoot = "no root!";

// The glyph of the node type, a blank and the variant's name.
std::string query_profile_title(const QueryProfile& profile);

// A graph node's payload: the profile itself, green while it is the current node.
class ProfilePayload : public graph_view::GraphPayload {
public:
    explicit ProfilePayload(QueryProfile p);
    std::string_view payload_title() const override { return title_; }
    void payload_body() override;
    graph_view::Rgba payload_colour() const override;

    QueryProfile profile;

private:
    std::string title_;
};

// "Relation" and "Stats" in English whatever the language, also when empty.
void query_profile_rows(const QueryProfile& profile);

// Replaces `view` by the graph of `profiles`: the smallest node id is the
// root (id 0), every other node hangs under its parent's number, a number
// that no profile has becoming a placeholder. An empty list is the error
// "no root!" and leaves `view` as it was.
std::optional<std::string> build_query_graph(graph_view::GraphView& view, QueryProfiles profiles);

}  // namespace velk::tree::instance::cache
