/*
 * A cluster node is drawn in a headless ImGui frame, its widgets are pressed by id, and its HTTP
 * requests land on small local servers that record them. Maps are fed in directly or fetched, and
 * each draw replaces the captured text that the checks search. Requests sit in the cluster's rest,
 * map and info slots, and it takes further frames for their replies to show, so tests draw until a
 * slot empties or holds an error. A window must have been drawn once before ids inside it can be
 * worked out. Node reads and leader changes go to the cluster's own address, while logs, map and
 * info go through its connection pool.
 */
#include "tree/cluster/strovel/strovel_cluster.h"

#include "info_rows/language.h"
#include "support/gui_harness.h"
#include "support/log_capture.h"
#include "support/repaint_counter.h"
#include "support/test_agent.h"
#include "support/text_capture.h"
#include "tree/tree.h"
#include "ui/scope.h"

#include "tree/tree_test_support.h"

#include <fmt/format.h>
#include <fmt/ranges.h>
#include <gtest/gtest.h>
#include <imgui_internal.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace velk::tree::cluster::strovel {
namespace {

using testing::Counting;

struct StrovelViews : ::testing::Test {
    test::GuiHarness gui;
    test::RepaintCounter repaints;
    // Members are built in the order they are declared, so the agent has to stand before the tree
    // and the cluster, which both take it.
    agent::AgentHandle agent = std::make_shared<agent::Agent>();
    Tree tree{agent};
    std::shared_ptr<StrovelCluster> cluster = std::make_shared<StrovelCluster>(
        NodeHeader({13, 1, 0, NodeType::Cluster}, "strovel", "", net::make_address("agent", 7000), agent));
    std::string captured;

    StrovelViews() { agent->repaint_ctx = repaints.context(); }

    std::shared_ptr<Counting> instance(std::uint64_t oid, std::string name, std::string host, std::uint16_t port) {
        auto child = std::make_shared<Counting>(
            NodeHeader({oid, 13, oid, NodeType::Instance}, std::move(name), "", net::make_address(host, port), agent));
        cluster->header_mut().children.push_back(child);
        return child;
    }
    // Hosts are not children of the cluster. They are looked up in the agent's table by address
    // text, so the port is 0 and a second host with the same address replaces the first.
    std::shared_ptr<Counting> host(std::uint64_t oid, std::string name, const std::string& address) {
        auto h = std::make_shared<Counting>(
            NodeHeader({oid, 0, 0, NodeType::Host}, std::move(name), "", net::make_address(address, 0), agent));
        agent->host_nodes->insert_or_assign(address, h);
        return h;
    }
    // Keeps what the update prints out of the test output and returns it. GoogleTest allows one
    // stdout capture at a time, so neither this nor three_members() may be called while a test is
    // capturing.
    std::string update(const StrovelMapParsed& map) {
        ::testing::internal::CaptureStdout();
        strovel_update_members(*cluster, map);
        return ::testing::internal::GetCapturedStdout();
    }
    // Leader 1 at 127.0.0.2 on `api_port`, members 2 and 3 beside it.
    void three_members(std::uint16_t api_port) {
        StrovelMapParsed map{1, {}};
        map.nodes.emplace("1", StrovelNodeParsed{1, "127.0.0.2", 5432, api_port, StrovelNodeKind::Kvb});
        map.nodes.emplace("2", StrovelNodeParsed{2, "127.0.0.3", 5432, 8082, StrovelNodeKind::Kvb});
        map.nodes.emplace("3", StrovelNodeParsed{3, "127.0.0.4", 5432, 8083, StrovelNodeKind::Jxd});
        update(map);
    }

