/*
 * Follows the server's settings from reply text to drawn table. The reader tests decode bodies
 * directly, while the fixture tests place an answered request in the panel, poll it and then look
 * at the rows the panel chooses. Those rows depend on state kept in the panel: the grouped
 * settings, the chosen category, the "Changed" switch and the filter, which tests set by hand. The
 * drawing tests run the same panel in a headless window for several frames, because widths,
 * scrolling and clicks take effect over frames, and then read ImGui's tables, draw lists and text.
 */
#include "tree/instance/config/config_panel.h"
#include "tree/instance/config/panel.h"

#include "info_rows/language.h"
#include "json/reader.h"
#include "support/gui_harness.h"
#include "support/log_capture.h"
#include "support/repaint_counter.h"
#include "support/reply_wait.h"
#include "support/test_agent.h"
#include "support/text_capture.h"
#include "tree/tree_test_support.h"
#include "ui/fit_table.h"
#include "ui/frame_request.h"
#include "ui/scope.h"

#include <imgui_internal.h>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <memory>

namespace velk::tree::instance::config {
namespace {

using testing::answered;
using testing::envelope;
using testing::http_reply;
using State = agent::ViewReply::State;

// Takes the value before the reset value, while the JSON writes them the other way round, so the
// arguments are swapped in the call. The texts go in unescaped and must not contain quotes or
// backslashes.
std::string setting(std::string_view category, std::string_view name, std::string_view value,
                    std::string_view reset, bool pr = false, std::string_view desc = "d") {
    return fmt::format(R"({{"category":"{}","name":"{}","pending_restart":{},"short_desc":"{}",)"
                       R"("show_reset_val":"{}","show_setting":"{}","source":"default"}})",
                       category, name, pr ? "true" : "false", desc, reset, value);
}

json::Result<std::vector<ConfigSetting>> read(std::string_view output) {
    return decode_common_settings(envelope(output));
}

TEST(ConfigSettingReader, ObjectAndPositionalFormsWithLenientValues) {
    // The first element has an unknown member with nested values, which must be skipped whole. In
    // the array form the reset value precedes the value: "4MB" is the reset and "64MB" the
    // setting.
    auto both = read(R"([{"category":"Autovacuum","name":"autovacuum","pending_restart":false,
        "short_desc":"Starts","show_reset_val":"on","show_setting":"on","source":"default","extra":[1,{}]},
        ["Memory","work_mem",true,"Sets","4MB","64MB","configuration file"]])");
    ASSERT_TRUE(both) << both.error().text;
    ASSERT_EQ(both->size(), 2u);
    EXPECT_EQ((*both)[0], (ConfigSetting{"Autovacuum", "autovacuum", false, "Starts", "on", "on", "default"}));
    EXPECT_EQ((*both)[1], (ConfigSetting{"Memory", "work_mem", true, "Sets", "4MB", "64MB", "configuration file"}));

    // A present member never fails for its type.
    auto lenient = read(R"([{"category":null,"name":5,"pending_restart":"true","short_desc":[],
        "show_reset_val":null,"show_setting":5,"source":{}}])");
    ASSERT_TRUE(lenient) << lenient.error().text;
    // A value of the wrong type reads as the field's default: the number 5 becomes an empty text,
    // and the string "true" leaves pending_restart false.
    EXPECT_EQ((*lenient)[0], ConfigSetting{});
    auto pr_null = read(R"([{"category":"c","name":"n","pending_restart":null,"short_desc":"",
        "show_reset_val":"","show_setting":"","source":""}])");
    ASSERT_TRUE(pr_null);
    EXPECT_FALSE((*pr_null)[0].pending_restart);
}

