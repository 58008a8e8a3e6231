#include "net/client.h"
#include "support/gui_harness.h"
#include "support/holding_server.h"
#include "support/reply_wait.h"
#include "support/text_capture.h"
#include "text/clipboard.h"
#include "text/highlight.h"
#include "ui/code_view.h"
#include "ui/draw_digest.h"
#include "ui/fit_table.h"
#include "ui/frame_request.h"
#include "ui/labels.h"
#include "ui/panels.h"
#include "ui/range_slider.h"
#include "ui/scope.h"
#include "ui/shown_text.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <limits>

namespace velk::ui {
namespace {

TEST(RangeModel, ClampsAndOrders) {
    struct Case {
        float lo, hi, min, max, want_lo, want_hi;
    };
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const Case cases[] = {
        {3.4f, 7.6f, 0, 13, 3.4f, 7.6f}, {-2, 20, 0, 13, 0, 13}, {9, 2, 0, 13, 2, 9},
        {nan, nan, 0, 13, 0, 13},        {5, 5, 0, 0, 0, 0},
    };
    for (const Case& c : cases) {
        float lo = c.lo, hi = c.hi;
        clamp_range(lo, hi, c.min, c.max);
        EXPECT_FLOAT_EQ(lo, c.want_lo);
        EXPECT_FLOAT_EQ(hi, c.want_hi);
    }
    EXPECT_FLOAT_EQ(range_value_at(150, 100, 200, 0, 13), 6.5f);
    EXPECT_FLOAT_EQ(range_value_at(50, 100, 200, 0, 13), 0.0f);
    EXPECT_FLOAT_EQ(range_value_at(150, 100, 100, 0, 13), 0.0f);
}

struct WidgetGui : ::testing::Test {
    test::GuiHarness gui;
    void in_window(const std::function<void()>& body) {
        gui.frame([&] {
            ImGui::SetNextWindowPos({0, 0}, ImGuiCond_Always);
            ImGui::SetNextWindowSize({800, 600}, ImGuiCond_Always);
            Window w("w", nullptr, ImGuiWindowFlags_NoSavedSettings);
            body();
        });
    }
    std::function<void()> window_fn(const std::function<void()>& body) {
        return [body] {
            ImGui::SetNextWindowPos({0, 0}, ImGuiCond_Always);
            ImGui::SetNextWindowSize({800, 600}, ImGuiCond_Always);
            Window w("w", nullptr, ImGuiWindowFlags_NoSavedSettings);
            body();
        };
    }
};

// The id part survives any caption length: a caption longer than the
// label's own buffer goes whole into the fallback.
TEST(IdLabel, KeepsTheWholeCaptionAndItsIdAtAnyLength) {
    for (const std::size_t length : {std::size_t{0}, std::size_t{10}, std::size_t{150}, std::size_t{154},
                                     std::size_t{155}, std::size_t{400}}) {
        const std::string text(length, 'x');
        EXPECT_EQ(std::string(IdLabel(text, "tab_key").c_str()), text + "###tab_key") << length;
    }
}

// ImGui reads a label up to its first NUL: one inside a caption from a reply
// must not take the key with it, which would leave an empty ID.
TEST(IdLabel, ACaptionWithANulByteKeepsItsId) {
    using namespace std::string_literals;
    for (const std::string& caption : {"\0name"s, "na\0me"s, std::string(200, '\0')}) {
        const std::string label = IdLabel(caption, "tab_key").c_str();
        EXPECT_TRUE(label.ends_with("###tab_key")) << label;
    }
}

TEST_F(WidgetGui, RangeHandlesFollowThePointerButNeverCross) {
    float lo = 2, hi = 10;
    ImRect bb;
    auto draw = window_fn([&] {
        range_slider("rows", lo, hi, 0, 13, 400);
        bb = ImRect(ImGui::GetItemRectMin(), ImGui::GetItemRectMax());
    });
    gui.frame(draw);
    const float grab = std::max(ImGui::GetStyle().GrabMinSize, ImGui::GetFrameHeight() * 0.5f);
    const float x0 = bb.Min.x + grab / 2, x1 = bb.Max.x - grab / 2;
    const auto x_of = [&](float v) { return x0 + v / 13 * (x1 - x0); };
    const float y = bb.GetCenter().y;
    // Take the high handle and pull it far left: it stops on the low one.
    gui.move_mouse({x_of(10), y});
    gui.frame(draw);
    gui.press_mouse();
    gui.frame(draw);
    for (float v : {8.0f, 5.0f, 1.0f, 0.0f}) {
        gui.move_mouse({x_of(v), y});
        gui.frame(draw);
    }
    gui.release_mouse();
    gui.frame(draw);
    EXPECT_FLOAT_EQ(lo, 2);
    EXPECT_FLOAT_EQ(hi, 2);
    // Then the low handle, by pressing left of the pair.
    gui.move_mouse({x_of(1), y});
    gui.frame(draw);
    gui.press_mouse();
    gui.frame(draw);
    EXPECT_NEAR(lo, 1.0f, 0.05f);
    EXPECT_FLOAT_EQ(hi, 2);
    gui.release_mouse();
    gui.frame(draw);
}

TEST_F(WidgetGui, DisabledRangeSliderTakesNoDragAndKeepsItsSize) {
    float lo = 2, hi = 10;
    bool enabled = false;
    ImRect bb;
    auto draw = window_fn([&] {
        RangeSliderLook look;
        look.width = 300;
        look.height = 12;
        look.low = ImVec4(0.2f, 1.0f, 0.0f, 1.0f);
        look.high = ImVec4(1.0f, 0.0f, 0.0f, 1.0f);
        look.enabled = enabled;
        look.show_values = false;
        range_slider("heat", lo, hi, 0, 13, look);
        bb = ImRect(ImGui::GetItemRectMin(), ImGui::GetItemRectMax());
    });
    gui.frame(draw);
    EXPECT_FLOAT_EQ(bb.GetWidth(), 300);
    EXPECT_FLOAT_EQ(bb.GetHeight(), 12);
    const auto drag_low_to_start = [&] {
        gui.move_mouse({bb.Min.x + 40, bb.GetCenter().y});
        gui.frame(draw);
        gui.press_mouse();
        gui.frame(draw);
        gui.move_mouse({bb.Min.x, bb.GetCenter().y});
        gui.frame(draw);
        gui.release_mouse();
        gui.frame(draw);
    };
    drag_low_to_start();
    EXPECT_FLOAT_EQ(lo, 2);
    EXPECT_FLOAT_EQ(hi, 10);
    enabled = true;
    drag_low_to_start();
    EXPECT_FLOAT_EQ(lo, 0);
    EXPECT_FLOAT_EQ(hi, 10);
}

// Each part holds a scrolling child as wide and tall as the part, with
// content that overflows it, so scroll bars run along the divider: the
// divider is grabbed near both of its ends and in its middle.
TEST_F(WidgetGui, SplitPanelResizesByItsDividerAlongItsWholeLengthWithinItsLimits) {
    const auto scrolling_part = [](ImRect& rect) {
        rect = ImGui::GetCurrentWindow()->Rect();
        Child scroll{"##scroll", {0, 0}, false, ImGuiWindowFlags_HorizontalScrollbar};
        ImGui::Dummy(ImVec2(2000, 2000));
    };
    for (Edge edge : {Edge::Left, Edge::Right, Edge::Top, Edge::Bottom}) {
        for (float along : {0.05f, 0.5f, 0.95f}) {
            SCOPED_TRACE(testing::Message() << "edge " << static_cast<int>(edge) << " at " << along);
            PanelSize panel{200, 96};
            ImRect side_rect, rest_rect;
            auto draw = window_fn([&] {
                split_panel(
                    "split", edge, panel, [&] { scrolling_part(side_rect); }, [&] { scrolling_part(rest_rect); });
            });
            gui.frame(draw);
            gui.frame(draw);
            const bool horizontal = edge == Edge::Left || edge == Edge::Right;
            EXPECT_NEAR(horizontal ? side_rect.GetWidth() : side_rect.GetHeight(), 200, 1);
            // The divider is the strip between the two parts.
            const bool side_first = edge == Edge::Left || edge == Edge::Top;
            const ImRect& first = side_first ? side_rect : rest_rect;
            const ImRect& second = side_first ? rest_rect : side_rect;
            const ImVec2 grip = horizontal ? ImVec2((first.Max.x + second.Min.x) / 2,
                                                    first.Min.y + first.GetHeight() * along)
                                           : ImVec2(first.Min.x + first.GetWidth() * along,
                                                    (first.Max.y + second.Min.y) / 2);
            EXPECT_GE(horizontal ? second.Min.x - first.Max.x : second.Min.y - first.Max.y, 4.0f);
            const ImVec2 grow = edge == Edge::Left ? ImVec2(30, 0) : edge == Edge::Right ? ImVec2(-30, 0)
                              : edge == Edge::Top  ? ImVec2(0, 30)
                                                   : ImVec2(0, -30);
            gui.move_mouse(grip);
            gui.frame(draw);
            gui.press_mouse();
            gui.frame(draw);
            gui.move_mouse({grip.x + grow.x, grip.y + grow.y});
            gui.frame(draw);
            gui.release_mouse();
            gui.frame(draw);
            EXPECT_NEAR(panel.size, 230, 1);
            // A size below the minimum (or beyond the space) is pulled back.
            panel.size = 10;
            gui.frame(draw);
            EXPECT_EQ(panel.size, 96);
            panel.size = 5000;
            gui.frame(draw);
            EXPECT_LT(panel.size, 800);
        }
    }
}

// The navigator's left panel and the message log's bottom panel, as the App
// lays them out: the edge stays under the pointer while it is dragged.
TEST_F(WidgetGui, PanelEdgeFollowsThePointer) {
    struct Case {
        Edge edge;
        ImVec2 axis;  // pointer movement that grows the panel by one pixel
    };
    for (Case c : {Case{Edge::Left, {1, 0}}, Case{Edge::Bottom, {0, -1}}}) {
        PanelSize panel{200, 96};
        auto draw = [&] {
            const bool left = c.edge == Edge::Left;
            const ImVec2 pos = left ? ImVec2(0, 0) : ImVec2(0, 600 - panel.size);
            const ImVec2 size = left ? ImVec2(panel.size, 600) : ImVec2(800, panel.size);
            PanelWindow window("##panel", pos, size);
            panel_resize_handle("##resize", c.edge, panel, left ? 800.0f : 560.0f);
        };
        const ImVec2 grip = c.edge == Edge::Left ? ImVec2(198, 300) : ImVec2(400, 402);
        // Drags of `steps` moves from the edge; the pointer is released at the end.
        auto drag = [&](ImVec2 from, std::initializer_list<float> steps) {
            gui.move_mouse(from);
            gui.frame(draw);
            gui.press_mouse();
            gui.frame(draw);
            for (float step : steps) {
                gui.move_mouse({from.x + c.axis.x * step, from.y + c.axis.y * step});
                gui.frame(draw);
            }
            gui.release_mouse();
            gui.frame(draw);
        };
        gui.frame(draw);
        drag(grip, {40, 100, 150});
        EXPECT_NEAR(panel.size, 350, 0.5f) << int(c.edge);
        const ImVec2 moved{grip.x + c.axis.x * 150, grip.y + c.axis.y * 150};
        drag(moved, {-20, -50});
        EXPECT_NEAR(panel.size, 300, 0.5f) << int(c.edge);
        // Past the minimum and back: the edge returns only with the pointer.
        const ImVec2 now{grip.x + c.axis.x * 100, grip.y + c.axis.y * 100};
        drag(now, {-150, -250, -150});
        EXPECT_NEAR(panel.size, 150, 0.5f) << int(c.edge);
    }
}

TEST_F(WidgetGui, LinkLabelReportsItsClick) {
    bool clicked = false;
    ImVec2 centre;
    auto draw = window_fn([&] {
        clicked = link_label("%s {} ##x", 3) || clicked;
        centre = ImVec2((ImGui::GetItemRectMin().x + ImGui::GetItemRectMax().x) / 2,
                        (ImGui::GetItemRectMin().y + ImGui::GetItemRectMax().y) / 2);
    });
    gui.frame(draw);
    EXPECT_FALSE(clicked);
    gui.click(centre, draw);
    EXPECT_TRUE(clicked);
}

// Names with a line break (a host's, a role's, a database's in the cache
// table) keep a clipped list's rows one line high: the last row scrolls into
// view whole, and no second line is drawn over the next row.
TEST_F(WidgetGui, LinkNamesWithLineBreaksKeepTheirRowsOneLineHigh) {
    constexpr int kRows = 40;
    ImGuiWindow* rows = nullptr;
    auto draw = window_fn([&] {
        const float pitch = text_row_pitch();
        Table table{"##links", 1, ImGuiTableFlags_ScrollY, ImVec2(0.0f, 300.0f)};
        if (!table) return;
        ImGuiListClipper clipper;
        clipper.Begin(kRows, pitch);
        while (clipper.Step())
            for (int i = clipper.DisplayStart; i < clipper.DisplayEnd; ++i) {
                ImGui::TableNextRow(0, pitch);
                ImGui::TableNextColumn();
                link_label("name " + std::to_string(i) + "\nsecond line", i);
            }
        rows = ImGui::GetCurrentWindow();
        ImGui::SetScrollY(rows->ScrollMax.y);
    });
    gui.frames(4, draw);
    ASSERT_NE(rows, nullptr);
    ASSERT_GT(rows->ScrollMax.y, 0.0f);
    EXPECT_TRUE(test::drawn_whole_inside("w", "name" + std::to_string(kRows - 1), rows->InnerClipRect));
    EXPECT_EQ(test::drawn_text_box("w", "secondline"), std::nullopt);
    EXPECT_NE(test::drawn_text_box("w", std::string(cut_mark())), std::nullopt);
}

TEST_F(WidgetGui, SpinnerIsAnItemForItsHoverText) {
    bool hovered = false;
    ImVec2 centre;
    auto draw = window_fn([&] {
        spinner(true);
        hovered = ImGui::IsItemHovered();
        centre = ImVec2((ImGui::GetItemRectMin().x + ImGui::GetItemRectMax().x) / 2,
                        (ImGui::GetItemRectMin().y + ImGui::GetItemRectMax().y) / 2);
    });
    gui.frame(draw);
    gui.move_mouse(centre);
    gui.frame(draw);
    EXPECT_TRUE(hovered);
}

// The loop draws nothing by itself: a spinner in sight whose own request is
// out asks for the frame that turns it, one below the window's edge or in a
// collapsed window asks for none, and none asks for a frame at once. One
// waiting on nothing on the wire (a reply held back for data it waits on)
// stands still and asks for nothing, though another request is out.
TEST_F(WidgetGui, OnlyASpinnerInSightWhoseRequestIsOutAsksForTheFrameThatTurnsIt) {
    struct Case {
        const char* name;
        bool on_the_wire;
        float above;  // height of what comes before it in the 800x600 window
        bool collapsed;
        bool asks;
    };
    FrameRequest request;
    install_frame_request(&request);
    const auto draw_spinner = [&](const Case& c) {
        request = {};
        gui.frame([&] {
            ImGui::SetNextWindowPos({0, 0}, ImGuiCond_Always);
            ImGui::SetNextWindowSize({800, 600}, ImGuiCond_Always);
            ImGui::SetNextWindowCollapsed(c.collapsed, ImGuiCond_Always);
            Window w("w", nullptr, ImGuiWindowFlags_NoSavedSettings);
            ImGui::Dummy({10, c.above});
            spinner(c.on_the_wire);
        });
    };
    ASSERT_TRUE(test::wait_for_transfers_done());
    {
        // Another request of the console, out the whole time.
        test::HoldingServer server({"127.0.0.1"});
        net::HttpRequest hold;
        hold.url = server.url(0, "/hold");
        net::Client::shared().start(std::move(hold), [](net::Reply) {});
        ASSERT_TRUE(server.wait_for_held(1, std::chrono::seconds(5)));

        const Case still{"waiting on nothing", false, 10, false, false};
        draw_spinner(still);
        draw_spinner(still);  // the window stands where it was put
        EXPECT_FALSE(request.due_in.has_value()) << "waiting on nothing";
        const std::uint64_t drawn = draw_digest(*ImGui::GetDrawData());
        // Frames of a sixtieth of a second each: ten span more than a step.
        for (int i = 0; i < 10; ++i) draw_spinner(still);
        EXPECT_EQ(draw_digest(*ImGui::GetDrawData()), drawn) << "a spinner waiting on nothing stands still";
        EXPECT_FALSE(request.due_in.has_value()) << "waiting on nothing";

        for (const Case c : {Case{"in sight", true, 10, false, true}, Case{"below the edge", true, 2000, false, false},
                             Case{"collapsed window", true, 10, true, false}}) {
            SCOPED_TRACE(c.name);
            draw_spinner(c);
            EXPECT_FALSE(request.wanted);
            ASSERT_EQ(request.due_in.has_value(), c.asks);
            if (c.asks) {
                EXPECT_DOUBLE_EQ(*request.due_in, kSpinnerStep);
            }
        }
    }
    install_frame_request(nullptr);
    EXPECT_TRUE(test::wait_for_transfers_done());
}

// A turning spinner moves in whole steps: every frame within one step draws
// the same, so the loop sees a settled frame between two steps, and the
// frame past the step's end turns it. The harness's clock moves by each
// frame's io.DeltaTime, set here around the steps' bounds.
TEST_F(WidgetGui, ATurningSpinnerDrawsTheSameWithinAStepAndTurnsAtTheNext) {
    const auto spinner_at = [&](double seconds) {
        ImGui::GetIO().DeltaTime = static_cast<float>(seconds - ImGui::GetTime());
        in_window([] { spinner(true); });
        return draw_digest(*ImGui::GetDrawData());
    };
    in_window([] {});  // the window stands where it was put
    const double step = std::floor(ImGui::GetTime() / kSpinnerStep) + 2.0;
    const std::uint64_t start = spinner_at((step + 0.1) * kSpinnerStep);
    for (const double within : {0.4, 0.9}) {
        SCOPED_TRACE(within);
        EXPECT_EQ(spinner_at((step + within) * kSpinnerStep), start) << "the same step";
    }
    EXPECT_NE(spinner_at((step + 1.1) * kSpinnerStep), start) << "the next step";
    ImGui::GetIO().DeltaTime = 1.0f / 60.0f;
}

TEST_F(WidgetGui, LayoutJobTakesOneRowPerLine) {
    const text::LayoutJob one = text::highlight_code("select 1", text::sql_syntax(), text::gruvbox());
    const text::LayoutJob three = text::highlight_code("select 1\n-- two\n3", text::sql_syntax(), text::gruvbox());
    ImVec2 a, b;
    in_window([&] {
        show_layout_job(one);
        a = ImGui::GetItemRectSize();
        show_layout_job(three);
        b = ImGui::GetItemRectSize();
    });
    EXPECT_GT(a.x, 0);
    EXPECT_NEAR(b.y, 3 * a.y, 1.0f);
}

TEST_F(WidgetGui, CopyGoesToTheClipboardAndFailsWithoutAContext) {
    in_window([] { EXPECT_TRUE(text::copy_to_clipboard("a\tb\nc").has_value()); });
    EXPECT_STREQ(ImGui::GetClipboardText(), "a\tb\nc");
    ImGui::GetIO().SetClipboardTextFn = nullptr;
    EXPECT_EQ(text::copy_to_clipboard("x").error(), "no clipboard");
    ImGuiContext* ctx = ImGui::GetCurrentContext();
    ImGui::SetCurrentContext(nullptr);
    EXPECT_FALSE(text::copy_to_clipboard("x").has_value());
    ImGui::SetCurrentContext(ctx);
}

}  // namespace
}  // namespace velk::ui
