// The metrics readers on arbitrary reply bodies: each of the three replies
// gives its rows or an error with words, and every sample read has a value
// that scales to a number or an infinity, never a crash.
#include "fuzz_support.h"
#include "agent/decode.h"
#include "tree/instance/metrics/records.h"

#include <cmath>
#include <cstdint>
#include <string>

using namespace velk::tree::instance::metrics;

namespace {

template <class T, class Read>
void take(std::string_view body, Read read, std::vector<T>& out) {
    const auto result = velk::agent::decode_body_as<std::vector<T>>(nullptr, velk::agent::OnCode::OutputOnly, body, read);
    velk::fuzz::check_outcome(result);
    if (result) out = *result;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const bool ready = (velk::fuzz::quiet_log(), true);
    (void)ready;
    const std::string_view body = velk::fuzz::as_text(data, size);

    std::vector<MetricParsed> metrics;
    take(body, read_metric_list, metrics);
    for (const MetricParsed& m : metrics)
        if (m.metric_desc) VELK_FUZZ_CHECK(!std::isnan(unit_factor(m.metric_desc->metric_unit, m.metric_desc->unit_coeff)));
    std::vector<MetricsConfig> rows;
    take(body, read_metrics_config, rows);
    std::vector<TimeValueParsed> samples;
    take(body, read_time_values, samples);
    for (const TimeValueParsed& s : samples) VELK_FUZZ_CHECK(!std::isnan(scale_value(MetricUnit::Bytes, -13, s.value)));
    return 0;
}
