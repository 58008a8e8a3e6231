// The plan cache readers on arbitrary reply bodies: the totals and the plans
// with their map and filter. Each gives a value or an error with a text; the
// map holds one plan per id in ascending order; the filtered rows are an
// ordered subset. The wait profile is read and built by the profiling code,
// which its own target covers.
#include "fuzz_support.h"
#include "tree/instance/cache/cache.h"
#include "tree/instance/cache/records.h"

#include <cstdint>
#include <memory>
#include <set>
#include <string_view>

using namespace velk::tree::instance::cache;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const bool ready = (velk::fuzz::quiet_log(), velk::fuzz::offline(), true);
    (void)ready;
    const std::string_view body = velk::fuzz::as_text(data, size);
    auto agent = std::make_shared<velk::agent::Agent>();

    const auto totals = decode_cache_info(*agent, body);
    velk::fuzz::check_outcome(totals);

    auto plans = decode_plans_info(body);
    velk::fuzz::check_outcome(plans);
    if (plans) {
        std::set<std::int64_t> ids;
        for (const PlanInfo& p : *plans) ids.insert(p.query_id);
        CacheState state(agent, velk::net::make_address("h", 5432));
        state.set_plans(build_plan_map(std::move(*plans)));
        VELK_FUZZ_CHECK(state.plan_map.size() == ids.size());
        VELK_FUZZ_CHECK(state.plan_rows().size() == ids.size());
        bool first = true;
        std::int64_t last = 0;
        for (const auto& plan : state.plan_rows()) {
            VELK_FUZZ_CHECK(first || plan->query_id > last);
            VELK_FUZZ_CHECK(!plan->query_id_text.empty());
            last = plan->query_id;
            first = false;
        }
        state.plan_filter.query = std::string(body.substr(0, size % 3));
        state.plan_filter.query_id_text = std::string(body.substr(size % 5, 1));
        std::uint32_t previous = 0;
        first = true;
        for (std::uint32_t i : state.kept_rows()) {
            VELK_FUZZ_CHECK(i < state.plan_rows().size() && (first || i > previous));
            VELK_FUZZ_CHECK(plan_row_matches(*state.plan_rows()[i], state.plan_filter));
            previous = i;
            first = false;
        }
        for (const auto& plan : state.plan_rows()) {
            const auto cells = plan_info_cells(*plan);
            VELK_FUZZ_CHECK(cells[10].text.ends_with(" LOC"));
        }
    }
    return 0;
}
