/*
 * Runs the Strovel page through its three request slots, for the map, the info and the REST calls.
 * Replies come from local test servers or are put into a slot ready-made, and they are taken when
 * a frame is drawn or when a test calls `poll_strovel_reply` itself. A taken reply empties its
 * slot, while a failure stays there as an error. The slots share one address pool: a failed
 * cluster read moves it on, and a status 200 on either the map or the info sets its count of
 * attempts back to zero. The last tests measure the layout with ImGui's internal windows and
 * tables.
 */
#include "tree/cluster/strovel/strovel_cluster.h"

#include "info_rows/language.h"
#include "support/gui_harness.h"
#include "support/repaint_counter.h"
#include "support/test_agent.h"
#include "support/text_capture.h"
#include "tree/tree.h"
#include "ui/fonts.h"
#include "ui/scope.h"

#include "tree/tree_test_support.h"

#include <gtest/gtest.h>
#include <imgui_internal.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace velk::tree::cluster::strovel {
namespace {

using testing::answered;
using testing::http_reply;

// Several tests share this reply. Its configuration has to differ from a default `Config`, because
// that difference is how they see that it was applied.
constexpr std::string_view kGoodInfo =
    R"({"term":3,"applied-index":8,"config":{"node-timeout":"5s","pre-voting-timeout":"1s",
    "leader-voting-timeout":"2s","heartbeat-interval":"1s","replication-factor":2,"quorum-replication":true,
    "replication-retry-interval":"3s","autoremove-enabled":true,"autoremove-minimum":3}})";

// Compares whole lines, so a line with more text around the wanted one does not count.
bool contains(const std::vector<std::string>& lines, std::string_view line) {
    return std::ranges::find(lines, line) != lines.end();
}

struct StrovelPage : ::testing::Test {
    test::GuiHarness gui;
    test::RepaintCounter repaints;
    agent::AgentHandle agent = std::make_shared<agent::Agent>();
    Tree tree{agent};
    std::shared_ptr<StrovelCluster> cluster = std::make_shared<StrovelCluster>(
        NodeHeader({13, 1, 0, NodeType::Cluster}, "strovel", "", net::make_address("agent", 7000), agent));
    std::string captured;

    // Without a repaint context `get_members` would send nothing, so it is set before a test can
    // start a request.
    StrovelPage() { agent->repaint_ctx = repaints.context(); }

