// The Patroni page against stand-in members: test agents on their own
// loopback addresses, the cluster's on the fixed port 8009.
#include "tree/cluster/patroni/patroni_cluster.h"

#include "info_rows/language.h"
#include "support/gui_harness.h"
#include "support/path_dir.h"
#include "support/repaint_counter.h"
#include "support/test_agent.h"
#include "support/text_capture.h"
#include "tree/node_panel/header_actions.h"
#include "tree/tree.h"
#include "ui/fit_table.h"
#include "ui/glyphs.h"
#include "ui/scope.h"

#include "tree/tree_test_support.h"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <optional>
#include <thread>

namespace velk::tree::cluster::patroni {
namespace {

using testing::Counting;
using namespace std::chrono_literals;

// The values go into the JSON unescaped, so callers pass text without quotes or backslashes.
// `extra` lands straight after the port number and has to start with its own comma; the default
// gives a timeline and no lag.
std::string member_json(std::string_view name, std::string_view role, std::string_view host, int port,
                        std::string_view api_url, std::string_view extra = R"(,"timeline":1)") {
    return fmt::format(R"({{"name":"{}","role":"{}","state":"running","api_url":"{}","host":"{}","port":{}{}}})", name,
                       role, api_url, host, port, extra);
}

// The comma goes before each element but the first, so an empty list still gives valid JSON:
// {"members":[],"scope":"velk"}.
std::string members_json(const std::vector<std::string>& members) {
    std::string out = R"({"members":[)";
    for (std::size_t i = 0; i < members.size(); ++i) out += (i ? "," : "") + members[i];
    return out + R"(],"scope":"velk"})";
}

// Each test takes its own block of loopback addresses (127.37.<block>.x),
// so tests running side by side never share the fixed port.
struct PatroniPage : ::testing::Test {
    // Members are destroyed from the last to the first: the node and the tree let go of the agent
    // before the fixture does, and `repaints`, whose context the agent holds, outlives the
    // fixture's own handle.
    test::GuiHarness gui;
    test::RepaintCounter repaints;
    agent::AgentHandle agent = std::make_shared<agent::Agent>();
    Tree tree{agent};
    std::shared_ptr<PatroniCluster> node;
    std::string prefix;
    std::vector<std::string> opened_urls;

    // The node's address carries port 3000, while its API requests go to 8009, as the Host header
    // checked in the first test shows. Tests that need no server call this directly with a plain
    // loopback host.
    void make_node(std::string cluster_host) {
        agent->repaint_ctx = repaints.context();
        node = std::make_shared<PatroniCluster>(
            NodeHeader({50, 0, 0, NodeType::Cluster}, "pc", "", net::make_address(), agent),
            ClusterInfo{ClusterKind::Patroni, {cluster_host, "other"}}, net::make_address(cluster_host, 3000));
        // Records the address instead of opening it, so a test can compare what was opened and no
        // browser starts.
        node->url_opener = [this](std::string_view url) { opened_urls.emplace_back(url); };
    }
    void use_block(int block) {
        prefix = fmt::format("127.37.{}.", block);
        make_node(host(2));
    }
    std::string host(int last) const { return prefix + std::to_string(last); }

    // The child hangs under the cluster node, where a member is matched to it by host and port: a
    // member reported at port 5441 belongs to the instance added with 5441 on the same host.
    std::shared_ptr<Counting> add_instance(std::uint64_t oid, std::string name, std::string host, std::uint16_t port) {
        auto child = std::make_shared<Counting>(
            NodeHeader({oid, 50, oid, NodeType::Instance}, std::move(name), "", net::make_address(host, port), agent));
        node->header_mut().children.push_back(child);
        return child;
    }
    // Hosts are not children of the cluster: they are registered with the agent under their
    // address, so a member's host can be found even when no instance matches. A second host with
    // the same address replaces the first.
    std::shared_ptr<Counting> add_host(std::uint64_t oid, std::string name, const std::string& address) {
        auto h = std::make_shared<Counting>(
            NodeHeader({oid, 0, 0, NodeType::Host}, std::move(name), "", net::make_address(address, 0), agent));
        agent->host_nodes->insert_or_assign(address, h);
        return h;
    }

