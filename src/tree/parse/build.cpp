#include "tree/parse/build.h"

#include "tree/cluster/patroni/patroni_cluster.h"
#include "tree/cluster/strovel/strovel_cluster.h"
#include "tree/cluster/unknown.h"
#include "tree/host/host.h"
#include "tree/instance/instance.h"

#include <fmt/format.h>

#include <algorithm>
#include <cctype>
#include <utility>
#include <vector>

namespace velk::tree::parse {

namespace {

constexpr std::uint16_t kDefaultPort = 3000;

// A row's node as parents are looked up: its identity, and the node itself
// beside it. The index entries under that identity always hold this same
// node (a later node with the identity comes from a row with the same id and
// replaces this entry too), so the lookups go straight to it.
struct Made {
    NodeId id;
    NodeRef node;
    GroupRef group;  // set when the node is in `group_index`: the root and the groups
    std::size_t instances = 0;  // instance rows naming it as their host parent
    // The host text of the node's address cell, which an instance under it
    // takes; the cell does not change while the tree is built.
    std::string addr_host;
};

Made made_from(const NodeId& id, NodeRef node, GroupRef group) {
    const net::AddressCell& cell = node->addr();
    std::string host = cell ? cell->host : std::string();
    return Made{id, std::move(node), std::move(group), 0, std::move(host)};
}

// Row id to the node made from it, for the rows that can be parents. Open
// addressing over a power-of-two table of slots into `made`: every instance
// looks up two parents, and a node-based map costs a chain of cache misses a
// lookup on a large tree.
class ParentRows {
public:
    void reserve(std::size_t rows) {
        made_.reserve(rows);
        if (slots_.size() < 2 * rows) rehash(rows);
    }
    // A repeated id takes the later row's node.
    void insert_or_assign(std::uint64_t id, Made made) {
        if (slots_.size() < 2 * (made_.size() + 1)) rehash(2 * made_.size() + 8);
        const std::size_t at = probe(id);
        if (slots_[at] != kEmpty) {
            made_[slots_[at]].second = std::move(made);
            return;
        }
        slots_[at] = std::uint32_t(made_.size());
        made_.emplace_back(id, std::move(made));
    }
    const Made* find(std::uint64_t id) const {
        if (slots_.empty()) return nullptr;
        const std::uint32_t slot = slots_[probe(id)];
        return slot == kEmpty ? nullptr : &made_[slot].second;
    }
    Made* find(std::uint64_t id) { return const_cast<Made*>(std::as_const(*this).find(id)); }

    template <class Visit>
    void for_each(Visit visit) {
        for (auto& [id, made] : made_) visit(made);
    }

private:
    static constexpr std::uint32_t kEmpty = ~std::uint32_t(0);

    // The slot holding `id`, else the empty one where it would go.
    std::size_t probe(std::uint64_t id) const {
        const std::size_t mask = slots_.size() - 1;
        std::size_t at = std::size_t((id * 0x9E3779B97F4A7C15ull) >> 32) & mask;
        while (slots_[at] != kEmpty && made_[slots_[at]].first != id) at = (at + 1) & mask;
        return at;
    }
    // At least twice as many slots as `rows`, the entries placed again.
    void rehash(std::size_t rows) {
        std::size_t size = 16;
        while (size < 2 * rows) size *= 2;
        slots_.assign(size, kEmpty);
        for (std::size_t i = 0; i < made_.size(); ++i) slots_[probe(made_[i].first)] = std::uint32_t(i);
    }

    std::vector<std::uint32_t> slots_;
    std::vector<std::pair<std::uint64_t, Made>> made_;
};

struct Builder {
    Tree& tree;
    // Row id to the node made from it; the root under 0. Groups, hosts and
    // clusters only: instances are nobody's parent.
    ParentRows parent_rows;
    // Instances under their cluster parent, in row order: each parent takes
    // its own at once when all are made, which sorts its list once instead of
    // once an instance.
    std::vector<std::pair<Node*, NodeRef>> cluster_children;

    const agent::AgentHandle& agent() const { return tree.agent; }
    net::AddressCell agent_cell() const { return net::make_address(agent()->host, agent()->port); }

    NodeHeader header(const NodeId& id, ParsedElement& row, net::AddressCell addr) const {
        return NodeHeader(id, std::move(row.name), row.comment ? std::move(*row.comment) : std::string(),
                          std::move(addr), agent());
    }

    NodeId row_id(const ParsedElement& row, NodeType ty) const { return {row.id, row.parent_id.value_or(0), 0, ty}; }