    void draw() {
        // Fixed place and size keep the layout the same in each frame, which the clicks by
        // position rely on. The window name has to match the one in delete_question_shown(), since
        // ids of child windows and popups derive from it.
        ImGui::SetNextWindowPos({0, 0});
        ImGui::SetNextWindowSize({1000, 700});
        ui::Window window("##center");
        captured = test::capture_text([&] { cluster->show(tree, info_rows::english()); });
    }
    void frame() {
        gui.frame([&] { draw(); });
    }
    // Draws before it asks, so done() sees at least one fresh frame. The short sleep gives the
    // servers and request threads time to run, and after ten seconds the result is false, so a
    // lost reply fails the test instead of hanging it.
    bool frames_until(const std::function<bool()>& done) {
        const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (std::chrono::steady_clock::now() < limit) {
            frame();
            if (done()) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        return false;
    }
    bool shows(std::string_view text) const { return captured.find(text) != std::string::npos; }

    // ImGui names a child window from its parent, its own label and a hash, so only the middle
    // part is matched. Closed windows stay in this list too: finding one doesn't mean it is on
    // screen.
    static ImGuiWindow* window_named(std::string_view part) {
        for (ImGuiWindow* w : GImGui->Windows)
            if (std::string_view(w->Name).find(part) != std::string_view::npos) return w;
        return nullptr;
    }
    static ImGuiWindow* area() {
        ImGuiWindow* w = window_named("/strovel_members_area_");
        // EXPECT rather than ASSERT, because GoogleTest's fatal checks can return only from void
        // functions.
        EXPECT_NE(w, nullptr);
        return w;
    }
    // Repeats ImGui's own id rule, with the window's id as the seed. At "###" the hash starts over
    // from the seed, so for "Make Leader###make_leader" the words on the button do not count.
    static ImGuiID in_area(const char* label) { return area() ? ImHashStr(label, 0, area()->ID) : 0; }
    // Each row is scoped by the address of its member, and the rows are seeded by the table's id
    // instead of the window's. The argument must therefore be the element stored in the cluster; a
    // copy would give an id that no widget has.
    static ImGuiID table_item(const StrovelMember& member, const char* label) {
        const ImGuiID table = ImHashStr("##strovel_members", 0, area()->ID);
        const void* ptr = &member;
        return ImHashStr(label, 0, ImHashData(&ptr, sizeof ptr, table));
    }
    // Link cells are told apart by a number hashed below the row: key 1 is the instance link and
    // key 2 the host link.
    static ImGuiID table_link(const StrovelMember& member, int key) {
        const ImGuiID table = ImHashStr("##strovel_members", 0, area()->ID);
        const void* ptr = &member;
        return ImHashData(&key, sizeof key, ImHashData(&ptr, sizeof ptr, table));
    }
    static ImGuiID leader_link() {
        ImGuiWindow* map = window_named("/strovel_map_");
        EXPECT_NE(map, nullptr);
        // The leader link lies directly in the map window, so its key 0 is hashed with no table or
        // row in between.
        const int key = 0;
        return map ? ImHashData(&key, sizeof key, map->ID) : 0;
    }
    static ImGuiWindow* delete_popup() {
        if (!area()) return nullptr;
        // ImGui names a popup window after its popup id in eight hex digits, and that id is seeded
        // by the window that opened it.
        return test::GuiHarness::window(fmt::format("##Popup_{:08x}", ImHashStr("delete_popup", 0, area()->ID)));
    }
    static bool popup_open() {
        ImGuiWindow* popup = delete_popup();
        // A popup that was closed keeps its window, so only Active tells an open one from one seen
        // earlier.
        return popup && popup->Active;
    }
    // Returns a reference to the stored member, as the row ids need its address. The members must
    // be loaded first: an unknown id fails the test and falls back to the first one.
    const StrovelMember& member(std::uint64_t id) const {
        for (const auto& [key, m] : cluster->members)
            if (m.id == id) return m;
        ADD_FAILURE() << "no member " << id;
        return cluster->members.begin()->second;
    }
    void press(ImGuiID id) {
        gui.activate(id, [&] { draw(); });
    }
    // The open Delete popup's question as drawn. ImGui ends a log when a
    // window that is no child ends, so the text logged up to the popup's end
    // is read from where a clipboard log leaves it.
    std::string delete_question_shown() {
        gui.frame([&] {
            ImGui::SetNextWindowPos({0, 0});
            ImGui::SetNextWindowSize({1000, 700});
            ui::Window window("##center");
            ImGui::LogToClipboard(0);
            cluster->show(tree, info_rows::english());
            // With the popup open, its end has already closed the log and this call does nothing.
            // With no popup, it is what sends the text to the clipboard.
            ImGui::LogFinish();
        });
        const std::string all = ImGui::GetClipboardText();
        const std::size_t at = all.find("Are you sure to delete selected Node?");
        // Without the question, the whole log is returned, so the failure message shows what was
        // drawn instead. The tests use rfind(text, 0) == 0 on the result, which means "starts
        // with".
        return at == std::string::npos ? all : all.substr(at);
    }
};

TEST_F(StrovelViews, MapViewShowsLeaderConfigAndTheSixColumns) {
    // Before any map: the rows above the table, then the empty list.
    frame();
    EXPECT_TRUE(shows("Leader 0")) << captured;
    EXPECT_TRUE(shows("Nodes"));
    EXPECT_TRUE(shows("List is empty"));
    EXPECT_FALSE(shows("Make Leader")) << "no node actions without members";
    EXPECT_TRUE(shows("Replication Factor 0"));
    EXPECT_TRUE(shows("Quorum Replication false"));
    EXPECT_TRUE(shows("Autoremove Enabled false"));
    EXPECT_TRUE(shows("Autoremove Minimum 0"));
    EXPECT_FALSE(shows("Node Timeout")) << "empty text rows are left out before \"info\"";

    // Oid 50 is above the ids 2 and 3, so member 1 has to move from first to last once it is
    // matched. An oid of 1 would leave it first under either order.
    auto inst = instance(50, "inst-one", "127.0.0.2", 5432);
    // This host has member 2's ip, so that row's host cell becomes a link and captures empty,
    // while members 1 and 3 show their ip as text.
    auto db_host = host(90, "db-host", "127.0.0.3");
    StrovelMapParsed map{1, {}};
    map.nodes.emplace("1", StrovelNodeParsed{1, "127.0.0.2", 5432, 8081, StrovelNodeKind::Kvb});
    map.nodes.emplace("2", StrovelNodeParsed{2, "127.0.0.3", 5433, 8082, StrovelNodeKind::Kvb});
    map.nodes.emplace("3", StrovelNodeParsed{3, "127.0.0.4", 0, 0, StrovelNodeKind::Jxd});
    update(map);
    frame();
    // Links are drawn, not logged: their cells capture empty, their clicks are tried below.
    EXPECT_TRUE(shows("| Instance | Role | Type | Host | Port | API Port |")) << captured;
    const std::size_t r2 = captured.find("| | R | KVB | | 5433 | 8082 |");
    const std::size_t r3 = captured.find("| | | JXD | 127.0.0.4 | | |");
    const std::size_t r1 = captured.find("| | L | KVB | 127.0.0.2 | 5432 | 8081 |");
    ASSERT_NE(r1, std::string::npos) << captured;
    ASSERT_NE(r2, std::string::npos) << captured;
    ASSERT_NE(r3, std::string::npos) << "no role for JXD, empty port cells for 0:\n" << captured;
    EXPECT_LT(r2, r3) << "unmatched members by their ids";
    EXPECT_LT(r3, r1) << "the matched member by its instance's oid 50";
    EXPECT_FALSE(shows("Leader 1")) << "the leader's instance link, not its number";
    EXPECT_TRUE(shows("Selected Node [ Make Leader ] [ Delete ]"));

    // Links select their nodes and leave the table's pick alone; a row click picks.
    press(table_link(member(1), 1));
    EXPECT_EQ(tree.current(), inst);
    // Moves the selection away from the instance, so that the leader link has to bring it back for
    // the next check to pass.
    tree.select_node(cluster);
    press(leader_link());
    EXPECT_EQ(tree.current(), inst);
    press(table_link(member(2), 2));
    EXPECT_EQ(tree.current(), db_host);
    // 1 is the leader, which the update selected while nothing had been picked; pressing links has
    // not changed that.
    EXPECT_EQ(cluster->selected_node, 1u);
    EXPECT_FALSE(cluster->selection_picked);
    press(table_item(member(3), "##row"));
    EXPECT_EQ(cluster->selected_node, 3u);
    EXPECT_TRUE(cluster->selection_picked);

    // A leader that is no member: its number.
    map.leader = 9;
    update(map);
    frame();
    EXPECT_TRUE(shows("Leader 9")) << captured;
}

TEST_F(StrovelViews, LogsGoToThePoolAndNodeReadsToTheNodeAddress) {
    test::TestAgent pool_member, leader;
    pool_member.on_path("GET", "/logs", {200, "OK", "B"});
    // A refused map brings no new members, so the cluster address set below stays in place for the
    // node reads.
    pool_member.on_path("GET", "/map", {503, "Service Unavailable", ""});
    leader.on_path("GET", "/db-config", {200, "OK", "shared_buffers=1GB"});
    leader.on_path("GET", "/sql/readonly", {200, "OK", "false"});
    // The pool starts at address 0 with two attempts already used, so the 0 expected after the
    // logs call is a real reset.
    cluster->pool = agent::ConnPool{{pool_member.base_url()}, 0, 2};
    *cluster->header_mut().addr = net::SocketAddress{"127.0.0.1", leader.port()};

    strovel_get_logs(*cluster);
    EXPECT_EQ(cluster->pool.attempts, 0u) << "a new series of attempts";
    ASSERT_TRUE(frames_until([&] { return !cluster->output.empty(); }));
    EXPECT_EQ(cluster->output, "200\nOK\nB\n");
    EXPECT_EQ(cluster->output_view.text(), cluster->output);
    ASSERT_TRUE(cluster->map_request) << "the members are asked for again";
    // The output shows once the logs reply is handled, but the map request that follows may not
    // have reached the server yet, hence the wait for both.
    ASSERT_TRUE(pool_member.wait_for_requests(2));
    auto requests = pool_member.requests();
    // The two requests use different connections, so they are put in the order of their
    // connections before being compared by position.
    std::ranges::sort(requests, {}, &test::RecordedRequest::connection);
    EXPECT_EQ(requests[0].method + " " + requests[0].path, "GET /logs");
    EXPECT_EQ(requests[1].method + " " + requests[1].path, "GET /map");

    // A logs request replaced by "db-config": only the db-config reply shows.
    pool_member.on_path("GET", "/logs", {200, "OK", "late logs"});
    strovel_get_logs(*cluster);
    // No frame is drawn between the two calls, so the logs request is replaced before its reply
    // can be taken up. Both use the same slot.
    strovel_get_node_rest(*cluster, "db-config");
    // A slot that empties means success; a failed request stays in its slot with an error, as the
    // next test expects.
    ASSERT_TRUE(frames_until([&] { return !cluster->rest_request; }));
    EXPECT_EQ(cluster->output, "200\nOK\nshared_buffers=1GB\n");
    // Gives a late logs reply several frames in which it could still overwrite the output.
    for (int i = 0; i < 5; ++i) frame();
    EXPECT_EQ(cluster->output, "200\nOK\nshared_buffers=1GB\n");

    strovel_get_node_rest(*cluster, "sql/readonly");
    ASSERT_TRUE(frames_until([&] { return !cluster->rest_request; }));
    EXPECT_EQ(cluster->output, "200\nOK\nfalse\n");
    EXPECT_EQ(leader.request_count(), 2u) << "db-config and sql/readonly, at the node's address";
}

TEST_F(StrovelViews, AFailedRestReplyShowsBesideLogAndIsNotSentElsewhere) {
    test::TestAgent leader, other;
    leader.on_path("POST", "/leader?node=2", {503, "Service Unavailable", ""});
    leader.on_path("GET", "/db-config", {500, "Internal Server Error", ""});
    // The pool points at the other server, so a request that reaches the leader can only have used
    // the cluster's own address. The pool index staying at 0 shows that a failed node request
    // doesn't move the pool on.
    cluster->pool = agent::ConnPool{{other.base_url(), leader.base_url()}, 0, 0};
    *cluster->header_mut().addr = net::SocketAddress{"127.0.0.1", leader.port()};
    cluster->selected_node = 2;
    test::LogCapture log("error");
    ::testing::internal::CaptureStdout();
    strovel_make_leader(*cluster);
    EXPECT_EQ(::testing::internal::GetCapturedStdout(), "FETCH NEW LEADER\n");
    ASSERT_TRUE(frames_until([&] { return cluster->rest_request && cluster->rest_request->error; }));
    // A request sent again, or an error logged once per frame, would show up in these extra frames
    // and break the exact counts below.
    for (int i = 0; i < 5; ++i) frame();
    EXPECT_TRUE(shows("Log " + std::string(info_rows::icon("err")))) << captured;
    EXPECT_EQ(log.lines(), std::vector<std::string>{"ERROR velk::tree::cluster::strovel leader?node=2 -> get_log - 503"});
    EXPECT_EQ(leader.request_count(), 1u);
    EXPECT_EQ(other.request_count(), 0u);
    EXPECT_EQ(cluster->pool.current, 0u);

    strovel_get_node_rest(*cluster, "db-config");
    ASSERT_TRUE(frames_until([&] { return cluster->rest_request && cluster->rest_request->error; }));
    for (int i = 0; i < 5; ++i) frame();
    EXPECT_EQ(leader.request_count(), 2u);
    EXPECT_EQ(other.request_count(), 0u);
    EXPECT_TRUE(cluster->output.empty()) << "failures leave the output alone";
}

TEST_F(StrovelViews, MakeLeaderAndDeleteActOnTheNodeAddress) {
    // Takes the fixed address that three_members() gives the leader, so port 8081 must be free
    // there. The test sets neither the cluster's address nor its pool; the map update points both
    // at this server.
    test::TestAgent leader("127.0.0.2", 8081);
    leader.on_other({200, "OK", ""});
    three_members(8081);
    frame();

    press(table_item(member(2), "##row"));
    ASSERT_EQ(cluster->selected_node, 2u);
    ::testing::internal::CaptureStdout();
    press(in_area("Make Leader###make_leader"));
    EXPECT_EQ(::testing::internal::GetCapturedStdout(), "FETCH NEW LEADER\n");
    ASSERT_TRUE(leader.wait_for_requests(1));
    {
        const auto requests = leader.requests();
        EXPECT_EQ(requests[0].method + " " + requests[0].path, "POST /leader?node=2");
        EXPECT_EQ(requests[0].body, "");
        EXPECT_NE(requests[0].raw_head.find("\r\nAccept: */*\r\nContent-Type: application/json\r\n"),
                  std::string::npos)
            << requests[0].raw_head;
    }
    // The map still names member 1 as leader, which is what the selection would be without a pick,
    // so 2 shows that the pick was kept.
    three_members(8081);
    EXPECT_EQ(cluster->selected_node, 2u) << "the operator's pick outlives a map update";

    // The popup takes its target when it opens; a later pick changes nothing.
    leader.clear_requests();
    // Both slots are emptied so that a reply still on its way from the first half is not taken up
    // by the frames below.
    cluster->rest_request.reset();
    cluster->map_request.reset();
    frame();
    press(table_item(member(3), "##row"));
    press(in_area("Delete###delete"));
    frame();
    ASSERT_TRUE(popup_open());
    ASSERT_TRUE(cluster->delete_target);
    EXPECT_EQ(cluster->delete_target->id, 3u);
    EXPECT_EQ(cluster->delete_target->ip, "127.0.0.4");
    EXPECT_FALSE(cluster->delete_target->leader);
    {
        const std::string question = delete_question_shown();
        EXPECT_EQ(question.rfind("Are you sure to delete selected Node?\n3 127.0.0.4\n", 0), 0u) << question;
        EXPECT_EQ(question.find("Leader"), std::string::npos) << question;
    }
    // Picks by a direct call, because a click on a row outside an open popup would close it.
    strovel_pick_member(*cluster, 2);
    // The popup's button has the same label as the one that opened it; the popup window's id as
    // the seed makes them two different items.
    press(ImHashStr("Delete###delete", 0, delete_popup()->ID));
    EXPECT_TRUE(cluster->members.empty()) << "emptied at once";
    ASSERT_TRUE(leader.wait_for_requests(2));
    auto requests = leader.requests();
    std::vector<std::string> seen;
    for (const auto& r : requests) seen.push_back(r.method + " " + r.path);
    // The map goes to the pool's address 0, the leader's stand-in here; the
    // deletion's own 200 may ask for the map once more.
    EXPECT_EQ(std::ranges::count(seen, "DELETE /node/3"), 1) << fmt::format("{}", fmt::join(seen, ", "));
    EXPECT_GE(std::ranges::count(seen, "GET /map"), 1);
    EXPECT_EQ(std::ranges::count(seen, "POST /leader?node=2"), 0);
    // Whatever is not a map request has to be the one deletion: with two map requests seen, the
    // total must be 3.
    EXPECT_EQ(seen.size(), static_cast<std::size_t>(std::ranges::count(seen, "GET /map") + 1));
}

TEST_F(StrovelViews, DeletePopupNamesTheLeaderAndASecondClickClosesIt) {
    test::TestAgent leader;
    three_members(leader.port());
    frame();
    press(in_area("Delete###delete"));
    frame();
    ASSERT_TRUE(popup_open());
    ASSERT_TRUE(cluster->delete_target) << "the unpicked selection is the leader";
    EXPECT_EQ(cluster->delete_target->id, 1u);
    EXPECT_EQ(cluster->delete_target->ip, "127.0.0.2");
    EXPECT_TRUE(cluster->delete_target->leader);
    {
        const std::string question = delete_question_shown();
        EXPECT_EQ(question.rfind("Are you sure to delete selected Node?\n1 127.0.0.2 Leader\n", 0), 0u) << question;
    }

    // The popup hangs below its button: click the button again.
    const ImGuiWindow* popup = delete_popup();
    // Aims at the middle of the button just above the popup. With a frame height of 20 and the
    // popup's top at 120, the click lands at y 110, inside a button reaching from 100 to 120.
    const ImVec2 button{popup->Pos.x + 4.0f, popup->Pos.y - ImGui::GetFrameHeight() / 2};
    gui.click(button, [&] { draw(); });
    frame();
    EXPECT_FALSE(popup_open());
    // Leaves time for a wrongly sent request to arrive before the count of 0 is trusted.
    for (int i = 0; i < 5; ++i) frame();
    EXPECT_EQ(leader.request_count(), 0u);
    EXPECT_FALSE(cluster->map_request);
    EXPECT_EQ(cluster->members.size(), 3u);

    // A click inside the question closes it too, with no request.
    press(in_area("Delete###delete"));
    frame();
    ASSERT_TRUE(popup_open());
    const ImGuiWindow* open_popup = delete_popup();
    // Eight pixels from the corner is where the question text begins, well away from the Delete
    // button.
    gui.click({open_popup->Pos.x + 8.0f, open_popup->Pos.y + 8.0f}, [&] { draw(); });
    frame();
    EXPECT_FALSE(popup_open());
    EXPECT_EQ(leader.request_count(), 0u);
    EXPECT_FALSE(cluster->map_request);

    // No selection at all: no deletion, still a map request.
    cluster->selected_node.reset();
    // With nothing selected there is no target, so the call gets no id. The 1 is used only if a
    // target is wrongly returned, and would then fill the request slot checked below.
    strovel_delete_member(*cluster, strovel_delete_target(*cluster) ? std::optional<std::uint64_t>(1) : std::nullopt);
    ASSERT_TRUE(cluster->map_request);
    EXPECT_EQ(cluster->map_request->name, "map");
    EXPECT_FALSE(cluster->rest_request);
}

TEST_F(StrovelViews, AMapThatDoesNotDecodeStaysShown) {
    test::TestAgent s0, s1;
    const std::string bad_map =
        R"({"leader":1,"nodes":{"1":{"id":1,"ip":"127.0.0.1","db-port":5432,"api-port":1,"role":"KVB"}}})";
    // The status is 200, so it is the role "KVB" in the body that fails, after the transfer itself
    // went well.
    s0.on_path("GET", "/map", {200, "OK", bad_map});
    cluster->pool = agent::ConnPool{{s0.base_url(), s1.base_url()}, 0, 0};
    test::LogCapture log("error");
    get_members(*cluster);
    ASSERT_TRUE(frames_until([&] { return cluster->map_request && cluster->map_request->error; }));
    for (int i = 0; i < 5; ++i) frame();
    // Unlike a failed node request, a map that can't be read moves the pool to its next address,
    // but that address gets no request until something asks again.
    EXPECT_EQ(cluster->pool.current, 1u) << "the pool moves on";
    EXPECT_EQ(s1.request_count(), 0u) << "nothing is sent again";
    EXPECT_EQ(s0.request_count(), 1u);
    EXPECT_TRUE(shows(info_rows::icon("err"))) << captured;
    EXPECT_TRUE(shows("List is empty"));
    // One line although many frames were drawn with the error showing. The check is fatal because
    // the lines below index the first entry.
    ASSERT_EQ(log.lines().size(), 1u);
    EXPECT_NE(log.lines()[0].find("KVB"), std::string::npos) << log.lines()[0];
    EXPECT_NE(log.lines()[0].find(*cluster->map_request->error), std::string::npos);
}


TEST_F(StrovelViews, ButtonsSendTheirRequestsAndConfigRowsShowTheInfo) {
    test::TestAgent member, leader;
    member.on_path("GET", "/info",
                   {200, "OK",
                    R"({"term":3,"applied-index":8,"config":{"node-timeout":"5s","pre-voting-timeout":"1s",
                    "leader-voting-timeout":"2s","heartbeat-interval":"1s","replication-factor":2,
                    "quorum-replication":true,"replication-retry-interval":"3s","autoremove-enabled":false,
                    "autoremove-minimum":3}})"});
    member.on_other({503, "Service Unavailable", ""});
    // Failing replies keep the node requests in their slot, so their names can still be read after
    // the presses.
    leader.on_other({503, "Service Unavailable", ""});
    cluster->pool = agent::ConnPool{{member.base_url()}, 0, 3};
    *cluster->header_mut().addr = net::SocketAddress{"127.0.0.1", leader.port()};
    frame();
    ImGuiWindow* map_window = window_named("/strovel_map_");
    ImGuiWindow* bottom = window_named("/side_");
    ASSERT_NE(map_window, nullptr);
    ASSERT_NE(bottom, nullptr);
    // ImGui derives a window's id from its name, so ids taken once hold for all the frames that
    // follow.
    const ImGuiID map_id = map_window->ID;
    const ImGuiID bottom_id = bottom->ID;
    // The icon is part of these ids: "##" only hides the text after it, while "###" would leave
    // the icon out of the hash.
    const std::string refresh = info_rows::icon("refresh");

