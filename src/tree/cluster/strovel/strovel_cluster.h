#pragma once
// A strovel cluster node: its members by id, their REST address pool and the
// leader. This is the part the tree model makes; the map, info and log views
// and their requests join it with the cluster views. GUI thread only.
#include "agent/rest.h"
#include "tree/cluster/strovel/strovel_map.h"
#include "tree/node.h"

#include <map>
#include <optional>

namespace velk::tree::cluster::strovel {

struct StrovelMember {
    std::uint64_t id = 0;
    std::string ip;
    std::uint16_t db_port = 0;
    std::uint16_t api_port = 0;
    StrovelNodeKind kind = StrovelNodeKind::Jxd;
    NodeId node_id;    // the linked instance's identity, or one made from the member id
    NodeWeak instance;  // the instance child linked to this member
};

class StrovelCluster : public Node {
public:
    explicit StrovelCluster(NodeHeader&& header) : Node(std::move(header)) {}

    // Gives the child its member's address first, then the common sorted add.
    void add_child(NodeRef child) override;
    // The cluster's map is asked for whether or not the node is expanded.
    void reload() override { fetch(); }

    std::map<std::uint64_t, StrovelMember> members;  // by member id
    agent::ConnPool pool;
    std::uint64_t leader = 0;
    std::optional<std::uint64_t> selected_node;
};

// Rebuilds the members and the address pool from a map, links the children
// to their members, and points the header's address cell at the leader.
void strovel_update_members(StrovelCluster& node, const StrovelMapParsed& map);

}  // namespace velk::tree::cluster::strovel
