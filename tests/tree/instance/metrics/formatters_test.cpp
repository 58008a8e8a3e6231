/*
 * Pins the exact text that metric numbers and times turn into on a chart's axes and hover box. The
 * first tests call the formatters directly. The last draws a real plot through the GUI harness and
 * records each time label as the plot asks for it. Time text depends on the local zone, so a
 * LocalZone must be in place before the formatting starts.
 */
#include "tree/instance/metrics/formatters.h"

#include "plot/plot.h"
#include "support/gui_harness.h"
#include "support/local_zone.h"
#include "ui/scope.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include <cmath>
#include <cstdlib>
#include <ctime>
#include <string>

namespace velk::tree::instance::metrics {
namespace {

TEST(MetricsFormatters, CompactUnits) {
    struct Case {
        double y;
        const char* text;
    };
    // The unit is settled before rounding: 999999 becomes 1000k, not 1M. A tenth shows only when
    // it is not zero, so 1050 gives 1k, and 123456 drops it. Fractions below one lose their sign
    // too, and NAN reads as 0.
    const Case cases[] = {{999, "999"},        {1000, "1k"},     {1050, "1k"},      {1100, "1.1k"},
                          {123456, "123k"},    {-2500, "-2.5k"}, {0.7, "0"},        {-0.7, "0"},
                          {99950, "99.9k"},    {999999, "1000k"}, {1500000, "1.5M"}, {NAN, "0"},
                          {2.5e12, "2.5T"}};
    for (const Case& c : cases) EXPECT_EQ(compact_number(c.y), c.text) << c.y;
}

TEST(MetricsFormatters, ValuesByUnit) {
    EXPECT_EQ(value_axis_formatter(MetricUnit::Bytes, 1000), "1000 B");
    // Bytes step by 1024, so 1000 stays in B while 1572864 / 1048576 gives 1.5 MiB.
    EXPECT_EQ(value_axis_formatter(MetricUnit::Bytes, 1572864), "1.5 MiB");
    EXPECT_EQ(value_axis_formatter(MetricUnit::Bytes, 0), "0 B");
    EXPECT_EQ(value_axis_formatter(MetricUnit::Seconds, 10), "10");
    EXPECT_EQ(value_axis_formatter(MetricUnit::Seconds, 0.25), "0.25");
    EXPECT_EQ(value_axis_formatter(MetricUnit::Percent, 12.5), "12.5%");
}

using test::LocalZone;

TEST(MetricsFormatters, TimeInTheLocalZoneFollowsItsOffsetAtEachInstant) {
    {
        LocalZone zone("Europe/Moscow");
        // The fraction .9 is dropped, not rounded up to second 10.
        EXPECT_EQ(time_axis_formatter(1709611209.9), "2024-03-05 07:00:09 +03:00");
        EXPECT_EQ(time_axis_formatter(1e300), "");
    }
    {
        LocalZone zone("Europe/Berlin");
        EXPECT_EQ(time_axis_formatter(1711846800), "2024-03-31 03:00:00 +02:00");  // after the change
        // One second earlier the offset is still +01:00, so local time jumps from 01:59:59 to
        // 03:00:00.
        EXPECT_EQ(time_axis_formatter(1711846799), "2024-03-31 01:59:59 +01:00");
    }
    LocalZone zone("UTC");
    EXPECT_EQ(time_axis_formatter(NAN), "1970-01-01 00:00:00 +00:00");
    const std::string hover = hover_label_formatter("m:ext", 0, 2.0);
    EXPECT_TRUE(hover.starts_with("m:ext\n"));
    EXPECT_TRUE(hover.ends_with("\n2"));
    // Over no line the box starts with the time, not with an empty line.
    EXPECT_EQ(hover_label_formatter("", 0, 2.0), "1970-01-01 00:00:00 +00:00\n2");
}

TEST(MetricsFormatters, TheTimeAxisShowsTheOffsetChangingAcrossSummerTime) {
    LocalZone zone("Europe/Berlin");
    test::GuiHarness gui;
    plot::PlotContext context;
    // 2026-03-28 12:00 to 2026-03-29 12:00 UTC; clocks go forward at 01:00 UTC.
    const plot::LineSummary day{{{1774699200, 1}, {1774785600, 2}}};
    const plot::Line lines[] = {{"kvb.backends", &day}};
    std::vector<std::string> labels;
    // Labels are cleared per frame, so only the second frame's remain.
    gui.frames(2, [&] {
        labels.clear();
        ImGui::SetNextWindowPos({0, 0});
        ImGui::SetNextWindowSize({1200, 300});
        ui::Window w("##metric");
        plot::show_plot(context,
                        {"kvb.backends", 1,
                         [&](double x) { return labels.emplace_back(time_axis_formatter(x)); },
                         [](double y) { return value_axis_formatter(MetricUnit::Units, y); }, hover_label_formatter},
                        lines);
    });
    // The marks fall on the local clock's midnight and noon on both sides.
    const auto before = std::find(labels.begin(), labels.end(), "2026-03-29 00:00:00 +01:00");
    const auto after = std::find(labels.begin(), labels.end(), "2026-03-29 12:00:00 +02:00");
    // A missing later label would be end() and still pass the order check below.
    ASSERT_NE(before, labels.end());
    ASSERT_NE(after, labels.end());
    EXPECT_LT(before, after);
}

}  // namespace
}  // namespace velk::tree::instance::metrics