TEST(ConfigSettingReader, FailuresNameWhatIsWrong) {
    struct Case {
        std::string output;
        std::string error;
    };
    // Leniency covers the type of a value only. An absent member, a repeated one, an array of the
    // wrong length or an output that is no array still fails the whole read.
    const Case cases[] = {
        {R"([{"category":"c","name":"n","pending_restart":false,"short_desc":"","show_reset_val":"",
             "show_setting":""}])",
         "missing field `source`"},
        {R"([{"category":"c","category":"d","name":"n","pending_restart":false,"short_desc":"","show_reset_val":"",
             "show_setting":"","source":""}])",
         "duplicate field `category`"},
        {R"([["c","n",false]])", "invalid length 3, expected struct ConfigSetting with 7 elements"},
        {R"([["c","n",false,"","","","",""]])", "invalid length 8, expected fewer elements in array"},
        {R"("[]")", "invalid type: string \"[]\", expected a sequence"},
    };
    for (const Case& c : cases) {
        auto r = read(c.output);
        ASSERT_FALSE(r) << c.output;
        EXPECT_EQ(r.error().text, c.error) << c.output;
    }
    // No settings is a valid answer, not an error.
    auto empty = read("[]");
    ASSERT_TRUE(empty);
    EXPECT_TRUE(empty->empty());
}

// One agent and one panel per test. The panel is built from the agent, so the agent has to be
// declared before it.
struct ConfigView : ::testing::Test {
    agent::AgentHandle agent = std::make_shared<agent::Agent>();
    test::RepaintCounter repaints;
    ConfigPanel panel{agent, net::make_address("127.0.0.1", 5432)};

    ConfigView() {
        agent->repaint_ctx = repaints.context();
        // A known ticket shows up in the request body and reveals whether a failed reply ended the
        // session.
        agent->ticket = "T";
    }
    // Skips the network: the request is already answered when the panel is polled, so one poll
    // carries the reply through to the settings or to an error.
    agent::ViewReply take(net::Reply reply) {
        panel.request = answered("common-settings", std::move(reply));
        return poll_config(panel);
    }
    // The names in the order the table draws them, after category, switch and filter have been
    // applied.
    std::vector<std::string> names() {
        std::vector<std::string> out;
        for (const ConfigSetting* s : panel.chosen_rows()) out.push_back(s->name);
        return out;
    }
    // Three rows that each test something else: work_mem alone differs from its reset value,
    // autovacuum alone waits for a restart, and shared_buffers does neither. The Memory rows stand
    // on both sides of the Autovacuum one, so grouping has to move something.
    void load_three() {
        const std::string body = envelope("[" + setting("Memory", "work_mem", "64MB", "4MB") + "," +
                                          setting("Autovacuum", "autovacuum", "on", "on", true) + "," +
                                          setting("Memory", "shared_buffers", "128MB", "128MB") + "]");
        ASSERT_EQ(take(http_reply(200, body)).state, State::Decoded);
    }
};

TEST_F(ConfigView, RequestGoesOutWithTheVelkBlockAndNoParams) {
    test::TestAgent server;
    agent->port = server.port();
    request_common_settings(panel);
    ASSERT_TRUE(panel.request);
    // The request runs in the background, so the server's record may only be read once the reply
    // has arrived.
    ASSERT_NE(test::wait_for_reply(*panel.request), nullptr);
    const auto reqs = server.requests();
    ASSERT_EQ(reqs.size(), 1u);
    EXPECT_EQ(reqs[0].path, "/run-preset");
    // The whole body is compared, so a params member or any other addition would fail here. The
    // host and port are those the panel was built with.
    EXPECT_EQ(reqs[0].body, R"({"name":"common-settings","conn_str":{"host":"127.0.0.1","port":5432,)"
                            R"("dbname":"velk","user":"velk"},"ticket":"T"})");
}

TEST_F(ConfigView, GoodReplyGroupsByCategoryInByteOrderAndReplyOrder) {
    load_three();
    ASSERT_EQ(panel.settings.size(), 2u);
    EXPECT_EQ(panel.settings.begin()->first, "Autovacuum");
    // Categories are sorted but the rows within one are not: work_mem stays ahead of
    // shared_buffers because the reply had it first.
    EXPECT_EQ(names(), (std::vector<std::string>{"autovacuum", "work_mem", "shared_buffers"}));
    panel.category = "Memory";
    EXPECT_EQ(names(), (std::vector<std::string>{"work_mem", "shared_buffers"}));
    panel.category = "Gone";  // a category the reply no longer has shows everything
    EXPECT_EQ(names().size(), 3u);
    // A stale category hides no row, yet it still counts as a filter that is set.
    EXPECT_FALSE(nothing_filtered(panel));
}

