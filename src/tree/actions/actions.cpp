/*
 * Carries out on the local object tree the changes the agent has confirmed: creating, deleting and
 * moving nodes, and putting instances into or out of clusters. The poller collects answered
 * requests and passes each accepted output to apply_output, which reads the ids and calls the
 * matching function. Those functions keep the parents' children, node_index and, for groups,
 * group_index in step. A NodeId carries its parent's oid, so moving a node also means entering it
 * again under its changed id. An Outcome with a text is a failure; an empty one means done or
 * nothing to do.
 */
#include "tree/actions/actions.h"

#include "agent/decode.h"
#include "json/reader.h"
#include "log/log.h"
#include "tree/group/group.h"
#include "tree/host/host.h"
#include "tree/instance/instance.h"

#include <fmt/format.h>

#include <array>
#include <memory>
#include <utility>

namespace velk::tree::actions {

namespace {

constexpr std::string_view kTarget = "velk::tree::actions";

// Indexed by the numeric value of NodeType in debug_form, so the order here must follow the enum.
constexpr std::array<std::string_view, kNodeTypeCount> kDebugNames{
    "Unknown", "Root",     "Group", "Host",     "Cluster", "Instance",         "Database", "User",
    "Role",    "Schema",   "Folder", "DataType", "Index",   "MaterializedView", "Routine",  "Sequence",
    "Table",   "View",     "Column", "Constraint", "ForeignKey", "Trigger"};

// An unknown id gives null and leaves the index alone, where operator[] would insert an empty
// entry.
NodeRef find(const std::map<NodeId, NodeRef>& index, const NodeId& id) {
    const auto it = index.find(id);
    return it == index.end() ? nullptr : it->second;
}

// A member of "output" read with `read`; `missing` when it is absent.
template <class T, class Read>
std::expected<T, std::string> take(const json::Value& output, std::string_view key, std::string_view missing,
                                   Read&& read) {
    // An absent member reports the caller's `missing` text, while one that is present but
    // unreadable reports the reader's own error.
    const std::optional<json::Value> value = json::member(output, key);
    if (!value) return std::unexpected(std::string(missing));
    auto read_value = read(*value);
    if (!read_value) return std::unexpected(std::move(read_value.error().text));
    return std::move(*read_value);
}

std::expected<NodeId, std::string> take_id(const json::Value& output, std::string_view key,
                                           std::string_view missing) {
    return take<NodeId>(output, key, missing, [](const json::Value& v) { return NodeId::from_value(v); });
}

// Drops the registry entries that point at `node`; an entry that was
// replaced by another node under the same key stays.
template <class Registry>
void unregister(Registry& registry, const Node* node) {
    // Entries are matched by the node they lock to, so the caller must still hold the node alive
    // here; once it had expired, its entries would lock to null and match nothing.
    std::erase_if(registry, [node](const auto& entry) { return entry.second.lock().get() == node; });
}

}  // namespace

std::string debug_form(const NodeId& id) {
    const auto at = static_cast<std::size_t>(id.ty);
    // A type value beyond the table is printed as "Unknown" instead of being read out of range.
    const std::string_view ty = at < kDebugNames.size() ? kDebugNames[at] : "Unknown";
    return fmt::format("NodeId {{ oid: {}, parent_oid: {}, instance_oid: {}, ty: {} }}", id.oid, id.parent_oid,
                       id.instance_oid, ty);
}

Outcome apply_tree_action(Tree& tree, std::string_view body) {
    auto doc = json::Document::parse(body);
    if (!doc) return std::move(doc.error().text);
    const json::Value root = doc->root();
    // A body that parses but is not an object gets the same error as an object without "output".
    if (!root.is_object()) return std::string("no output");
    const std::optional<json::Value> output = json::member(root, "output");
    if (!output) return std::string("no output");
    return apply_output(tree, *output);
}

Outcome apply_output(Tree& tree, const json::Value& output) {
    const std::optional<json::Value> action_value = json::member(output, "action");
    if (!action_value) return std::string("no action");
    // A missing action is an error, but one that is not a string is passed over, like an unknown
    // action name at the end.
    if (!action_value->is_string()) return std::nullopt;
    auto action_text = json::read_string(*action_value);
    if (!action_text) return std::nullopt;
    const std::string& action = *action_text;

    if (action == "node-tree-new") {
        auto parent = take_id(output, "parent", "no parent");
        if (!parent) return std::move(parent.error());
        auto oid = take<std::uint64_t>(output, "id", "no_id", [](const json::Value& v) { return json::read_u64(v); });
        if (!oid) return std::move(oid.error());
        auto ty = take<NodeType>(output, "node_type", "no_ty",
                                 [](const json::Value& v) { return node_type_from_value(v); });
        if (!ty) return std::move(ty.error());
        // The agent sends only the new node's own oid and type; the rest comes from the parent. An
        // instance is its own instance: oid 12 under a host with oid 3 becomes {12, 3, 12,
        // Instance}. Another type takes over the parent's instance_oid.
        const NodeId created{*oid, parent->oid, *ty == NodeType::Instance ? *oid : parent->instance_oid, *ty};
        return add_node(tree, created, *parent);
    }
    if (action == "node-tree-del") {
        // Both ids are read before anything is changed, so a reply lacking one of them leaves the
        // tree as it was. The move and cluster actions below do the same.
        auto parent = take_id(output, "parent", "no parent");
        if (!parent) return std::move(parent.error());
        auto current = take_id(output, "current", "no_id");
        if (!current) return std::move(current.error());
        delete_node(tree, *current, *parent);
        return std::nullopt;
    }
    if (action == "node-tree-move") {
        auto current = take_id(output, "current", "no_id");
        if (!current) return std::move(current.error());
        auto old_parent = take_id(output, "old_parent", "no_id");
        if (!old_parent) return std::move(old_parent.error());
        auto new_parent = take_id(output, "new_parent", "no_id");
        if (!new_parent) return std::move(new_parent.error());
        return move_node(tree, *current, *old_parent, *new_parent);
    }
    if (action == "node-tree-update-cluster") {
        auto cluster = take_id(output, "cluster", "no cluster id");
        if (!cluster) return std::move(cluster.error());
        auto instance = take_id(output, "instance", "no instance id");
        if (!instance) return std::move(instance.error());
        return update_cluster(tree.node_index, *instance, *cluster);
    }
    if (action == "node-tree-unset-cluster") {
        auto instance = take_id(output, "instance", "no instance id");
        if (!instance) return std::move(instance.error());
        return update_cluster(tree.node_index, *instance, std::nullopt);
    }
    // An action name not handled above is only logged and counts as done.
    log::debug(kTarget, "Other tree action: {}", action);
    return std::nullopt;
}

Outcome add_node(Tree& tree, const NodeId& created, const NodeId& parent_id) {
    log::warn(kTarget, "parent ID: {}", debug_form(parent_id));

    // Only instances under a host or a cluster take this branch. Anything else needs its parent in
    // group_index, so an instance under a known group ends at "not capable type".
    if (created.ty == NodeType::Instance &&
        (parent_id.ty == NodeType::Host || parent_id.ty == NodeType::Cluster)) {
        const NodeRef parent = find(tree.node_index, parent_id);
        // An unknown parent adds nothing and reports no error; the group lookup below does the
        // same.
        if (!parent) return std::nullopt;
        // A cell of its own, starting from the parent's address: a later
        // change of this instance's address (a strovel member's) must not
        // move its host or cluster with it.
        NodeHeader header(created, "NEW INSTANCE", "", std::make_shared<net::SocketAddress>(*parent->addr()),
                          tree.agent);
        header.set_name("NEW INSTANCE");
        const bool under_host = parent_id.ty == NodeType::Host;
        // Exactly one of the two parent links is set, by the parent's type. delete_node later asks
        // the node for both parents to learn whose children it has to leave.
        auto node = std::make_shared<instance::Instance>(std::move(header), instance::InstanceInfo{},
                                                         under_host ? NodeWeak(parent) : NodeWeak(),
                                                         under_host ? NodeWeak() : NodeWeak(parent));
        parent->add_child(node);
        tree.select_node(node);
        // The move comes last because the calls before it still need the pointer.
        tree.node_index[created] = std::move(node);
        return std::nullopt;
    }

    // Looked up here and not in node_index because the code below needs the Group type itself, for
    // its `hosts` list.
    const auto found = tree.group_index.find(parent_id);
    if (found == tree.group_index.end()) return std::nullopt;
    const GroupRef parent = found->second;
    log::warn(kTarget, "parent ID FOUND!");
    auto own_cell = [&] { return std::make_shared<net::SocketAddress>(*parent->header().addr); };

    switch (created.ty) {
        case NodeType::Group: {
            NodeHeader header(created, "NEW NODE", "", own_cell(), tree.agent);
            header.set_name("NEW GROUP");
            auto node = std::make_shared<group::Group>(std::move(header), agent::make_cell<NodeType>(NodeType::Group));
            parent->add_child(node);
            // A group goes into both indexes: node_index for general lookups, and group_index so
            // that it can be the parent of nodes created later.
            tree.node_index[created] = node;
            tree.select_node(node);
            tree.group_index[created] = std::move(node);
            return std::nullopt;
        }
        case NodeType::Host: {
            NodeHeader header(created, "NEW NODE", "", own_cell(), tree.agent);
            header.set_name("NEW HOST");
            auto node = std::make_shared<host::Host>(std::move(header), host::HostInfo{});
            // Registered in host_nodes once a confirmed update gives it a DNS name.
            node->self = node;
            parent->hosts.push_back(node);
            tree.node_index[created] = node;
            tree.select_node(node);
            return std::nullopt;
        }
        // A cluster under a group is accepted without making a node, whereas the types below are
        // refused with an error.
        case NodeType::Cluster: return std::nullopt;
        default: return std::string("not capable type");
    }
}

void delete_node(Tree& tree, const NodeId& current_id, const NodeId& parent_id) {
    // Held to the end of the function: the removals below may drop the other references to the
    // node, and the registries are searched by its address afterwards.
    const NodeRef current = find(tree.node_index, current_id);
    // The root is reached through tree.root, so this case does not depend on node_index.
    if (parent_id == kRootId) {
        tree.select_node(tree.root);
        tree.root->remove_child(current_id);
    } else if (const NodeRef parent = find(tree.node_index, parent_id)) {
        // The selection goes to the parent before the child is removed, so that it does not stay
        // on a node that is going away.
        tree.select_node(parent);
        if (current && current->id().ty == NodeType::Instance) {
            // An instance leaves its host and its cluster, whatever parent the reply names.
            for (const auto& link : {current->host_parent_id(), current->cluster_parent_id()})
                if (link)
                    if (const NodeRef holder = find(tree.node_index, *link)) holder->remove_child(current_id);
        } else {
            parent->remove_child(current_id);
        }
    }
    // The indexes are cleaned even when the node or its parent was not found; erasing an absent
    // key does nothing.
    if (current_id.ty == NodeType::Group) tree.group_index.erase(current_id);
    tree.node_index.erase(current_id);
    if (current) {
        // host_nodes and cluster_nodes may be unset, hence the test before each is searched.
        if (current_id.ty == NodeType::Host && tree.agent->host_nodes) unregister(*tree.agent->host_nodes, current.get());
        if (current_id.ty == NodeType::Cluster && tree.agent->cluster_nodes)
            unregister(*tree.agent->cluster_nodes, current.get());
    }
}

Outcome move_node(Tree& tree, const NodeId& current_id, const NodeId& old_id, const NodeId& new_id) {
    // All three lookups come before the first change, so an unknown id returns an error with the
    // tree untouched.
    const NodeRef old_parent = find(tree.node_index, old_id);
    if (!old_parent) return std::string("no old parent");
    const NodeRef new_parent = find(tree.node_index, new_id);
    if (!new_parent) return std::string("no new parent");
    const NodeRef current = find(tree.node_index, current_id);
    if (!current) return std::string("no current");

    // Removal from the old parent and from the index goes by the old id, so both must happen
    // before parent_oid is rewritten.
    old_parent->remove_child(current_id);
    tree.node_index.erase(current_id);
    // Only parent_oid changes: {7, 2, 0, Group} moved under a node with oid 5 becomes {7, 5, 0,
    // Group}.
    current->header_mut().node_id.parent_oid = new_parent->id().oid;
    const NodeId moved = current->id();
    tree.select_node(current);
    tree.node_index[moved] = current;
    // A moved group keeps taking children: new ones are looked up under its new identity.
    if (const auto group = tree.group_index.find(current_id); group != tree.group_index.end()) {
        // The reference is moved out first because erasing the entry invalidates the iterator and
        // destroys what it holds.
        GroupRef kept = std::move(group->second);
        tree.group_index.erase(group);
        tree.group_index[moved] = std::move(kept);
    }
    new_parent->add_child(current);
    return std::nullopt;
}

Outcome update_cluster(std::map<NodeId, NodeRef>& index, const NodeId& instance_id,
                       const std::optional<NodeId>& cluster_id) {
    const NodeRef instance = find(index, instance_id);
    if (!instance) return std::string("no instance");
    // The old cluster is left first on a join as well as on a leave, so the instance is not listed
    // under two clusters. With no old cluster, or one not in the index, there is nothing to
    // remove.
    if (const auto old = instance->cluster_parent_id())
        if (const NodeRef old_cluster = find(index, *old)) old_cluster->remove_child(instance_id);
    if (!cluster_id) {
        instance->set_cluster_parent({});
        return std::nullopt;
    }
    const NodeRef cluster = find(index, *cluster_id);
    if (!cluster) {
        // The agent confirmed the leave: the instance must not keep pointing at its old cluster.
        instance->set_cluster_parent({});
        return std::string("no cluster");
    }
    // Membership is kept on both sides, in the cluster's children and in the instance's link, and
    // both must change together.
    cluster->add_child(instance);
    instance->set_cluster_parent(cluster);
    return std::nullopt;
}

bool poll_tree_actions(agent::Agent& agent, Tree& tree) {
    // Taken out of the list first, in the order of the list: applying one
    // may end the session, which writes to the Agent.
    std::vector<agent::PendingRequest> arrived;
    auto& pending = agent.pending_actions;
    for (auto it = pending.begin(); it != pending.end();) {
        if (it->poll()) {
            arrived.push_back(std::move(*it));
            // erase returns the element after the removed one, so the iterator is advanced by hand
            // only for requests still waiting.
            it = pending.erase(it);
        } else {
            ++it;
        }
    }
    for (agent::PendingRequest& request : arrived) {
        // Only requests whose poll already gave a reply are in `arrived`, so the result can be
        // dereferenced.
        const net::Reply& reply = *request.poll();
        std::optional<std::string> failure;
        // The checks go from the transport error to a body that is not text and then to the HTTP
        // status; the output is decoded only when all three pass.
        if (!reply) {
            failure = reply.error();
        } else if (!reply->text) {
            failure = std::string(agent::kNotUtf8);
        } else {
            log::debug(kTarget, "TREE ACTION: {}", *reply->text);
            if (reply->response.status != 200) {
                failure = fmt::format("{} {}", reply->response.status, reply->response.status_text);
            } else {
                // decode_body may itself enter a message when a non-zero code ends the session.
                // Comparing the counts keeps that failure from being entered twice: with 5
                // messages before and 6 after, `failure` stays empty.
                const std::size_t entries = agent.messages.size();
                // Filled from inside the callback, which itself reports no error to decode_body. A
                // tree change that fails is thus told apart from a reply that could not be
                // decoded, and is handled in its own branch below.
                Outcome applied;
                const auto decoded = agent::decode_body(&agent, agent::OnCode::EndSession, *reply->text,
                                                        [&](const json::Value& output) -> std::optional<json::Error> {
                                                            applied = apply_output(tree, output);
                                                            return std::nullopt;
                                                        });
                if (decoded) {
                    log::error("velk::tree", "TREE ACTION ERROR: {}", decoded->text);
                    // A non-zero code has been entered in the log by the session-ending path.
                    if (agent.messages.size() == entries) failure = decoded->text;
                } else if (applied) {
                    log::error("velk::tree", "TREE ACTION ERROR: {}", *applied);
                    failure = *applied;
                }
            }
        }
        if (!failure) continue;
        // Failures from decoding or applying were logged above, so only the transport, text and
        // status ones are logged here.
        if (!reply || !reply->text || reply->response.status != 200)
            log::error("velk::tree", "{} -> {}", request.name, *failure);
        agent.messages.push_back(agent::Message{fmt::format("{} -> {}", request.name, *failure), -1});
    }
    // Read after the replies were applied, so a request added to the list meanwhile counts as
    // waiting too.
    return !pending.empty();
}

}  // namespace velk::tree::actions
