/*
 * Files a group's children into a host list and a cluster list and picks the shown one through the
 * view cell. A child group is referenced from both, so removal and hand-over must go through both
 * lists.
 */
#include "tree/group/group.h"

#include "log/log.h"

#include <fmt/format.h>

#include <algorithm>

namespace velk::tree::group {

// Done here because virtual calls still reach this class and its lists still exist; in the base
// destructor neither holds.
Group::~Group() { drop_children(); }

void Group::take_owned_children(NodeList& out) {
    for (NodeList* list : {&hosts, &clusters, &header_.children}) hand_over(*list, out);
}

const NodeList& Group::children() const { return *ty == NodeType::Cluster ? clusters : hosts; }

void Group::add_child(NodeRef child) {
    switch (child->id().ty) {
        case NodeType::Group:
            // Copied first and moved second; the other order would file an empty reference.
            hosts.push_back(child);
            clusters.push_back(std::move(child));
            return;
        case NodeType::Host: hosts.push_back(std::move(child)); return;
        case NodeType::Cluster: clusters.push_back(std::move(child)); return;
        default: return;
    }
}

void Group::add_children(NodeList children) {
    for (NodeRef& child : children) add_child(std::move(child));
}

void Group::remove_child(const NodeId& id) {
    const auto has_id = [&](const NodeRef& child) { return child->id() == id; };
    std::erase_if(hosts, has_id);
    std::erase_if(clusters, has_id);
    Node::remove_child(id);
    log::warn("velk::tree::group", "CHILDREN LEFT {}", children().size());
}

std::string Group::debug_text() const {
    return fmt::format("Group {{ header: {}, hosts: {}, clusters: {}, ty: {} }}", header_.debug_text(), hosts.size(),
                       clusters.size(), node_type_name(*ty));
}

}  // namespace velk::tree::group
