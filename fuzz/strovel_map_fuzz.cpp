// The strovel map readers (a tree row's "strovel_map" and a member's "map"
// reply) and the member update that follows a read map.
#include "fuzz_support.h"
#include "agent/agent.h"
#include "json/reader.h"
#include "tree/cluster/strovel/strovel_cluster.h"
#include "tree/cluster/strovel/strovel_map.h"

#include <memory>

using namespace velk;
using namespace velk::tree::cluster::strovel;

VELK_FUZZ_QUIET_OFFLINE_START()

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    auto doc = json::Document::parse(fuzz::as_text(data, size));
    if (!doc) return 0;
    StrovelNodeParsed member;
    fuzz::check_error(read_into(doc->root(), member));
    StrovelNodeKind kind{};
    fuzz::check_error(read_into(doc->root(), kind));
    StrovelMapParsed map;
    auto error = read_into(doc->root(), map);
    fuzz::check_error(error);
    if (error) return 0;
    // Keys are the map's own: every entry is readable by its key text.
    for (const auto& [key, node] : map.nodes) VELK_FUZZ_CHECK(map.nodes.count(key) == 1);

    tree::NodeHeader header;
    header.agent = std::make_shared<agent::Agent>();
    header.node_id = tree::NodeId{1, 0, 0, tree::NodeType::Cluster};
    auto cluster = std::make_shared<StrovelCluster>(std::move(header));
    strovel_update_members(*cluster, map);
    // Twice in a row gives the same members.
    const std::size_t first = cluster->children().size();
    strovel_update_members(*cluster, map);
    VELK_FUZZ_CHECK(cluster->children().size() == first);
    return 0;
}
