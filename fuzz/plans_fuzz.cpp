// Feeds arbitrary bytes to the EXPLAIN reader, builds the graph of every
// document read and checks its links, and reads the bytes as heat settings.
#include "tree/instance/database/plans/explain.h"
#include "tree/instance/database/plans/graph.h"
#include "tree/instance/database/plans/heat.h"
#include "tree/instance/database/plans/state.h"

#include <cstdint>
#include <cstdlib>
#include <string_view>

using namespace velk::tree::instance::database::plans;

namespace {

// Counts the plan itself plus everything below it, so a leaf gives 1 and a root with two leaf
// children gives 3. The figure comes from the parsed plan alone, which lets it be held against the
// size of the built graph.
std::size_t count_nodes(const Plan& p) {
    std::size_t n = 1;
    for (const Plan& c : p.plans) n += count_nodes(c);
    return n;
}

void check(bool ok) {
    if (!ok) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    auto docs = read_explain_documents(text);
    if (!docs) {
        check(!docs.error().text.empty());
    } else {
        PlansState state;
        history_push(state, PlanHistoryEntry{});
        state.history[0].heat->fields[HeatMetric::TotalCost] = {true, HeatMetric::TotalCost, {0, 0}, {0, 0}};
        for (const Explain& doc : *docs) {
            // One state serves all documents, so the size check also fails if nodes of the
            // previous document stay in the graph.
            build_plan_graph(state, doc);
            const auto& nodes = state.plan_graph.nodes;
            check(nodes.size() == count_nodes(doc.plan));
            std::uint64_t expected = 0;
            for (const auto& [id, node] : nodes) {
                // Walking the map must meet ids 0, 1, 2 and so on without a gap.
                check(id == expected++ && node->id == id);
                check(node->parents.size() == (id == 0 ? 0u : 1u));
                for (const auto& [child_id, child] : node->children) {
                    // A child id above its parent's rules out self links and cycles: 0 to 2
                    // passes, 2 to 0 aborts.
                    check(child && child->id == child_id && child_id > id);
                    check(child->parents.contains(id));
                }
                check(node->payload_as<PlanPayload>()->plan.heat_ranges == state.history[0].heat);
            }
        }
    }
    // The same bytes go to the heat reader whether or not they read as plans.
    auto heat = read_heat_text(text);
    if (!heat) check(!heat.error().text.empty());
    return 0;
}
