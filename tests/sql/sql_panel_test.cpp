/*
 * Tests the SQL console panel from creating a session to closing it, against a local test agent
 * and a headless ImGui window. Creating a session sends a request for the object names at once,
 * but its reply is taken up while the session is being drawn, so tests that need the outcome leave
 * single-query mode and draw frames until it settles. Single queries and sessions keep separate
 * lists, completers and row limits, and several tests check that one side leaves the other alone.
 * Widgets are reached by computed ID, by the place where they are drawn or by keys.
 */
#include "sql/sql_panel.h"

#include "agent/decode.h"
#include "info_rows/info_rows.h"
#include "sql/requests.h"
#include "support/gui_harness.h"
#include "support/refusing_port.h"
#include "support/repaint_counter.h"
#include "support/test_agent.h"
#include "support/text_capture.h"
#include "tree/instance/database/database.h"
#include "tree/instance/role/role.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

namespace velk::sql {
namespace {

using response::Stateful;

// Members are built in this order and destroyed in reverse, so the panel, which takes the agent
// handle, is made after the agent and goes before it, and both go before the server.
struct Console : ::testing::Test {
    test::TestAgent server;
    test::RepaintCounter repaints;
    test::GuiHarness gui;
    agent::AgentHandle agent = std::make_shared<agent::Agent>();
    SqlPanel panel{agent, net::make_address("127.0.0.1", 5433), "sales", "anna"};

    Console() {
        // The panel already holds the same Agent through its shared handle, so the port set here,
        // or changed later by a test, is the one its next request uses. It is the test agent's
        // port; 5433 is the database address that goes into the request body.
        agent->port = server.port();
        agent->ticket = "T";
        agent->repaint_ctx = repaints.context();
    }

    // The tests look at the name alone, so the other fields of the node get neutral values.
    tree::NodeHeader header(std::string name) {
        return tree::NodeHeader(tree::NodeId{}, std::move(name), "", net::make_address(), agent);
    }

    std::function<void()> draw() {
        return [this] {
            ImGui::SetNextWindowPos({0, 0});
            ImGui::SetNextWindowSize({1200, 780});
            ImGui::Begin("console");
            panel.show(info_rows::english());
            ImGui::End();
        };
    }

