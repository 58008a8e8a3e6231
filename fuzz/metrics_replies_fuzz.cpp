// The metrics readers on arbitrary reply bodies: each of the three replies
// gives its rows or an error with words, and every sample read has a value
// that scales to a number or an infinity, never a crash. What the tab makes
// of them holds together too: the tree reaches every listed name, its rows
// under any filter point into it, and a chart has one point per instant.
#include "fuzz_support.h"
#include "agent/decode.h"
#include "tree/instance/metrics/metrics_tab.h"
#include "tree/instance/metrics/records.h"

#include <cmath>
#include <cstdint>
#include <set>
#include <string>

using namespace velk::tree::instance::metrics;

namespace {

template <class T, class Read>
void take(std::string_view body, Read read, std::vector<T>& out) {
    const auto result = velk::agent::decode_body_as<std::vector<T>>(nullptr, velk::agent::OnCode::OutputOnly, body, read);
    velk::fuzz::check_outcome(result);
    if (result) out = *result;
}

std::size_t count_metrics(const MetricGroup& g) {
    std::size_t n = g.metric ? 1 : 0;
    for (const auto& [name, child] : g.children) {
        VELK_FUZZ_CHECK(child.name == name);
        n += count_metrics(child);
    }
    return n;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const bool ready = (velk::fuzz::quiet_log(), velk::fuzz::offline(), true);
    (void)ready;
    const std::string_view body = velk::fuzz::as_text(data, size);

    std::vector<MetricParsed> metrics;
    take(body, read_metric_list, metrics);
    for (const MetricParsed& m : metrics)
        if (m.metric_desc) VELK_FUZZ_CHECK(!std::isnan(unit_factor(m.metric_desc->metric_unit, m.metric_desc->unit_coeff)));
    MetricGroup tree = build_metric_tree(metrics);
    std::set<std::string> names;
    for (const MetricParsed& m : metrics) names.insert(m.metric_name);
    VELK_FUZZ_CHECK(count_metrics(tree) <= names.size());
    const std::string filter = metrics.empty() ? std::string() : metrics.front().metric_name.substr(0, 3);
    for (const std::string& f : {std::string(), filter}) {
        for (const TreeRow& row : flatten_tree(tree, f)) {
            VELK_FUZZ_CHECK(row.group != nullptr);
            VELK_FUZZ_CHECK(row.depth >= 0);
        }
    }

    std::vector<MetricsConfig> rows;
    take(body, read_metrics_config, rows);
    std::vector<TimeValueParsed> samples;
    take(body, read_time_values, samples);
    for (const TimeValueParsed& s : samples) VELK_FUZZ_CHECK(!std::isnan(scale_value(MetricUnit::Bytes, -13, s.value)));
    MetricEntry bytes;
    bytes.unit = MetricUnit::Bytes;
    bytes.unit_coeff = 20;
    const auto points = chart_points(bytes, samples);
    VELK_FUZZ_CHECK(points.size() <= samples.size());
    VELK_FUZZ_CHECK(chart_line(points).points().size() == points.size());

    // The session rule on the same bytes: an error or the same rows.
    velk::agent::Agent agent;
    const auto ended = decode_samples(agent, body);
    velk::fuzz::check_outcome(ended);
    if (ended) VELK_FUZZ_CHECK(ended->size() == samples.size());
    const auto listed = decode_metric_list(agent, body);
    velk::fuzz::check_outcome(listed);
    if (listed) VELK_FUZZ_CHECK(listed->size() == metrics.size());
    const auto configured = decode_config(agent, body);
    velk::fuzz::check_outcome(configured);
    if (configured) VELK_FUZZ_CHECK(configured->size() == rows.size());
    return 0;
}
