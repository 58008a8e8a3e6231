/*
 * Checks how JSON replies become metric lists, config rows and timed samples, and how raw integers
 * are scaled for display. Each parsing test passes text and one of the readers to a shared helper,
 * then looks at the value or the error that comes back. A single bad row makes its whole reply
 * fail. The scaling test needs no JSON and calls the arithmetic directly.
 */
#include "tree/instance/metrics/records.h"

#include "json/reader.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <string>

namespace velk::tree::instance::metrics {
namespace {

// The parsed document lives only for this call, so whatever the reader returns must own its
// strings; a view into the document would dangle once the helper returns.
template <class Read>
auto read(std::string_view text, Read&& reader) {
    auto doc = json::Document::parse(text);
    EXPECT_TRUE(doc.has_value()) << text;
    return reader(doc->root());
}

TEST(MetricsRecords, ListOfTheCollector) {
    // A record may come as an object with named fields or as an array in fixed order: description,
    // name, extension list, type id. The description has the same two forms, and its unit may be a
    // name or a number, here 3 for Percent. The type id 255 is the largest accepted.
    const auto list = read(R"([
        {"metric_desc":{"metric_comment":"Size","metric_unit":"Bytes","unit_coeff":20},
         "metric_name":"kvb.db.size","metric_name_ext_list":["shop","velk"],"metric_type_id":1},
        {"metric_desc":null,"metric_name":"os.loadavg.1","metric_name_ext_list":[],"metric_type_id":2},
        [{"metric_comment":"","metric_unit":3,"unit_coeff":-2},"kvb.cache.hit_ratio",[],255]
    ])",
                           read_metric_list);
    ASSERT_TRUE(list.has_value()) << list.error().text;
    ASSERT_EQ(list->size(), 3u);
    EXPECT_EQ((*list)[0].metric_desc, (MetricDescription{"Size", MetricUnit::Bytes, 20}));
    EXPECT_EQ((*list)[0].metric_name_ext_list, (std::vector<std::string>{"shop", "velk"}));
    // A null description is kept as an absent value, not as one with empty fields.
    EXPECT_FALSE((*list)[1].metric_desc.has_value());
    EXPECT_EQ((*list)[2].metric_desc->metric_unit, MetricUnit::Percent);
    EXPECT_EQ((*list)[2].metric_type_id, 255);
}

TEST(MetricsRecords, BadListsFailWhole) {
    struct Case {
        const char* json;
        const char* error_part;
    };
    // Each row has one fault, and the error must name the field, value or struct concerned. Unit
    // names are case sensitive, so bytes is refused where Bytes is accepted. 256 is one above the
    // type id's range, and 2147483648 one above the largest 32-bit signed coefficient.
    const Case cases[] = {
        {R"([{"metric_desc":{"metric_comment":"","metric_unit":"bytes","unit_coeff":0},"metric_name":"a",
             "metric_name_ext_list":[],"metric_type_id":1}])",
         "unknown variant `bytes`"},
        {R"([{"metric_desc":null,"metric_name":"a","metric_name_ext_list":[]}])", "missing field `metric_type_id`"},
        {R"([{"metric_desc":null,"metric_name":"a","metric_name":"b","metric_name_ext_list":[],"metric_type_id":1}])",
         "duplicate field `metric_name`"},
        {R"([{"metric_desc":null,"metric_name":"a","metric_name_ext_list":[],"metric_type_id":256}])", "256"},
        {R"([{"metric_desc":{"metric_comment":"","metric_unit":"Units","unit_coeff":2147483648},"metric_name":"a",
             "metric_name_ext_list":[],"metric_type_id":1}])",
         "2147483648"},
        {R"([7])", "struct MetricParsed"},
        {R"([{"metric_desc":5,"metric_name":"a","metric_name_ext_list":[],"metric_type_id":1}])",
         "struct MetricDescription"},
    };
    for (const Case& c : cases) {
        const auto list = read(c.json, read_metric_list);
        ASSERT_FALSE(list.has_value()) << c.json;
        EXPECT_NE(list.error().text.find(c.error_part), std::string::npos) << list.error().text;
    }
}

TEST(MetricsRecords, ConfigRows) {
    // The array form follows the order group_name, glob, dbid, pid, so the second row sets only
    // dbid.
    const auto rows = read(R"([{"group_name":"kvb.backends","glob":true,"dbid":false,"pid":true},
                                ["kvb.io",false,true,false]])",
                           read_metrics_config);
    ASSERT_TRUE(rows.has_value()) << rows.error().text;
    EXPECT_EQ(*rows, (std::vector<MetricsConfig>{{"kvb.backends", true, false, true}, {"kvb.io", false, true, false}}));
    // A number does not stand in for a boolean, even 1.
    const auto bad = read(R"([{"group_name":"x","glob":1,"dbid":false,"pid":true}])", read_metrics_config);
    ASSERT_FALSE(bad.has_value());
}

