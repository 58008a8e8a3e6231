#pragma once
// The node of a cluster row whose kind is neither Patroni nor strovel: its
// header alone, and a page that says only "Unknown Cluster".
#include "tree/node.h"

namespace velk::tree::cluster {

// The page's one label: the same in every language.
inline constexpr const char* kUnknownClusterText = "Unknown Cluster";

class Unknown : public Node {
public:
    explicit Unknown(NodeHeader&& header) : Node(std::move(header)) {}
    void show(Tree& tree, const info_rows::Language& lang) override;
    void show_side(Tree&, const info_rows::Language&) override {}
};

}  // namespace velk::tree::cluster
