#pragma once
// A folder of the object tree; the root is one too. A group keeps its hosts
// and its clusters in two lists and shows one of them, chosen by a view-kind
// cell: the groups loaded from the agent share the tree's cell, so the
// hosts/clusters switch turns all of them at once. Child groups sit in both
// lists. GUI thread only.
#include "agent/agent.h"
#include "tree/node.h"

namespace velk::tree::group {

using ViewCell = agent::SharedCell<NodeType>;

class Group : public Node {
public:
    // `ty` holding cluster shows `clusters`; any other value shows `hosts`.
    Group(NodeHeader&& header, ViewCell ty) : Node(std::move(header)), ty(std::move(ty)) {}
    ~Group() override;

    // The list of the current view; the cell is read afresh on every call.
    const NodeList& children() const override;
    // Files the child by its kind, unsorted: a group into both lists, a host
    // into `hosts`, a cluster into `clusters`; any other kind is dropped.
    void add_child(NodeRef child) override;
    void add_children(NodeList children) override;
    // From both lists and the header's own list, then a warning with the
    // number of children still shown.
    void remove_child(const NodeId& id) override;

    std::string debug_text() const override;

protected:
    void take_owned_children(NodeList& out) override;

public:

    NodeList hosts;     // host view: child hosts and child groups, in the order added
    NodeList clusters;  // cluster view: child clusters and child groups
    ViewCell ty;
};

}  // namespace velk::tree::group
