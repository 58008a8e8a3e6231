#pragma once
// The node of a cluster row whose kind is neither Patroni nor strovel: its
// header alone. Its panel ("Unknown Cluster") comes with the cluster views.
#include "tree/node.h"

namespace velk::tree::cluster {

class Unknown : public Node {
public:
    explicit Unknown(NodeHeader&& header) : Node(std::move(header)) {}
};

}  // namespace velk::tree::cluster