    press(ImHashStr((refresh + "##info_refresh").c_str(), 0, map_id));
    EXPECT_EQ(cluster->pool.attempts, 0u) << "a new series of attempts";
    ASSERT_TRUE(frames_until([&] { return !cluster->info_request; }));
    // One more frame, so that the captured text comes from a draw that began with the new info in
    // place.
    frame();
    EXPECT_TRUE(shows("Node Timeout 5s")) << captured;
    EXPECT_TRUE(shows("Quorum Replication true"));
    EXPECT_TRUE(shows("Autoremove Enabled false"));
    EXPECT_TRUE(shows("Autoremove Minimum 3"));

    press(ImHashStr((refresh + "##map_refresh").c_str(), 0, map_id));
    ASSERT_TRUE(cluster->map_request);
    EXPECT_EQ(cluster->map_request->name, "map");

    press(ImHashStr("DB Config###db-config", 0, bottom_id));
    ASSERT_TRUE(cluster->rest_request);
    EXPECT_EQ(cluster->rest_request->name, "db-config");
    press(ImHashStr("Read-Only SQL###sql/readonly", 0, bottom_id));
    EXPECT_EQ(cluster->rest_request->name, "sql/readonly");
    // The second press replaced the first request in its slot, yet both must reach the leader,
    // since each was sent when its button was pressed.
    ASSERT_TRUE(leader.wait_for_requests(2));
    press(ImHashStr((refresh + "##logs_refresh").c_str(), 0, bottom_id));
    EXPECT_EQ(cluster->rest_request->name, "logs");
    EXPECT_TRUE(member.wait_for_requests(3)) << "info, map and logs at the pool's address";
}

}  // namespace
}  // namespace velk::tree::cluster::strovel