    const Made* made(std::optional<std::uint64_t> row_id) const {
        if (!row_id) return nullptr;
        return parent_rows.find(*row_id);
    }
    // The parent group of a group, host or cluster row.
    GroupRef parent_group(std::optional<std::uint64_t> row_id) const {
        const Made* row = made(row_id);
        return row ? row->group : nullptr;
    }
    // The host or cluster parent of an instance row: any kind of node. A
    // reference, not a copy: every copy of a handle is a locked instruction,
    // which waits for the stores of the node just made to drain.
    const NodeRef& parent_node(std::optional<std::uint64_t> row_id) const {
        static const NodeRef none;
        const Made* row = made(row_id);
        return row ? row->node : none;
    }
    // The host text an instance under the row takes; empty without one.
    const std::string& parent_host(std::optional<std::uint64_t> row_id) const {
        static const std::string none;
        const Made* row = made(row_id);
        return row ? row->addr_host : none;
    }

    // Rows mostly come in id order, and identities order by id first: the
    // end is then the right hint and the insert does not search.
    template <class Index, class Value>
    static void enter(Index& index, const NodeId& id, Value value) {
        index.insert_or_assign(index.end(), id, std::move(value));
    }

    void make_root(ParsedElement& row) {
        NodeHeader h = header(kRootId, row, agent_cell());
        h.init = true;
        h.opened = true;
        auto root = std::make_shared<group::Group>(std::move(h), agent::make_cell<NodeType>(NodeType::Root));
        parent_rows.insert_or_assign(0, made_from(kRootId, root, root));
        tree.group_index.insert_or_assign(kRootId, root);
        tree.root = root;
        tree.node_index.insert_or_assign(kRootId, std::move(root));
    }

    void make_group(ParsedElement& row) {
        const NodeId id = row_id(row, NodeType::Group);
        // A row naming itself as its parent would find itself: the group
        // would own itself and no walk over the tree would end.
        const bool names_itself = row.parent_id == row.id;
        auto node = std::make_shared<group::Group>(header(id, row, agent_cell()), tree.view_kind);
        parent_rows.insert_or_assign(row.id, made_from(id, node, node));
        enter(tree.node_index, id, node);
        enter(tree.group_index, id, node);
        GroupRef parent = names_itself ? nullptr : parent_group(row.parent_id);
        (parent ? parent : tree.root)->add_child(std::move(node));
    }

    void make_host(ParsedElement& row) {
        const NodeId id = row_id(row, NodeType::Host);
        host::HostInfo record;
        if (row.info) {
            record.dns_name = std::move(row.info->dns_name);
            record.os = std::move(row.info->os);
            record.port = row.info->port.value_or(kDefaultPort);
        }
        NodeHeader h = header(id, row, net::make_address(record.dns_name, record.port));
        std::string dns_name = record.dns_name;
        auto node = std::make_shared<host::Host>(std::move(h), std::move(record));
        parent_rows.insert_or_assign(row.id, made_from(id, node, nullptr));
        enter(tree.node_index, id, node);
        if (GroupRef parent = parent_group(row.parent_id)) parent->hosts.push_back(node);
        agent()->host_nodes->insert_or_assign(std::move(dns_name), std::move(node));
    }

    NodeRef make_cluster_node(NodeHeader h, Info& info) {
        switch (info.cluster.value_or(cluster::ClusterKind::Unknown)) {
            case cluster::ClusterKind::Patroni: {
                cluster::ClusterInfo record{cluster::ClusterKind::Patroni, {}};
                if (info.cluster_node_list)
                    for (auto& name : *info.cluster_node_list)
                        if (name) record.cluster_node_list.push_back(std::move(*name));
                std::string first = record.cluster_node_list.empty() ? "" : record.cluster_node_list.front();
                return std::make_shared<cluster::patroni::PatroniCluster>(
                    std::move(h), std::move(record), net::make_address(std::move(first), kDefaultPort));
            }
            case cluster::ClusterKind::Strovel: {
                const cluster::strovel::StrovelMapParsed map =
                    info.strovel_map ? std::move(*info.strovel_map) : cluster::strovel::StrovelMapParsed{};
                if (const auto leader = map.nodes.find(fmt::format("{}", map.leader)); leader != map.nodes.end())
                    h.addr = net::make_address(leader->second.ip, leader->second.api_port);
                auto node = std::make_shared<cluster::strovel::StrovelCluster>(std::move(h));
                cluster::strovel::strovel_update_members(*node, map);
                return node;
            }
            case cluster::ClusterKind::Unknown: break;
        }
        return std::make_shared<cluster::Unknown>(std::move(h));
    }

    void make_cluster(ParsedElement& row) {
        if (!row.info) return;
        const NodeId id = row_id(row, NodeType::Cluster);
        NodeRef node = make_cluster_node(header(id, row, agent_cell()), *row.info);
        parent_rows.insert_or_assign(row.id, made_from(id, node, nullptr));
        enter(tree.node_index, id, node);
        agent()->cluster_nodes->insert_or_assign(id, node);
        if (GroupRef parent = parent_group(row.parent_id)) parent->clusters.push_back(std::move(node));
    }

