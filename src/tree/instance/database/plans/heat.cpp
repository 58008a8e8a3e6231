/*
 * Keeps the heat of a plan: which figures are watched, over which spans, and the colour each node
 * gets from them. The shared state is the selected history entry's heat and the nodes of the plan
 * graph. heat_pick_metric and widen_heat_ranges take spans from the nodes' figures; apply_heat
 * then turns each figure into its share of the display span, averages the shares and writes the
 * colour into the node. Spans must therefore be up to date before apply_heat runs. The rest reads
 * and writes the heat as JSON, naming metrics through one table.
 */
#include "tree/instance/database/plans/heat.h"
#include "info_rows/value_text.h"

#include "json/reader.h"
#include "tree/instance/database/plans/graph.h"
#include "tree/instance/database/plans/labels.h"
#include "tree/instance/database/plans/plan.h"
#include "tree/instance/database/plans/state.h"

#include <algorithm>
#include <array>
#include <bit>
#include <charconv>
#include <cmath>
#include <utility>
#include <variant>
#include <vector>

namespace velk::tree::instance::database::plans {

namespace {

// Indexed by the value of HeatMetric, and the JSON form uses these names, so the order must follow
// the enumerators and a changed name makes texts written earlier unreadable.
constexpr std::string_view kNames[] = {
    "None",
    "ActualLoops",
    "ActualRows",
    "ActualStartupTime",
    "ActualTotalTime",
    "CacheEvictions",
    "CacheHits",
    "CacheMisses",
    "CacheOverflows",
    "DiskUsage",
    "ExactHeapBlocks",
    "HashBatches",
    "HashBuckets",
    "HashKeys",
    "HashaggBatches",
    "HeapFetches",
    "IoReadTime",
    "IoWriteTime",
    "LocalDirtiedBlocks",
    "LocalHitBlocks",
    "LocalReadBlocks",
    "LocalWrittenBlocks",
    "LossyHeapBlocks",
    "OriginalHashBatches",
    "OriginalHashBuckets",
    "PeakMemoryUsage",
    "PlanRows",
    "PlanWidth",
    "PlannedPartitions",
    "RowsRemovedByFilter",
    "RowsRemovedByIndexRecheck",
    "RowsRemovedByJoinFilter",
    "SharedDirtiedBlocks",
    "SharedHitBlocks",
    "SharedReadBlocks",
    "SharedWrittenBlocks",
    "SortSpaceUsed",
    "StartupCost",
    "SubplansRemoved",
    "TempIoReadTime",
    "TempIoWriteTime",
    "TempReadBlocks",
    "TempWrittenBlocks",
    "TotalCost",
    "TuplesDeleted",
    "TuplesInserted",
    "TuplesSkipped",
    "TuplesUpdated",
    "WalBytes",
    "WalFpi",
    "WalRecords",
    "WorkersLaunched",
    "WorkersPlanned",
};
// Catches a missing or surplus name, but not two names in the wrong order.
static_assert(std::size(kNames) == kHeatMetricCount);

// A figure the node lacks counts as 0, so one such node pulls the minimum of a range of positive
// figures down to 0.
double value_of(const std::optional<double>& v) { return v ? *v : 0.0; }
double value_of(const std::optional<std::uint64_t>& v) { return v ? static_cast<double>(*v) : 0.0; }

// The members of an object, the later of two equal keys winning, as a
// parsed map would hold them.
std::vector<std::pair<std::string_view, json::Value>> last_members(simdjson::dom::object object) {
    // The keys are views into the parsed document and the list must not outlive it. A repeated key
    // keeps its first place and takes the last value: a=1, b=2, a=3 gives a=3, b=2.
    std::vector<std::pair<std::string_view, json::Value>> out;
    out.reserve(object.size());
    for (auto [key, value] : object) {
        auto it = std::find_if(out.begin(), out.end(), [&](const auto& m) { return m.first == key; });
        if (it != out.end())
            it->second = value;
        else
            out.emplace_back(key, value);
    }
    return out;
}

std::optional<json::Value> find(const std::vector<std::pair<std::string_view, json::Value>>& members,
                                 std::string_view key) {
    for (const auto& [k, v] : members)
        if (k == key) return v;
    // Means the key is absent; a member that is present with a null value is returned as a value.
    return std::nullopt;
}

// The positional form: exactly `n` elements, else the record's length error.
std::optional<json::Error> check_length(simdjson::dom::array array, std::size_t n, std::string_view expecting) {
    // Has to pass before the callers index the array with at(). Too few and too many elements get
    // different texts.
    if (array.size() < n) return json::invalid_length(array.size(), expecting);
    if (array.size() > n) return json::invalid_length(array.size(), "fewer elements in array");
    return std::nullopt;
}

json::Result<double> read_bound(json::Value v) { return json::read_f64(v); }

// sRGB encoding of a linear intensity to a byte.
std::uint8_t srgb_byte_exact(float linear) {
    // The first test is a negation so that NaN ends up at 0 together with zero and negative
    // intensities. As an example, 0.5 encodes to about 0.7354, which times 255 is 187.5 and a
    // little, so the byte is 188.
    float encoded;
    if (!(linear > 0.0f))
        encoded = 0.0f;
    else if (linear <= 0.0031308f)
        encoded = 12.92f * linear;
    else if (linear <= 1.0f)
        encoded = 1.055f * std::pow(linear, 1.0f / 2.4f) - 0.055f;
    else
        encoded = 1.0f;
    return static_cast<std::uint8_t>(std::lround(std::clamp(encoded, 0.0f, 1.0f) * 255.0f));
}

// The same through a table: dragging a heat range recolours every node of
// a plan each frame, and three pow calls per node cost more than the rest.
// The encoding never falls as the intensity grows, so byte k starts at the
// least float whose exact encoding reaches k; those 255 starts are found
// once, by bisecting the bit patterns of the floats in [0, 1].
std::uint8_t srgb_byte(float linear) {
    // Built on the first call and kept for the life of the program. Entry 0 is a filler that the
    // lookup leaves out, since byte 0 needs no start.
    static const std::array<float, 256> starts = [] {
        std::array<float, 256> out{};
        // Non-negative floats sort in the same order as their bit patterns read as integers, so
        // halving the integer interval walks every float from 0 to 1 without gaps.
        const std::uint32_t one = std::bit_cast<std::uint32_t>(1.0f);
        for (int k = 1; k < 256; ++k) {
            // Throughout the loop the float at `hi` encodes to at least k, and every float below
            // `lo` to less than k. The interval holds fewer than 2^30 patterns, so about 30
            // halvings find each start.
            std::uint32_t lo = 0, hi = one;  // srgb_byte_exact(1.0f) is 255
            while (lo < hi) {
                const std::uint32_t mid = lo + (hi - lo) / 2;
                if (srgb_byte_exact(std::bit_cast<float>(mid)) >= k)
                    hi = mid;
                else
                    lo = mid + 1;
            }
            // Here `lo` equals `hi`: the least float that reaches byte k.
            out[k] = std::bit_cast<float>(lo);
        }
        return out;
    }();
    // Takes NaN as well, which has no place in a sorted search. For 0.5 the search below finds 188
    // starts at or under it and so returns 188, the same as the exact encoding.
    if (!(linear > 0.0f)) return 0;
    if (linear >= 1.0f) return 255;
    // The count of starts at or below the intensity.
    return static_cast<std::uint8_t>(std::upper_bound(starts.begin() + 1, starts.end(), linear) - starts.begin() - 1);
}

// Null when nothing is selected or the index lies past the history. The pointer goes into the
// history's own storage, so use it before entries are added or removed.
PlanHistoryEntry* selected_entry(PlansState& state) {
    if (!state.selected_entry || *state.selected_entry >= state.history.size()) return nullptr;
    return &state.history[*state.selected_entry];
}

// A NaN figure leaves the bound alone and a NaN bound gives way to the figure; std::min by itself
// would hold on to a NaN bound for good.
double nan_min(double a, double v) {
    if (std::isnan(v)) return a;
    if (std::isnan(a)) return v;
    return std::min(a, v);
}
double nan_max(double a, double v) {
    if (std::isnan(v)) return a;
    if (std::isnan(a)) return v;
    return std::max(a, v);
}

}  // namespace

std::string_view heat_metric_name(HeatMetric metric) { return kNames[std::size_t(metric)]; }
std::span<const std::string_view> heat_metric_names() { return kNames; }

// The match is exact, case included; on failure the error is given the whole table of names.
json::Result<HeatMetric> heat_metric_from_name(std::string_view name) {
    for (std::size_t i = 0; i < kHeatMetricCount; ++i)
        if (kNames[i] == name) return HeatMetric(i);
    return std::unexpected(json::unknown_variant(name, kNames));
}

json::Result<HeatMetric> heat_metric_from_value(json::Value value) {
    std::string_view name;
    if (!value.get_string().get(name)) return heat_metric_from_name(name);
    simdjson::dom::object object;
    // Besides the plain string "PlanRows" the form {"PlanRows": null} is taken. The size is tested
    // before begin() is read, so an empty object falls through to the type error.
    if (!value.get_object().get(object) && object.size() == 1) {
        const auto [key, inner] = *object.begin();
        if (inner.is_null()) return heat_metric_from_name(key);
    }
    return std::unexpected(json::invalid_type(value, "enum HeatMetric"));
}

// Takes [1, 5] as well as {"min": 1, "max": 5}. The order of the bounds is not checked, because a
// range that has seen no node is written with its minimum above its maximum.
json::Result<Range> read_range(json::Value value) {
    simdjson::dom::array array;
    if (!value.get_array().get(array)) {
        if (auto e = check_length(array, 2, "struct Range with 2 elements")) return std::unexpected(*e);
        auto min = read_bound(array.at(0));
        if (!min) return std::unexpected(min.error());
        auto max = read_bound(array.at(1));
        if (!max) return std::unexpected(max.error());
        return Range{*min, *max};
    }
    simdjson::dom::object object;
    if (value.get_object().get(object)) return std::unexpected(json::invalid_type(value, "struct Range"));
    const auto members = last_members(object);
    const auto min_v = find(members, "min");
    // Both keys are looked up before either is read, so a missing "max" is reported ahead of a
    // malformed "min".
    if (!min_v) return std::unexpected(json::missing_field("min"));
    const auto max_v = find(members, "max");
    if (!max_v) return std::unexpected(json::missing_field("max"));
    auto min = read_bound(*min_v);
    if (!min) return std::unexpected(min.error());
    auto max = read_bound(*max_v);
    if (!max) return std::unexpected(max.error());
    return Range{*min, *max};
}

json::Result<HeatRange> read_heat_range(json::Value value) {
    // Both forms fill these four places in the same order, enabled, field, actual, display, so the
    // reading further down is shared.
    std::array<json::Value, 4> parts;
    simdjson::dom::array array;
    simdjson::dom::object object;
    if (!value.get_array().get(array)) {
        if (auto e = check_length(array, 4, "struct HeatRange with 4 elements")) return std::unexpected(*e);
        for (std::size_t i = 0; i < 4; ++i) parts[i] = array.at(i);
    } else if (!value.get_object().get(object)) {
        const auto members = last_members(object);
        // The order ties each key to its place in `parts` and must match the positional form.
        constexpr std::string_view kKeys[] = {"enabled", "field", "actual", "display"};
        for (std::size_t i = 0; i < 4; ++i) {
            auto v = find(members, kKeys[i]);
            if (!v) return std::unexpected(json::missing_field(kKeys[i]));
            parts[i] = *v;
        }
    } else {
        return std::unexpected(json::invalid_type(value, "struct HeatRange"));
    }
    HeatRange out;
    auto enabled = json::read_bool(parts[0]);
    if (!enabled) return std::unexpected(enabled.error());
    out.enabled = *enabled;
    auto field = heat_metric_from_value(parts[1]);
    if (!field) return std::unexpected(field.error());
    out.field = *field;
    auto actual = read_range(parts[2]);
    if (!actual) return std::unexpected(actual.error());
    out.actual = *actual;
    auto display = read_range(parts[3]);
    if (!display) return std::unexpected(display.error());
    out.display = *display;
    return out;
}

json::Result<std::map<HeatMetric, HeatRange>> read_heat_ranges(json::Value value) {
    simdjson::dom::object object;
    if (value.get_object().get(object)) return std::unexpected(json::invalid_type(value, "a map"));
    std::map<HeatMetric, HeatRange> out;
    // With repeated keys just the last value is looked at, so an earlier one may be malformed
    // without causing an error.
    for (const auto& [key, member] : last_members(object)) {
        auto metric = heat_metric_from_name(key);
        if (!metric) return std::unexpected(metric.error());
        auto range = read_heat_range(member);
        if (!range) return std::unexpected(range.error());
        // The key and the field inside the range are read independently and not compared. The
        // drawing code and apply_heat go by the field, the map's order by the key.
        out[*metric] = *range;
    }
    return out;
}

json::Result<Heat> read_heat(json::Value value) {
    std::optional<json::Value> fields;
    simdjson::dom::array array;
    simdjson::dom::object object;
    // The positional form is an array of one element, the map itself; otherwise the map stands
    // under "fields".
    if (!value.get_array().get(array)) {
        if (auto e = check_length(array, 1, "struct Heat with 1 element")) return std::unexpected(*e);
        fields = array.at(0);
    } else if (!value.get_object().get(object)) {
        fields = find(last_members(object), "fields");
        if (!fields) return std::unexpected(json::missing_field("fields"));
    } else {
        return std::unexpected(json::invalid_type(value, "struct Heat"));
    }
    auto ranges = read_heat_ranges(*fields);
    if (!ranges) return std::unexpected(ranges.error());
    return Heat{std::move(*ranges)};
}

json::Result<Heat> read_heat_text(std::string_view text) {
    auto doc = json::Document::parse(text);
    if (!doc) return std::unexpected(doc.error());
    // The result holds numbers and enumerators but no views, so it can outlive `doc`.
    return read_heat(doc->root());
}

std::string heat_float_text(double value) {
    // JSON has no way to write infinity or NaN.
    if (!std::isfinite(value)) return "null";
    // The shortest form of a double takes at most 24 characters, so the conversion cannot run out
    // of room.
    char buf[64];
    // The shortest text that reads back as the same double; a bound that
    // came from a file of 32-bit figures ("3.4028235e38", "0.1") reads and
    // writes back as the same text.
    auto [end, ec] = std::to_chars(buf, buf + sizeof buf, value);
    std::string out(buf, end);
    // to_chars writes a sign in front of a positive exponent: "3.4028235e+38" becomes
    // "3.4028235e38", while the minus of a negative exponent stays.
    const auto e = out.find('e');
    if (e != std::string::npos) {
        if (e + 1 < out.size() && out[e + 1] == '+') out.erase(e + 1, 1);
    } else if (out.find('.') == std::string::npos) {
        // Marks a whole number as floating: 5 is written as "5.0". A text with an exponent is left
        // without it.
        out += ".0";
    }
    return out;
}

std::string write_heat(const Heat& heat) {
    std::string out = "{\n  \"fields\": ";
    // An empty map is written on one line as {}; the loop below would leave a line break between
    // the braces.
    if (heat.fields.empty()) {
        out += "{}\n}";
        return out;
    }
    out += "{\n";
    // `last` decides whether a comma follows the closing brace, as JSON allows none after the last
    // member.
    auto range = [&out](std::string_view key, const Range& r, bool last) {
        out += "      \"";
        out += key;
        out += "\": {\n        \"min\": ";
        out += heat_float_text(r.min);
        out += ",\n        \"max\": ";
        out += heat_float_text(r.max);
        out += last ? "\n      }\n" : "\n      },\n";
    };
    std::size_t i = 0;
    // The map is sorted by metric, so equal heats give equal texts. The metric names consist of
    // letters alone and need no escaping.
    for (const auto& [metric, r] : heat.fields) {
        out += "    \"";
        out += heat_metric_name(metric);
        out += "\": {\n      \"enabled\": ";
        out += r.enabled ? "true" : "false";
        out += ",\n      \"field\": \"";
        out += heat_metric_name(r.field);
        out += "\",\n";
        range("actual", r.actual, false);
        range("display", r.display, true);
        // The counter is raised before it is compared, so it equals the size at the last entry and
        // the comma is dropped there.
        out += ++i == heat.fields.size() ? "    }\n" : "    },\n";
    }
    out += "  }\n}";
    return out;
}

namespace {

// Where a metric's value lives in a node: counts are whole numbers that a
// double cannot always hold (2^53 + 1 rows), costs and times are doubles.
using MetricField = std::variant<std::monostate, const std::optional<double>*, const std::optional<std::uint64_t>*>;

// The one place that ties a metric to a member of the plan; the number and the text of a figure
// both come through it and so cannot disagree on the source. The pointer is valid as long as
// `plan` is.
MetricField metric_field(const Plan& plan, HeatMetric metric) {
    switch (metric) {
        // No member stands behind None: it reads as 0 and is written as "0".
        case HeatMetric::None: return {};
        case HeatMetric::ActualLoops: return &plan.actual_loops;
        case HeatMetric::ActualRows: return &plan.actual_rows;
        case HeatMetric::ActualStartupTime: return &plan.actual_startup_time;
        case HeatMetric::ActualTotalTime: return &plan.actual_total_time;
        case HeatMetric::CacheEvictions: return &plan.cache_evictions;
        case HeatMetric::CacheHits: return &plan.cache_hits;
        case HeatMetric::CacheMisses: return &plan.cache_misses;
        case HeatMetric::CacheOverflows: return &plan.cache_overflows;
        case HeatMetric::DiskUsage: return &plan.disk_usage;
        case HeatMetric::ExactHeapBlocks: return &plan.exact_heap_blocks;
        case HeatMetric::HashBatches: return &plan.hash_batches;
        case HeatMetric::HashBuckets: return &plan.hash_buckets;
        case HeatMetric::HashKeys: return &plan.hash_keys;
        case HeatMetric::HashaggBatches: return &plan.hashagg_batches;
        case HeatMetric::HeapFetches: return &plan.heap_fetches;
        case HeatMetric::IoReadTime: return &plan.io_read_time;
        case HeatMetric::IoWriteTime: return &plan.io_write_time;
        case HeatMetric::LocalDirtiedBlocks: return &plan.local_dirtied_blocks;
        case HeatMetric::LocalHitBlocks: return &plan.local_hit_blocks;
        case HeatMetric::LocalReadBlocks: return &plan.local_read_blocks;
        case HeatMetric::LocalWrittenBlocks: return &plan.local_written_blocks;
        case HeatMetric::LossyHeapBlocks: return &plan.lossy_heap_blocks;
        case HeatMetric::OriginalHashBatches: return &plan.original_hash_batches;
        case HeatMetric::OriginalHashBuckets: return &plan.original_hash_buckets;
        case HeatMetric::PeakMemoryUsage: return &plan.peak_memory_usage;
        case HeatMetric::PlanRows: return &plan.plan_rows;
        case HeatMetric::PlanWidth: return &plan.plan_width;
        case HeatMetric::PlannedPartitions: return &plan.planned_partitions;
        case HeatMetric::RowsRemovedByFilter: return &plan.rows_removed_by_filter;
        case HeatMetric::RowsRemovedByIndexRecheck: return &plan.rows_removed_by_index_recheck;
        case HeatMetric::RowsRemovedByJoinFilter: return &plan.rows_removed_by_join_filter;
        case HeatMetric::SharedDirtiedBlocks: return &plan.shared_dirtied_blocks;
        case HeatMetric::SharedHitBlocks: return &plan.shared_hit_blocks;
        case HeatMetric::SharedReadBlocks: return &plan.shared_read_blocks;
        case HeatMetric::SharedWrittenBlocks: return &plan.shared_written_blocks;
        case HeatMetric::SortSpaceUsed: return &plan.sort_space_used;
        case HeatMetric::StartupCost: return &plan.startup_cost;
        case HeatMetric::SubplansRemoved: return &plan.subplans_removed;
        case HeatMetric::TempIoReadTime: return &plan.temp_io_read_time;
        case HeatMetric::TempIoWriteTime: return &plan.temp_io_write_time;
        case HeatMetric::TempReadBlocks: return &plan.temp_read_blocks;
        case HeatMetric::TempWrittenBlocks: return &plan.temp_written_blocks;
        case HeatMetric::TotalCost: return &plan.total_cost;
        case HeatMetric::TuplesDeleted: return &plan.tuples_deleted;
        case HeatMetric::TuplesInserted: return &plan.tuples_inserted;
        case HeatMetric::TuplesSkipped: return &plan.tuples_skipped;
        case HeatMetric::TuplesUpdated: return &plan.tuples_updated;
        case HeatMetric::WalBytes: return &plan.wal_bytes;
        case HeatMetric::WalFpi: return &plan.wal_fpi;
        case HeatMetric::WalRecords: return &plan.wal_records;
        case HeatMetric::WorkersLaunched: return &plan.workers_launched;
        case HeatMetric::WorkersPlanned: return &plan.workers_planned;
    }
    return {};
}

}  // namespace

// For colours and spans, where a double is close enough: absent figures give 0 and counts above
// 2^53 may be rounded.
double plan_node_metric(const Plan& plan, HeatMetric metric) {
    return std::visit(
        [](auto field) -> double {
            if constexpr (std::is_same_v<decltype(field), std::monostate>)
                return 0.0;
            else
                return value_of(*field);
        },
        metric_field(plan, metric));
}

// Counts are written from the integer itself: 9007199254740993 would come out as 9007199254740992
// after a trip through a double.
std::string plan_node_metric_text(const Plan& plan, HeatMetric metric) {
    return std::visit(
        [](auto field) -> std::string {
            using Field = decltype(field);
            if constexpr (std::is_same_v<Field, std::monostate>)
                return "0";
            else if constexpr (std::is_same_v<Field, const std::optional<std::uint64_t>*>)
                return std::to_string(field->value_or(0));
            else
                return info_rows::f64_text(value_of(*field));
        },
        metric_field(plan, metric));
}

std::string_view heat_metric_label(HeatMetric metric) {
    const std::string_view name = heat_metric_name(metric);
    std::string key;
    key.reserve(name.size() + 8);
    // Builds the label's key from the metric's name: each capital becomes a small letter, with an
    // underscore in front except at the start, so "PlanRows" gives "plan_rows".
    for (std::size_t i = 0; i < name.size(); ++i) {
        const char c = name[i];
        if (c >= 'A' && c <= 'Z') {
            if (i > 0) key += '_';
            key += char(c - 'A' + 'a');
        } else {
            key += c;
        }
    }
    return plan_label(key);
}

PlanColour heat_colour(float heat) {
    // Hottest or coldest: a NaN hue would reach the sector's int conversion.
    if (!std::isfinite(heat)) heat = heat > 0.0f ? 1.0f : 0.0f;
    // Heat 1 gives hue 0 and heat 0 gives hue 0.3. Heat 0 lies at 1.8 sectors: sector 1 with f =
    // 0.8, so red 0.2 and green 1, which encode to (124, 255, 0). Heat 0.5 has hue 0.15, sector 0
    // with f = 0.9, and gives (255, 243, 0).
    float hue = (1.0f - heat) * 0.3f;
    // Wraps the hue back into one turn for a heat outside 0 to 1; within it the hue stays between
    // 0 and 0.3 and just sectors 0 and 1 occur.
    hue -= std::floor(hue);
    const float sector = std::floor(6.0f * hue);
    const float f = 6.0f * hue - sector;
    float r = 1.0f, g = 0.0f, b = 0.0f;
    switch (int(sector)) {
        case 0: r = 1.0f; g = f; b = 0.0f; break;
        case 1: r = 1.0f - f; g = 1.0f; b = 0.0f; break;
        case 2: r = 0.0f; g = 1.0f; b = f; break;
        case 3: r = 0.0f; g = 1.0f - f; b = 1.0f; break;
        case 4: r = f; g = 0.0f; b = 1.0f; break;
        default: r = 1.0f; g = 0.0f; b = 1.0f - f; break;
    }
    // The alpha is full for every heat, so a node at the cold end stays distinct from one without
    // a colour, whose alpha is 0.
    return {srgb_byte(r), srgb_byte(g), srgb_byte(b), 255};
}

void widen_heat_ranges(PlansState& state) {
    PlanHistoryEntry* entry = selected_entry(state);
    if (!entry || !entry->heat) return;
    Heat& heat = *entry->heat;
    for (const auto& [id, node] : state.plan_graph.nodes) {
        // Nodes that are null or carry another kind of payload are passed over.
        const PlanPayload* payload = node ? node->payload_as<PlanPayload>() : nullptr;
        if (!payload) continue;
        // Disabled ranges are widened too, so their spans are right when they are switched on
        // again.
        for (auto& [metric, range] : heat.fields) {
            const double v = plan_node_metric(payload->plan, range.field);
            // Bounds just move outwards: with 5 to 10 on entry and nodes at 3 and 12 the range
            // becomes 3 to 12, and it does not shrink again for a later plan with smaller figures.
            range.actual.min = nan_min(range.actual.min, v);
            range.actual.max = nan_max(range.actual.max, v);
            // Drops a display span that was narrowed by hand. It stands inside the node loop, so a
            // graph without plan nodes leaves the display as it was.
            range.display = range.actual;
        }
    }
}

void apply_heat(PlansState& state) {
    PlanHistoryEntry* entry = selected_entry(state);
    if (!entry || !entry->heat || state.plan_graph.nodes.empty()) return;
    const Heat& heat = *entry->heat;
    // The usable ranges are the same for every node; found once.
    bool any_enabled = false;
    // Points into the entry's map, which is not changed while these pointers are in use.
    std::vector<const HeatRange*> usable;
    for (const auto& [metric, range] : heat.fields) {
        if (!range.enabled) continue;
        any_enabled = true;
        // A strict comparison, so empty, inverted and NaN spans all drop out; the division and the
        // clamp below rely on this.
        if (range.display.max > range.display.min) usable.push_back(&range);
    }
    for (const auto& [id, node] : state.plan_graph.nodes) {
        PlanPayload* payload = node ? node->payload_as<PlanPayload>() : nullptr;
        if (!payload || !payload->plan.colour) continue;
        // A reference to the payload's own colour, so each assignment below is what payload_colour
        // reports when the node is next drawn.
        PlanColour& colour = *payload->plan.colour;
        // Enabled ranges whose spans are all empty colour nothing either:
        // the mean share of no range is undefined.
        if (!any_enabled || usable.empty()) {
            colour = {};
            continue;
        }
        // The colour comes from the mean of the shares: 5 in a span of 0 to 10 is 0.5, 100 in a
        // span of 0 to 100 is 1, and the node is coloured for 0.75. Each range weighs the same,
        // whatever its unit.
        double sum = 0.0;
        for (const HeatRange* range : usable) {
            const double lo = range->display.min, hi = range->display.max;
            double v = plan_node_metric(payload->plan, range->field);
            // clamp needs its lower bound not above the upper one, which the choice of usable
            // ranges ensures; NaN is taken out first because clamp would hand it back.
            v = std::isnan(v) ? lo : std::clamp(v, lo, hi);
            // A figure beyond the double range reads as infinity, and infinity
            // over an infinite span is NaN: such a node counts as the span's
            // end it lies at.
            const double share = (v - lo) / (hi - lo);
            sum += std::isnan(share) ? (v >= hi ? 1.0 : 0.0) : share;
        }
        // The divisor is not zero here, as a node without usable ranges has left the loop body
        // above.
        colour = heat_colour(static_cast<float>(sum / static_cast<double>(usable.size())));
    }
}

HeatRange new_heat_range(HeatMetric metric) {
    // The largest 32-bit float, not the largest double: a plan without nodes
    // keeps these bounds, its hover shows them and its history file holds
    // them, where a reader of 32-bit figures would take a double's bound for
    // infinity.
    constexpr double big = 3.4028235e38;
    // The bounds start inverted so that the first figure replaces both: after a node at 7 the
    // range is 7 to 7. Until then the maximum lies below the minimum and apply_heat passes the
    // range over.
    return HeatRange{true, metric, {big, -big}, {big, -big}};
}

void heat_clear(Heat& heat) {
    // The ranges stay in the map with their bounds and can be enabled again. The nodes keep their
    // colours until apply_heat runs.
    for (auto& [metric, range] : heat.fields) range.enabled = false;
}

void clamp_display(HeatRange& range) {
    const Range a = range.actual;
    Range& d = range.display;
    // Each end is held inside the actual span on its own, and a NaN end falls back to the actual
    // one: over an actual span of 0 to 100, a display of -5 to 250 becomes 0 to 100. The ends are
    // not compared with each other, so 60 to 40 stays as it is and apply_heat skips such a range.
    d.min = std::isnan(d.min) ? a.min : std::min(std::max(d.min, a.min), a.max);
    d.max = std::isnan(d.max) ? a.max : std::max(std::min(d.max, a.max), a.min);
}

void heat_pick_metric(PlansState& state, HeatMetric metric) {
    PlanHistoryEntry* entry = selected_entry(state);
    if (entry && entry->heat && !state.plan_graph.nodes.empty()) {
        // A metric already in the map keeps its bounds and its enabled flag; just a new one starts
        // enabled and with inverted bounds.
        auto [it, added] = entry->heat->fields.try_emplace(metric, new_heat_range(metric));
        HeatRange& range = it->second;
        for (const auto& [id, node] : state.plan_graph.nodes) {
            const PlanPayload* payload = node ? node->payload_as<PlanPayload>() : nullptr;
            if (!payload) continue;
            const double v = plan_node_metric(payload->plan, metric);
            range.actual.min = nan_min(range.actual.min, v);
            range.actual.max = nan_max(range.actual.max, v);
        }
        // Shows the full span again, also when the metric was there before with a narrower
        // display.
        range.display = range.actual;
    }
    // Called in every case, since it makes the same checks on entry, heat and nodes itself.
    apply_heat(state);
}

void hide_heat(PlansState& state) {
    for (const auto& [id, node] : state.plan_graph.nodes) {
        PlanPayload* payload = node ? node->payload_as<PlanPayload>() : nullptr;
        // Clears just the colours. The heat of the history entry is untouched, so a later
        // apply_heat brings the colours back.
        if (payload && payload->plan.colour) *payload->plan.colour = {};
    }
}

}  // namespace velk::tree::instance::database::plans
