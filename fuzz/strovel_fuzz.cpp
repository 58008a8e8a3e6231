// The strovel readers on arbitrary reply bodies: the "map" and "info"
// records, and a member update from every map that reads.
#include "fuzz_support.h"
#include "tree/cluster/strovel/strovel_cluster.h"
#include "tree/cluster/strovel/strovel_info.h"
#include "tree/cluster/strovel/strovel_map.h"

#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string_view>

using namespace velk::tree;
using namespace velk::tree::cluster::strovel;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const bool offline = (velk::fuzz::offline(), true);
    (void)offline;
    const std::string_view body(reinterpret_cast<const char*>(data), size);

    const auto info = read_info_text(body);
    if (!info && info.error().text.empty()) std::abort();

    const auto map = read_map_text(body);
    if (!map) {
        if (map.error().text.empty()) std::abort();
        return 0;
    }
    auto agent = std::make_shared<velk::agent::Agent>();
    auto node = std::make_shared<StrovelCluster>(
        NodeHeader({1, 0, 0, NodeType::Cluster}, "c", "", velk::net::make_address("h", 1), agent));
    strovel_update_members(*node, *map);
    // One member and one pool address per map node, and a leader only when it is a member.
    if (node->members.size() != map->nodes.size() || node->pool.ips.size() != map->nodes.size()) std::abort();
    if (node->pool.current != 0 || node->pool.attempts != 0) std::abort();
    if (const StrovelMember* leader = leader_member(*node); leader && leader->id != map->leader) std::abort();
    return 0;
}
