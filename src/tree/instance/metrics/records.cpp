/*
 * Reads the JSON replies of the metrics requests into records and scales raw samples for plotting.
 * The three public list readers share read_list, which hands each element to the read_into
 * overload of its record type. Each overload fills a local record and moves it out only when every
 * field was read, so a failure leaves the caller's object as it was. The unit name table serves
 * both ways, for parsing a reply and for titles on screen.
 */
#include "tree/instance/metrics/records.h"

#include "json/reader.h"
#include "tree/instance/database/sessions/process.h"

#include <array>
#include <cmath>
#include <cstdlib>

namespace velk::tree::instance::metrics {

namespace {

using json::Error;
using json::Value;

// A position in this array is cast to MetricUnit and back, so both arrays must keep the order of
// the enum.
constexpr std::array<std::string_view, 4> kUnitNames{"Units", "Bytes", "Seconds", "Percent"};
constexpr std::array<std::string_view, 4> kUnitSymbols{"Units", "B", "s", "%"};

// Accepts a unit by name or by number: "Seconds" and 2 give the same unit. Names must match
// exactly, so "seconds" is an unknown variant, and 4 is past the last index.
std::optional<Error> read_unit(Value v, MetricUnit& out) {
    if (v.is_string()) {
        std::string_view text;
        // get() returns an error code, so a true result means the string could not be read.
        if (v.get_string().get(text)) return json::invalid_type(v, "enum MetricUnit");
        for (std::size_t i = 0; i < kUnitNames.size(); ++i) {
            if (text == kUnitNames[i]) {
                out = static_cast<MetricUnit>(i);
                return std::nullopt;
            }
        }
        return json::unknown_variant(text, kUnitNames);
    }
    if (v.is_number()) {
        auto index = json::read_u8(v);
        if (!index) return index.error();
        if (*index >= kUnitNames.size()) return json::invalid_type(v, "variant index 0 <= i < 4");
        out = static_cast<MetricUnit>(*index);
        return std::nullopt;
    }
    return json::invalid_type(v, "enum MetricUnit");
}

}  // namespace

// Found by the list reader through argument-dependent lookup.

std::optional<Error> read_into(Value v, MetricDescription& out) {
    MetricDescription d;
    // The reader writes into the local record, which therefore has to outlive the read_record call
    // below.
    auto unit = json::field_with("metric_unit", [&d](Value u) { return read_unit(u, d.metric_unit); });
    if (auto e = json::read_record(v, {"struct MetricDescription"}, json::field("metric_comment", d.metric_comment),
                                   unit, json::field("unit_coeff", d.unit_coeff)))
        return e;
    out = std::move(d);
    return std::nullopt;
}

std::optional<Error> read_into(Value v, MetricParsed& out) {
    MetricParsed m;
    auto desc = json::field_with("metric_desc", [&m](Value d) -> std::optional<Error> {
        // An explicit null is valid and means a metric without a description; any other value must
        // be a complete MetricDescription.
        if (d.is_null()) {
            m.metric_desc.reset();
            return std::nullopt;
        }
        MetricDescription inner;
        if (auto e = read_into(d, inner)) return e;
        m.metric_desc = std::move(inner);
        return std::nullopt;
    });
    if (auto e = json::read_record(v, {"struct MetricParsed"}, desc, json::field("metric_name", m.metric_name),
                                   json::field("metric_name_ext_list", m.metric_name_ext_list),
                                   json::field("metric_type_id", m.metric_type_id)))
        return e;
    out = std::move(m);
    return std::nullopt;
}

std::optional<Error> read_into(Value v, MetricsConfig& out) {
    MetricsConfig c;
    if (auto e = json::read_record(v, {"struct MetricsConfig"}, json::field("group_name", c.group_name),
                                   json::field("glob", c.glob), json::field("dbid", c.dbid),
                                   json::field("pid", c.pid)))
        return e;
    out = std::move(c);
    return std::nullopt;
}

std::optional<Error> read_into(Value v, TimeValueParsed& out) {
    TimeValueParsed t;
    auto dt = json::field_with("dt", [&t](Value d) -> std::optional<Error> {
        auto text = json::read_string(d);
        if (!text) return text.error();
        // A text that is no timestamp fails the whole record, and with it the list, rather than
        // leaving a default instant that would be plotted as 1970.
        auto instant = database::sessions::parse_timestamp(*text, false);
        if (!instant) return Error{"invalid value: string \"" + *text + "\", expected an RFC 3339 date and time"};
        t.dt = *instant;
        return std::nullopt;
    });
    if (auto e = json::read_record(v, {"struct TimeValueParsed"}, json::field("instance_name", t.instance_name),
                                   json::field("name", t.name), json::optional_field("name_ext", t.name_ext),
                                   json::field("type_id", t.type_id), dt, json::field("value", t.value)))
        return e;
    out = std::move(t);
    return std::nullopt;
}

namespace {

// Returns all the items or the error; elements read before a bad one are dropped with the local
// vector.
template <class T>
json::Result<std::vector<T>> read_list(const json::Value& output) {
    std::vector<T> items;
    if (auto e = json::read_into(output, items)) return std::unexpected(std::move(*e));
    return items;
}

}  // namespace

// The remainder keeps the index inside the table for any enum value. The view points at a
// constant, so it never expires.
std::string_view unit_symbol(MetricUnit unit) { return kUnitSymbols[static_cast<std::size_t>(unit) % 4]; }
std::string_view unit_title(MetricUnit unit) { return kUnitNames[static_cast<std::size_t>(unit) % 4]; }

json::Result<std::vector<MetricParsed>> read_metric_list(const json::Value& output) {
    return read_list<MetricParsed>(output);
}
json::Result<std::vector<MetricsConfig>> read_metrics_config(const json::Value& output) {
    return read_list<MetricsConfig>(output);
}
json::Result<std::vector<TimeValueParsed>> read_time_values(const json::Value& output) {
    return read_list<TimeValueParsed>(output);
}

// The sign is ignored here; scale_value picks the direction. Bytes with 10 gives 1024, Seconds
// with 3 or -3 gives 1000.
double unit_factor(MetricUnit unit, std::int32_t coeff) {
    if (coeff == 0) return 1.0;
    const double base = unit == MetricUnit::Bytes ? 2.0 : 10.0;
    // Widened before taking the absolute value, because the lowest 32-bit integer has no positive
    // counterpart in 32 bits.
    return std::pow(base, static_cast<double>(std::llabs(static_cast<long long>(coeff))));
}

// Bytes with coefficient 10 turn 2048 into 2, while Seconds with -3 turn 5 into 5000. A
// coefficient of 0 multiplies by 1 and leaves the value as it is. Samples beyond 2^53 are rounded
// by the conversion to double.
double scale_value(MetricUnit unit, std::int32_t coeff, std::int64_t value) {
    const double v = static_cast<double>(value);
    const double factor = unit_factor(unit, coeff);
    return coeff > 0 ? v / factor : v * factor;
}

}  // namespace velk::tree::instance::metrics