    // Takes the texts out of the row: it is dropped after the build.
    static instance::InstanceInfo instance_info(std::optional<Info>& info) {
        instance::InstanceInfo record;
        if (!info) return record;
        record.backups_dir = std::move(info->backups_dir);
        record.pgdata = std::move(info->pgdata);
        record.port = info->port.value_or(kDefaultPort);
        record.use_metrics = info->use_metrics;
        std::string role = std::move(info->role);
        std::ranges::transform(role, role.begin(), [](unsigned char c) { return char(std::tolower(c)); });
        record.role = role == "leader"    ? instance::InstanceRole::Leader
                      : role == "replica" ? instance::InstanceRole::Replica
                                          : instance::InstanceRole::Unknown;
        return record;
    }

    // Sizes each host parent's child list for its instances, so that it
    // grows once instead of a few times over.
    void reserve_instance_lists(const std::vector<ParsedElement*>& instances) {
        for (const ParsedElement* row : instances)
            if (row->parent_id)
                if (Made* parent = parent_rows.find(*row->parent_id)) ++parent->instances;
        parent_rows.for_each([](Made& made) {
            if (made.instances) {
                NodeList& list = made.node->header_mut().children;
                list.reserve(list.size() + made.instances);
            }
        });
    }

    void add_cluster_children() {
        std::ranges::stable_sort(cluster_children, std::less<>(), [](const auto& add) { return add.first; });
        for (auto run = cluster_children.begin(); run != cluster_children.end();) {
            Node* parent = run->first;
            NodeList children;
            for (; run != cluster_children.end() && run->first == parent; ++run) children.push_back(std::move(run->second));
            parent->add_children(std::move(children));
        }
        cluster_children.clear();
    }

    void make_instance(ParsedElement& row) {
        // The rows named as host and cluster parent may be of any kind: the
        // instance goes under whatever node was made from them.
        const NodeRef& host_parent = parent_node(row.parent_id);
        const NodeRef& cluster_parent = parent_node(row.cluster_parent_id);
        instance::InstanceInfo record = instance_info(row.info);
        const NodeId id{row.id, row.cluster_parent_id.value_or(0), row.id, NodeType::Instance};
        // The instance puts its own address cell into the header.
        NodeHeader h = header(id, row, nullptr);
        auto node = std::make_shared<instance::Instance>(std::move(h), std::move(record), host_parent, cluster_parent,
                                                         parent_host(row.parent_id));
        if (host_parent) host_parent->header_mut().children.push_back(node);
        if (cluster_parent) cluster_children.emplace_back(cluster_parent.get(), node);
        const NodeId entered = node->id();
        enter(tree.node_index, entered, std::move(node));
    }
};

// Frees the tree node by node in index order, each one's child lists dropped
// first: no node takes a subtree with it, so no list of nodes still to free
// grows, and memory goes back in about the order it was taken.
void release_nodes(Tree& tree) {
    tree.history.clear();
    tree.group_index.clear();
    tree.root.reset();
    for (auto& [id, node] : tree.node_index) {
        node->drop_children();
        node.reset();
    }
    tree.node_index.clear();
}

}  // namespace

void build_tree(Tree& tree, std::vector<ParsedElement> rows) {
    agent::AgentHandle agent = tree.agent;
    // Entries of an earlier tree would link the operator to nodes that are gone.
    agent->host_nodes->clear();
    agent->cluster_nodes->clear();
    release_nodes(tree);
    tree = Tree(agent);

    Builder b{tree, {}, {}};
    std::vector<ParsedElement*> groups, hosts, clusters, instances;
    for (ParsedElement& row : rows) {
        const std::string_view kind = row.node_type;
        if (kind == "root")
            b.make_root(row);
        else if (kind == "group")
            groups.push_back(&row);
        else if (kind == "host")
            hosts.push_back(&row);
        else if (kind == "cluster")
            clusters.push_back(&row);
        else if (kind == "instance")
            instances.push_back(&row);
    }
    // Only these rows can be parents; most rows of a large tree are instances.
    b.parent_rows.reserve(1 + groups.size() + hosts.size() + clusters.size());
    b.cluster_children.reserve(instances.size());
    for (ParsedElement* row : groups) b.make_group(*row);
    for (ParsedElement* row : hosts) b.make_host(*row);
    for (ParsedElement* row : clusters) b.make_cluster(*row);
    b.reserve_instance_lists(instances);
    for (ParsedElement* row : instances) b.make_instance(*row);
    b.add_cluster_children();

    tree.history.push_back(tree.root);
}

}  // namespace velk::tree::parse