    void draw() {
        ImGui::SetNextWindowSize({1200, 900});
        ui::Window window("##center");
        node->show_panel(tree, info_rows::english());
    }
    void frame() {
        gui.frame([&] { draw(); });
    }
    // The text exists only while the panel is being drawn, so this runs one more frame of its own.
    // Like frame(), it can therefore move the page on.
    std::string captured() {
        std::string text;
        gui.frame([&] {
            ImGui::SetNextWindowSize({1200, 900});
            ui::Window window("##center");
            text = test::capture_text([&] { node->show_panel(tree, info_rows::english()); });
        });
        return text;
    }
    // Frames until `done` holds, for at most five seconds.
    template <class Done>
    bool pump(Done&& done) {
        // Drawing is what moves the node on here: the loop does nothing else that could take a
        // reply. The short sleep leaves time for the requests and the test agents to work between
        // frames.
        const auto until = std::chrono::steady_clock::now() + 5s;
        while (std::chrono::steady_clock::now() < until) {
            frame();
            if (done()) return true;
            std::this_thread::sleep_for(1ms);
        }
        return false;
    }
    // A failed config or cluster request stays set, so this never holds after such a failure and
    // pump would run out its five seconds; tests that expect one wait on failed_or_done instead. A
    // failed member status does count as settled. So does an empty member list, which is why most
    // callers also ask for a non-empty one.
    bool settled() {
        if (node->config_request || node->cluster_request) return false;
        bool waiting = false;
        node->members.for_each([&](PatroniMember& m) {
            if (request_state(m.status_request) == RequestState::Pending) waiting = true;
        });
        return !waiting;
    }
    // Also holds when there is no request, which is the state after a reply was taken with
    // success.
    bool failed_or_done(const std::optional<agent::PendingRequest>& r) { return request_state(r) != RequestState::Pending; }