// Builds a one-row reply. The value goes in without quotes, so a caller can pass number text that
// an integer could not hold, such as 1.5. There is no name_ext key, which must read as an absent
// extension.
std::string sample(std::string_view dt, std::string_view value = "1") {
    return std::string(R"([{"instance_name":"main-5432","name":"kvb.db.size","type_id":1,"dt":")") +
           std::string(dt) + R"(","value":)" + std::string(value) + "}]";
}

TEST(MetricsRecords, SampleTimesAreInstants) {
    using namespace std::chrono;
    const Instant expected = sys_days{2024y / 3 / 5} + 4h + 9s;
    // All five spellings name one instant: 07:00:09 at +03:00 and 01:00:09 at -03:00 are both
    // 04:00:09 UTC. The separator may be a space or T in either case, and the offset may omit its
    // colon.
    for (const char* dt : {"2024-03-05 07:00:09+03:00", "2024-03-05T07:00:09+0300", "2024-03-05 04:00:09Z",
                           "2024-03-05 04:00:09 utc", "2024-03-05t01:00:09-03:00"}) {
        const auto values = read(sample(dt), read_time_values);
        ASSERT_TRUE(values.has_value()) << dt << ": " << values.error().text;
        EXPECT_EQ(values->at(0).dt, expected) << dt;
        EXPECT_FALSE(values->at(0).name_ext.has_value());
    }
    const auto fraction = read(sample("2024-03-05T07:00:09.5+0300"), read_time_values);
    ASSERT_TRUE(fraction.has_value());
    EXPECT_EQ(fraction->at(0).dt, expected + 500ms);
    const auto collector = read(sample("2026-12-15T03:09:33.348248+00:00"), read_time_values);
    ASSERT_TRUE(collector.has_value());
    // Microseconds must survive, so an Instant with coarser ticks would fail here.
    EXPECT_EQ(collector->at(0).dt, sys_days{2026y / 12 / 15} + 3h + 9min + 33s + 348248us);
}

TEST(MetricsRecords, BadSamplesFailWhole) {
    // In order: an offset without minutes, no offset at all, a fractional value, a value one above
    // the 64-bit signed maximum, and a day that February lacks. A time without an offset is
    // refused because it would not fix an instant.
    for (const auto& text : {sample("2024-03-05 07:00:09+03"), sample("2024-03-05 07:00:09"),
                             sample("2024-03-05 07:00:09Z", "1.5"), sample("2024-03-05 07:00:09Z", "9223372036854775808"),
                             sample("2024-02-30 07:00:09Z")}) {
        const auto values = read(text, read_time_values);
        EXPECT_FALSE(values.has_value()) << text;
    }
    const auto with_ext = read(
        R"([{"instance_name":"i","name":"kvb.db.size","name_ext":"shop","type_id":1,"dt":"2024-03-05 07:00:09Z","value":-5}])",
        read_time_values);
    ASSERT_TRUE(with_ext.has_value());
    EXPECT_EQ(with_ext->at(0).name_ext, "shop");
    EXPECT_EQ(with_ext->at(0).value, -5);
}

TEST(MetricsRecords, UnitScaling) {
    struct Case {
        MetricUnit unit;
        std::int32_t coeff;
        std::int64_t value;
        double expected;
    };
    // Bytes scale by powers of two and the other units by powers of ten. A positive coefficient
    // divides, so Percent 2 turns 9655 into 96.55; a negative one multiplies, so Bytes -13 turns 2
    // into 2 * 8192 = 16384.
    const Case cases[] = {
        {MetricUnit::Units, 0, 12345, 12345.0},
        {MetricUnit::Bytes, 10, 2048, 2.0},
        {MetricUnit::Bytes, 20, 1048576 * 3, 3.0},
        {MetricUnit::Bytes, -13, 2, 16384.0},
        {MetricUnit::Percent, 2, 9655, 96.55},
        {MetricUnit::Seconds, -3, 7, 7000.0},
        {MetricUnit::Units, 3, 5000, 5.0},
        {MetricUnit::Percent, -2, 3, 300.0},
        // Beyond 32-bit integer powers: must still be the stated factor.
        {MetricUnit::Bytes, 40, std::int64_t{1} << 41, 2.0},
        {MetricUnit::Units, 12, 3'000'000'000'000, 3.0},
        {MetricUnit::Seconds, -12, 2, 2e12},
    };
    for (const Case& c : cases)
        EXPECT_DOUBLE_EQ(scale_value(c.unit, c.coeff, c.value), c.expected) << c.coeff << " " << c.value;
    EXPECT_EQ(unit_factor(MetricUnit::Bytes, 40), 1099511627776.0);
    EXPECT_EQ(unit_factor(MetricUnit::Units, 12), 1e12);
    // The factor grows with the coefficient's magnitude, so the lowest value gives infinity, not
    // zero. That magnitude does not fit in 32 signed bits, so negating it in the same type would
    // overflow.
    EXPECT_TRUE(std::isinf(unit_factor(MetricUnit::Units, std::numeric_limits<std::int32_t>::min())));
}

}  // namespace
}  // namespace velk::tree::instance::metrics