// The switches and filters add up, so each is turned off before the next is tried.
TEST_F(ConfigView, SwitchesAndFiltersChooseRows) {
    load_three();
    panel.changed = true;
    EXPECT_EQ(names(), (std::vector<std::string>{"work_mem"}));
    panel.changed = false;
    panel.filter.pending_restart = true;
    EXPECT_EQ(names(), (std::vector<std::string>{"autovacuum"}));
    // False in the filter means "don't care", not "only rows without a pending restart": once the
    // name is cleared too, autovacuum is back among the three rows.
    panel.filter.pending_restart = false;
    // Upper case finds shared_buffers, so the name filter ignores case, unlike the plan cache
    // filter.
    panel.filter.name = "SHARED";
    EXPECT_EQ(names(), (std::vector<std::string>{"shared_buffers"}));
    panel.filter.name.clear();
    EXPECT_EQ(names().size(), 3u);
    clear_config_filters(panel);
    EXPECT_TRUE(nothing_filtered(panel));
}

TEST(ConfigRowTest, CaseFoldingIsUnicodeAndChangedIsBytewise) {
    // 8MB and 8192kB are the same amount in different units, which lets the test show that values
    // are compared as text.
    const ConfigSetting row{"Память", "Рабочая", false, "Описание", "8MB", "8192kB", "file"};
    ConfigSetting filter;
    filter.category = "ПАМЯТЬ";
    EXPECT_TRUE(config_row_passes(row, filter, false));
    filter.name = "рабочая";
    EXPECT_TRUE(config_row_passes(row, filter, true));  // other units count as changed
    // The category and name still match, but the source "file" has no "x": one filter field that
    // fails is enough to drop the row.
    filter.source = "x";
    EXPECT_FALSE(config_row_passes(row, filter, false));
    // Equal texts for value and reset, so the "Changed" switch drops the row even under an empty
    // filter.
    const ConfigSetting same{"c", "n", false, "", "on", "on", ""};
    EXPECT_FALSE(config_row_passes(same, ConfigSetting{}, true));
}

TEST_F(ConfigView, DecodeFailuresKeepTheOldSettingsAndTheirMarkUntilTheNextRequest) {
    load_three();
    // Started after the good load, so it holds only what the failures write.
    test::LogCapture log("error", test::LogCapture::Level::Left);
    struct Case {
        net::Reply reply;
        std::string error;
    };
    std::vector<Case> cases;
    // The empty error leaves the JSON parser's wording open; the detail must still agree with the
    // mark and both log lines.
    cases.push_back({http_reply(200, "not json"), ""});
    cases.push_back({http_reply(200, R"({"output":[]})"), "No result code"});
    cases.push_back({http_reply(200, R"({"result_code":3,"output":"permission denied"})"), "permission denied"});
    // The byte \xff never occurs in UTF-8. The body isn't valid JSON either, but the encoding is
    // what must be reported.
    cases.push_back({http_reply(200, std::string("{\"result_code\":0,\"output\":[\xff]}")),
                     "reply body is not valid UTF-8"});
    for (Case& c : cases) {
        // The count of two lines below is per reply, so lines from the case before have to go.
        log.clear();
        const agent::ViewReply r = take(std::move(c.reply));
        EXPECT_EQ(r.state, State::DecodeFailed);
        if (!c.error.empty()) {
            EXPECT_EQ(r.detail, c.error);
        }
        // A reply that can't be decoded is dropped together with its request. The next poll then
        // finds nothing to do, and only decode_error remembers the failure.
        EXPECT_FALSE(panel.request);
        ASSERT_TRUE(panel.decode_error);
        EXPECT_EQ(*panel.decode_error, r.detail);
        // The three rows loaded at the start stay in place through the failures, so the view still
        // has something to show.
        EXPECT_EQ(names().size(), 3u);
        const auto lines = log.lines();
        ASSERT_EQ(lines.size(), 2u);
        EXPECT_EQ(lines[0], "velk::tree::instance::config Common Settings parse error: " + r.detail);
        EXPECT_EQ(lines[1], "velk::tree::instance::config common-settings -> " + r.detail);
        // The kept mark survives later frames.
        EXPECT_EQ(poll_config(panel).state, State::None);
        EXPECT_TRUE(panel.decode_error);
    }
    // The session is not this view's to end.
    EXPECT_EQ(agent->ticket, "T");
    EXPECT_TRUE(agent->messages.empty());
    // Gives the new request somewhere to go. The mark must vanish as soon as the request is made,
    // before its reply is polled.
    test::TestAgent server;
    agent->port = server.port();
    request_common_settings(panel);
    EXPECT_FALSE(panel.decode_error);
}

