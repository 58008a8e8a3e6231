// The "active-sessions" list reader and the lock graph over whatever reads:
// every graph node is a session pid of the list, a blocker named by one, or
// "Locks", and every child link has its parent link back.
#include "json/reader.h"
#include "tree/instance/database/sessions/lock_graph.h"

#include <cstdint>
#include <cstdlib>
#include <set>
#include <string_view>

using namespace velk::tree::instance::database::sessions;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    auto doc = velk::json::Document::parse(std::string_view(reinterpret_cast<const char*>(data), size));
    if (!doc) return 0;
    auto list = read_lock_list(doc->root());
    if (!list) {
        if (list.error().text.empty()) std::abort();
        return 0;
    }
    ProcessMap map;
    std::set<std::uint64_t> known{0};
    for (const Process& p : *list) {
        map[p.pid] = std::make_shared<Process>(p);
        known.insert(p.pid);
        known.insert(p.blocking_pids.begin(), p.blocking_pids.end());
    }
    velk::graph_view::GraphView view = build_lock_graph(*list, map);
    for (const auto& [id, node] : view.nodes) {
        if (!known.contains(id) || node->id != id) std::abort();
        for (const auto& [cid, child] : node->children)
            if (!child->parents.contains(id)) std::abort();
    }
    return 0;
}
