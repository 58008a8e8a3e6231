#pragma once
// A Patroni cluster node: its record and the REST address of the member it
// asks. This is the part the tree model makes; requests and panels join it
// with the cluster views. GUI thread only.
#include "tree/cluster/cluster.h"
#include "tree/node.h"

namespace velk::tree::cluster::patroni {

class PatroniCluster : public Node {
public:
    PatroniCluster(NodeHeader&& header, ClusterInfo info, net::AddressCell rest_addr)
        : Node(std::move(header)), cluster_info(std::move(info)), rest_addr(std::move(rest_addr)) {}

    const net::AddressCell& addr() const override { return rest_addr; }
    void refresh() override { fetch(); }

    ClusterInfo cluster_info;
    net::AddressCell rest_addr;
};

}  // namespace velk::tree::cluster::patroni
