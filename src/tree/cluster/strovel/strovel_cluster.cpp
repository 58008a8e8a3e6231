#include "tree/cluster/strovel/strovel_cluster.h"

#include <fmt/format.h>

namespace velk::tree::cluster::strovel {

namespace {

// The member whose id is the child's oid lends it its host and database port.
void link_member(StrovelCluster& node, const NodeRef& child) {
    const auto it = node.members.find(child->oid());
    if (it == node.members.end()) return;
    *child->header_mut().addr = net::SocketAddress{it->second.ip, it->second.db_port};
    it->second.instance = child;
    it->second.node_id = child->id();
}

}  // namespace

void StrovelCluster::add_child(NodeRef child) {
    link_member(*this, child);
    Node::add_child(std::move(child));
}

void strovel_update_members(StrovelCluster& node, const StrovelMapParsed& map) {
    node.members.clear();
    for (const auto& [key, parsed] : map.nodes) {
        StrovelMember member{parsed.id, parsed.ip, parsed.db_port, parsed.api_port, parsed.kind,
                             NodeId{parsed.id, node.oid(), parsed.id, NodeType::Instance}, {}};
        node.members.insert_or_assign(parsed.id, std::move(member));
    }
    node.pool = agent::ConnPool{};
    for (const auto& [id, member] : node.members)
        node.pool.ips.push_back(fmt::format("http://{}:{}", member.ip, member.api_port));
    for (const NodeRef& child : node.header().children) link_member(node, child);
    if (const auto it = node.members.find(map.leader); it != node.members.end()) {
        net::SocketAddress& addr = *node.header_mut().addr;
        addr = net::SocketAddress{it->second.ip, it->second.api_port};
        fmt::print("Leader Addr: SocketAddress {{ host: {:?}, port: {} }}\n", addr.host, addr.port);
    }
    node.leader = map.leader;
    node.selected_node = map.leader;
}

}  // namespace velk::tree::cluster::strovel