    // ImGui builds a child window's name from its parent's name, its own name and an ID, so a part
    // of the name has to be enough. The first match wins, and windows that are no longer drawn
    // stay in the list.
    static ImGuiWindow* window_named(std::string_view part) {
        for (ImGuiWindow* w : GImGui->Windows)
            if (std::string_view(w->Name).find(part) != std::string_view::npos) return w;
        return nullptr;
    }
    // The ID of a link in the members table: row scope by the member's
    // address, then the link's own key.
    static ImGuiID table_link(const PatroniMember& member, int key) {
        ImGuiWindow* area = window_named("/##patroni_members_area_");
        EXPECT_NE(area, nullptr);
        if (!area) return 0;
        // Rebuilds the ID the way ImGui nests its scopes: the table's name seeded with the area's
        // ID, then the bytes of the member's address, then the key. The order matters, as each
        // hash seeds the next. The member must be the one the node holds, since a copy has another
        // address and so another ID. As the presses below show, key 0 is the host, 1 the instance
        // and 2 the API URL.
        const ImGuiID table = ImHashStr("##patroni_members", 0, area->ID);
        const void* ptr = &member;
        return ImHashData(&key, sizeof key, ImHashData(&ptr, sizeof ptr, table));
    }
    // The leader row stands outside the table, so its key is hashed directly with the area's ID,
    // without a table or row scope. Without an area this gives 0, which is no item's ID in ImGui.
    static ImGuiID leader_link() {
        ImGuiWindow* area = window_named("/##patroni_members_area_");
        const int key = 0;
        return area ? ImHashData(&key, sizeof key, area->ID) : 0;
    }
    void press(ImGuiID id) {
        gui.activate(id, [&] { draw(); });
    }
    // The pointer leads into the node's own member list, so it is looked up again after frames
    // that may have taken a new list. If a name occurs twice, the last one visited is returned.
    const PatroniMember* member_named(std::string_view name) {
        const PatroniMember* found = nullptr;
        node->members.for_each([&](PatroniMember& m) {
            if (m.name == name) found = &m;
        });
        return found;
    }
};

TEST_F(PatroniPage, SelectingRefreshingAndExpandingAskForConfigAndCluster) {
    test::TestAgent cluster("127.0.0.2", kPatroniPort);
    cluster.on_path("GET", "/config", {200, "OK", test::read_fixture("patroni/config.json")});
    // With no members there are no status requests, so exactly two requests can be expected.
    cluster.on_path("GET", "/cluster", {200, "OK", members_json({})});
    make_node("127.0.0.2");

    tree.select_node(node);
    frame();
    ASSERT_TRUE(cluster.wait_for_requests(2));
    auto requests = cluster.requests();
    // The two requests are under way together and may arrive in either order. Sorting by path puts
    // /cluster before /config, since l comes before o.
    std::ranges::sort(requests, {}, &test::RecordedRequest::path);
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_EQ(requests[0].path, "/cluster");
    EXPECT_EQ(requests[1].path, "/config");
    for (const auto& r : requests) {
        EXPECT_EQ(r.method, "GET");
        EXPECT_EQ(r.body, "");
        EXPECT_NE(r.raw_head.find("Host: 127.0.0.2:8009\r\n"), std::string::npos) << r.raw_head;
        EXPECT_NE(r.raw_head.find("\r\nAccept: */*\r\nContent-Type: application/json\r\n"), std::string::npos)
            << r.raw_head;
    }
    ASSERT_TRUE(pump([&] { return settled() && node->config; }));
    const std::string page = captured();
    for (const char* row : {"TTL 30", "loop_wait 10", "use_pg_rewind true", "max_connections 100", "hot_standby on"})
        EXPECT_NE(page.find(row), std::string::npos) << row << " in\n" << page;

    // The header's refresh asks again even while the row is expanded; so
    // does the row's expansion (the navigator's refresh).
    node->header().opened = true;
    // Drops the requests already recorded, so that the two awaited next can only come from the
    // refresh.
    cluster.clear_requests();
    cluster.on_path("GET", "/config", {200, "OK", "null"});
    node_panel::refresh_and_revert(*node);
    ASSERT_TRUE(cluster.wait_for_requests(2));
    ASSERT_TRUE(pump([&] { return settled(); }));
    EXPECT_FALSE(node->config) << "a null configuration hides the rows";
    EXPECT_EQ(captured().find("TTL"), std::string::npos);
    cluster.clear_requests();
    node->refresh();
    EXPECT_TRUE(cluster.wait_for_requests(2));
}

TEST_F(PatroniPage, EveryMemberIsAskedAtItsHostAndApiPort) {
    use_block(1);
    test::TestAgent cluster(host(2), kPatroniPort);
    // The ports are fixed by what is tested, so the agents are kept apart by address: two members
    // and the cluster share one port on three addresses.
    test::TestAgent m8010(host(3), 8010), m80(host(4), 80), bare(host(5), kPatroniPort), scheme_h(host(6), kPatroniPort);
    cluster.on_path("GET", "/config", {200, "OK", "null"});
    // Only the port is taken from the API URL, and the address comes from the host field: member a
    // names "elsewhere:8010" and is asked at host(3):8010. b has a scheme but no port and gives
    // 80, c has neither and gives 8009, and d's text before the colon reads as a scheme, so its
    // 8008 is not used and it gives 8009 too.
    cluster.on_path("GET", "/cluster",
                    {200, "OK",
                     members_json({member_json("a", "leader", host(3), 5441, "http://elsewhere:8010/patroni"),
                                   member_json("b", "replica", host(4), 5442, "http://" + host(4)),
                                   member_json("c", "replica", host(5), 5443, host(5)),
                                   member_json("d", "replica", host(6), 5444, host(6) + ":8008")})});
    m8010.on_path("GET", "/status", {200, "OK", test::read_fixture("patroni/status_leader.json")});
    // Real members answer "status" with 503 when they are not running normally.
    m80.on_path("GET", "/status", {503, "Service Unavailable", test::read_fixture("patroni/status_replica.json")});
    bare.on_path("GET", "/status", {503, "Service Unavailable", test::read_fixture("patroni/status_stopped.json")});
    scheme_h.on_path("GET", "/status", {200, "OK", test::read_fixture("patroni/status_replica.json")});

    tree.select_node(node);
    ASSERT_TRUE(pump([&] { return settled() && !node->members.empty(); }));
    for (test::TestAgent* member : {&m8010, &m80, &bare, &scheme_h}) {
        ASSERT_EQ(member->request_count(), 1u) << member->base_url();
        EXPECT_EQ(member->requests()[0].path, "/status");
    }
    for (const char* name : {"a", "b", "c", "d"}) {
        const PatroniMember* m = member_named(name);
        ASSERT_NE(m, nullptr) << name;
        EXPECT_TRUE(m->status) << name << " has a status block";
        // Taking a reply clears the request, so None together with a status block means that the
        // reply was read, even where it came with 503.
        EXPECT_EQ(request_state(m->status_request), RequestState::None) << name;
    }
    EXPECT_EQ(member_named("a")->api_port, 8010);
    EXPECT_EQ(member_named("b")->api_port, 80);
    EXPECT_EQ(member_named("c")->api_port, 8009);
    EXPECT_EQ(member_named("d")->api_port, 8009);
    const std::string page = captured();
    EXPECT_NE(page.find("Server Version 150018"), std::string::npos) << page;
    EXPECT_NE(page.find("State stopped"), std::string::npos) << page;
}

TEST_F(PatroniPage, TableOrderLettersLagAndLinks) {
    use_block(2);
    test::TestAgent cluster(host(2), kPatroniPort);
    // Port 0 lets the system choose a free port, so the API URL can be built only once this agent
    // exists.
    test::TestAgent members(host(3), 0);
    const std::string api = members.base_url() + "/patroni";
    cluster.on_path("GET", "/config", {200, "OK", "null"});
    // The roles vary in case and give R for "Replica", U for "sync_standby" and L for "LEADER".
    // The lag is a number for p, text for q and absent for r. The list order p, q, r differs from
    // the order expected in the table.
    cluster.on_path("GET", "/cluster",
                    {200, "OK",
                     members_json({member_json("p", "Replica", host(3), 5441, api, R"(,"timeline":12,"lag":0)"),
                                   member_json("q", "sync_standby", host(3), 5999, api, R"(,"lag":"unknown")"),
                                   member_json("r", "LEADER", host(3), 5442, api)})});
    members.on_path("GET", "/status", {200, "OK", "null"});
    // The OIDs run against the list order, so sorting by them shows: r (10) comes before p (20).
    // Port 5999 belongs to no instance, which leaves q unmatched.
    auto inst_p = add_instance(20, "inst-p", host(3), 5441);
    auto inst_r = add_instance(10, "inst-r", host(3), 5442);
    auto db_host = add_host(7, "db-host", host(3));

    tree.select_node(node);
    ASSERT_TRUE(pump([&] { return settled() && !node->members.empty(); }));
    // The leader is kept as the OID of the matched instance, not as the member's name.
    ASSERT_EQ(node->leader, 10u);
    const std::string page = captured();
    // Matched members by OID (r 10, p 20), then the unmatched q. Links are
    // drawn outside the toolkit's text log, so only the plain cells show here.
    const std::size_t r = page.find("| r | L | running |");
    const std::size_t p = page.find("| p | R | running | 0 | " + host(3) + " | 5441 | 12 |");
    const std::size_t q = page.find("| q | U | running | unknown | " + host(3) + " | 5999 |");
    ASSERT_NE(r, std::string::npos) << page;
    ASSERT_NE(p, std::string::npos) << page;
    ASSERT_NE(q, std::string::npos) << page;
    EXPECT_LT(r, p);
    EXPECT_LT(p, q);
    EXPECT_NE(page.find("Leader"), std::string::npos) << page;

    // p leads to its instance through port 5441. q has no instance, but its host link still works,
    // because hosts are found by address alone.
    press(table_link(*member_named("p"), 1));
    EXPECT_EQ(tree.current(), inst_p);
    press(table_link(*member_named("q"), 0));
    EXPECT_EQ(tree.current(), db_host);
    // The page is drawn directly: selecting the cluster again would fetch it anew.
    press(leader_link());
    EXPECT_EQ(tree.current(), inst_r);
    press(table_link(*member_named("r"), 2));
    EXPECT_EQ(opened_urls, std::vector<std::string>{api});

    // A member list without a leader takes the leader row away.
    cluster.on_path("GET", "/cluster",
                    {200, "OK", members_json({member_json("p", "replica", host(3), 5441, api)})});
    // The first replies were already taken, so the wait below depends on this call leaving new
    // requests pending; otherwise settled() would accept the page as it stood.
    node->patroni_fetch();
    ASSERT_TRUE(pump([&] { return settled() && !node->members.empty(); }));
    EXPECT_FALSE(node->leader);
    EXPECT_EQ(captured().find("Leader"), std::string::npos);
}

// In the default window the config rows fill the page: the members and
// their statuses below still get a readable area, which the page scrolls to.
TEST_F(PatroniPage, MembersKeepAReadableAreaUnderALongConfig) {
    use_block(7);
    test::TestAgent cluster(host(2), kPatroniPort);
    test::TestAgent members(host(3), 0);
    cluster.on_path("GET", "/config", {200, "OK", test::read_fixture("patroni/config.json")});
    cluster.on_path("GET", "/cluster",
                    {200, "OK", members_json({member_json("p", "Leader", host(3), 5441, members.base_url() + "/patroni"),
                                              member_json("q", "Replica", host(3), 5442, members.base_url() + "/patroni")})});
    members.on_path("GET", "/status", {200, "OK", "null"});
    tree.select_node(node);
    ASSERT_TRUE(pump([&] { return settled() && !node->members.empty(); }));
    const auto small = [&] {
        ImGui::SetNextWindowPos({0, 0});
        ImGui::SetNextWindowSize({690, 380});
        ui::Window window("##small");
        node->show_panel(tree, info_rows::english());
    };
    // ImGui lays out child windows and scroll ranges partly from sizes measured in the frame
    // before, so the area is measured after a few frames and not after the first.
    gui.frames(3, small);
    ImGuiWindow* area = nullptr;
    // pump has drawn the same page in "##center", and that window's members area is still in the
    // list. The Active flag and the "##small/" prefix keep it from being measured in place of the
    // small one.
    for (ImGuiWindow* w : GImGui->Windows)
        if (w->Active && std::string_view(w->Name).starts_with("##small/") &&
            std::string_view(w->Name).find("/##patroni_members_area_") != std::string_view::npos)
            area = w;
    ASSERT_NE(area, nullptr);
    // The limit is counted in text lines, so it follows the font size instead of fixing a number
    // of pixels.
    EXPECT_GE(area->Size.y, 10.0f * ImGui::GetTextLineHeightWithSpacing()) << "the members table and statuses read";
}

// On a narrow page every column keeps its caption and its widest cell: the
// table stays as wide as its columns and the members area scrolls sideways.
TEST_F(PatroniPage, NarrowPageKeepsEveryColumnWholeAndScrollsSideways) {
    use_block(8);
    test::TestAgent cluster(host(2), kPatroniPort);
    test::TestAgent members(host(3), 0);
    cluster.on_path("GET", "/config", {200, "OK", "{}"});
    const std::string api = members.base_url() + "/patroni";
    cluster.on_path("GET", "/cluster",
                    {200, "OK", members_json({member_json("p", "Leader", host(3), 5441, api),
                                              member_json("q", "Replica", host(3), 5442, api)})});
    members.on_path("GET", "/status", {200, "OK", "null"});
    tree.select_node(node);
    ASSERT_TRUE(pump([&] { return settled() && !node->members.empty(); }));
    const auto narrow = [&] {
        ImGui::SetNextWindowPos({0, 0});
        ImGui::SetNextWindowSize({420, 380});
        ui::Window window("##narrow");
        node->show_panel(tree, info_rows::english());
    };
    gui.frames(4, narrow);
    ImGuiContext& g = *GImGui;
    const ImGuiTable* table = nullptr;
    // The pool still holds the table drawn in "##center" by pump, which has ten columns as well.
    // Comparing its last active frame with the current one leaves the table of the narrow window.
    for (int i = 0; i < g.Tables.GetMapSize(); ++i)
        if (const ImGuiTable* t = g.Tables.TryGetMapData(i); t && t->LastFrameActive == g.FrameCount && t->ColumnsCount == 10)
            table = t;
    ASSERT_NE(table, nullptr);
    // The captions in column order; the role column's cells are one letter.
    const char* captions[] = {"Host", "Instance", "Name", "Role", "State", "Lag", "Host", "Port", "Timeline", "API URL"};
    // Half a pixel is allowed for rounding of the column widths. The API URL column is measured
    // once more below, because there the cell is wider than the caption.
    for (int c = 0; c < 10; ++c)
        EXPECT_GE(table->Columns[c].WidthGiven + 0.5f, ImGui::CalcTextSize(captions[c]).x) << captions[c];
    EXPECT_GE(table->Columns[9].WidthGiven + 0.5f, ImGui::CalcTextSize(api.c_str()).x) << "the API URL reads whole";
    ASSERT_NE(table->OuterWindow, nullptr);
    // The scrollbar is looked for on the window around the table: the table itself keeps its full
    // width, and the area holding it moves.
    EXPECT_TRUE(table->OuterWindow->ScrollbarX) << "the members area scrolls sideways";
}

// The API URL link names its address on hover once, whether the link shows
// it whole or its column cuts it (an address longer than the column's share
// of the page). Only its port is read, so any host name serves.
TEST_F(PatroniPage, TheApiLinkNamesItsAddressOnHoverOnce) {
    use_block(9);
    test::TestAgent cluster(host(2), kPatroniPort);
    test::TestAgent members(host(3), 0);
    const std::string port = std::to_string(members.port());
    const std::string whole = "http://" + host(3) + ":" + port + "/patroni";
    const std::string cut = "http://patroni-member-with-a-long-name.reporting.db.example.internal:" + port +
                            "/patroni/cluster/members/status";
    cluster.on_path("GET", "/config", {200, "OK", "{}"});
    cluster.on_path("GET", "/cluster",
                    {200, "OK", members_json({member_json("p", "Leader", host(3), 5441, whole),
                                              member_json("q", "Replica", host(3), 5442, cut)})});
    members.on_path("GET", "/status", {200, "OK", "null"});
    tree.select_node(node);
    ASSERT_TRUE(pump([&] { return settled() && !node->members.empty(); }));
    const auto page = [&] { draw(); };
    // The columns need kFramesToFit frames to reach their widths. Before that, the question of
    // which address is cut could get a passing answer.
    gui.frames(1 + ui::kFramesToFit, page);
    for (const std::string* url : {&whole, &cut}) {
        SCOPED_TRACE(*url);
        const std::optional<ImVec2> at = test::drawn_text_at("##center", url->substr(0, 12));
        ASSERT_TRUE(at);
        const bool is_cut = !test::drawn_text_at("##center", url->substr(url->size() - 12));
        EXPECT_EQ(is_cut, url == &cut) << "the long address is cut by its column";
        // Four pixels in from the corner puts the pointer on the text itself and not on its edge.
        // The tooltip is then compared as a whole, so an address named twice would fail.
        gui.move_mouse({at->x + 4.0f, at->y + 4.0f});
        gui.frames(2, page);
        EXPECT_EQ(test::drawn_glyphs("##Tooltip"), *url + "\n");
    }
}

TEST_F(PatroniPage, ApiLinkOpensOnlyWebAddresses) {
    make_node("127.0.0.1");
    EXPECT_TRUE(node->open_api_url("https://h:8008/patroni"));
    EXPECT_FALSE(node->open_api_url("file:///etc/passwd"));
    EXPECT_FALSE(node->open_api_url("h:8008"));
    // The refused addresses must not have reached the opener: a false result alone would not show
    // that.
    EXPECT_EQ(opened_urls, std::vector<std::string>{"https://h:8008/patroni"});
}

// In the console the link goes to the agent's opener, so that a link that
// cannot be opened reaches the message log.
TEST_F(PatroniPage, ApiLinkWithoutARecorderIsOpenedByTheAgent) {
    make_node("127.0.0.1");
    node->url_opener = nullptr;
    // In place before the link is opened, because the message expected below is that xdg-open
    // could not be started.
    const test::PathDir path(test::PathDir::Place::Alone);
    // The result says that the address was accepted for opening, not that a browser came up. The
    // failure to start shows only afterwards, when log_link_failures puts it into the messages.
    EXPECT_TRUE(node->open_api_url("https://h:8008/patroni"));
    agent->log_link_failures();
    ASSERT_EQ(agent->messages.size(), 1u);
    EXPECT_EQ(agent->messages[0].code, -1);
    EXPECT_TRUE(agent->messages[0].text.starts_with("xdg-open https://h:8008/patroni -> could not be started"))
        << agent->messages[0].text;
}

// Without a repaint the taken status would wait for the next input event.
TEST_F(PatroniPage, TakingAStatusReplyAsksForARepaint) {
    make_node("127.0.0.1");
    // The member is not in the node's list and its replies are made by hand, so neither a server
    // nor a frame is involved and the repaints counted come from poll_status alone.
    PatroniMember member;
    member.status_request = testing::answered("status", testing::http_reply(200, test::read_fixture("patroni/status_leader.json")));
    const int before = repaints.load();
    node->poll_status(member);
    EXPECT_FALSE(member.status_request.has_value());
    EXPECT_TRUE(member.status.has_value());
    EXPECT_EQ(repaints.load(), before + 1);

    // A reply with code 200 whose body does not parse is kept as a failed request, unlike the one
    // above, which is cleared. The next call finds it already failed and asks for no repaint.
    member.status_request = testing::answered("status", testing::http_reply(200, "not json"));
    node->poll_status(member);
    EXPECT_EQ(request_state(member.status_request), RequestState::Failed);
    EXPECT_EQ(repaints.load(), before + 2) << "a failure changes the page too";
    node->poll_status(member);
    EXPECT_EQ(repaints.load(), before + 2) << "a kept failure is not taken again";
}

TEST_F(PatroniPage, RefusedPortKeepsTheErrGlyphAndLogsOnce) {
    use_block(3);  // nothing listens on port 8009 there
    testing::LogCapture log("error");
    tree.select_node(node);
    // A refused request stays set as failed, so settled() would never hold here.
    ASSERT_TRUE(pump([&] { return failed_or_done(node->config_request) && failed_or_done(node->cluster_request); }));
    // Many more frames are drawn over the kept failures. If drawing took them again or logged them
    // again, the count of two lines below would grow.
    for (int i = 0; i < 100; ++i) frame();
    ASSERT_EQ(request_state(node->config_request), RequestState::Failed);
    ASSERT_EQ(request_state(node->cluster_request), RequestState::Failed);
    EXPECT_TRUE(node->config_request->error->starts_with("config -> ")) << *node->config_request->error;
    EXPECT_TRUE(node->cluster_request->error->starts_with("cluster -> ")) << *node->cluster_request->error;
    EXPECT_NE(captured().find(ui::glyph_utf8(0xE4E0)), std::string::npos) << "the err glyph";
    EXPECT_EQ(log.lines().size(), 2u) << "one line each for config and cluster";

    // The next fetch replaces the failed requests.
    node->patroni_fetch();
    // No frame runs between the fetch and this check, so the page has had no chance to take the
    // new reply, which will be refused as well.
    EXPECT_EQ(request_state(node->config_request), RequestState::Pending);
}

TEST_F(PatroniPage, BadBodiesFailOnceAndStayShown) {
    use_block(4);
    test::TestAgent cluster(host(2), kPatroniPort);
    test::TestAgent member(host(3), 0);
    // Both bodies are valid JSON of the wrong shape: a TTL given as text, and a cluster reply
    // without its member list. The errors name the part that failed to read, so the second starts
    // with "members" and not with "cluster".
    cluster.on_path("GET", "/config", {200, "OK", R"({"ttl":"thirty"})"});
    cluster.on_path("GET", "/cluster", {200, "OK", R"({"scope":"velk"})"});
    testing::LogCapture log("error");
    tree.select_node(node);
    ASSERT_TRUE(pump([&] { return failed_or_done(node->config_request) && failed_or_done(node->cluster_request); }));
    for (int i = 0; i < 100; ++i) frame();
    ASSERT_EQ(request_state(node->config_request), RequestState::Failed);
    EXPECT_TRUE(node->config_request->error->starts_with("config -> invalid type")) << *node->config_request->error;
    ASSERT_EQ(request_state(node->cluster_request), RequestState::Failed);
    EXPECT_EQ(*node->cluster_request->error, "members -> missing field `members`");
    ASSERT_EQ(log.lines().size(), 2u);
    EXPECT_NE(log.lines()[0].find("velk::tree::cluster::patroni"), std::string::npos) << log.lines()[0];

    // Bodies that are not UTF-8, and a status that does not read.
    log.clear();
    // The byte 0xFF cannot occur in UTF-8, so the body fails on its encoding although the quotes
    // around it are in place.
    cluster.on_path("GET", "/config", {200, "OK", "\"\xff\""});
    cluster.on_path("GET", "/cluster",
                    {200, "OK", members_json({member_json("a", "leader", host(3), 1, member.base_url())})});
    member.on_path("GET", "/status", {503, "Service Unavailable", R"({"state":"running"})"});
    node->patroni_fetch();
    // The member has to be looked up in each round, as it is absent until the new list is taken.
    // Finding it also shows that the cluster reply was read, so cluster_request needs no check of
    // its own.
    ASSERT_TRUE(pump([&] {
        const PatroniMember* m = member_named("a");
        return failed_or_done(node->config_request) && m && failed_or_done(m->status_request);
    }));
    for (int i = 0; i < 100; ++i) frame();
    EXPECT_EQ(*node->config_request->error, "config -> reply body is not valid UTF-8");
    const PatroniMember* a = member_named("a");
    ASSERT_EQ(request_state(a->status_request), RequestState::Failed);
    EXPECT_TRUE(a->status_request->error->starts_with("status -> missing field")) << *a->status_request->error;
    // The log was cleared above, so these are one line for the config and one for the status; the
    // cluster reply was good and adds none.
    EXPECT_EQ(log.lines().size(), 2u);
}

TEST_F(PatroniPage, MemberHostThatWouldMoveTheRequestIsNotAsked) {
    use_block(5);
    test::TestAgent cluster(host(2), kPatroniPort);
    cluster.on_path("GET", "/config", {200, "OK", "null"});
    cluster.on_path("GET", "/cluster",
                    {200, "OK", members_json({member_json("a", "leader", host(2) + ":8009/cluster?", 1, "http://x")})});
    tree.select_node(node);
    ASSERT_TRUE(pump([&] { return settled() && !node->members.empty(); }));
    const PatroniMember* a = member_named("a");
    ASSERT_EQ(request_state(a->status_request), RequestState::Failed);
    EXPECT_EQ(cluster.request_count(), 2u) << "no third request reached the cluster's address";
}

TEST_F(PatroniPage, RepeatedRefreshesTakeOnlyTheLastReplies) {
    use_block(6);
    test::TestAgent cluster(host(2), kPatroniPort);
    test::TestAgent member(host(3), 0);
    std::vector<std::string> rows;
    for (int i = 0; i < 5; ++i)
        rows.push_back(member_json(fmt::format("m{}", i), i == 0 ? "leader" : "replica", host(3), 5000 + i,
                                   member.base_url()));
    // The delay keeps replies outstanding while the ten fetches below are made one after another,
    // so that newer requests replace older ones still on their way.
    cluster.on_path("GET", "/config", {200, "OK", "null", "application/json", 20ms});
    cluster.on_path("GET", "/cluster", {200, "OK", members_json(rows), "application/json", 20ms});
    member.on_path("GET", "/status", {200, "OK", "null"});
    frame();
    for (int i = 0; i < 10; ++i) node->patroni_fetch();
    // Ten fetches of two requests each: replacing a request does not keep it from reaching the
    // server, so twenty arrive although only the last pair is to be taken.
    ASSERT_TRUE(cluster.wait_for_requests(20));
    ASSERT_TRUE(pump([&] { return settled() && !node->members.empty(); }));
    // Gives replies to replaced requests the chance to be taken by mistake, which would ask the
    // members again and raise the count above five.
    for (int i = 0; i < 20; ++i) frame();
    // No instances were added, so the five members are all unmatched. Lists added to each other
    // instead of replaced would give more.
    EXPECT_EQ(node->members.unmatched.size(), 5u);
    EXPECT_EQ(member.request_count(), 5u) << "one member list taken, one status request per member";
}

}  // namespace
}  // namespace velk::tree::cluster::patroni