TEST_F(ConfigView, HttpFailureShowsItsLinesOnceThenStaysHeld) {
    load_three();
    test::LogCapture log("error", test::LogCapture::Level::Left);
    // The detail is the status text, while the body travels separately. Only this first poll
    // reports HttpFailed and writes to the log.
    const agent::ViewReply first = take(http_reply(500, "boom \"x\"", "Internal Server Error"));
    EXPECT_EQ(first.state, State::HttpFailed);
    EXPECT_EQ(first.detail, "Internal Server Error");
    ASSERT_TRUE(first.body);
    EXPECT_EQ(log.lines(), std::vector<std::string>{"velk::tree::instance::config common-settings -> get_info - 500"});
    // The failed request stays in the panel, so later polls repeat the detail as plain Failed and
    // log nothing. Without that difference a view polled per frame would write a line per frame.
    const agent::ViewReply later = poll_config(panel);
    EXPECT_EQ(later.state, State::Failed);
    EXPECT_EQ(later.detail, "Internal Server Error");
    EXPECT_EQ(log.lines().size(), 1u);
    EXPECT_EQ(names().size(), 3u);

    // No HTTP reply exists here, only a transport error, so even the first poll gives Failed. The
    // second poll shows that the error is held as well.
    panel.request = answered("common-settings", net::Reply(std::unexpect, "Failed to connect"));
    EXPECT_EQ(poll_config(panel).state, State::Failed);
    EXPECT_EQ(poll_config(panel).detail, "Failed to connect");
}

// A new reply of as many settings fills the row list in its old storage:
// the table still sees a new list and widens for its wider names.
TEST_F(ConfigView, ANewReplyOfAsManyRowsWidensTheColumns) {
    test::GuiHarness gui{{900, 550}};
    load_three();
    float name_width = 0.0f;
    auto draw = [&] {
        ImGui::SetNextWindowPos({0, 0});
        ImGui::SetNextWindowSize({900, 550});
        ui::Window w("##center");
        show_config(panel, info_rows::english());
        // The lookup must run while the window is open, since GetID mixes the label with the
        // current window's id. On a frame where the table doesn't exist yet the width keeps its
        // old value.
        if (const ImGuiTable* t = ImGui::TableFindByID(ImGui::GetID("##config_table"))) name_width = t->Columns[0].WidthGiven;
    };
    gui.frames(3, draw);
    const std::string wide = "autovacuum_vacuum_insert_scale_factor";
    // Again three settings, so the row count cannot tell the table that the list is new; only the
    // Autovacuum name grows.
    const std::string body = envelope("[" + setting("Memory", "work_mem", "64MB", "4MB") + "," +
                                      setting("Autovacuum", wide, "0.2", "0.2") + "," +
                                      setting("Memory", "shared_buffers", "128MB", "128MB") + "]");
    ASSERT_EQ(take(http_reply(200, body)).state, State::Decoded);
    gui.frames(1 + ui::kFramesToFit, draw);
    // The added pixel allows for widths being rounded.
    EXPECT_GE(name_width + 1.0f, ui::cell_text_width(wide));
}

