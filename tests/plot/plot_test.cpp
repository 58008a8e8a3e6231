/*
 * Checks the plot code in two layers. The pure part is called directly with numbers: thinning a
 * line's samples, panning, zooming and fitting ranges, placing marks and labels, and joining the
 * bounds of linked plots. The widget part draws real ImGui frames through a harness, feeds mouse
 * input between them and then reads the view state that show_plot keeps in a PlotContext under
 * each plot's name. Input takes effect only when a frame is drawn, and a linked plot drawn first
 * needs a second frame to know the data of the later ones.
 */
#include "plot/plot.h"
#include "plot/plot_model.h"

#include "support/gui_harness.h"
#include "support/local_zone.h"
#include "tree/instance/metrics/formatters.h"
#include "ui/scope.h"

#include <gtest/gtest.h>

#include <cmath>
#include <set>

namespace velk::plot {
namespace {

std::vector<std::pair<double, double>> wave(std::size_t n) {
    std::vector<std::pair<double, double>> out;
    out.reserve(n);
    for (std::size_t i = 0; i < n; ++i) out.emplace_back(double(i), std::sin(double(i) * 0.001) * 100.0);
    return out;
}

TEST(LineSummary, FewSamplesComeWholeAndManyKeepTheirExtremes) {
    const LineSummary small(wave(50));
    std::vector<std::pair<double, double>> out;
    small.decimate({10, 20}, 500, out);
    ASSERT_EQ(out.size(), 13u);  // 10..20 and one sample beyond each edge
    EXPECT_EQ(out.front().first, 9);
    EXPECT_EQ(out.back().first, 21);

    auto samples = wave(1000000);
    samples[777777].second = 1e6;  // a spike must survive any zoom level
    samples[123456].second = -1e6;
    const LineSummary big(samples);
    big.decimate({0, 999999}, 1000, out);
    EXPECT_LE(out.size(), 4100u);
    EXPECT_GE(out.size(), 1000u);
    EXPECT_TRUE(std::is_sorted(out.begin(), out.end(), [](auto& a, auto& b) { return a.first < b.first; }));
    const auto [lo, hi] = std::minmax_element(out.begin(), out.end(), [](auto& a, auto& b) { return a.second < b.second; });
    EXPECT_EQ(hi->second, 1e6);
    EXPECT_EQ(lo->second, -1e6);
    EXPECT_EQ(big.y_bounds(), (Range{-1e6, 1e6}));
    EXPECT_EQ(big.x_bounds(), (Range{0, 999999}));

    // The samples come in the order 3, 1, 2, so a first x of 1 shows that the summary sorts them
    // itself.
    const LineSummary unsorted({{3, 1}, {1, 2}, {2, 3}});
    EXPECT_EQ(unsorted.points()[0].first, 1);
    EXPECT_TRUE(LineSummary().empty());
}

TEST(PlotModel, PanZoomFitAndTicks) {
    // A drag of 50 in 100 pixels is half the range, and a drag to the right takes the view to
    // smaller x: 0 - 50 and 100 - 50.
    EXPECT_EQ(pan({0, 100}, 50, 100), (Range{-50, 50}));
    // The anchor keeps its place and the distance to each end is scaled: 50 - 50 * 0.5 = 25 and 50
    // + 50 * 0.5 = 75. With the anchor at an end, as in the next line, only the other end moves.
    EXPECT_EQ(zoom({0, 100}, 50, 0.5), (Range{25, 75}));
    EXPECT_EQ(zoom({0, 100}, 0, 2), (Range{0, 200}));
    EXPECT_EQ(zoom({0, 100}, NAN, 2), (Range{0, 100}));
    EXPECT_EQ(zoom({-1e308, 1e308}, 0, 2), (Range{-1e308, 1e308})) << "zooming out stops before infinity";
    // The margin is 5% of the width on each side. A range of no width has nothing to take 5% of,
    // so 5 gets 10% of its value each way and 0 gets a plain 1.
    EXPECT_EQ(fit({0, 100}), (Range{-5, 105}));
    EXPECT_EQ(fit({5, 5}), (Range{4.5, 5.5}));
    EXPECT_EQ(fit({0, 0}), (Range{-1, 1}));
    EXPECT_EQ(ticks({0, 10}, 100, 20), (std::vector<double>{0, 2, 4, 6, 8, 10}));
    const auto t = ticks({0, 3600}, 400, 100, true);
    ASSERT_FALSE(t.empty());
    EXPECT_EQ(std::fmod(t[1] - t[0], 60.0), 0.0);  // whole minutes
    EXPECT_TRUE(ticks({1, 1}, 100, 10).empty());
    // Decimal marks are the doubles of their decimal texts, so a label reads
    // 0.3 and not 0.30000000000000004.
    EXPECT_EQ(ticks({0, 0.5}, 100, 20), (std::vector<double>{0, 0.1, 0.2, 0.3, 0.4, 0.5}));
    EXPECT_EQ(ticks({0.7, 1.0}, 100, 10), (std::vector<double>{0.7, 0.75, 0.8, 0.85, 0.9, 0.95, 1.0}));
    // Far from zero the marks still end: no endless loop where n + 1 == n.
    EXPECT_LE(ticks({1e300, 1.0000000000001e300}, 100, 1).size(), 1000u);
}

TEST(PlotModel, EveryLineGetsAColumnPerPixelUnlessTheDrawListCannotSplit) {
    struct Case {
        float width;
        int lines;
        bool splits;
        int columns;
    };
    // Lines that share one unsplit draw list share its columns: 20 lines get 300 each, 6000 in
    // all, and 10000 lines still get one each. No lines must not divide by zero, and half a pixel
    // still counts as one column.
    const Case cases[] = {
        {1600, 1, false, 1600}, {1600, 20, false, 300}, {1600, 20, true, 1600},
        {0.5f, 1, true, 1},     {100, 0, false, 100},   {1600, 10000, false, 1},
    };
    for (const Case& c : cases)
        EXPECT_EQ(sample_columns(c.width, c.lines, c.splits), c.columns) << c.width << " " << c.lines << " " << c.splits;
}

TEST(PlotModel, TimeMarksFallOnTheLocalClock) {
    {
        test::LocalZone zone("Asia/Kolkata");  // +05:30 all year
        const auto days = ticks({0, 10 * 86400}, 500, 100, true);
        ASSERT_FALSE(days.empty());
        // 19800 seconds are the zone's 5.5 hours. Local midnight falls at 86400 - 19800 = 66600,
        // which a step counted from UTC midnight would miss; hour marks counted that way would be
        // off by half an hour.
        for (double t : days) EXPECT_EQ(std::fmod(t + 19800, 86400), 0.0) << t;
        const auto hours = ticks({0, 6 * 3600}, 600, 100, true);
        ASSERT_FALSE(hours.empty());
        for (double t : hours) EXPECT_EQ(std::fmod(t + 19800, 3600), 0.0) << t;
    }
    test::LocalZone zone("UTC");
    EXPECT_EQ(ticks({0, 86400 * 3}, 300, 100, true), (std::vector<double>{0, 86400, 172800, 259200}));
}

// What the metrics plots draw: time labels about 180 pixels wide that are
// kept inside the plot at its ends, and values that the compact form rounds
// to two digits. Every mark's label is its own and clear of its neighbours.
TEST(PlotModel, AxisLabelsNeverMeetAndNeverRepeat) {
    test::LocalZone zone("UTC");
    const auto width = [](std::string_view l) { return 7.0f * static_cast<float>(l.size()); };
    // Three rules for a set of marks: no text twice, each label between low and high, and each
    // ending at least gap before the next begins. start is where the label begins, not where its
    // mark is.
    const auto check = [](const std::vector<Mark>& marks, const LabelLayout& layout, const std::string& what) {
        std::set<std::string> texts;
        for (std::size_t i = 0; i < marks.size(); ++i) {
            EXPECT_TRUE(texts.insert(marks[i].label).second) << what << ": " << marks[i].label << " twice";
            EXPECT_GE(marks[i].start, layout.low) << what;
            EXPECT_LE(marks[i].start + layout.extent(marks[i].label), layout.high) << what;
            if (i > 0) {
                EXPECT_LE(marks[i - 1].start + layout.extent(marks[i - 1].label) + layout.gap, marks[i].start)
                    << what << ": " << marks[i - 1].label << " runs into " << marks[i].label;
            }
        }
    };
    // 850 pixels a day: marks every six hours, 225 pixels apart, so a label
    // pushed in at an end of the axis meets its neighbour unless left out.
    const LabelLayout time{[](double x) { return tree::instance::metrics::time_axis_formatter(x); }, width, -40.0f,
                           854.0f, 24.0f};
    // The start is a whole number of days, and 96 windows of one day follow at steps of 15
    // minutes, so the marks pass through many places relative to the ends of the axis.
    for (double from = 1796428800; from < 1796428800 + 86400; from += 900) {
        const Range r{from, from + 86400};
        const std::vector<Mark> marks = labelled_ticks(r, 850.0f, 206.0f, true, time);
        EXPECT_GE(marks.size(), 2u) << "day from " << from;
        check(marks, time, "day from " + std::to_string(from));
    }

    const LabelLayout value{[](double y) { return tree::instance::metrics::compact_number(y); },
                            [](std::string_view) { return 16.0f; }};
    // 9790..9810 spans only 20, so close marks would round to the same text. One mark is therefore
    // enough here, where the time axis must keep two.
    for (const Range r : {Range{9550, 9850}, Range{9790, 9810}, Range{100400, 100600}, Range{0, 1e6}, Range{-5, 5}}) {
        const std::vector<Mark> marks = labelled_ticks(r, 300.0f, 40.0f, false, value);
        EXPECT_GE(marks.size(), 1u);
        check(marks, value, std::to_string(r.min) + ".." + std::to_string(r.max));
    }
    // Where no step tells the values apart, one label stays.
    const LabelLayout same{[](double) { return std::string("x"); }, [](std::string_view) { return 16.0f; }};
    EXPECT_EQ(labelled_ticks({0, 10}, 300.0f, 40.0f, false, same).size(), 1u);
}

TEST(PlotModel, GroupBoundsJoinThisFrameAndTheOneBefore) {
    GroupBounds group;
    struct Step {
        int frame;
        Range bounds, expected;
    };
    const Step steps[] = {
        {1, {0, 10}, {0, 10}},
        {1, {5, 20}, {0, 20}},   // a later plot of the same frame widens it
        {2, {0, 10}, {0, 20}},   // the earlier plot sees the later one's last bounds
        {3, {0, 10}, {0, 10}},   // the wider plot is gone
        {5, {3, 4}, {3, 4}},     // a frame without the group forgets it
    };
    // The group keeps the bounds as they were given, not the joined result: frame 2 returns 0..20
    // but stores 0..10, and only so can frame 3 shrink back to 0..10.
    for (const Step& s : steps) EXPECT_EQ(group.add(s.frame, s.bounds), s.expected) << s.frame;
    EXPECT_FALSE(holds_values(kNoRange));
    EXPECT_EQ(unite(kNoRange, Range{1, 2}), (Range{1, 2}));
}

// Two windows, one above the other, with plots p1 and p2 linked under 7. p1 draws both lines and
// p2 only a, so an x range beyond 10.5 in p2's view has come through the link. Mouse positions
// with y below 300 touch only p1.
struct PlotGui : ::testing::Test {
    test::GuiHarness gui;
    PlotContext context;
    LineSummary a{{{0, 0}, {10, 10}}};
    LineSummary b{{{0, 5}, {20, 5}}};
    // Holds the addresses of a and b, so a test can assign new data to b and the next frame draws
    // it.
    std::vector<Line> lines{{"a", &a}, {"b", &b}};
    std::string hovered;
    void draw() {
        {
            ImGui::SetNextWindowPos({0, 0});
            ImGui::SetNextWindowSize({600, 300});
            ui::Window w("##one");
            show_plot(context, {"p1", 7, [](double v) { return std::to_string(int(v)); },
                                [](double v) { return std::to_string(int(v)); },
                                [this](std::string_view n, double, double) { return hovered = std::string(n); }},
                      lines);
        }
        ImGui::SetNextWindowPos({0, 400});
        ImGui::SetNextWindowSize({600, 300});
        ui::Window w("##two");
        show_plot(context, {"p2", 7, {}, {}, {}}, std::span<const Line>(lines).first(1));
    }
};

TEST_F(PlotGui, FitsOnceThenPansZoomsAndLinksTheXRange) {
    gui.frames(2, [&] { draw(); });
    PlotViewState& one = context.views.at("p1");
    EXPECT_EQ(one.x, (Range{-1, 21}));
    EXPECT_EQ(context.views.at("p2").x, one.x);  // linked

    gui.move_mouse({300, 150});
    ImGui::GetIO().MouseWheel = 1.0f;
    gui.frame([&] { draw(); });
    ImGui::GetIO().MouseWheel = 0.0f;
    EXPECT_LT(one.x.size(), 22.0);
    gui.frame([&] { draw(); });
    EXPECT_EQ(context.views.at("p2").x, one.x);
    // Both y ranges were fitted to 0..10 before, so the difference comes from the wheel alone.
    EXPECT_NE(context.views.at("p2").y, one.y);  // y ranges stay apart

    const Range before = one.x;
    gui.press_mouse();
    gui.frame([&] { draw(); });
    gui.move_mouse({350, 150});
    gui.frame([&] { draw(); });
    gui.release_mouse();
    gui.frame([&] { draw(); });
    EXPECT_LT(one.x.min, before.min);  // dragged right: earlier times come in

    gui.double_click({300, 150}, [&] { draw(); });
    EXPECT_EQ(one.x, (Range{-1, 21}));
}

TEST_F(PlotGui, LegendClickHidesALineAndHoverNamesTheNearOne) {
    gui.frames(2, [&] { draw(); });
    // The legend's first row sits at the top right of the plot area, below
    // the window's title bar.
    const ImVec2 first_row{565, ImGui::GetFrameHeight() + 16 + ImGui::GetTextLineHeight() * 0.5f};
    gui.click(first_row, [&] { draw(); });
    ASSERT_EQ(context.views.at("p1").hidden, std::set<std::string>{"a"});
    gui.click(first_row, [&] { draw(); });
    EXPECT_TRUE(context.views.at("p1").hidden.empty());
    // A marker that shows the hover function did run: it must replace this text with an empty
    // name.
    hovered = "not asked";
    gui.move_mouse({150, 250});  // over the plot area, far from both lines
    gui.frame([&] { draw(); });
    EXPECT_EQ(hovered, "");
}

TEST_F(PlotGui, FollowsItsDataUntilMovedAndAgainAfterADoubleClick) {
    gui.frames(2, [&] { draw(); });
    PlotViewState& one = context.views.at("p1");
    // x now spans 0..40, so fitting gives -2..42.
    b = LineSummary({{0, 5}, {40, 50}});  // a reply widens a line
    gui.frame([&] { draw(); });
    EXPECT_EQ(one.x, (Range{-2, 42}));
    EXPECT_EQ(one.y, fit({0, 50}));
    gui.click({565, ImGui::GetFrameHeight() + 16 + ImGui::GetTextLineHeight() * 1.5f}, [&] { draw(); });
    ASSERT_TRUE(one.hidden.contains("b"));
    gui.frame([&] { draw(); });  // the group still held b's bounds in the frame before
    EXPECT_EQ(one.x, (Range{-0.5, 10.5})) << "the view fits the lines still shown";

    gui.move_mouse({300, 150});
    ImGui::GetIO().MouseWheel = -1.0f;
    gui.frame([&] { draw(); });
    ImGui::GetIO().MouseWheel = 0.0f;
    const Range zoomed = one.x;
    EXPECT_GT(zoomed.size(), 11.0);
    // b's data reaches 40 again, which a view that still followed would take in.
    one.hidden.clear();
    gui.frame([&] { draw(); });
    EXPECT_EQ(one.x, zoomed) << "a moved view stays where the operator put it";
    EXPECT_EQ(context.views.at("p2").x, zoomed);

    gui.double_click({300, 150}, [&] { draw(); });
    EXPECT_EQ(one.x, (Range{-2, 42}));
    EXPECT_FALSE(one.moved);
    EXPECT_FALSE(context.linked_moved.contains(7));
}

TEST(PlotLink, EveryPlotOfAGroupFitsToAllTheirDataAndOthersStayApart) {
    test::GuiHarness gui;
    PlotContext context;
    const LineSummary near{{{0, 1}, {10, 2}}};
    const LineSummary far{{{0, 1}, {100, 2}}};
    const Line first[] = {{"near", &near}};
    const Line second[] = {{"far", &far}};
    auto draw = [&] {
        ImGui::SetNextWindowPos({0, 0});
        ImGui::SetNextWindowSize({400, 600});
        ui::Window w("##plots");
        {
            ui::Child a("##a", {0, 180});
            show_plot(context, {"first", 3, {}, {}, {}}, first);
        }
        {
            ui::Child b("##b", {0, 180});
            show_plot(context, {"second", 3, {}, {}, {}}, second);
        }
        ui::Child c("##c", {0, 180});
        show_plot(context, {"alone", std::nullopt, {}, {}, {}}, first);
    };
    gui.frames(2, draw);
    EXPECT_EQ(context.views.at("first").x, fit({0, 100})) << "drawn first, it still takes the later plot's data";
    EXPECT_EQ(context.views.at("second").x, fit({0, 100}));
    EXPECT_EQ(context.views.at("alone").x, fit({0, 10}));
}

TEST(PlotWheel, ZoomsThePlotWithoutScrollingTheAreaAroundIt) {
    test::GuiHarness gui;
    PlotContext context;
    const LineSummary line{{{0, 0}, {10, 10}}};
    const Line lines[] = {{"l", &line}};
    // Each frame replaces -1 with the real scroll position, so the 0 at the end was read and is
    // not the start value.
    float scroll = -1;
    auto draw = [&] {
        ImGui::SetNextWindowPos({0, 0});
        ImGui::SetNextWindowSize({400, 300});
        ui::Window w("##scrolling");
        {
            ui::Child area("##plot_area", {0, 200});
            show_plot(context, {"p", std::nullopt, {}, {}, {}}, lines);
        }
        ImGui::Dummy({10, 2000});  // room to scroll
        scroll = ImGui::GetScrollY();
    };
    gui.frames(2, draw);
    gui.move_mouse({200, 100});
    gui.frame(draw);
    ImGui::GetIO().MouseWheel = -1.0f;  // down: the way a page scrolls on
    gui.frame(draw);
    ImGui::GetIO().MouseWheel = 0.0f;
    // ImGui applies a requested scroll when the window next begins, so one more frame would show a
    // scroll that came late.
    gui.frame(draw);
    EXPECT_GT(context.views.at("p").x.size(), fit({0, 10}).size());
    EXPECT_EQ(scroll, 0.0f);
}

}  // namespace
}  // namespace velk::plot