    // Draws frames until the session's names request is settled.
    void settle_names(std::size_t session) {
        // Drawing is what moves the reply into the session, so the panel must be in session mode.
        // The loop ends when the request is gone (names read) or carries an error. After 5 seconds
        // it gives up silently, and the caller's own checks then fail.
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(5);
        while (std::chrono::steady_clock::now() < until) {
            gui.frame(draw());
            const auto& r = panel.sessions[session].names_request;
            if (!r || r->error) return;
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    }

    // A key of the session `id` inside the sessions' scroll area.
    static ImGuiID in_session(std::uint64_t id, std::string_view key) {
        // Stays 0 if the scroll area has not been drawn yet, and the resulting ID then belongs to
        // no widget; draw at least one frame before calling this.
        ImGuiID base = 0;
        for (ImGuiWindow* w : GImGui->Windows) {
            // "console/" is 8 characters long, so the search for another slash starts right behind
            // it. A name with a second slash belongs to a child window nested deeper, such as an
            // editor.
            const std::string_view name = w->Name;
            // Not the editors' own child windows inside it.
            if (name.starts_with("console/session_results") && name.find('/', 8) == std::string_view::npos)
                base = w->ID;
        }
        // Sessions are scoped by their id and not by their position, so a key still finds the same
        // session after another one is deleted. The id is hashed as an int, which must match the
        // type the panel pushes.
        const int key_id = static_cast<int>(id);
        const ImGuiID scope = ImHashData(&key_id, sizeof(int), base);
        const std::string hashed = "###" + std::string(key);
        return ImHashStr(hashed.c_str(), 0, scope);
    }
};

TEST_F(Console, ChoosersListTheInstanceDatabasesAndUsers) {
    EXPECT_TRUE(database_names(panel).empty()) << "a database's console has no database map";
    EXPECT_TRUE(user_names(panel).empty());

    auto dbs = std::make_shared<tree::instance::DatabaseMap>();
    (*dbs)[20] = std::make_shared<tree::instance::database::Database>(header("zeta"));
    (*dbs)[10] = std::make_shared<tree::instance::database::Database>(header("alpha"));
    auto roles = std::make_shared<tree::instance::RoleMaps>();
    roles->users[7] = std::make_shared<tree::instance::role::Role>(header("anna"));
    // The key 3 is lower than anna's 7 though bob is added later, which tells order by oid from
    // order of insertion and from order by name.
    roles->users[3] = std::make_shared<tree::instance::role::Role>(header("bob"));
    roles->roles[1] = std::make_shared<tree::instance::role::Role>(header("pg_monitor"));
    panel.databases = dbs;
    panel.users = roles;
    EXPECT_EQ(database_names(panel), (std::vector<std::string>{"alpha", "zeta"}));
    EXPECT_EQ(user_names(panel), (std::vector<std::string>{"bob", "anna"})) << "users by oid, no other roles";

    // The panel must not keep the maps alive: once these last owners let go, both lists have to
    // read as empty.
    dbs.reset();
    roles.reset();
    EXPECT_TRUE(database_names(panel).empty()) << "the instance is gone";
    EXPECT_TRUE(user_names(panel).empty());
}

TEST_F(Console, RowsFieldsHoldTheirRangesAndModesKeepBothLists) {
    panel.single_mode = false;
    panel.rows_limit = 50000;
    gui.frames(2, draw());
    EXPECT_EQ(panel.rows_limit, 10000u);
    // 5000 is allowed for a session but above the limit of a single query, so the switch of mode
    // below has something to lower while the session must keep its copy.
    panel.rows_limit = 5000;
    panel.query = "select 1";
    // One single query and one session exist before the mode changes, so both lists can be checked
    // afterwards.
    sql_open_cursor(panel);
    create_session(panel);
    panel.single_mode = true;
    gui.frames(2, draw());
    EXPECT_EQ(panel.rows_limit, 100u) << "the single-query field is limited to 100";
    // Zero is raised to 1, the lower end of the range.
    panel.rows_limit = 0;
    gui.frame(draw());
    EXPECT_EQ(panel.rows_limit, 1u);
    EXPECT_EQ(panel.sessions.size(), 1u);
    EXPECT_EQ(panel.sessions[0].rows_limit, 5000u) << "a session keeps its own limit";
    EXPECT_EQ(panel.responses.size(), 1u);
}

TEST_F(Console, CreatingASessionAsksForTheObjectNames) {
    server.on_preset("db-objects-names",
                     {.body = R"({"result_code":0,"stateful":null,"output":["public.users","orders"]})"});
    panel.new_session_name = "report";
    panel.rows_limit = 500;
    create_session(panel);
    // The first call puts the name field back to its default, so this second session is called
    // "NEW SESSION" and not "report" again.
    create_session(panel);
    ASSERT_EQ(panel.sessions.size(), 2u);
    EXPECT_EQ(panel.sessions[0].name, "report");
    EXPECT_EQ(panel.sessions[1].name, "NEW SESSION");
    EXPECT_EQ(panel.new_session_name, "NEW SESSION");
    EXPECT_EQ(panel.sessions[0].rows_limit, 500u);
    EXPECT_NE(panel.sessions[0].id, panel.sessions[1].id);
    ASSERT_TRUE(server.wait_for_requests(2));
    EXPECT_EQ(server.requests()[0].body,
              R"({"name":"db-objects-names","conn_str":{"host":"127.0.0.1","port":5433,"dbname":"sales",)"
              R"("user":"anna"},"ticket":"T"})");

    // Session mode is needed here, since settle_names relies on the session being drawn.
    panel.single_mode = false;
    settle_names(0);
    EXPECT_FALSE(panel.sessions[0].names_request.has_value());
    const text::Completer& words = *panel.sessions[0].completer;
    // A qualified name joins the list whole and in parts: "public.users" also gives "public" and
    // "users".
    for (const char* w : {"public.users", "public", "users", "orders"}) EXPECT_TRUE(words.contains(w)) << w;
    EXPECT_FALSE(panel.completer->contains("public.users")) << "the single-query editor never gets the names";
}

TEST_F(Console, NamesRepliesThatFailKeepTheWordsAsTheyWere) {
    // An empty second member means that some failure is required but its wording is not compared.
    // In ["a",1] the first item would be a valid name, so the list has to be checked to its end
    // before a word is added.
    const std::pair<std::string_view, std::string_view> cases[] = {
        {"not json", ""},
        {R"({"output":["a"]})", "No result code"},
        {R"({"result_code":1.5,"output":["a"]})", "No result code"},
        {R"({"result_code":3,"output":"permission\\ndenied"})", "permission\ndenied"},
        {R"({"result_code":3})", ""},
        {R"({"result_code":0,"output":"a"})", ""},
        {R"({"result_code":0,"output":["a",1]})", ""},
        {R"({"result_code":0})", ""},
    };
    for (const auto& [body, error] : cases) {
        text::Completer words;
        // The count is compared with the one before the call, so nothing is assumed about what a
        // new completer holds.
        const std::size_t before = words.size();
        auto failure = read_object_names(body, words);
        ASSERT_TRUE(failure.has_value()) << body;
        if (!error.empty()) {
            EXPECT_EQ(failure->text, error) << body;
        }
        EXPECT_EQ(words.size(), before) << body;
    }
    text::Completer words;
    // No value means success here; the function returns a failure or nothing.
    EXPECT_FALSE(read_object_names(R"({"result_code":0,"output":["a.b.c"]})", words));
    for (const char* w : {"a.b.c", "a", "b", "c"}) EXPECT_TRUE(words.contains(w)) << w;
}

// The names are asked once per session: a reply that does not read keeps
// its mark for as long as the session is there, not for one frame.
TEST_F(Console, AFailedNamesReplyKeepsItsMark) {
    // The last body contains the byte 0xff, which cannot occur in UTF-8, so it fails before its
    // JSON is looked at.
    const std::string_view bodies[] = {
        R"({"result_code":3,"output":"permission denied"})",
        R"({"output":["a"]})",
        R"({"result_code":0,"output":"a"})",
        "{\"result_code\":0,\"output\":[\"\xff\"]}",
    };
    panel.single_mode = false;
    for (std::size_t i = 0; i < std::size(bodies); ++i) {
        server.on_preset("db-objects-names", {.body = std::string(bodies[i])});
        create_session(panel);
        // The preset reply is replaced in each round. Waiting for request i + 1 and for its
        // outcome before going on ties body i to session i.
        ASSERT_TRUE(server.wait_for_requests(i + 1));
        settle_names(i);
    }
    // Draws past the frame in which each reply was read, so a mark that lasted for one frame would
    // be gone by now.
    gui.frames(3, draw());
    std::string text;
    gui.frame([&] {
        ImGui::SetNextWindowPos({0, 0});
        ImGui::SetNextWindowSize({1200, 780});
        ImGui::Begin("console");
        text = test::capture_text([&] { panel.show(info_rows::english()); });
        ImGui::End();
    });
    for (std::size_t i = 0; i < std::size(bodies); ++i) {
        const auto& names = panel.sessions[i].names_request;
        ASSERT_TRUE(names && names->error) << bodies[i];
        EXPECT_EQ(names->name, kNamesPreset);
    }
    EXPECT_EQ(panel.sessions[0].names_request->error, "permission denied");
    EXPECT_EQ(panel.sessions[3].names_request->error, agent::kNotUtf8);
    std::size_t marks = 0;
    const std::string err = info_rows::icon("err");
    // Counts the error icons in the captured frame, stepping over each match; one is expected for
    // every failed session.
    for (std::size_t at = text.find(err); at != std::string::npos; at = text.find(err, at + err.size())) ++marks;
    EXPECT_EQ(marks, std::size(bodies)) << text;
}

TEST_F(Console, AnUnreachableNamesRequestLeavesTheSessionUsable) {
    test::RefusingPort refusing;
    // The port is swapped before the session is created, because creating it sends the names
    // request.
    agent->port = refusing.port();
    panel.single_mode = false;
    create_session(panel);
    settle_names(0);
    // Makes sure that the request really failed, or the rest would not test a session with an
    // error.
    ASSERT_TRUE(panel.sessions[0].names_request && panel.sessions[0].names_request->error);
    gui.frames(2, draw());
    // The execute button is still there: activating it sends the query.
    agent->port = server.port();
    panel.sessions[0].query = "select 1";
    gui.activate(in_session(panel.sessions[0].id, "execute_sql"), draw());
    EXPECT_EQ(panel.sessions[0].responses.size(), 1u);
}

TEST_F(Console, HeaderStatesAndDeleteClosesAndRemoves) {
    EXPECT_EQ(session_state_text(Stateful::none()), "None");
    EXPECT_EQ(session_state_text(Stateful::fresh()), "New");
    EXPECT_EQ(session_state_text(Stateful::existing(12)), "Existing(12)");
    EXPECT_EQ(session_state_text(Stateful::close(12)), "Close(12)");

    server.on_preset("db-objects-names", {.body = R"({"result_code":0,"output":[]})"});
    panel.single_mode = false;
    create_session(panel);
    create_session(panel);
    *panel.sessions[0].stateful = Stateful::existing(12);
    const std::uint64_t gone = panel.sessions[0].id;
    // Both names requests must have arrived before the log is cleared. One arriving later would
    // take index 0, where the close request is expected.
    ASSERT_TRUE(server.wait_for_requests(2));
    gui.frames(2, draw());
    server.clear_requests();
    // The deleted session is in state Existing(12), so its delete also sends a close for 12 to the
    // agent.
    gui.activate(in_session(gone, "delete"), draw());
    ASSERT_EQ(panel.sessions.size(), 1u) << "removed in the frame of the click";
    EXPECT_NE(panel.sessions[0].id, gone);
    ASSERT_TRUE(server.wait_for_requests(1));
    EXPECT_NE(server.requests()[0].body.find(R"("stateful":{"Close":12})"), std::string::npos)
        << server.requests()[0].body;

    // "close_session" is there only once the server session exists.
    const std::uint64_t left = panel.sessions[0].id;
    // Draws a single frame and returns its text, so a state set just before the call is already
    // reflected.
    const auto shown = [&] {
        std::string text;
        gui.frame([&] {
            ImGui::SetNextWindowPos({0, 0});
            ImGui::SetNextWindowSize({1200, 780});
            ImGui::Begin("console");
            text = test::capture_text([&] { panel.show(info_rows::english()); });
            ImGui::End();
        });
        return text;
    };
    EXPECT_EQ(shown().find("Close Session"), std::string::npos) << "a New session has no close button";
    *panel.sessions[0].stateful = Stateful::existing(5);
    EXPECT_NE(shown().find("Close Session"), std::string::npos);
    server.clear_requests();
    // The button can be activated because the frame drawn just above had the state Existing(5).
    gui.activate(in_session(left, "close_session"), draw());
    ASSERT_TRUE(server.wait_for_requests(1));
    EXPECT_NE(server.requests()[0].body.find(R"("stateful":{"Close":5})"), std::string::npos)
        << server.requests()[0].body;
    EXPECT_EQ(panel.sessions.size(), 1u) << "closing keeps the session and its results";
}

// Clicked where each caption is drawn, as the operator does: the first
// choice must not reach over the second.
TEST_F(Console, ModeRowCaptionsTakeTheirOwnClicks) {
    gui.frames(2, draw());
    const ImGuiStyle& style = ImGui::GetStyle();
    // The places are worked out from the window's first cursor position and the style, as the row
    // is laid out: the "SQL:" label, a spacing, the first caption, a spacing, the second caption.
    // The row has to stay the first thing in the window for this to hold.
    const ImVec2 start = test::GuiHarness::window("console")->DC.CursorStartPos;
    const float y = start.y + ImGui::GetFrameHeight() / 2;
    const auto width = [](std::string_view key) {
        return ImGui::CalcTextSize(info_rows::tr_or_missing(info_rows::english(), key)).x;
    };
    const float single_x = start.x + ImGui::CalcTextSize("SQL:").x + style.ItemSpacing.x;
    const float stateful_x = single_x + width("single_queries") + style.ItemSpacing.x;

    gui.click({stateful_x + width("stateful_sessions") / 2, y}, draw());
    EXPECT_FALSE(panel.single_mode) << "Stateful Sessions";
    // The mode is already sessions, so this click checks that the end of the caption does not
    // switch it back.
    gui.click({stateful_x + width("stateful_sessions") - 2, y}, draw());
    EXPECT_FALSE(panel.single_mode) << "near its end";
    gui.click({single_x + width("single_queries") / 2, y}, draw());
    EXPECT_TRUE(panel.single_mode) << "Single Queries";
    // Two pixels into the second caption. The click before set single mode, so a first choice
    // reaching too far would leave it at true.
    gui.click({stateful_x + 2, y}, draw());
    EXPECT_FALSE(panel.single_mode) << "near its start";
}

TEST_F(Console, CtrlEnterExecutesOncePerFrameOnlyWithFocus) {
    panel.query = "select 1";
    gui.frames(2, draw());
    ImGuiIO& io = ImGui::GetIO();
    // The keys are down for one frame and up for the next, so each call is one complete press and
    // the next call is seen as a new one.
    auto ctrl_enter = [&] {
        io.KeyCtrl = true;
        io.KeysDown[ImGuiKey_Enter] = true;
        gui.frame(draw());
        io.KeysDown[ImGuiKey_Enter] = false;
        io.KeyCtrl = false;
        gui.frame(draw());
    };
    ctrl_enter();
    EXPECT_TRUE(panel.responses.empty()) << "the editor has no focus";

    // The editor is a child window whose full name ImGui composes, so it is found by a part of
    // that name.
    ImGuiWindow* editor = nullptr;
    for (ImGuiWindow* w : GImGui->Windows)
        if (std::string_view(w->Name).find("/single_request_code") != std::string_view::npos) editor = w;
    ASSERT_NE(editor, nullptr);
    // Clicking just inside the top edge gives the editor the focus that the first press lacked.
    gui.click({editor->Pos.x + editor->Size.x / 2, editor->Pos.y + 4}, draw());
    ctrl_enter();
    ASSERT_EQ(panel.responses.size(), 1u) << "one press held over a frame executes once";
    EXPECT_EQ(panel.responses[0].sql, "select 1");
    // Executing takes the text out of the editor, so the same query is not left there to be sent
    // again.
    EXPECT_TRUE(panel.query.empty());
}

}  // namespace
}  // namespace velk::sql