// A real server's 354 settings, each row holding the pending-restart check
// box: scrolled to its end the table shows its last setting, at either
// window size; a filter typed there shows its matches from the first.
TEST_F(ConfigView, TheLastOfManySettingsScrollsIntoViewAndAFilterShowsItsFirstMatch) {
    std::vector<ConfigSetting> many;
    for (int i = 0; i < 354; ++i) {
        ConfigSetting s;
        s.category = "Write-Ahead Log";
        // Three padded digits make "_1" match setting_100 to setting_199 and nothing else, because
        // the underscore ties the 1 to the first digit.
        s.name = fmt::format("setting_{:03}", i);
        s.show_setting = s.show_reset_val = "on";
        many.push_back(std::move(s));
    }
    // Goes past the JSON reader, since only the row list and its drawing matter here.
    apply_common_settings(panel, std::move(many));
    for (const ImVec2 size : {ImVec2(900, 550), ImVec2(1600, 1000)}) {
        SCOPED_TRACE(size.y);
        test::GuiHarness gui{size};
        // The round before leaves "_1" in the filter; without this the second size would start
        // with 100 rows instead of 354.
        panel.filter = ConfigSetting{};
        auto draw = [&] {
            ImGui::SetNextWindowPos({0, 0});
            ImGui::SetNextWindowSize(size);
            ui::Window w("##center");
            show_config(panel, info_rows::english());
        };
        gui.frames(2, draw);
        // Builds the table's id outside any window by hashing its label with the window's id as
        // seed, the same result GetID gives inside it.
        ImGuiTable* table = ImGui::TableFindByID(ImHashStr("##config_table", 0, ImHashStr("##center")));
        ASSERT_NE(table, nullptr);
        // A scrolling table draws its rows in a child window, so the scroll position is found
        // there and not in "##center".
        ImGuiWindow* body = table->InnerWindow;
        // ImGui only notes the wish here and applies it when the window next begins, hence the
        // frames that follow.
        ImGui::SetScrollY(body, body->ScrollMax.y);
        gui.frames(2, draw);
        // Proves that the rows overflow. In a table without scrolling the equality below would
        // hold as 0 == 0.
        ASSERT_GT(body->Scroll.y, 0.0f);
        ASSERT_EQ(body->Scroll.y, body->ScrollMax.y);
        EXPECT_TRUE(test::drawn_whole_inside("##center/", "setting_353", table->InnerClipRect));

        panel.filter.name = "_1";
        gui.frames(3, draw);
        // Coming from the far end, the table must go back to the top; otherwise the first match
        // would be above the visible part.
        EXPECT_EQ(body->Scroll.y, 0.0f);
        EXPECT_TRUE(test::drawn_whole_inside("##center/", "setting_100", table->InnerClipRect));
    }
}

