#pragma once
// Heat settings of a plan: which numeric members colour the plan graph and
// over which spans, their JSON form in plan-history files, and the colouring
// itself (green through yellow to red). GUI thread only.
#include "json/value.h"

#include <cstdint>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace velk::tree::instance::database::plans {

struct Plan;
struct PlanColour;
struct PlansState;

// `None`, then the 52 numeric plan members in alphabetical order of names.
enum class HeatMetric : std::uint8_t {
    None,
    ActualLoops,
    ActualRows,
    ActualStartupTime,
    ActualTotalTime,
    CacheEvictions,
    CacheHits,
    CacheMisses,
    CacheOverflows,
    DiskUsage,
    ExactHeapBlocks,
    HashBatches,
    HashBuckets,
    HashKeys,
    HashaggBatches,
    HeapFetches,
    IoReadTime,
    IoWriteTime,
    LocalDirtiedBlocks,
    LocalHitBlocks,
    LocalReadBlocks,
    LocalWrittenBlocks,
    LossyHeapBlocks,
    OriginalHashBatches,
    OriginalHashBuckets,
    PeakMemoryUsage,
    PlanRows,
    PlanWidth,
    PlannedPartitions,
    RowsRemovedByFilter,
    RowsRemovedByIndexRecheck,
    RowsRemovedByJoinFilter,
    SharedDirtiedBlocks,
    SharedHitBlocks,
    SharedReadBlocks,
    SharedWrittenBlocks,
    SortSpaceUsed,
    StartupCost,
    SubplansRemoved,
    TempIoReadTime,
    TempIoWriteTime,
    TempReadBlocks,
    TempWrittenBlocks,
    TotalCost,
    TuplesDeleted,
    TuplesInserted,
    TuplesSkipped,
    TuplesUpdated,
    WalBytes,
    WalFpi,
    WalRecords,
    WorkersLaunched,
    WorkersPlanned
};
inline constexpr std::size_t kHeatMetricCount = 53;

std::string_view heat_metric_name(HeatMetric metric);
std::span<const std::string_view> heat_metric_names();

// The span of a metric; empty (and passed over) unless min < max.
struct Range {
    double min = 0.0;
    double max = 0.0;
    friend bool operator==(const Range&, const Range&) = default;
};

struct HeatRange {
    bool enabled = false;
    HeatMetric field = HeatMetric::None;
    Range actual;
    Range display;
    friend bool operator==(const HeatRange&, const HeatRange&) = default;
};

struct Heat {
    std::map<HeatMetric, HeatRange> fields;
    friend bool operator==(const Heat&, const Heat&) = default;
};

// Readers of the JSON form. A parsed object holds each key once: of two
// equal keys the later value counts.
json::Result<HeatMetric> heat_metric_from_name(std::string_view name);
json::Result<HeatMetric> heat_metric_from_value(json::Value value);
json::Result<Range> read_range(json::Value value);
json::Result<HeatRange> read_heat_range(json::Value value);
json::Result<std::map<HeatMetric, HeatRange>> read_heat_ranges(json::Value value);
json::Result<Heat> read_heat(json::Value value);
// Parses `text` and reads it as a `Heat`.
json::Result<Heat> read_heat_text(std::string_view text);

// The heat as indented JSON from nesting level 0, members in metric order,
// bounds in their shortest round-trip form ("1.0", "0.25"), a bound that is
// not finite written as null. Reads back with `read_heat` unless it holds null.
std::string write_heat(const Heat& heat);
// A bound as written there: "1.0", "0.25", "35157189223.75"; null if not
// finite.
std::string heat_float_text(double value);

// The node's value of the metric; 0 for `None` or an absent member.
double plan_node_metric(const Plan& plan, HeatMetric metric);
// The same value as a node's heat row shows it: a count in all its digits,
// a cost or time in the shortest text that reads back as the same double.
std::string plan_node_metric_text(const Plan& plan, HeatMetric metric);
// The label of the metric's key in the plan label table ("????" if none).
std::string_view heat_metric_label(HeatMetric metric);

// The colour of a mean share (0 cold .. 1 hot): hue (1 - heat) x 0.3 at full
// saturation and value, sRGB-encoded, opaque.
PlanColour heat_colour(float heat);

// A range as a picked metric starts: enabled, both spans inverted (the
// largest 32-bit float, 3.4028235e38, as min, its negative as max) so the
// first value folded in replaces both bounds.
HeatRange new_heat_range(HeatMetric metric);
// Unticks every range, keeping its bounds.
void heat_clear(Heat& heat);
// The display span clamped into the actual one, a NaN bound taking the
// actual bound of its side.
void clamp_display(HeatRange& range);
// A picked metric: its range (made when absent) is stretched over the graph's
// nodes in id order and shown whole, then the graph is recoloured. Without a
// selected entry or without nodes only the recolouring runs.
void heat_pick_metric(PlansState& state, HeatMetric metric);
// Blanks every node's colour; the ranges stay.
void hide_heat(PlansState& state);

// Stretches every range of the selected entry's heat over all graph nodes.
void widen_heat_ranges(PlansState& state);
// Writes every graph node's colour from the selected entry's heat.
void apply_heat(PlansState& state);

}  // namespace velk::tree::instance::database::plans
