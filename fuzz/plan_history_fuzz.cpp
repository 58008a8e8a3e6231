// Feeds arbitrary bytes to the plan history file reader as a file's text;
// what reads must write back and read again to the same form, heat and
// compact output, and must load into a plans state with its graph built.
#include "fuzz_support.h"

#include "json/compact.h"
#include "json/reader.h"
#include "tree/instance/database/plans/graph.h"
#include "tree/instance/database/plans/history.h"
#include "tree/instance/database/plans/state.h"

#include <cmath>
#include <cstdint>
#include <string_view>

using namespace velk::tree::instance::database::plans;

namespace {

bool finite(const Heat& heat) {
    for (const auto& [metric, r] : heat.fields)
        for (double v : {r.actual.min, r.actual.max, r.display.min, r.display.max})
            if (!std::isfinite(v)) return false;
    return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const bool ready = [] {
        velk::fuzz::quiet_log();
        velk::fuzz::offline();
        return true;
    }();
    (void)ready;
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    auto saved = read_plan_history(text);
    if (!saved) {
        VELK_FUZZ_CHECK(!saved.error().text.empty());
        return 0;
    }
    // The compact output is itself canonical.
    auto output = velk::json::Document::parse(saved->output);
    VELK_FUZZ_CHECK(output.has_value());
    VELK_FUZZ_CHECK(velk::json::compact_sorted(output->root()) == saved->output);

    PlanHistoryEntry entry;
    entry.form = saved->form;
    entry.output = saved->output;
    *entry.heat = saved->heat;
    auto again = read_plan_history(plan_history_file_text(entry));
    VELK_FUZZ_CHECK(again.has_value());
    VELK_FUZZ_CHECK(again->form == saved->form);
    VELK_FUZZ_CHECK(again->output == saved->output);
    VELK_FUZZ_CHECK(again->documents.size() == saved->documents.size());
    if (finite(saved->heat)) VELK_FUZZ_CHECK(again->heat == saved->heat);

    PlansState state;
    history_push(state, std::move(entry));
    state.documents = std::move(saved->documents);
    if (!state.documents.empty()) {
        build_plan_graph(state, state.documents.front());
        VELK_FUZZ_CHECK(!state.plan_graph.nodes.empty());
    }
    apply_history_action(state, {HistoryAction::Kind::Select, 0});
    apply_history_action(state, {HistoryAction::Kind::Delete, 0});
    VELK_FUZZ_CHECK(state.history.empty() && !state.selected_entry && state.plan_graph.nodes.empty());
    return 0;
}