// A real server's 354 settings at 1250x775, the first screen's values no
// longer than 18 characters: a 39-character value in the last row, a
// 30-character one among the log settings after the first 24 of them, a
// standby's 340-character connection string as value and reset value. The
// columns fit every setting when the reply comes, so the last row's value
// reads whole once turned to, and typing "log" or "primary" in the name
// filter and clearing it again changes no width.
TEST_F(ConfigView, EverySettingOfTheReplyFitsItsColumnAndAFilterChangesNoWidth) {
    const std::string last_value = "FILE:/etc/postgresql/16/main/conf.d/ssl";
    const std::string log_value = "postgresql-%Y-%m-%d_%H%M%S.log";
    // Appends host entries until there are at least 340 characters and then cuts to exactly 340,
    // usually in the middle of an entry.
    const std::string conninfo = [] {
        std::string s;
        while (s.size() < 340) s += "host=standby" + std::to_string(s.size()) + ".prod.example.internal ";
        s.resize(340);
        return s;
    }();
    // The lengths are what this test rests on, so a changed text fails here rather than quietly
    // testing something easier.
    ASSERT_EQ(last_value.size(), 39u);
    ASSERT_EQ(log_value.size(), 30u);
    std::vector<ConfigSetting> many;
    // Value and reset value are the same text, so both columns have to fit it and no row counts as
    // changed.
    const auto add = [&](std::string name, std::string value) {
        ConfigSetting s;
        s.category = "Settings";
        s.name = std::move(name);
        s.show_setting = s.show_reset_val = std::move(value);
        s.source = "default";
        many.push_back(std::move(s));
    };
    // Zero padding makes the values 18 characters wide. Thirty such rows put log_filename in place
    // 31 among the "log" matches.
    for (int i = 0; i < 30; ++i) add(fmt::format("log_setting_{:02}", i), fmt::format("{:018}", i));
    add("log_filename", log_value);
    add("primary_conninfo", conninfo);
    // Has to follow the adding of primary_conninfo directly, as it changes whichever row is last.
    // It is the only source wider than "default".
    many.back().source = "configuration file";
    while (many.size() < 353) add(fmt::format("setting_{:03}", many.size()), "on");
    // Row 354, so its value is reached only by scrolling; a fit that measured just the visible
    // rows would miss it.
    add("ssl_setting_last", last_value);
    ASSERT_EQ(many.size(), 354u);
    apply_common_settings(panel, std::move(many));

    const ImVec2 size{1250, 775};
    test::GuiHarness gui{size};
    const auto draw = [&] {
        ImGui::SetNextWindowPos({0, 0});
        ImGui::SetNextWindowSize(size);
        ui::Window w("##center");
        show_config(panel, info_rows::english());
    };
    gui.frames(ui::kFramesToFit + 1, draw);
    ImGuiTable* table = ImGui::TableFindByID(ImHashStr("##config_table", 0, ImHashStr("##center")));
    ASSERT_NE(table, nullptr);
    const auto widths = [&] {
        std::vector<float> out;
        for (int n = 0; n < table->ColumnsCount; ++n) out.push_back(table->Columns[n].WidthGiven);
        return out;
    };
    // The widths before any filter, against which the later ones are compared.
    const std::vector<float> fresh = widths();
    // Column 1 holds the value and column 3 the source, counting from 0. Both widest texts checked
    // here lie outside the first screen.
    EXPECT_GE(fresh[1] + 1.0f, ui::cell_text_width(last_value)) << "the last row's value";
    EXPECT_GE(fresh[3] + 1.0f, ui::cell_text_width("configuration file")) << "the source";

    ImGuiWindow* body = table->InnerWindow;
    // ScrollMax is known from the frame before, so the end is asked for again on each frame until
    // it settles.
    for (int f = 0; f < 3; ++f) {
        ImGui::SetScrollY(body, body->ScrollMax.y);
        gui.frame(draw);
    }
    EXPECT_TRUE(test::drawn_whole_inside("##center/", last_value, table->InnerClipRect)) << "turned to its end";

    // A filter measures nothing: no fit asks for a frame to apply.
    ui::FrameRequest request;
    // Points the interface at a local object, so it has to be removed before the test returns. The
    // checks in between are EXPECTs for that reason: a failed ASSERT would leave early with the
    // pointer still installed.
    ui::install_frame_request(&request);
    // The empty text stands for clearing the filter, which must not trigger a new measurement
    // either.
    for (const char* typed : {"log", "primary", ""}) {
        SCOPED_TRACE(typed);
        panel.filter.name = typed;
        // Cleared for each text, so that a request left from before doesn't count against this
        // one.
        request.wanted = false;
        gui.frames(ui::kFramesToFit + 1, draw);
        EXPECT_FALSE(request.wanted);
        const std::vector<float> now = widths();
        for (std::size_t n = 0; n < now.size(); ++n) {
            EXPECT_NEAR(now[n], fresh[n], 0.5f) << "column " << n;
        }
    }
    ui::install_frame_request(nullptr);
    // Leaves 31 rows, the thirty of 18 characters and then log_filename, so its 30-character value
    // is at the end of the filtered list.
    panel.filter.name = "log";
    gui.frames(ui::kFramesToFit + 1, draw);
    for (int f = 0; f < 3; ++f) {
        ImGui::SetScrollY(body, body->ScrollMax.y);
        gui.frame(draw);
    }
    EXPECT_TRUE(test::drawn_whole_inside("##center/", log_value, table->InnerClipRect)) << "under the filter";
}

TEST_F(ConfigView, ToolbarChooserAndClearFiltersHeadless) {
    test::GuiHarness gui;
    load_three();
    auto draw = [&] {
        ImGui::SetNextWindowSize({1000, 600});
        ui::Window w("##center");
        show_config(panel, info_rows::english());
    };
    gui.frames(2, draw);
    // A name and the switch together, so one click has to undo both.
    panel.filter.name = "work";
    panel.changed = true;
    gui.frame(draw);
    EXPECT_EQ(names(), (std::vector<std::string>{"work_mem"}));
    // The "###" makes the button's id independent of its caption, so the click finds it in either
    // language.
    gui.activate(test::GuiHarness::id_in("##center", {"###clear_filters"}), draw);
    gui.frame(draw);
    EXPECT_TRUE(nothing_filtered(panel));
    EXPECT_EQ(names().size(), 3u);

    // Hostile server texts draw as they are.
    panel.request = answered("common-settings",
                             http_reply(200, envelope("[" + setting("%s##x###y", "{}%n", "a", "b") + "]")));
    // No poll is made by hand here: show_config has to pick up the waiting reply while drawing.
    gui.frames(3, draw);
    // The text is kept whole as the key. Read as a format it would need arguments, and ImGui would
    // take the "##" part for an id and hide it.
    EXPECT_EQ(panel.settings.begin()->first, "%s##x###y");
}

