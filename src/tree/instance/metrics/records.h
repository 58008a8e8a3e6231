#pragma once
// The records of the metrics replies: the metric list of the collector's
// database, the collector's configuration rows and the samples of one
// metric, with the unit scaling of the samples. Plain readers, any thread.
#include "json/value.h"
#include "tree/instance/metrics/formatters.h"

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace velk::tree::instance::metrics {

inline constexpr std::string_view kMetricParsedType = "velk::tree::instance::metrics::MetricParsed";
inline constexpr std::string_view kMetricsConfigType = "velk::tree::instance::metrics::MetricsConfig";
inline constexpr std::string_view kTimeValueParsedType = "velk::plot::TimeValueParsed";

// The summary group name of a unit: "Units", "B", "s", "%".
std::string_view unit_symbol(MetricUnit unit);
std::string_view unit_title(MetricUnit unit);

struct MetricDescription {
    std::string metric_comment;
    MetricUnit metric_unit = MetricUnit::Units;
    std::int32_t unit_coeff = 0;
    bool operator==(const MetricDescription&) const = default;
};

struct MetricParsed {
    std::optional<MetricDescription> metric_desc;
    std::string metric_name;
    std::vector<std::string> metric_name_ext_list;
    std::uint8_t metric_type_id = 0;
    bool operator==(const MetricParsed&) const = default;
};

struct MetricsConfig {
    std::string group_name;
    bool glob = false;
    bool dbid = false;
    bool pid = false;
    bool operator==(const MetricsConfig&) const = default;
};

using Instant = std::chrono::sys_time<std::chrono::microseconds>;

struct TimeValueParsed {
    std::string instance_name;
    std::string name;
    std::optional<std::string> name_ext;
    std::uint8_t type_id = 0;
    Instant dt{};  // the instant "dt" names, whatever offset it was written with
    std::int64_t value = 0;
    bool operator==(const TimeValueParsed&) const = default;
};

std::optional<json::Error> read_into(json::Value v, MetricDescription& out);
std::optional<json::Error> read_into(json::Value v, MetricParsed& out);
std::optional<json::Error> read_into(json::Value v, MetricsConfig& out);
std::optional<json::Error> read_into(json::Value v, TimeValueParsed& out);

// The "output" arrays of "metrics-list", "metrics-config-show" and
// "metrics-data"; a bad element fails the whole list.
json::Result<std::vector<MetricParsed>> read_metric_list(const json::Value& output);
json::Result<std::vector<MetricsConfig>> read_metrics_config(const json::Value& output);
json::Result<std::vector<TimeValueParsed>> read_time_values(const json::Value& output);

// 2 (Bytes) or 10 raised to |coeff|, in double precision so no coefficient
// overflows; 1 for 0.
double unit_factor(MetricUnit unit, std::int32_t coeff);
// A sample as plotted: divided by the factor for a positive coefficient,
// multiplied by it otherwise.
double scale_value(MetricUnit unit, std::int32_t coeff, std::int64_t value);

}  // namespace velk::tree::instance::metrics
