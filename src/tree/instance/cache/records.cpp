/*
 * Turns the agent's two cache replies into records and prepares them for the table. Each body is
 * checked and decoded into a list that is either complete or an error, with the failure logged
 * here before it is returned. The plans then pass through `build_plan_map`, which orders them and
 * fills in the id text that the row cells and the filter both depend on.
 */
#include "tree/instance/cache/records.h"

#include "agent/decode.h"
#include "info_rows/value_text.h"
#include "json/reader.h"
#include "log/log.h"

#include <fmt/format.h>

#include <algorithm>

namespace velk::tree::instance::cache {

namespace {

// The thirteen fields are listed in the order of the array form, where position alone tells them
// apart, so moving a line changes how such a reply is read. A new field also needs the count in
// the error text raised.
std::optional<json::Error> read_plan(json::Value v, PlanInfo& p) {
    return json::read_record(
        v, {"struct PlanInfo with 13 elements"}, json::also(json::field("query_id", p.query_id), "queryid"),
        json::field("query", p.query), json::field("size", p.size), json::field("plan_time", p.plan_time),
        json::field("cost", p.cost), json::field("reads", p.reads), json::field("executes", p.executes),
        json::field("total_exec_time", p.total_exec_time), json::field("min_exec_time", p.min_exec_time),
        json::field("max_exec_time", p.max_exec_time), json::field("mean_exec_time", p.mean_exec_time),
        json::also(json::field("dbname", p.dbname), "datname"), json::field("db_oid", p.db_oid));
}

std::optional<json::Error> read_totals(json::Value v, CacheInfo& c) {
    return json::read_record(v, {"struct CacheInfo with 7 elements"}, json::field("total_cache_size", c.total_cache_size),
                             json::field("free_cache_size", c.free_cache_size), json::field("count", c.count),
                             json::field("total_plan_size", c.total_plan_size),
                             json::field("min_plan_size", c.min_plan_size),
                             json::field("max_plan_size", c.max_plan_size),
                             json::field("mean_plan_size", c.mean_plan_size));
}

// `read` fills one T and returns an error or nothing. The first error returns at once and drops
// the elements already read, so callers never see a partial list.
template <class T, class Read>
json::Result<std::vector<T>> read_list(json::Value value, Read read) {
    simdjson::dom::array array;
    if (value.get_array().get(array)) return std::unexpected(json::invalid_type(value, "a sequence"));
    std::vector<T> out;
    // Only a capacity hint; the loop itself decides how many elements are read.
    out.reserve(array.size());
    for (json::Value element : array) {
        // Declared inside the loop so that each element starts from the default values and takes
        // nothing over from the one before.
        T item;
        if (auto e = read(element, item)) return std::unexpected(std::move(*e));
        out.push_back(std::move(item));
    }
    return out;
}

}  // namespace

json::Result<PlansList> read_plans_list(json::Value value) { return read_list<PlanInfo>(value, read_plan); }

json::Result<std::vector<CacheInfo>> read_cache_info_list(json::Value value) {
    return read_list<CacheInfo>(value, read_totals);
}

json::Result<std::optional<CacheInfo>> decode_cache_info(agent::Agent& agent, std::string_view body) {
    std::optional<CacheInfo> first;
    auto error = agent::decode_body(&agent, agent::OnCode::EndSession, body,
                                    [&](const json::Value& output) -> std::optional<json::Error> {
                                        auto list = read_cache_info_list(output);
                                        if (!list) return list.error();
                                        // Every element has been decoded by now, so a malformed
                                        // second one fails the reply although only the first is
                                        // kept. An empty list is a success that leaves `first`
                                        // without a value, which callers must tell apart from an
                                        // error.
                                        if (!list->empty()) first = list->front();
                                        return std::nullopt;
                                    });
    if (error) {
        log::error("velk::agent", "Vec<velk::tree::instance::cache::CacheInfo>: parse error: {}", error->text);
        return std::unexpected(std::move(*error));
    }
    return first;
}

json::Result<PlansList> decode_plans_info(std::string_view body) {
    // The code first, then the body once more as an object whose only member
    // read is "output", so a repeated "output" is refused as well.
    auto error = agent::decode_body(nullptr, agent::OnCode::OutputOnly, body,
                                    [](const json::Value&) -> std::optional<json::Error> { return std::nullopt; });
    PlansList plans;
    if (!error) {
        // The document must outlive the reading of its values. The finished list owns its strings,
        // so it can be returned after the document is gone.
        auto doc = json::Document::parse(body);
        if (!doc) {
            error = doc.error();
        } else {
            error = json::read_record(doc->root(), {"struct ParsedStruct with 1 element", false},
                                      json::field_with("output", [&](json::Value v) -> std::optional<json::Error> {
                                          auto list = read_plans_list(v);
                                          if (!list) return list.error();
                                          plans = std::move(*list);
                                          return std::nullopt;
                                      }));
        }
    }
    // Failures of the code check, the second parse and the list all meet here, so each is logged
    // once.
    if (error) {
        log::error(kCacheTarget, "PlansList: parse error: {}", error->text);
        return std::unexpected(std::move(*error));
    }
    return plans;
}

PlanMap build_plan_map(PlansList plans) {
    PlanMap map;
    for (PlanInfo& plan : plans) {
        // The filter searches this text and the first column shows it, so a plan that skipped this
        // step would have a blank id and match no id filter.
        plan.query_id_text = fmt::format("{}", plan.query_id);
        // The key is copied out before the plan is moved into its shared object.
        const std::int64_t id = plan.query_id;
        // Each call makes new shared objects, so a weak reference to a plan from an earlier map
        // expires once that map and the rows made from it are gone, even if the same id comes
        // back.
        map.insert_or_assign(id, std::make_shared<PlanInfo>(std::move(plan)));
    }
    return map;
}

std::size_t line_count(std::string_view text) {
    const auto breaks = static_cast<std::size_t>(std::count(text.begin(), text.end(), '\n'));
    // "a\nb" has one break and an open last line, giving 2; "a\nb\n" has two breaks and nothing
    // after them, also 2. An empty text gives 0 and "\n" gives 1.
    return breaks + (!text.empty() && text.back() != '\n' ? 1 : 0);
}

// The order is fixed by the table, which addresses cells by index and puts its filter boxes at 0
// and 10. The last cell shows the number of lines, not the query, while its filter searches the
// full text.
std::array<info_rows::Cell, 11> plan_info_cells(const PlanInfo& p) {
    const auto u = [](std::uint64_t v) { return fmt::format("{}", v); };
    return {{{p.query_id_text, "query_id"},
             {u(p.size), "size"},
             {u(p.plan_time), "plan_time"},
             {info_rows::f32_text(p.cost), "cost"},
             {u(p.reads), "reads"},
             {u(p.executes), "executes"},
             {u(p.total_exec_time), "total_exec_time"},
             {u(p.min_exec_time), "min_exec_time"},
             {u(p.max_exec_time), "max_exec_time"},
             {u(p.mean_exec_time), "mean_exec_time"},
             {fmt::format("{} LOC", line_count(p.query)), "query"}}};
}

bool plan_row_matches(const PlanInfo& plan, const PlanInfo& filter) {
    // Both conditions must hold, and an empty filter text is found in any string. The id filter
    // "42" keeps 42, 1420 and -42; the query filter "select" does not find "SELECT".
    return plan.query_id_text.find(filter.query_id_text) != std::string::npos &&
           plan.query.find(filter.query) != std::string::npos;
}

// Must test the same fields as `plan_row_matches`, or a filter could hide rows while being
// reported as unset.
bool plan_filter_set(const PlanInfo& filter) { return !filter.query_id_text.empty() || !filter.query.empty(); }

}  // namespace velk::tree::instance::cache