// The table's own drawing window: a scrolling table draws in a child.
ImGuiWindow* table_window() {
    // ImGui names a child after its parent and adds a hash, so only the start of the name can be
    // compared. Gives null when the table was not drawn.
    for (ImGuiWindow* w : GImGui->Windows)
        if (std::string_view(w->Name).starts_with("##center/##config_table")) return w;
    return nullptr;
}

// Compares the packed colour exactly, alpha included. A glyph is a quad of four vertices, so the
// result grows by 4 for each visible character.
std::size_t vertices_coloured(const ImGuiWindow* w, ImU32 colour) {
    std::size_t n = 0;
    for (const ImDrawVert& v : w->DrawList->VtxBuffer)
        if (v.col == colour) ++n;
    return n;
}

// The Value caption narrowed is cut as the six others are and reads whole
// on hover; the "Changed" box after it follows the part drawn, inside the
// column.
TEST_F(ConfigView, ANarrowedValueCaptionIsCutAndReadsWholeOnHover) {
    test::GuiHarness gui;
    load_three();
    auto draw = [&] {
        ImGui::SetNextWindowPos({0, 0});
        ImGui::SetNextWindowSize({1000, 600});
        ui::Window w("##center");
        show_config(panel, info_rows::english());
    };
    gui.frames(3, draw);
    ImGuiTable* table = ImGui::TableFindByID(ImHashStr("##config_table", 0, ImHashStr("##center")));
    ASSERT_NE(table, nullptr);
    const ImGuiStyle& style = ImGui::GetStyle();
    const float caption = ImGui::CalcTextSize("Value").x;
    // The width of the check box with its caption: a square as high as a frame, the inner gap and
    // the text.
    const float box = ImGui::GetFrameHeight() + style.ItemInnerSpacing.x + ImGui::CalcTextSize("Changed").x;
    // Room for two letters of the caption, with the mark.
    const float room = 2.0f * ImGui::GetFontSize() + 1.0f;
    // The room has to be narrower than the caption, or nothing would be cut and the hover would
    // prove nothing.
    ASSERT_LT(room, caption - 2.0f);
    // Gap, box and room add up to a column in which the box still fits whole and only the caption
    // has to give way.
    table->Columns[1].WidthRequest = style.ItemSpacing.x + box + room;
    gui.frames(2, draw);
    const ImGuiTableColumn& value = table->Columns[1];
    ASSERT_LT(value.WidthGiven, caption + style.ItemSpacing.x + box) << "narrowed";
    // Looked up by its drawn text, since its position depends on how much of the caption before it
    // remains.
    const std::optional<ImRect> changed = test::drawn_text_box("##center/##config_table", "Changed");
    ASSERT_TRUE(changed) << "the box's caption is drawn";
    EXPECT_LE(changed->Max.x, value.MaxX + 1.0f) << "inside its column";
    // Rested on the caption's start (the column after it reads "Reset
    // Value", drawn whole).
    gui.move_mouse({value.MinX + style.CellPadding.x + 2.0f, table->OuterRect.Min.y + style.CellPadding.y + 3.0f});
    // The tooltip needs frames after the mouse has moved before its text can be read.
    gui.frames(3, draw);
    EXPECT_EQ(test::drawn_glyphs("##Tooltip"), "Value\n");
}

