// The instance panel drawn headless against the test agent: the tab strip and
// its clicks, the information tab's rows in both modes, the control row with
// its confirmations and reply marks, and the cluster drop-down.
#include "tree/instance/control.h"
#include "tree/instance/membership.h"
#include "tree/instance/panel.h"

#include "info_rows/language.h"
#include "json/writer.h"
#include "support/gui_harness.h"
#include "support/reply_wait.h"
#include "support/test_agent.h"
#include "support/text_capture.h"
#include "tree/actions/actions.h"
#include "tree/host/host.h"
#include "tree/tree.h"
#include "ui/scope.h"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <thread>

namespace velk::tree::instance {
namespace {

using namespace std::chrono_literals;

// Adds nothing to Node, which is enough here because the tests use only a cluster's id, name and
// lifetime.
class Cluster : public Node {
public:
    explicit Cluster(NodeHeader h) : Node(std::move(h)) {}
};

constexpr NodeId kHost{3, 1, 0, NodeType::Host};
constexpr NodeId kInst{7, 3, 7, NodeType::Instance};
// The two cluster ids differ only in their first number, the oid, so that alone decides their
// order: 12 for alpha sorts before 30 for zeta. The 12 appears again as the oid in the request
// body of the drop-down test.
constexpr NodeId kClusterA{12, 1, 0, NodeType::Cluster};
constexpr NodeId kClusterB{30, 1, 0, NodeType::Cluster};
// Widget ids are hashed from this name, so the window that is drawn and the ids computed by
// in_window and click_link must both use it.
constexpr const char* kWindow = "inst";

struct InstanceGui : ::testing::Test {
    // Declared first and therefore destroyed last, after the agent handle and the nodes that refer
    // to it.
    test::TestAgent server;
    agent::AgentHandle agent = std::make_shared<agent::Agent>();
    // Built from the agent handle, so it has to stay declared after it.
    Tree tree{agent};
    test::GuiHarness gui;
    std::shared_ptr<host::Host> host;
    std::shared_ptr<Cluster> cluster_a, cluster_b;
    std::shared_ptr<Instance> inst;
    // A pointer, so a test can change the language between two frames; the draw helpers
    // dereference it anew on each call.
    const info_rows::Language* lang = &info_rows::english();

    InstanceGui() {
        // The tree store's agent is elsewhere: commands must go to the instance's host.
        agent->host = "127.0.0.2";
        // Both addresses use one port number. A test that wants the store's agent to answer starts
        // a second TestAgent on the other address with this same port.
        agent->port = server.port();
        agent->ticket = "t1";
        agent->login_open = false;
        host = std::make_shared<host::Host>(
            NodeHeader(kHost, "db-host", "", net::make_address("127.0.0.1", 22), agent),
            host::HostInfo{"127.0.0.1", 22, "linux"});
        // Starts with the host handed in and no live cluster, so the control row is drawn until a
        // test sets cluster_parent.
        inst = std::make_shared<Instance>(
            NodeHeader(kInst, "main", "", net::make_address("127.0.0.1", 5432), agent),
            InstanceInfo{"/backups", "/data", "", 5432, InstanceRole::Leader, false}, host, NodeWeak());
        inst->own_addr->host = "127.0.0.1";
        host->add_child(inst);
        // Indexed in the order B, A: the drop-down still lists them by NodeId.
        cluster_b = std::make_shared<Cluster>(NodeHeader(kClusterB, "zeta", "", net::make_address(), agent));
        cluster_a = std::make_shared<Cluster>(NodeHeader(kClusterA, "alpha", "", net::make_address(), agent));
        // The indexes are filled by hand because no tree is loaded from an agent here. The test of
        // a vanished cluster removes its entries from them again.
        for (const auto& node : {NodeRef(host), NodeRef(inst), NodeRef(cluster_a), NodeRef(cluster_b)})
            tree.node_index[node->id()] = node;
        (*agent->cluster_nodes)[kClusterB] = cluster_b;
        (*agent->cluster_nodes)[kClusterA] = cluster_a;
        (*agent->host_nodes)["127.0.0.1"] = host;
        // Selecting the information tab sends these two presets and kvb-status together, so all
        // three get a good reply by default. A test replaces one by calling on_preset again with
        // the same name.
        for (const char* preset : {"db-list", "role-list"}) server.on_preset(preset, {200, "OK", R"({"result_code":0,"output":[]})"});
        server.on_preset("kvb-status", {200, "OK", R"({"result_code":0,"output":"running\n"})"});
    }
    // Waits for replies that a test left untaken, so that these requests are not still under way
    // when the server member is destroyed.
    ~InstanceGui() override {
        // An empty field means that nothing was sent or that the reply was already taken, so there
        // is nothing to wait for.
        const auto wait = [](auto& field) {
            if (field) test::wait_for_reply(*field);
        };
        wait(inst->command_request);
        wait(inst->db_request);
        wait(inst->role_request);
        wait(inst->config->request);
        wait(inst->hba->request);
        for (auto& action : agent->pending_actions) test::wait_for_reply(action);
    }

