/*
 * Builds node headers from JSON records, edits and prints them, and adds up their space figures.
 * `read_node_row` parses into a plain `NodeRow`, `header_of` wraps that in a header, and
 * `read_node_id_and_info` runs one after the other. Later `decode_reply_header_info` takes the
 * reply to an update and puts its record in place of the header's `info`.
 */
#include "tree/node_header.h"

#include "agent/decode.h"
#include "json/reader.h"
#include "tree/header_fields.h"
#include "tree/node.h"

#include <fmt/format.h>

#include <algorithm>

namespace velk::tree {

NodeHeader::NodeHeader() : addr(net::make_address()), agent(std::make_shared<agent::Agent>()) {}

NodeHeader::NodeHeader(NodeId id, std::string name, std::string comment, net::AddressCell address,
                       agent::AgentHandle shared_agent)
    : node_id(id),
      // Made in place: every node of a reload passes here, and each move of
      // its texts is a copy of their bytes.
      info(HeaderInfo{std::move(name), std::move(comment), std::nullopt}),
      addr(std::move(address)),
      agent(std::move(shared_agent)) {
    // `name` was moved from above, so the text is read back from `info`.
    space_chunk.name = info.stored().name;
}

// The change goes to the edit copy: `Node::name` shows it, while `Node::comment` keeps reading the
// stored record.
void NodeHeader::set_name(std::string name) { info.edit().name = std::move(name); }

void NodeHeader::set_comment(std::string comment) { info.edit().comment = std::move(comment); }

// Removes all children with this identity and keeps the order of the rest; without a match the
// list stays as it is. The references must not be null.
void NodeHeader::remove_child(const NodeId& id) {
    std::erase_if(children, [&](const NodeRef& child) { return child->id() == id; });
}

// `{:?}` quotes and escapes the texts, so a line break in a comment stays on one line. A null
// `addr` prints as ":0".
std::string NodeHeader::debug_text() const {
    const HeaderInfo& shown = info.current();
    return fmt::format(
        "NodeHeader {{ node_id: {}, name: {:?}, comment: {:?}, editing: {}, children: {}, init: {}, opened: {}, "
        "addr: {}:{}, update_pending: {} }}\n{}",
        node_id.to_json(), shown.name, shown.comment, info.is_editing(), children.size(), init, static_cast<bool>(opened),
        addr ? addr->host : std::string(), addr ? addr->port : 0, promise_update_info.has_value(),
        space_chunk.fmt());
}

json::Result<NodeHeader> read_node_id_and_info(const json::Value& value) {
    auto row = read_node_row(value);
    if (!row) return std::unexpected(std::move(row.error()));
    return header_of(std::move(*row));
}

// The agent stays null here. `Node::repaint_ctx` checks for that, but `conn_str` and the request
// methods dereference it, so it must be bound before they run.
NodeHeader header_of(NodeRow row) {
    // No Agent of its own: a list reply reads thousands of these, and the
    // instance binds its shared one to each row it keeps.
    NodeHeader header(row.id, std::string(), std::string(), net::make_address(), nullptr);
    header.info = EditCopy<HeaderInfo>(std::move(row.info));
    return header;
}

// The fields are read into locals, so a failed read hands out no half-filled row.
json::Result<NodeRow> read_node_row(const json::Value& value) {
    if (!value.is_object()) return std::unexpected(json::invalid_type(value, "struct NodeHeader"));
    NodeId id;
    HeaderInfo record;
    auto ty = json::field_with(
        "ty",
        [&id](json::Value v) -> std::optional<json::Error> {
            // An unknown kind ends the read with its error; an empty optional means success.
            auto kind = node_type_from_header_value(v);
            if (!kind) return kind.error();
            id.ty = *kind;
            return std::nullopt;
        },
        false);
    if (auto e = json::read_record(value, {"struct NodeHeader", false}, json::optional_field("oid", id.oid),
                                   json::optional_field("parent_oid", id.parent_oid),
                                   json::optional_field("instance_oid", id.instance_oid), ty,
                                   name_field(record.name), comment_field(record.comment),
                                   custom_info_field(record.custom_info)))
        return std::unexpected(*e);
    return NodeRow{id, std::move(record)};
}

// Works from the leaves up, since a parent needs its children's finished totals: children of 30
// and 12 add 42 to `children_size`. A role's memberships may lead back to it, so descending into
// them might never end; the role's own total still counts.
void sum_space(NodeHeader& header) {
    std::uint64_t total = 0;
    for (const NodeRef& child : header.children) {
        NodeHeader& below = child->header_mut();
        // A role's children are its memberships, counted where they stand.
        if (child->owns_children()) sum_space(below);
        total += below.space_chunk.total();
    }
    header.space_chunk.sum_sizes();
    header.space_chunk.children_size += total;
}

// Takes the reply to `Node::request_update`, which waits in `promise_update_info`.
std::optional<json::Error> decode_reply_header_info(NodeHeader& header, const net::RepaintContext& repaint) {
    // Keep the Agent alive on its own: the reader below replaces parts of the header.
    const agent::AgentHandle agent = header.agent;
    return agent::poll_reply(agent.get(), agent::OnCode::EndSession, repaint, header.promise_update_info,
                             "velk::tree::node::HeaderInfo",
                             [&header](const json::Value& output) -> std::optional<json::Error> {
                                 auto record = read_header_info(output);
                                 if (!record) return record.error();
                                 // Assigned only after the record parsed, so a malformed one
                                 // leaves `info` untouched. The whole `EditCopy` is replaced, and
                                 // the edit it held goes with it.
                                 header.info = EditCopy<HeaderInfo>(std::move(*record));
                                 return std::nullopt;
                             });
}

}  // namespace velk::tree