    // One member per stand-in, ids from 1, the first the leader.
    void members_at(const std::vector<test::TestAgent*>& servers) {
        // The cluster has no children here, so the members are keyed by their own ids and the pool
        // has the order of `servers`. The members differ only in id and API port.
        StrovelMapParsed map{1, {}};
        for (std::size_t i = 0; i < servers.size(); ++i)
            map.nodes.emplace(std::to_string(i + 1),
                              StrovelNodeParsed{i + 1, "127.0.0.1", 5432, servers[i]->port(), StrovelNodeKind::Kvb});
        ::testing::internal::CaptureStdout();
        // The leader line is swallowed to keep it out of the test's output. Call this helper
        // before a test opens its own capture, as gtest allows just one at a time.
        strovel_update_members(*cluster, map);
        ::testing::internal::GetCapturedStdout();
    }
    void draw() {
        ImGui::SetNextWindowPos({0, 0});
        ImGui::SetNextWindowSize({800, 600});
        ui::Window window("##center");
        // Replaced in each frame, so `captured` holds the text of the latest one.
        captured = test::capture_text([&] { cluster->show(tree, info_rows::english()); });
    }
    // Frames until `done`, within a time limit.
    bool frames_until(const std::function<bool()>& done) {
        const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (std::chrono::steady_clock::now() < limit) {
            // Drawing is what takes the replies, so waiting without frames would not get anywhere.
            // `done` is asked after the frame and therefore sees its effects.
            gui.frame([&] { draw(); });
            if (done()) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        return false;
    }
    // Tells a failure from the two other cases: an empty slot has nothing outstanding, and a
    // filled one without an error is still waiting.
    static bool failed(const std::optional<agent::PendingRequest>& slot) { return slot && slot->error; }
};

TEST_F(StrovelPage, ReloadAsksThePoolAddressForMapThenInfo) {
    test::TestAgent member;
    // The map names the server's own port, so the pool still leads to this server once the map has
    // been applied.
    member.on_path("GET", "/map",
                   {200, "OK",
                    R"({"leader":1,"nodes":{"1":{"id":1,"ip":"127.0.0.1","db-port":5432,"api-port":)" +
                        std::to_string(member.port()) + R"(,"role":"kvb"}}})"});
    member.on_path("GET", "/info", {200, "OK", std::string(kGoodInfo)});
    members_at({&member});
    cluster->reload();
    EXPECT_TRUE(cluster->members.empty()) << "emptied until the map comes";
    // No frame has been drawn yet, so `reload` itself must have sent both requests, the info
    // without waiting for the map.
    ASSERT_TRUE(member.wait_for_requests(2));
    auto requests = member.requests();
    // The two requests run side by side and may be recorded in either order. The connection number
    // restores the order in which they were opened.
    std::ranges::sort(requests, {}, &test::RecordedRequest::connection);
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_EQ(requests[0].path, "/map");
    EXPECT_EQ(requests[1].path, "/info");
    for (const auto& r : requests) {
        EXPECT_EQ(r.method, "GET");
        EXPECT_EQ(r.body, "");
        EXPECT_NE(r.raw_head.find("\r\nAccept: */*\r\nContent-Type: application/json\r\n"), std::string::npos)
            << r.raw_head;
    }
    ::testing::internal::CaptureStdout();
    // The capture begins before the first frame because taking the map prints the leader line.
    // Empty slots also show that neither request left an error.
    ASSERT_TRUE(frames_until([&] { return !cluster->map_request && !cluster->info_request; }));
    EXPECT_EQ(::testing::internal::GetCapturedStdout(),
              "Leader Addr: SocketAddress { host: \"127.0.0.1\", port: " + std::to_string(member.port()) + " }\n");
    EXPECT_EQ(cluster->members.size(), 1u);
    EXPECT_EQ(cluster->config.node_timeout, "5s");
    EXPECT_EQ(cluster->config.autoremove_minimum, 3u);
}

// With three addresses the failures go 0, 1, 2 and back to 0. The pool moves on after each of
// them, so `current` runs 1, 2, 0, 1 while `attempts` counts to 4. At 4 the count exceeds the
// three addresses, and no fifth request follows.
TEST_F(StrovelPage, FailedMapGoesRoundThePoolOnceThenStays) {
    test::TestAgent s0, s1, s2;
    std::mutex mutex;
    std::vector<int> reached;
    int index = 0;
    for (test::TestAgent* s : {&s0, &s1, &s2}) {
        s->on_path("GET", "/map", {503, "Service Unavailable", "down"});
        // `i` is copied when the handler is made, so each server reports its own number. Returning
        // nothing lets the scripted 503 go out. The mutex guards `reached`, which the handlers and
        // the test body both use.
        s->set_handler([&, i = index++](const test::RecordedRequest&) -> std::optional<test::FixtureReply> {
            std::lock_guard lock(mutex);
            reached.push_back(i);
            return std::nullopt;
        });
    }
    members_at({&s0, &s1, &s2});
    test::LogCapture log("warn");
    get_members(*cluster);
    ASSERT_TRUE(frames_until([&] { return failed(cluster->map_request); }));
    // More frames with the error in the slot must not start the round again.
    gui.frames(3, [&] { draw(); });
    {
        std::lock_guard lock(mutex);
        EXPECT_EQ(reached, (std::vector<int>{0, 1, 2, 0}));
    }
    EXPECT_EQ(cluster->pool.current, 1u);
    EXPECT_EQ(cluster->pool.attempts, 4u);
    // The slot keeps the status text, while the log lines below carry the code 503.
    EXPECT_EQ(cluster->map_request->error, "Service Unavailable");
    const auto lines = log.lines();
    EXPECT_TRUE(contains(lines, "ERROR velk::tree::cluster::strovel map -> get_members - 503"));
    EXPECT_TRUE(contains(lines, "WARN velk::agent New Current: 1"));
    EXPECT_EQ(std::ranges::count(lines, "ERROR velk::tree::cluster::strovel map -> get_members - 503"), 4);

    // A status 200 on another slot, from the address now in use, starts the count again.
    s1.on_path("GET", "/info", {200, "OK", std::string(kGoodInfo)});
    // The pool stands at 1, so this request reaches `s1`, which answers `/info` although its
    // `/map` still fails.
    strovel_get_info(*cluster);
    ASSERT_TRUE(frames_until([&] { return !cluster->info_request; }));
    EXPECT_EQ(cluster->pool.attempts, 0u);
    EXPECT_EQ(cluster->config.heartbeat_interval, "1s");
    EXPECT_TRUE(failed(cluster->map_request)) << "the map's error stays until the map is asked again";
}

TEST_F(StrovelPage, EmptyPoolFailsWithoutRotating) {
    test::LogCapture log("warn");
    get_members(*cluster);
    // Unlike a call without a repaint context, this one does fill the slot, and the failure
    // arrives there later.
    ASSERT_TRUE(cluster->map_request);
    ASSERT_TRUE(frames_until([&] { return failed(cluster->map_request); }));
    // There is no address to move to, so neither the position nor the count may change.
    EXPECT_EQ(cluster->pool.current, 0u);
    EXPECT_EQ(cluster->pool.attempts, 0u);
    for (const auto& line : log.lines()) EXPECT_EQ(line.find("New Current"), std::string::npos) << line;
}

// A POST that changes the leader is sent to one member and not repeated at the next one when it
// fails. Only the reads of the cluster's state go round the pool.
TEST_F(StrovelPage, OnlyClusterReadsGoToAnotherMember) {
    test::TestAgent s0, s1;
    s0.on_path("POST", "/leader?node=2", {503, "Service Unavailable", ""});
    members_at({&s0, &s1});
    test::LogCapture log("warn");
    // The 1 selects POST, as the scripted path above shows. The GET replies made by hand in other
    // tests set the method to 0.
    agent::send_rest_request(cluster->pool.address(), repaints.context(), 1, "leader?node=2", cluster->rest_request);
    const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!failed(cluster->rest_request) && std::chrono::steady_clock::now() < limit) {
        // Polled without drawing a frame. The callback is empty because a failed reply has nothing
        // to apply.
        poll_strovel_reply(*cluster, cluster->rest_request, "get_log", [](StrovelCluster&) {});
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    ASSERT_TRUE(failed(cluster->rest_request));
    // Polling a slot that already failed must not send the request again, which the counts below
    // confirm.
    poll_strovel_reply(*cluster, cluster->rest_request, "get_log", [](StrovelCluster&) {});
    EXPECT_EQ(s0.request_count(), 1u);
    EXPECT_EQ(s1.request_count(), 0u);
    EXPECT_EQ(cluster->pool.current, 0u) << "the pool does not move";
    EXPECT_EQ(cluster->pool.attempts, 0u);
    EXPECT_TRUE(contains(log.lines(), "ERROR velk::tree::cluster::strovel leader?node=2 -> get_log - 503"));
}

TEST_F(StrovelPage, InfoFailureShowsStatusAndBodyAndTheMapViewFollows) {
    testing::LogCapture log("error");
    // A finished reply is placed in the slot, so no server is involved. The pool is empty as well,
    // so the failed read has no other address to try.
    cluster->info_request = answered("info", http_reply(404, "no such \\\"page\\\" here", "Not Found"));
    cluster->info_request->method = 0;
    ReplyState state = poll_strovel_reply(*cluster, cluster->info_request, "get_status", [](StrovelCluster&) {});
    EXPECT_EQ(state.kind, ReplyState::Kind::HttpFailed);
    EXPECT_EQ(state.text, "Not Found");
    // The reply holds a backslash before each quote, and the shown body has plain quotes: the
    // escapes are undone for display.
    EXPECT_EQ(state.body, "no such \"page\" here");
    EXPECT_EQ(cluster->info_request->error, "Not Found") << "the status text alone is kept";
    EXPECT_EQ(log.lines(), (std::vector<std::string>{"velk::tree::cluster::strovel info -> get_status - 404"}));

    // The stored error: the icon once, then the map view all the same.
    const auto marks = [&] {
        const std::string err = info_rows::icon("err");
        std::size_t n = 0;
        // Steps past each icon it finds, so that every occurrence is counted once.
        for (auto at = captured.find(err); at != std::string::npos; at = captured.find(err, at + err.size())) ++n;
        return n;
    };
    // The failure was taken by the poll above, so this frame meets an error that is already
    // stored.
    gui.frame([&] { draw(); });
    EXPECT_EQ(marks(), 1u) << captured;
    EXPECT_NE(captured.find("List is empty"), std::string::npos) << captured;

    // Also in the frame the failure comes in.
    cluster->info_request = answered("info", http_reply(404, "", "Not Found"));
    // This frame both takes the failure and draws it. The icon must not appear twice, once for the
    // new failure and once for the stored error.
    gui.frame([&] { draw(); });
    EXPECT_TRUE(failed(cluster->info_request));
    EXPECT_EQ(marks(), 1u) << captured;
}

// A status 200 resets the attempts whatever the body holds. A body that is not the record is
// dropped silently: the slot empties, the configuration stays and no repaint is asked for. A body
// that is not UTF-8 remains as an error.
TEST_F(StrovelPage, InfoAndMapRepliesOnStatus200) {
    const struct {
        const char* why;
        std::string body;
        bool config_changes;
        std::optional<std::string> error;
    } cases[] = {
        {"good", std::string(kGoodInfo), true, std::nullopt},
        {"not the record", R"({"term":3})", false, std::nullopt},
        {"not UTF-8", "{\"term\":\xff}", false, "reply body is not valid UTF-8"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.why);
        cluster->config = Config{};
        // Set to 2 in each round, so that the reset to 0 is visible every time.
        cluster->pool.attempts = 2;
        const int before = repaints;
        cluster->info_request = answered("info", http_reply(200, c.body));
        // The callback runs the parser, which asks for a repaint only when it has applied a
        // configuration.
        poll_strovel_reply(*cluster, cluster->info_request, "get_status",
                           [&](StrovelCluster& n) { strovel_parse_info(n, repaints.context()); });
        EXPECT_EQ(cluster->pool.attempts, 0u);
        EXPECT_EQ(cluster->config != Config{}, c.config_changes);
        EXPECT_EQ(repaints > before, c.config_changes);
        EXPECT_EQ(cluster->info_request.has_value(), c.error.has_value());
        if (c.error) {
            EXPECT_EQ(cluster->info_request->error, c.error);
        }
    }

    // A map that does not decode: the attempts reset, the pool moves on,
    // nothing is sent, and the decoder's message stays as the map's error.
    cluster->pool = agent::ConnPool{{"http://127.0.0.1:1", "http://127.0.0.1:2"}, 0, 1};
    testing::LogCapture log("error");
    // Two spaces are valid UTF-8 but no JSON, so the failure comes from the decoder and not from
    // the check of the encoding.
    cluster->map_request = answered("map", http_reply(200, "  "));
    cluster->map_request->method = 0;
    const ReplyState state = poll_strovel_reply(*cluster, cluster->map_request, "get_members",
                                                [&](StrovelCluster& n) { strovel_parse_map(n, repaints.context()); });
    EXPECT_EQ(cluster->pool.current, 1u);
    EXPECT_EQ(cluster->pool.attempts, 1u) << "reset by the 200, then counted by the move";
    ASSERT_EQ(log.lines().size(), 1u);
    ASSERT_TRUE(failed(cluster->map_request));
    // The kind is `Failed` and not `HttpFailed`, since the status was 200 and only the body was at
    // fault.
    EXPECT_EQ(state.kind, ReplyState::Kind::Failed);
    EXPECT_NE(log.lines()[0].find(*cluster->map_request->error), std::string::npos) << log.lines()[0];
}

// The members map and the logs (like every REST read of the page) refuse a
// status-200 body that is not UTF-8: logged, kept as the error, nothing of it
// shown or applied, and the logs' follow-up map request is not sent.
TEST_F(StrovelPage, MapAndLogsBodiesThatAreNotUtf8AreErrors) {
    testing::LogCapture log("error");
    cluster->pool = agent::ConnPool{{"http://127.0.0.1:1"}, 0, 0};
    // The stray byte follows a complete JSON object, so the body must be refused as a whole and
    // not read up to the closing brace.
    cluster->map_request = answered("map", http_reply(200, "{\"leader_id\":1,\"nodes\":{}}\xff"));
    cluster->map_request->method = 0;
    poll_strovel_reply(*cluster, cluster->map_request, "get_members",
                       [&](StrovelCluster& n) { strovel_parse_map(n, repaints.context()); });
    ASSERT_TRUE(cluster->map_request);
    EXPECT_EQ(cluster->map_request->error, "reply body is not valid UTF-8");

    // Cleared so that a map request found after the logs reply could only have come from that
    // reply.
    cluster->map_request.reset();
    // A marker that shows whether the refused body replaced the output.
    cluster->output = "kept";
    cluster->rest_request = answered("logs", http_reply(200, "B\xff"));
    cluster->rest_request->method = 0;
    poll_strovel_reply(*cluster, cluster->rest_request, "get_log",
                       [&](StrovelCluster& n) { strovel_parse_rest(n, repaints.context()); });
    ASSERT_TRUE(cluster->rest_request);
    EXPECT_EQ(cluster->rest_request->error, "reply body is not valid UTF-8");
    EXPECT_EQ(cluster->output, "kept");
    EXPECT_FALSE(cluster->map_request) << "no map request after a refused logs body";
    EXPECT_EQ(log.lines(), (std::vector<std::string>{
                               "velk::tree::cluster::strovel map -> reply body is not valid UTF-8",
                               "velk::tree::cluster::strovel logs -> reply body is not valid UTF-8"}));
}

// Under the config rows a small page has only a sliver left: the members
// table and its actions still get a readable area, which the page scrolls
// to, and a narrow page scrolls the table sideways instead of squeezing it.
TEST_F(StrovelPage, MembersKeepAReadableAreaAndWholeColumnsOnASmallPage) {
    // Fills in the configuration first, because its rows are what take the space away from the
    // members table.
    cluster->info_request = answered("info", http_reply(200, std::string(kGoodInfo)));
    poll_strovel_reply(*cluster, cluster->info_request, "get_status",
                       [&](StrovelCluster& n) { strovel_parse_info(n, repaints.context()); });
    test::TestAgent a("127.0.0.1", 0), b("127.0.0.1", 0);
    // The servers are not asked for anything here. They provide two ports, so the table has two
    // rows.
    members_at({&a, &b});
    const auto small = [&] {
        ImGui::SetNextWindowPos({0, 0});
        ImGui::SetNextWindowSize({300, 380});
        ui::Window window("##small");
        cluster->show(tree, info_rows::english());
    };
    // The child window whose own name (the last part of its path) starts so.
    const auto window_named = [](std::string_view start) {
        for (ImGuiWindow* w : GImGui->Windows) {
            // ImGui names a child window after its parents, with slashes between. Without a slash,
            // `rfind` gives `npos`, and adding 1 wraps to 0, so the whole name is compared.
            // `Active` leaves out windows that are no longer drawn.
            const std::string_view name(w->Name);
            if (w->Active && name.substr(name.rfind('/') + 1).starts_with(start)) return w;
        }
        return static_cast<ImGuiWindow*>(nullptr);
    };
    // ImGui works out scroll ranges and sizes from the frame before, so a few frames are needed
    // until they settle.
    gui.frames(3, small);
    // The operator scrolls the page down to the members.
    ImGuiWindow* page = window_named("strovel_map_");
    ASSERT_NE(page, nullptr);
    // The new scroll position takes effect in the next frame, hence the frames that follow.
    ImGui::SetScrollY(page, page->ScrollMax.y);
    gui.frames(3, small);
    ImGuiWindow* area = window_named("strovel_members_area_");
    ASSERT_NE(area, nullptr);
    const ImGuiStyle& style = ImGui::GetStyle();
    // Three text lines for the header and two members, plus one row as high as a button.
    EXPECT_GE(area->Size.y, 3 * ImGui::GetTextLineHeightWithSpacing() + ImGui::GetFrameHeight())
        << "the header, both members and the actions row";
    EXPECT_TRUE(area->ScrollbarX) << "the area scrolls sideways";
    const ImGuiTable* table = nullptr;
    // ImGui keeps tables from earlier frames, so the table is accepted only if it was used in the
    // current one. A free place in its pool gives null.
    for (int i = 0; i < GImGui->Tables.GetMapSize(); ++i)
        if (const ImGuiTable* t = GImGui->Tables.TryGetMapData(i); t && t->LastFrameActive == GImGui->FrameCount)
            table = t;
    ASSERT_NE(table, nullptr);
    const char* captions[] = {"Instance", "Role", "Type", "Host", "Port", "API Port"};
    ASSERT_EQ(table->ColumnsCount, 6);
    // A column narrower than its caption would mean that the table was squeezed instead of
    // scrolled.
    for (int c = 0; c < 6; ++c)
        EXPECT_GE(table->Columns[c].WidthGiven + style.CellPadding.x, ImGui::CalcTextSize(captions[c]).x) << captions[c];
}

// The log panel keeps its share of the page as the window changes and, its
// edge dragged as far down as it goes, its two rows and four lines of log.
TEST_F(StrovelPage, TheLogKeepsItsPartOfThePage) {
    // `page` refers to this variable, so assigning to it resizes the window from the next frame
    // on.
    ImVec2 size{1380, 830};
    const auto page = [&] {
        ImGui::SetNextWindowPos({0, 0});
        ImGui::SetNextWindowSize(size);
        ui::Window window("##page", nullptr, ImGuiWindowFlags_NoDecoration);
        cluster->show(tree, info_rows::english());
    };
    const auto child = [](std::string_view part) -> ImGuiWindow* {
        // The text may be anywhere in the path, so "##page" also fits the children of the page.
        // ImGui lists a parent before its children, so the first match is the page itself.
        for (ImGuiWindow* w : GImGui->Windows)
            if (w->Active && std::string_view(w->Name).find(part) != std::string_view::npos) return w;
        return nullptr;
    };
    const auto drag = [&](ImVec2 from, float by) {
        // ImGui handles input frame by frame: the mouse has to hover over the edge before the
        // press, and the way is split into five steps so that it is seen as a drag. A move of 800
        // goes in steps of 160.
        gui.move_mouse(from);
        gui.frame(page);
        gui.press_mouse();
        gui.frame(page);
        for (int i = 1; i <= 5; ++i) {
            gui.move_mouse({from.x, from.y + by * static_cast<float>(i) / 5.0f});
            gui.frame(page);
        }
        gui.release_mouse();
        gui.frames(2, page);
    };
    const float mono = ui::font(ui::TextStyle::Monospace)->FontSize;
    // Large, small and large again: the last size shows that the share comes back after the panel
    // was squeezed.
    for (const ImVec2 step : {ImVec2{1380, 830}, ImVec2{680, 380}, ImVec2{1380, 830}}) {
        SCOPED_TRACE(::testing::Message() << step.x << "x" << step.y);
        size = step;
        gui.frames(3, page);
        ImGuiWindow* log = child("/log_");
        ASSERT_NE(log, nullptr);
        const float height = child("##page")->ContentRegionRect.GetHeight();
        // In a window 380 high, 0.4 of the page is at most 152 pixels, where the least height for
        // the rows and the log may win. The share is therefore checked on the large size only.
        if (step.y > 500.0f) {
            EXPECT_NEAR(log->ParentWindow->Size.y, 0.4f * height, 8.0f) << "the panel has its share";
        }
        EXPECT_GE(log->Size.y, 4.0f * mono) << "four lines of log";
    }

    gui.frames(3, page);
    ImGuiWindow* panel = child("/log_")->ParentWindow;
    // The height is copied, because the window object changes with the frames of the drag.
    const float share = panel->Size.y;
    // Grabs the edge 3 pixels above the panel and pulls it 800 down, past the bottom of a window
    // 830 high, so the panel's lower limit has to stop it.
    drag({300.0f, panel->Pos.y - 3.0f}, 800.0f);
    panel = child("/log_")->ParentWindow;
    EXPECT_LT(panel->Size.y, share - 100.0f) << "the edge went down";
    EXPECT_GE(child("/log_")->Size.y, 4.0f * mono) << "four lines under the buttons";
    // The log must end inside its panel, with one pixel allowed for rounding. Four lines that ran
    // out below the panel would pass the check above.
    EXPECT_LE(child("/log_")->Pos.y + child("/log_")->Size.y, panel->Pos.y + panel->Size.y + 1.0f);
}

}  // namespace
}  // namespace velk::tree::cluster::strovel
