#include "tree/instance/instance.h"

#include <fmt/format.h>

namespace velk::tree::instance {

namespace {

std::optional<NodeId> live_id(const NodeWeak& link) {
    if (const NodeRef node = link.lock()) return node->id();
    return std::nullopt;
}

}  // namespace

Instance::Instance(NodeHeader&& header, InstanceInfo info, NodeWeak host, NodeWeak cluster)
    : Node(std::move(header)),
      instance_info(std::move(info)),
      host_parent(std::move(host)),
      cluster_parent(std::move(cluster)) {
    std::string host_text;
    if (const NodeRef parent = host_parent.lock()) host_text = parent->addr()->host;
    own_addr = net::make_address(std::move(host_text), instance_info.stored().port);
}

void Instance::set_cluster_parent(NodeWeak cluster) {
    cluster_parent = std::move(cluster);
    cluster_choice.reset();
}

std::optional<NodeId> Instance::cluster_parent_id() const { return live_id(cluster_parent); }
std::optional<NodeId> Instance::host_parent_id() const { return live_id(host_parent); }

std::string Instance::debug_text() const {
    return fmt::format("{}\nInstance {{ info: {}, addr: {}:{} }}", header_.debug_text(),
                       instance_info.current().to_json(), own_addr->host, own_addr->port);
}

}  // namespace velk::tree::instance
