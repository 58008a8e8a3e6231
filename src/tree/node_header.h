#pragma once
// The part every node type shares: identity, the editable descriptive record,
// the children, the navigator and panel flags, the address cell its requests
// use, its space figure, the shared Agent and the pending header update.
// Owned by its node; GUI thread only.
#include "agent/agent.h"
#include "agent/pending_request.h"
#include "json/value.h"
#include "net/repaint.h"
#include "net/socket_address.h"
#include "tree/boxed.h"
#include "tree/edit_copy.h"
#include "tree/header_info.h"
#include "tree/node_id.h"
#include "tree/space/space_chunk.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace velk::tree {

class Node;
using NodeRef = std::shared_ptr<Node>;
using NodeWeak = std::weak_ptr<Node>;
using NodeList = std::vector<NodeRef>;

// The navigator's open flag of a node, used as a bool. Every change of any
// node's flag counts once in `changes()`, so that a long list of rows can tell
// without visiting them that none of its rows was opened or closed since it
// last looked. GUI thread only, like the nodes.
class OpenFlag {
public:
    OpenFlag() = default;
    OpenFlag(bool open) : open_(open) {}  // NOLINT: a flag stands where a bool did
    OpenFlag(const OpenFlag&) = default;
    // A flag copied from another node's is a change like any other.
    OpenFlag& operator=(const OpenFlag& other) { return *this = other.open_; }
    OpenFlag& operator=(bool open) {
        if (open != open_) {
            open_ = open;
            ++changes_;
        }
        return *this;
    }
    operator bool() const { return open_; }  // NOLINT
    static std::uint64_t changes() { return changes_; }

private:
    bool open_ = false;
    static inline std::uint64_t changes_ = 0;
};

struct NodeHeader {
    NodeId node_id;
    EditCopy<HeaderInfo> info;
    NodeList children;
    // Made when something first edits it: the tree model leaves it empty.
    BoxedValue<GroupInfo> filter;
    // The two flags change while the node is only being read: the navigator
    // and the panel frame flip them through const access.
    mutable bool init = false;    // the panel data was asked for since the node was last selected
    mutable OpenFlag opened = false;  // expanded in the navigator
    net::AddressCell addr;
    space::SpaceChunk space_chunk;
    agent::AgentHandle agent;
    // Held apart: a node seldom has an update on its way.
    BoxedOptional<agent::PendingRequest> promise_update_info;

    // The default header: identity {0, 0, 0, unknown}, empty texts, and an
    // address cell and an Agent of its own. Builders swap in the shared Agent
    // before the node enters a tree.
    NodeHeader();
    // A header around a shared address cell and the shared Agent; the space
    // figure is named after the node.
    NodeHeader(NodeId id, std::string name, std::string comment, net::AddressCell addr, agent::AgentHandle agent);

    NodeHeader(NodeHeader&&) noexcept = default;
    NodeHeader& operator=(NodeHeader&&) noexcept = default;

    // Edit the current name or comment, starting the edit copy when there is none.
    void set_name(std::string name);
    void set_comment(std::string comment);

    // Removes every child whose identity is `id`, keeping the others' order.
    void remove_child(const NodeId& id);

    std::string debug_text() const;
};

// A whole header from one object that mixes the identity keys ("ty" also as
// the kind's position) with the descriptive ones; other keys belong to the
// enclosing record. Everything else comes from the default header, but for
// the Agent, which stays null until the reader's caller binds the shared one.
json::Result<NodeHeader> read_node_id_and_info(const json::Value& value);

// The same keys read into the identity and the record alone, for readers of
// long lists that make a node only for a row they do not already hold.
struct NodeRow {
    NodeId id;
    HeaderInfo info;
};
json::Result<NodeRow> read_node_row(const json::Value& value);
// The header read_node_id_and_info gives for the row.
NodeHeader header_of(NodeRow row);

// Recomputes the space totals below the header, children depth first: each
// node's figure ends up with its own sub-chunks plus its child nodes' totals.
void sum_space(NodeHeader& header);

// Takes the reply of the header's pending "node-tree-upd": the agent's record
// becomes the stored record and the edit ends. A failed update keeps the edit.
// Holds the header's Agent for writing; call it while no one else does.
std::optional<json::Error> decode_reply_header_info(NodeHeader& header, const net::RepaintContext& repaint);

}  // namespace velk::tree