    // Wide enough for every tab: a clipped item cannot be activated.
    struct TestWindow {
        TestWindow() { ImGui::SetNextWindowSize({1200, 700}); }
        ui::Window w{kWindow, nullptr, 0};
    };
    // Only draws, so it must run inside a frame: callers hand it to gui.frame or gui.activate.
    void draw_tabs() {
        TestWindow w;
        instance_tabs(*inst, *lang);
    }
    void draw_info() {
        TestWindow w;
        show_info_tab(*inst, tree, *lang);
    }
    // Captures just the panel call inside the window. The pieces of text come back joined by
    // single spaces, which is why the tests can compare whole rows such as "Port 5432".
    std::string tabs_text() {
        std::string out;
        gui.frame([&] {
            TestWindow w;
            out = test::capture_text([&] { instance_tabs(*inst, *lang); });
        });
        return out;
    }
    // This draws a real frame, so it also moves the panel's state on. The drop-down test relies on
    // that: a refused choice is cleared by the draw made here.
    std::string info_text() {
        std::string out;
        gui.frame([&] {
            TestWindow w;
            out = test::capture_text([&] { show_info_tab(*inst, tree, *lang); });
        });
        return out;
    }
    // A child window whose name holds `part`, drawn in the last frame.
    static bool has_window_named(std::string_view part) {
        // Dear ImGui keeps windows of earlier frames in this list, so Active is needed to leave
        // out those no longer drawn. Child windows carry their parent's name and an id around
        // their own, hence the search for a part.
        for (ImGuiWindow* w : GImGui->Windows)
            if (w->Active && std::string_view(w->Name).find(part) != std::string_view::npos) return true;
        return false;
    }
    // The membership view's links, keyed 1 (host) and 2 (cluster).
    void click_link(int key) {
        // The link's id comes from an integer, so it is the hash of the key's bytes seeded with
        // the window's id, which is itself the hash of the window's name.
        const ImGuiID seed = ImHashStr(kWindow);
        gui.activate(ImHashData(&key, sizeof key, seed), [&] { draw_info(); });
    }
    static ImGuiID in_window(std::string_view label) { return test::GuiHarness::id_in(kWindow, {label}); }
    void click_tab(std::string_view key) {
        gui.frame([&] { draw_tabs(); });
        // Text before ### takes no part in an ImGui id, so this id finds the tab whatever language
        // its label is in.
        gui.activate(in_window("###inst_tab_" + std::string(key)), [&] { draw_tabs(); });
    }
    // Draws no frame of its own before the click as click_tab does; the tests draw the tab once
    // before they use it.
    void click_in_info(std::string_view label) {
        gui.activate(in_window(label), [&] { draw_info(); });
    }
    // A button inside the popup opened under `popup_key` in the test window.
    void click_in_popup(std::string_view popup_key, std::string_view label) {
        const ImGuiID popup = in_window(popup_key);
        // Dear ImGui names a popup's window after the popup's id in eight hex digits, and the
        // button's id is seeded from that name. The popup must already be open, so the button that
        // opens it is clicked first.
        const std::string name = fmt::format("##Popup_{:08x}", popup);
        gui.activate(test::GuiHarness::id_in(name, {label}), [&] { draw_info(); });
    }
    // Sorted because requests sent together may arrive in any order. Duplicates stay, so a preset
    // sent twice is listed twice.
    std::vector<std::string> presets() const {
        std::vector<std::string> out;
        for (const auto& r : server.requests()) out.push_back(r.preset);
        std::ranges::sort(out);
        return out;
    }
    std::string body_of(std::string_view preset) const {
        for (const auto& r : server.requests())
            if (r.preset == preset) return r.body;
        return {};
    }
    // Frames of the information tab until the command's reply is taken.
    void frames_until_command_settles() {
        const auto until = std::chrono::steady_clock::now() + 5s;
        while (std::chrono::steady_clock::now() < until) {
            // Two states count as settled at once: no command, and a failed one, which stays in
            // command_request with its error set. Otherwise the loop sleeps until the reply is in
            // or five seconds have passed.
            if (inst->command_request && !inst->command_request->error && !inst->command_request->poll()) {
                std::this_thread::sleep_for(1ms);
                continue;
            }
            break;
        }
        // The loop only waits. Drawing is what takes the reply, updates the status output and
        // clears or marks the command, so the checks must come after these frames.
        gui.frames(2, [&] { draw_info(); });
    }
};

TEST_F(InstanceGui, TabStripHasEightTabsOrNineWithMetricsBeforeCache) {
    EXPECT_EQ(tabs_text(), "Info SQL Config HBA Log Backup Space Cache");
    // Changes the stored settings directly, with no edit mode. The strip reads them at each draw,
    // so the ninth tab appears in the next capture.
    inst->instance_info.stored_mut().use_metrics = true;
    EXPECT_EQ(tabs_text(), "Info SQL Config HBA Log Backup Space Metrics Cache");
    lang = &info_rows::russian();
    EXPECT_EQ(tabs_text(), "Информация SQL Настройки HBA Лог Резервное копирование Пространство Метрики Кэш");
}

TEST_F(InstanceGui, TabClicksSendTheirRequestsAlsoOnTheSelectedTab) {
    inst->instance_info.stored_mut().use_metrics = true;
    // Drawing alone must send nothing: the count of one after the config click below would
    // otherwise be higher.
    gui.frame([&] { draw_tabs(); });
    click_tab("sql");
    EXPECT_EQ(inst->tab, InstanceTab::Sql);
    click_tab("space");
    EXPECT_EQ(inst->tab, InstanceTab::Space);
    click_tab("config");
    ASSERT_TRUE(server.wait_for_requests(1));
    // Every request sent has been answered once no transfer is left.
    ASSERT_TRUE(test::wait_for_transfers_done());
    EXPECT_EQ(server.request_count(), 1u) << "sql and space send nothing";
    // Config is already selected here and the click still sends, so common-settings is expected
    // twice in the list below.
    click_tab("config");
    click_tab("hba");
    ASSERT_TRUE(server.wait_for_requests(3));
    EXPECT_EQ(presets(), (std::vector<std::string>{"common-settings", "common-settings", "hba-settings"}));

    server.clear_requests();
    click_tab("info");
    EXPECT_EQ(inst->tab, InstanceTab::Info);
    ASSERT_TRUE(server.wait_for_requests(3));
    EXPECT_EQ(presets(), (std::vector<std::string>{"db-list", "kvb-status", "role-list"}));

    // The backup tab asks for its list and its settings.
    for (const auto& [key, count] : {std::pair{"log", 1u}, std::pair{"backup", 2u}, std::pair{"metrics", 1u}, std::pair{"cache", 1u}}) {
        SCOPED_TRACE(key);
        // Cleared in each round so that the wait counts this tab's requests and not those of the
        // tab before.
        server.clear_requests();
        click_tab(key);
        // Maps the selected tab back to the key used in its widget id, which shows that the click
        // reached the intended tab.
        EXPECT_EQ(tab_key(inst->tab), key);
        EXPECT_TRUE(server.wait_for_requests(count)) << "the owner's requests go out";
    }
}

TEST_F(InstanceGui, InformationTabRowsInBothModesAndTheControlRowOnlyOutsideALiveCluster) {
    const std::string shown = info_text();
    for (const char* row : {"Backup Directory /backups", "PG Data /data", "Host 127.0.0.1", "Port 5432", "Role Leader",
                            "Use Metrics false"})
        EXPECT_NE(shown.find(row), std::string::npos) << row << " in " << shown;
    for (const char* button : {"[ Status ]", "[ Start ]", "[ Stop ]", "[ Reload ]", "[ Restart ]"})
        EXPECT_NE(shown.find(button), std::string::npos) << button;
    EXPECT_TRUE(has_window_named("status output"));
    click_link(1);
    EXPECT_EQ(tree.current(), host) << "the membership view links the host";

    // Edit mode belongs to the header, while typed settings live in a separate copy, so the test
    // opens both. Reverting the header does not itself discard the copy; drop_abandoned_edit does
    // that.
    inst->header_mut().info.start_edit();
    inst->instance_info.edit();
    const std::string editing = info_text();
    // In captured text, braces stand for an editable field or drop-down and square brackets for a
    // button or check box, so one setting reads differently in the two modes.
    for (const char* row : {"Backup Directory { /backups }", "PG Data { /data }", "Port { 5432 }", "Role Leader Replica",
                            "[ ] Use Metrics", "Cluster { None }"})
        EXPECT_NE(editing.find(row), std::string::npos) << row << " in " << editing;
    EXPECT_EQ(editing.find("Host 127.0.0.1"), std::string::npos) << "no host row in edit mode: " << editing;

    // A live cluster parent runs the server: no control row, no status output.
    inst->header_mut().info.revert();
    // Set directly, without an agent's confirmation, since only the drawing is under test here.
    inst->cluster_parent = cluster_a;
    const std::string in_cluster = info_text();
    EXPECT_NE(in_cluster.find("Host Cluster"), std::string::npos) << in_cluster;
    click_link(2);
    EXPECT_EQ(tree.current(), cluster_a) << "and the cluster";
    EXPECT_EQ(in_cluster.find("Restart"), std::string::npos) << in_cluster;
    // This looks at the last frame drawn, which click_link made while the cluster was still alive.
    EXPECT_FALSE(has_window_named("status output"));
    // cluster_parent is a weak reference and is not reset here. Dropping the fixture's pointer and
    // both index entries lets the cluster die, and the control row must return from that alone.
    cluster_a.reset();
    tree.node_index.erase(kClusterA);
    agent->cluster_nodes->erase(kClusterA);
    EXPECT_NE(info_text().find("Restart"), std::string::npos) << "a gone cluster does not hide it";
}

TEST_F(InstanceGui, StatusAndStartSendAtOnceTheOthersOnlyFromTheirPopup) {
    for (const auto* language : {&info_rows::english(), &info_rows::russian()}) {
        SCOPED_TRACE(language == &info_rows::english() ? "English" : "Russian");
        lang = language;
        // Starts the list afresh for each language, so the five presets compared at the end belong
        // to this round.
        server.clear_requests();
        gui.frame([&] { draw_info(); });
        for (const char* key : {"status", "start"}) {
            // Requests pile up within a round, so each step counts from its own start: stop begins
            // with the two from status and start and waits for a third.
            const std::size_t before = server.request_count();
            click_in_info(fmt::format("###cmd_{}", key));
            ASSERT_TRUE(server.wait_for_requests(before + 1)) << key << " goes out at once";
            frames_until_command_settles();
        }
        for (const char* key : {"stop", "reload", "restart"}) {
            SCOPED_TRACE(key);
            const std::size_t before = server.request_count();
            click_in_info(fmt::format("###cmd_{}", key));
            // A request wrongly sent by the opening click could still be on its way, so the count
            // is compared only after transfers have ended.
            ASSERT_TRUE(test::wait_for_transfers_done());
            EXPECT_EQ(server.request_count(), before) << "the button only opens its popup";
            click_in_popup(fmt::format("confirm_{}", key), fmt::format("###do_{}", key));
            ASSERT_TRUE(server.wait_for_requests(before + 1));
            frames_until_command_settles();
        }
        // The exact list also catches a command sent twice, which would appear as a sixth entry.
        EXPECT_EQ(presets(), (std::vector<std::string>{"kvb-reload", "kvb-restart", "kvb-start", "kvb-status", "kvb-stop"}));
        for (const auto& r : server.requests()) {
            EXPECT_EQ(r.path, "/run-preset");
            // Only the preset name varies between the bodies: pgdata comes from the instance's
            // settings and the ticket from the agent.
            EXPECT_EQ(r.body, R"({"name":")" + r.preset + R"(","params":{"pgdata":"/data"},"ticket":"t1"})");
        }
    }
}

TEST_F(InstanceGui, CommandRepliesShowInTheMarkAndTheStatusOutput) {
    gui.frame([&] { draw_info(); });
    click_in_info("###cmd_status");
    frames_until_command_settles();
    EXPECT_FALSE(inst->command_request) << "a good reply leaves no mark";
    EXPECT_EQ(inst->status_view->text(), "running\n");

    // HTTP 500: "err", and the earlier output stays.
    server.on_preset("kvb-stop", {500, "Internal Server Error", "agent crashed", "text/plain"});
    click_in_info("###cmd_stop");
    click_in_popup("confirm_stop", "###do_stop");
    frames_until_command_settles();
    ASSERT_TRUE(inst->command_request);
    // The error is the status line's reason, not the reply's body "agent crashed".
    EXPECT_EQ(inst->command_request->error, "Internal Server Error");
    EXPECT_EQ(inst->status_view->text(), "running\n");
    gui.frames(2, [&] { draw_info(); });
    EXPECT_EQ(inst->command_request->error, "Internal Server Error") << "kept until the next command";

    // A refusal: "err" with the code, and its output shown.
    server.on_preset("kvb-start", {200, "OK", R"({"result_code":1,"output":"pg_ctl: could not start server\n"})"});
    click_in_info("###cmd_start");
    frames_until_command_settles();
    ASSERT_TRUE(inst->command_request);
    // Built as the code, a colon with a space, and the output unchanged, so the output's line
    // break is kept at the end.
    EXPECT_EQ(inst->command_request->error, "1: pg_ctl: could not start server\n");
    EXPECT_EQ(inst->status_view->text(), "pg_ctl: could not start server\n");

    server.on_preset("kvb-status", {200, "OK", R"({"output":"x"})"});
    click_in_info("###cmd_status");
    frames_until_command_settles();
    // A reply without a result code is not counted as a failure: no mark remains, and a fixed
    // message replaces the earlier output.
    EXPECT_FALSE(inst->command_request);
    EXPECT_EQ(inst->status_view->text(), "No result code");
}

TEST_F(InstanceGui, ClusterDropDownListsIndexedClustersAndFollowsTheAgentsAnswer) {
    // The tree store's agent (127.0.0.2) and the instance's host (127.0.0.1)
    // answer apart, so a pick sent to the wrong one is seen.
    test::TestAgent store{"127.0.0.2", server.port()};
    ASSERT_EQ(agent->host, "127.0.0.2");
    // Gives the first body with that preset, so the store is cleared before a later request is
    // looked at.
    const auto store_body = [&](std::string_view preset) {
        for (const auto& r : store.requests())
            if (r.preset == preset) return r.body;
        return std::string();
    };
    // Waits for open transfers first, since a stray request could otherwise arrive after the look.
    // Only presets that begin with "node-tree" count, as other requests may rightly go to the
    // instance's host.
    const auto nothing_at_the_instance = [&] {
        EXPECT_TRUE(test::wait_for_transfers_done());
        for (const auto& r : server.requests())
            EXPECT_EQ(r.preset.rfind("node-tree", 0), std::string::npos) << "sent to the instance's host: " << r.body;
    };
    // The drop-down is part of edit mode only, so this has to come before it is opened.
    inst->header_mut().info.start_edit();
    const auto open_combo = [&] { click_in_info("##cluster_choice"); };
    // Dear ImGui calls the outermost combo's window ##Combo_00. An item's id is hashed in two
    // steps: the integer key seeded with that window, then the label seeded with the result. Key 1
    // is the first cluster after "None", key 2 the second.
    const auto combo_item = [](int key) {
        const ImGuiID seed = ImHashStr("##Combo_00");
        return ImHashStr("###cluster", 0, ImHashData(&key, sizeof key, seed));
    };
    gui.frame([&] { draw_info(); });
    open_combo();

    // The first cluster listed after "None" is alpha, the lower NodeId, though
    // indexed after zeta. A pick goes to the settings agent; its confirmation
    // moves the instance.
    const std::string instance_json = kInst.to_json();
    store.on_preset("node-tree-update-cluster",
                     {200, "OK", R"({"result_code":0,"output":{"action":"node-tree-update-cluster","cluster":)" +
                                     kClusterA.to_json() + R"(,"instance":)" + instance_json + "}}"});
    gui.activate(combo_item(1), [&] { draw_info(); });
    ASSERT_TRUE(store.wait_for_requests(1));
    nothing_at_the_instance();
    const std::string body = store_body("node-tree-update-cluster");
    EXPECT_NE(body.find(R"("conn_str":)"), std::string::npos) << body;
    // The quotes are escaped because cluster_id is a string that holds JSON text; it carries the
    // oid alone, 12 for alpha.
    EXPECT_NE(body.find(R"("cluster_id":"{\"oid\":12}")"), std::string::npos) << body;
    const auto until = std::chrono::steady_clock::now() + 5s;
    // Runs the tree-action poll by hand until nothing is pending. The deadline keeps a lost reply
    // from hanging the test; the parent check below then fails instead.
    while (!agent->pending_actions.empty() && std::chrono::steady_clock::now() < until) {
        actions::poll_tree_actions(*agent, tree);
        std::this_thread::sleep_for(1ms);
    }
    EXPECT_EQ(inst->cluster_parent.lock(), cluster_a);
    inst->header_mut().info.revert();
    EXPECT_EQ(info_text().find("Restart"), std::string::npos) << "the control row follows the move";

    // A refused pick brings the drop-down back.
    inst->header_mut().info.start_edit();
    store.on_preset("node-tree-update-cluster", {500, "Internal Server Error", "no", "text/plain"});
    // Without this the wait below would be met by the earlier, confirmed pick.
    store.clear_requests();
    gui.frame([&] { draw_info(); });
    open_combo();
    gui.activate(combo_item(2), [&] { draw_info(); });
    ASSERT_TRUE(store.wait_for_requests(1));
    // The choice is held while the action is pending, and during that time the row is drawn
    // without its drop-down.
    EXPECT_TRUE(inst->cluster_choice);
    EXPECT_EQ(info_text().find("Cluster { "), std::string::npos) << "no second pick while waiting";
    const auto until2 = std::chrono::steady_clock::now() + 5s;
    while (!agent->pending_actions.empty() && std::chrono::steady_clock::now() < until2) {
        actions::poll_tree_actions(*agent, tree);
        std::this_thread::sleep_for(1ms);
    }
    // The poll only emptied the pending list; this draw clears the choice, and the row falls back
    // to the real parent, alpha.
    const std::string after = info_text();
    EXPECT_FALSE(inst->cluster_choice);
    EXPECT_NE(after.find("Cluster { alpha }"), std::string::npos) << after;

    // "None" sends the unset action with the instance alone.
    store.clear_requests();
    open_combo();
    // "None" sits directly in the combo's window with no integer key, so combo_item cannot reach
    // it.
    gui.activate(test::GuiHarness::id_in("##Combo_00", {"###cluster_none"}), [&] { draw_info(); });
    ASSERT_TRUE(store.wait_for_requests(1));
    nothing_at_the_instance();
    const std::string unset = store_body("node-tree-unset-cluster");
    // The brace straight after the instance shows that no cluster key follows it.
    EXPECT_NE(unset.find(R"("params":{"instance":)" + json::quoted(instance_json) + "}"), std::string::npos) << unset;
}

}  // namespace
}  // namespace velk::tree::instance