namespace velk::plot {
namespace {

TEST(PlotDraw, ManyLongLinesStayWithinOneDrawList) {
    test::GuiHarness gui;
    PlotContext context;
    std::vector<LineSummary> data;
    for (int i = 0; i < 20; ++i) data.emplace_back(wave(20000));
    std::vector<std::string> names;
    // The names carry %s to show that they are drawn as text and not used as a format. ImGui
    // leaves out of a label what follows ##, so the 20 rows look alike and differ only by ID.
    for (int i = 0; i < 20; ++i) names.push_back("%s##" + std::to_string(i));
    std::vector<Line> lines;
    // Pointers into data and names are taken only after both vectors are full, since growing one
    // would move its elements.
    for (int i = 0; i < 20; ++i) lines.push_back({names[static_cast<std::size_t>(i)], &data[static_cast<std::size_t>(i)]});
    // Without the shared budget this frame aborts in ImGui's 16-bit index check.
    gui.frames(3, [&] {
        ImGui::SetNextWindowSize({3000, 800});
        ui::Window w("##wide");
        show_plot(context, {"many", std::nullopt, {}, {}, {}}, lines);
    });
    EXPECT_TRUE(context.views.at("many").fitted);

    // A renderer with vertex offsets (the console's own) takes split draw
    // lists, so every line keeps its two samples per pixel column.
    ImGui::GetIO().BackendFlags |= ImGuiBackendFlags_RendererHasVtxOffset;
    int vertices = 0, commands = 0;
    gui.frames(2, [&] {
        ImGui::SetNextWindowSize({3000, 800});
        ui::Window w("##wide");
        show_plot(context, {"many", std::nullopt, {}, {}, {}}, lines);
        vertices = ImGui::GetWindowDrawList()->VtxBuffer.Size;
        commands = ImGui::GetWindowDrawList()->CmdBuffer.Size;
    });
    // 65536 vertices are as many as a 16-bit index reaches, so passing that needs more than one
    // command, each with its own vertex offset.
    EXPECT_GT(vertices, 1 << 16);
    EXPECT_GT(commands, 1);
}

}  // namespace
}  // namespace velk::plot