// What the view draws: the captions of both languages in column order, a
// changed value in its own colour, and the category chooser listing "All"
// and the categories in byte order, a pick showing only its rows.
TEST_F(ConfigView, DrawnCaptionsChangedColourAndTheCategoryChooser) {
    test::GuiHarness gui;
    load_three();
    // A pointer, so the same draw function can change language between frames.
    const info_rows::Language* lang = &info_rows::english();
    std::string text;
    bool capture = true;
    auto draw = [&] {
        ImGui::SetNextWindowPos({0, 0});
        ImGui::SetNextWindowSize({1000, 600});
        ui::Window w("##center");
        // A clipboard log keeps the text up to the end of a popup, which
        // ends ImGui's log.
        if (capture) ImGui::LogToClipboard(0);
        show_config(panel, *lang);
        if (capture) ImGui::LogFinish();
        // Read after the log is finished, since that is when the text reaches the clipboard. With
        // capture off this only fetches the earlier text again.
        text = ImGui::GetClipboardText();
    };
    for (const info_rows::Language* language : {&info_rows::english(), &info_rows::russian()}) {
        lang = language;
        gui.frames(2, draw);
        // Moves past each caption once found, so the next has to come after it; this is what
        // checks the order of the columns and not just their presence.
        std::size_t at = 0;
        for (const char* key : {"clear_filters", "name", "show_setting", "changed", "show_reset_val", "source",
                                "pending_restart", "short_desc", "category"}) {
            const std::string caption = info_rows::tr_or_missing(*lang, key);
            at = text.find(caption, at);
            ASSERT_NE(at, std::string::npos) << key << " after the one before in: " << text;
            at += caption.size();
        }
        // Searched from behind the last caption, so a match must come from the rows and not from
        // the toolbar or header.
        for (const char* value : {"work_mem", "64MB", "4MB", "autovacuum", "shared_buffers", "128MB"})
            EXPECT_NE(text.find(value, at), std::string::npos) << value << " in " << text;
    }
    // Were the two languages to share this caption, the Russian round would say little about the
    // switch.
    EXPECT_NE(info_rows::tr_or_missing(info_rows::english(), "changed"),
              std::string_view(info_rows::tr_or_missing(info_rows::russian(), "changed")));

    // Only work_mem differs from its reset value; its value alone takes the colour.
    capture = false;
    gui.frames(2, draw);
    ASSERT_NE(table_window(), nullptr);
    // If both colours were the same, plain text would be counted as changed.
    ASSERT_NE(changed_value_colour(), ImGui::GetColorU32(ImGuiCol_Text));
    // Four characters of four vertices each make at least 16.
    EXPECT_GE(vertices_coloured(table_window(), changed_value_colour()), 4u * 4u) << "the glyphs of 64MB";
    panel.filter.name = "shared";
    gui.frames(2, draw);
    EXPECT_EQ(vertices_coloured(table_window(), changed_value_colour()), 0u) << "an unchanged value is plain";
    // Back to no filter, so the category alone chooses the rows in the last part.
    panel.filter.name.clear();

    capture = true;
    // Opens the chooser; its entries exist only while the popup is open, so the pick below has to
    // come after.
    gui.activate(test::GuiHarness::id_in("##center", {"##config_category"}), draw);
    gui.frame(draw);
    const std::string listed = text.substr(text.find("Category") == std::string::npos ? 0 : 0);
    const std::size_t all = listed.rfind("All\nAutovacuum\nMemory");
    EXPECT_NE(all, std::string::npos) << "All, then the categories in byte order: " << listed;
    // The entry's place in the list: All is 0, Autovacuum 1 and Memory 2.
    const int memory = 2;
    // Rebuilds the entry's id from outside: the popup window's name as seed, then the bytes of the
    // index as pushed for the entry, then its label. A change to any of the three in the chooser
    // has to be repeated here.
    const ImGuiID item = ImHashStr("##category", 0, ImHashData(&memory, sizeof memory, ImHashStr("##Combo_00")));
    gui.activate(item, draw);
    gui.frames(2, draw);
    EXPECT_EQ(panel.category, "Memory");
    EXPECT_EQ(names(), (std::vector<std::string>{"work_mem", "shared_buffers"}));
    // The search is case-sensitive, so it looks for the setting's row and not for the category
    // "Autovacuum".
    EXPECT_EQ(text.find("autovacuum"), std::string::npos) << text;
}

}  // namespace
}  // namespace velk::tree::instance::config
