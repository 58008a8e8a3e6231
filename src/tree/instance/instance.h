#pragma once
// A kvb server instance in the object tree, under its host and, when it is a
// cluster member, listed by its cluster too. This is the part the tree model
// needs: the settings record, the weak links to host and cluster and the
// instance's own address cell; its panels and requests join it later. GUI
// thread only.
#include "tree/edit_copy.h"
#include "tree/instance/instance_info.h"
#include "tree/node.h"

namespace velk::tree::instance {

class Instance : public Node {
public:
    // The own address cell takes the host text of the live host parent's
    // address cell (empty without one) and the record's port.
    Instance(NodeHeader&& header, InstanceInfo info, NodeWeak host_parent, NodeWeak cluster_parent);

    const net::AddressCell& addr() const override { return own_addr; }
    // Replaces the cluster link and forgets the membership view's choice.
    void set_cluster_parent(NodeWeak cluster) override;
    std::optional<NodeId> cluster_parent_id() const override;
    std::optional<NodeId> host_parent_id() const override;
    std::optional<std::string> info_json() const override { return instance_info.current().to_json(); }

    std::string debug_text() const override;

    EditCopy<InstanceInfo> instance_info;
    NodeWeak host_parent;
    NodeWeak cluster_parent;
    std::optional<NodeId> cluster_choice;
    net::AddressCell own_addr;
};

}  // namespace velk::tree::instance
