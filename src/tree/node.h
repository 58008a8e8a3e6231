#pragma once
// The one operation table behind which every node type of the object tree
// stands. The navigator, the panel frame, the child tables, the tree state and
// the tree actions hold nodes only as `NodeRef` and call these operations; a
// node type keeps its header here and overrides what differs. Nodes live on
// the GUI thread only. A parent owns its children; the tree's indexes own the
// nodes they list; history and parent links are weak.
#include "agent/conn_str.h"
#include "tree/node_header.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

namespace velk::info_rows {
struct Language;
}

namespace velk::tree {

struct Tree;
namespace navigator {
struct RowIndex;
}

// What drawing one navigator row reports.
using RowFlags = std::uint32_t;
inline constexpr RowFlags kRowClicked = 0x100;  // the row's label was clicked
inline constexpr RowFlags kRowExpanded = 1;     // the row was just expanded

// The panel part of a node.
class NodeView {
public:
    virtual ~NodeView() = default;
    // Sends the node's load requests; most types load nothing themselves.
    virtual void fetch() {}
    // Takes the load reply; true when children were built.
    virtual bool poll_fetch() { return false; }
    // The node's own central panel.
    virtual void show(Tree& tree, const info_rows::Language& lang);
    // Tab strips and side parts above the panel.
    virtual void show_side(Tree& tree, const info_rows::Language& lang);
};

class Node : public NodeView {
public:
    explicit Node(NodeHeader&& header);
    ~Node() override;
    Node(const Node&) = delete;
    Node& operator=(const Node&) = delete;

    const NodeHeader& header() const { return header_; }
    NodeHeader& header_mut() { return header_; }

    NodeId id() const { return header_.node_id; }
    std::uint64_t oid() const { return header_.node_id.oid; }
    // Current name: the edit copy's while the node is being edited.
    const std::string& name() const { return header_.info.current().name; }
    // Kind glyph, a blank, the current name.
    std::string label() const { return label_for(name()); }
    // The label as it reads with `name` in place of the current name: what
    // is drawn every frame builds it from the name as far as a view shows it
    // (ui::shown_line), never copying a name of megabytes whole.
    virtual std::string label_for(std::string_view name) const;
    std::pair<std::string, std::uint64_t> name_oid() const { return {name(), oid()}; }
    // The stored comment: an edit in progress does not show here.
    const std::string& comment() const { return header_.info.stored().comment; }
    // The block of the agent's own tree store.
    agent::ConnStr conn_str() const;

    // The children that the navigator, the walks and the tables see.
    virtual const NodeList& children() const { return header_.children; }
    // Whether the children are this node's own subtree. A role lists the
    // roles it is a member of, nodes that live elsewhere in the tree and may
    // lead back to it: the tree walks do not follow them.
    virtual bool owns_children() const { return true; }
    virtual void set_cluster_parent(NodeWeak) {}
    virtual std::optional<NodeId> cluster_parent_id() const { return std::nullopt; }
    virtual std::optional<NodeId> host_parent_id() const { return std::nullopt; }
    // Appends, then keeps the children stably sorted by current name, byte order.
    virtual void add_child(NodeRef child);
    // Adds the children in their order as add_child would one by one; kinds
    // that file their children elsewhere take them one by one, the others
    // sort once.
    virtual void add_children(NodeList children);
    virtual void remove_child(const NodeId& id) { header_.remove_child(id); }

    // Whether a node below this one (never this one itself) has the identity.
    bool contains(const NodeId& id) const;
    // Reloads and opens this node and everything below it.
    virtual void expand_all();
    // Closes every node below that does not lead to `id`; the node with `id`
    // itself is closed too, only its ancestors stay open.
    void collapse_except(const NodeId& id);

    // Drawing: filled in by the navigator, the panel frame, the child tables
    // and the space chart; the defaults draw nothing.
    virtual RowFlags show_row(const NodeId& parent, Tree& tree, const NodeWeak& self, bool not_current,
                              const info_rows::Language& lang) const;
    // The rows of the children inside an open row's body; `can_target` is the
    // row's own offer as a move target, handed to every child row.
    virtual void show_children(Tree& tree, bool can_target, const info_rows::Language& lang) const;
    virtual void show_add_dialog(Tree& tree, const info_rows::Language& lang) const;
    virtual void show_delete_dialog(const NodeId& parent, const info_rows::Language& lang) const;
    // Draws nothing unless `is_selected`: the buttons belong to the current row.
    virtual void show_row_buttons(const NodeId& parent, Tree& tree, bool is_selected,
                                  const info_rows::Language& lang) const;
    virtual void show_panel(Tree& tree, const info_rows::Language& lang);
    virtual void show_header(Tree& tree, const info_rows::Language& lang);
    virtual void show_table(Tree& tree, const info_rows::Language& lang);
    virtual void show_space_chart();

    // Tree edit requests to the agent's own tree store. New, move and delete
    // wait in the Agent's pending tree actions; an update waits in the header.
    void request_new(NodeType kind) const;
    void request_move(const NodeId& old_parent, const NodeId& new_parent) const;
    void request_del(const NodeId& parent) const;
    void request_update();

    // The node's own record as JSON text, sent as "info" of an update.
    virtual std::optional<std::string> info_json() const { return std::nullopt; }
    virtual const net::AddressCell& addr() const { return header_.addr; }
    const agent::AgentHandle& agent() const { return header_.agent; }
    std::optional<net::RepaintContext> repaint_ctx() const;

    // Starts the node's panel requests.
    virtual void refresh() {}
    // The operator just expanded the node's row in the navigator. A node
    // whose refresh sends nothing may still want its data then.
    virtual void row_expanded() { refresh(); }
    // A host also asks for its agent's status; then `reload`.
    void request_status();
    // Fresh data unless the node is expanded in the navigator.
    virtual void reload();
    virtual void poll_panel() {}
    virtual void poll_tree() {}
    // Whether the kind polls in the children loop at all, and whether this
    // node has a request there that a poll could still take. A long list
    // polls its rows out of view only when both hold.
    virtual bool has_tree_poll() const { return false; }
    virtual bool has_tree_request() const { return false; }

    bool is_init() const { return header_.init; }
    void set_init() const { header_.init = true; }
    void reset_init() const { header_.init = false; }

    virtual std::string debug_text() const;

    // Drops the node's child references; the children it alone held go at
    // once, their own subtrees with them, without recursing.
    void drop_children();

protected:
    // Moves the child references this node owns into `out`, those whose node
    // it alone owns; the others are dropped on the spot.
    virtual void take_owned_children(NodeList& out);
    // Empties `from` that way into `out`. A tree being released is mostly
    // held by its node index as well, and collecting every shared child
    // first would grow `out` for nothing.
    static void hand_over(NodeList& from, NodeList& out);
    // Drops the references in `list` without recursing down the tree: a node
    // whose last reference goes first hands its children to the list. A
    // deep chain of groups would otherwise overflow the stack when released.
    static void release_owned(NodeList& list);

    NodeHeader header_;

private:
    // The children loop's index of a long list of children, made on first use.
    mutable std::unique_ptr<navigator::RowIndex> row_index_;
};

}  // namespace velk::tree
