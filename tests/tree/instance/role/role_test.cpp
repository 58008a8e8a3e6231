// Roles: the privilege reader and filter, the role-info and role-privs
// requests and replies, the role page, the membership tree and the lists.
#include "tree/instance/instance.h"
#include "tree/instance/role/panel.h"
#include "tree/instance/role/privileges/panel.h"
#include "tree/instance/role/privileges/privilege.h"
#include "tree/instance/role/role.h"
#include "tree/tree.h"
#include "info_rows/language.h"

#include "support/colour_check.h"
#include "support/gui_harness.h"
#include "support/reply_wait.h"
#include "support/test_agent.h"
#include "support/text_capture.h"
#include "tree/tree_test_support.h"
#include "ui/labels.h"
#include "ui/scope.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>

namespace velk::tree::instance::role {
namespace {

using privileges::Privilege;
using State = agent::ViewReply::State;
using testing::answered;
using testing::envelope;
using testing::http_reply;

// Builds one role-privs object as raw text. The grantee is pasted in unquoted, so a case can pass
// "\"16388\"" for a string or -1 for a negative number, and another second argument renames the
// last required key so that `privs` goes missing.
std::string row(std::string_view grantee, std::string_view privs_key = "privs") {
    return std::string(R"({"grantee":)") + std::string(grantee) +
           R"(,"schema":"public","obj_type":"table","obj_name":"t","owner":10,")" + std::string(privs_key) +
           R"(":"SELECT","grantor":10})";
}

// The reply is decoded as a whole: in the two-row case the first row is good and the second lacks
// `privs`, and the result is an error with no rows. Rows may be objects or arrays in field order,
// and unknown keys such as `comment` are ignored.
TEST(PrivilegeReader, WholeReplyReadsOrFails) {
    const struct {
        std::string body;
        // A lone "?" means the reply must fail but its wording is left open. Other non-empty text
        // has to occur somewhere in the error.
        std::string error;  // empty: reads
    } cases[] = {
        {envelope("[" + row("0") + "]"), ""},
        {envelope(R"([{"grantee":0,"schema":null,"obj_type":1,"obj_name":[],"owner":1,"privs":"x","grantor":2,"comment":"c"}])"), ""},
        {envelope(R"([[5,"s","table","t",6,"SELECT",7]])"), ""},
        {envelope("[" + row("\"16388\"") + "]"), "invalid type"},
        {envelope("[" + row("-1") + "]"), "invalid"},
        {envelope("[" + row("16388", "privileges") + "]"), "missing field `privs`"},
        {envelope("[" + row("1") + "," + row("1", "privileges") + "]"), "missing field `privs`"},
        {envelope(R"([[5,"s","table"]])"), "struct Privilege with 7 elements"},
        {envelope(R"("none")"), "invalid type"},
        {R"({"result_code":2,"output":"role \"nobody\" does not exist"})", "role \"nobody\" does not exist"},
        {R"({"result_code":2,"output":"role \\\"x\\\" at C:\\\\\\\"tmp\r\""})", "role \"x\" at C:\\\\\"tmp\r"},
        {R"({"result_code":0.0,"output":[]})", "No result code"},
        {R"({"result_code":"0","output":[]})", "No result code"},
        {R"({"result_code":0,"output":[]} x)", "?"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.body);
        auto rows = privileges::decode_role_privs(c.body);
        if (c.error.empty()) {
            ASSERT_TRUE(rows) << rows.error().text;
            ASSERT_EQ(rows->size(), 1u);
            // The decoder alone has no role list at hand and leaves the names empty. They are
            // filled in by poll_privileges, which RowsAreNamedOnceAndFilteredWithPublicAndAnyCase
            // checks.
            EXPECT_TRUE((*rows)[0].grantee_name.empty()) << "names are made when the reply is taken";
        } else {
            ASSERT_FALSE(rows);
            if (c.error != "?") {
                EXPECT_NE(rows.error().text.find(c.error), std::string::npos) << rows.error().text;
            }
        }
    }
    // The null schema in the table above only has to read; here its value is pinned as well: null
    // becomes an empty string, not an error.
    auto nulls = privileges::decode_role_privs(envelope(R"([{"grantee":0,"schema":null,"obj_type":"t","obj_name":"n","owner":1,"privs":"p","grantor":2}])"));
    ASSERT_TRUE(nulls);
    EXPECT_EQ((*nulls)[0].schema, "");
    // A refusal without words stays without words.
    auto silent = privileges::decode_role_privs(R"({"result_code":3})");
    ASSERT_FALSE(silent);
    EXPECT_EQ(silent.error().text, "");
}

// Runs the demo files through the same decoders as live replies, so a change to either the files
// or the readers that parts the two shows up here.
TEST(RoleDemo, RepliesReadAsAServersWould) {
    // Each role has its own page, as a real agent answers by the role's oid.
    auto info = decode_role_info(test::read_fixture("demo/role-info/oid=16392.json"));
    ASSERT_TRUE(info) << info.error().text;
    EXPECT_EQ((*info)->name(), "analyst");
    EXPECT_EQ((*info)->oid(), 16392u);
    EXPECT_FALSE((*info)->member_of.empty());
    auto super = decode_role_info(test::read_fixture("demo/role-info/oid=10.json"));
    ASSERT_TRUE(super) << super.error().text;
    EXPECT_EQ((*super)->name(), "postgres");
    EXPECT_TRUE((*super)->is_super);
    // The ordinary role is checked beside the superuser, so a reader that set the flag for both
    // would fail.
    EXPECT_FALSE((*info)->is_super);
    auto rows = privileges::decode_role_privs(test::read_fixture("demo/role-privs.json"));
    ASSERT_TRUE(rows) << rows.error().text;
    EXPECT_TRUE(std::ranges::any_of(*rows, [](const Privilege& p) { return p.grantee == 0; })) << "PUBLIC rows too";
}

// An instance with roles and databases made by its own appliers.
struct RoleFixture : ::testing::Test {
    // The agent is declared before the instance and the tree because members are built in
    // declaration order and both take the agent in their initialisers.
    agent::AgentHandle agent = std::make_shared<agent::Agent>();
    std::shared_ptr<Instance> inst = std::make_shared<Instance>(
        NodeHeader({7, 0, 7, NodeType::Instance}, "i", "", net::make_address(), agent),
        InstanceInfo{"", "", "", 5432, InstanceRole::Leader, false}, NodeWeak(), NodeWeak());
    Tree tree{agent};

    // Gives the tests a small membership chain: analyst > reporting > pg_monitor > three pg_
    // roles. Only analyst has rolcanlogin, and the tests look it up in the users map, while
    // reporting is looked up in the roles map.
    RoleFixture() {
        // This ticket and the closed login are the baseline: tests compare against them after a
        // failed reply to see that the session was left alone.
        agent->ticket = "T";
        agent->login_open = false;
        inst->own_addr->host = "127.0.0.1";
        inst->own_addr->port = 5432;
        dbs(R"([{"oid":5,"name":"postgres"},{"oid":16390,"name":"shop"}])");
        roles(R"([{"oid":16388,"rolname":"analyst","comment":"reads","rolcanlogin":true,"memberof":[16387]},)"
              R"({"oid":16387,"rolname":"reporting","memberof":[3373]},)"
              R"({"oid":3373,"rolname":"pg_monitor","memberof":[3374,3375,3377]},)"
              R"({"oid":3374,"rolname":"pg_read_all_settings"},{"oid":3375,"rolname":"pg_read_all_stats"},)"
              R"({"oid":3377,"rolname":"pg_stat_scan_tables"},{"oid":6171,"rolname":"pg_database_owner"}])");
    }
    // Puts an already answered request in the instance's slot and polls once, so the list is
    // applied at once through the ordinary path with no server running. roles() does the same for
    // the role list.
    void dbs(std::string output) {
        inst->db_request = answered("db-list", http_reply(200, envelope(output)));
        inst->poll_tree();
    }
    void roles(std::string output) {
        inst->role_request = answered("role-list", http_reply(200, envelope(output)));
        inst->poll_tree();
    }
    // Looks among the users first and then the roles, since a test need not know which map holds
    // an OID. An OID in neither makes at() throw, which fails the test instead of handing back a
    // bad reference.
    Role& role(std::uint64_t oid) {
        if (auto u = inst->role_maps->users.find(oid); u != inst->role_maps->users.end()) return *u->second;
        return *inst->role_maps->roles.at(oid);
    }
    // The child window of the current frame whose name holds `key`.
    static ImGuiWindow* child(std::string_view key) {
        // ImGui builds a child window's full name from its parent's name, its own and an ID, so a
        // part of the name is searched for. The first match wins, and with no match the caller
        // gets null and has to assert on it.
        for (ImGuiWindow* w : GImGui->Windows)
            if (std::string_view(w->Name).find(key) != std::string_view::npos) return w;
        return nullptr;
    }
    // Recomputes the ID that ImGui gives a label drawn inside an integer ID scope: the four bytes
    // of the int are hashed onto the seed, then the label onto that. The OID is folded to an int
    // by XOR of its halves, so 16390 stays 16390. The drawing code must push the same key, or the
    // simulated click reaches no item.
    static ImGuiID under_oid(ImGuiID seed, std::uint64_t oid, const char* label) {
        const int key = static_cast<int>(oid ^ (oid >> 32));
        return ImHashStr(label, 0, ImHashData(&key, sizeof key, seed));
    }
};

// One full round trip: request, reply, merge into the existing node, drawing, then clicks. The
// steps build on each other, as the drawn text and the link depend on what the merge stored.
TEST_F(RoleFixture, RoleInfoGoesOutAndACatalogRowMerges) {
    test::TestAgent server;
    agent->port = server.port();
    // The reply carries another rolname on purpose: the checks below expect the node to stay
    // "analyst" while the other fields are taken over.
    server.on_preset("role-info",
                     {200, "OK",
                      envelope(R"({"oid":16388,"rolname":"someone_else","rolsuper":false,"rolinherit":true,)"
                               R"("rolcreaterole":false,"rolcreatedb":false,"rolcanlogin":true,"rolreplication":false,)"
                               R"("rolbypassrls":false,"rolconnlimit":5,"rolvaliduntil":"2030-01-01T00:00:00+00:00",)"
                               R"("memberof":[16387],"rolconfig":["x=y"],"special_settings":[)"
                               R"({"db_oid":0,"role_oid":16388,"setconfig":["work_mem=64MB"]},)"
                               R"({"db_oid":16390,"role_oid":16388,"setconfig":["search_path = sales, public"]}]})")});
    Role& analyst = role(16388);
    // Set opposite to the reply, so that a true value after the poll can only have come from the
    // merge.
    analyst.can_login = false;
    // The tab is chosen before request_status because it decides what is sent: on Info a single
    // role-info request goes out.
    analyst.tab = RoleTab::Info;
    tree.select_node(NodeWeak(inst->role_maps->users.at(16388)));
    analyst.request_status();
    ASSERT_TRUE(analyst.info_request);
    // The reply arrives from a real local server, so the test waits for it here; a poll made too
    // early would find the request still pending.
    ASSERT_NE(test::wait_for_reply(*analyst.info_request), nullptr);
    const auto sent = server.requests();
    ASSERT_EQ(sent.size(), 1u) << "the Info tab sends no role-privs";
    EXPECT_EQ(sent[0].body, R"({"name":"role-info","params":{"oid":16388},"conn_str":{"host":"127.0.0.1",)"
                            R"("port":5432,"dbname":"velk","user":"velk"},"ticket":"T"})");
    EXPECT_EQ(poll_info(analyst).state, State::Decoded);
    EXPECT_EQ(analyst.name(), "analyst");
    EXPECT_EQ(analyst.tab, RoleTab::Info);
    EXPECT_TRUE(analyst.can_login);
    EXPECT_EQ(analyst.conn_limit, 5);
    EXPECT_EQ(analyst.valid_until, "2030-01-01T00:00:00+00:00");
    ASSERT_EQ(analyst.special_settings.size(), 2u);

    test::GuiHarness gui;
    std::string text;
    // Each frame overwrites the captured text, so the checks after a run see the last frame drawn.
    auto draw = [&] {
        ImGui::SetNextWindowSize({1000, 700});
        ui::Window w("##w");
        text = test::capture_text([&] { show_role_info(analyst, tree, info_rows::english(), 16.0f); });
    };
    // Two frames, because ImGui sizes tables and child windows from what it measured in the frame
    // before.
    gui.frames(2, draw);
    // Links draw outside the captured text: the rows show their captions.
    EXPECT_NE(text.find("Member of\n"), std::string::npos) << text;
    EXPECT_NE(text.find("Special Settings\nRole analyst\n| { work_mem } | { 64MB } |"), std::string::npos)
        << "db_oid 0 names no database: " << text;
    // The setting is split at the equals sign without trimming: "search_path = sales, public"
    // gives "search_path " and " sales, public", which is why two spaces stand next to the braces.
    // "work_mem=64MB" above has no such spaces.
    EXPECT_NE(text.find("Database Role analyst\n| { search_path  } | {  sales, public } |"), std::string::npos) << text;
    // Read-only: a click on "Can Login" changes nothing.
    ImGuiWindow* area = nullptr;
    // The child window's ID is the seed for the item IDs below, so the window is picked up in a
    // frame in which it has been drawn.
    gui.frame([&] {
        draw();
        area = child("##role_info");
    });
    ASSERT_NE(area, nullptr);
    // Follows the ID scopes from the outside in: child window, the pushed string "can_login", then
    // the label. The click has to land on the real item, otherwise the unchanged flag would prove
    // nothing.
    gui.activate(ImHashStr("###flag", 0, ImHashStr("can_login", 0, area->ID)), draw);
    gui.frames(2, draw);
    EXPECT_TRUE(analyst.can_login);
    // Still the one request from request_status: neither drawing the page nor clicking the flag
    // sends anything.
    EXPECT_EQ(server.request_count(), 1u);
    // The "Member of" link (the first of its row) selects reporting.
    const int first = 1;
    // The link's ID is the integer 1 hashed directly onto the child window's ID. The merged
    // memberof holds 16387, so following it must make that role's node the current one.
    gui.activate(ImHashData(&first, sizeof first, area->ID), draw);
    EXPECT_EQ(tree.current(), inst->role_maps->roles.at(16387));
}

// The first poll after a bad reply reports the decode failure with its text, and later polls
// report Failed from the error kept on the role. The details are compared whole here, not searched
// for a part as in the reader test.
TEST_F(RoleFixture, RoleInfoFailuresStayUntilTheNextFetch) {
    Role& analyst = role(16388);
    const struct {
        net::Reply reply;
        std::string detail;
    } cases[] = {
        {http_reply(200, R"({"result_code":2,"output":"role \"nobody\" does not exist"})"), "role \"nobody\" does not exist"},
        // Unescaped once from the decoded string: three backslashes and a
        // quote leave two backslashes and the quote (twice would leave one),
        // the carriage return stays one character, the end quote goes.
        {http_reply(200, R"({"result_code":2,"output":"role \\\"x\\\" at C:\\\\\\\"tmp\r\""})"),
         "role \"x\" at C:\\\\\"tmp\r"},
        {http_reply(200, "\xff\xfe"), "reply body is not valid UTF-8"},
        {http_reply(200, R"({"result_code":0,"output":{"oid":1}})"), "missing field `name`"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.detail);
        // Drops the error kept from the case before, so each case begins as if nothing had failed
        // yet.
        analyst.info_error.reset();
        // A marker value no reply contains. Finding it unchanged after the failure shows that
        // nothing was merged halfway.
        analyst.conn_limit = 77;
        analyst.info_request = answered("role-info", c.reply);
        const agent::ViewReply first = poll_info(analyst);
        EXPECT_EQ(first.state, State::DecodeFailed);
        EXPECT_EQ(first.detail, c.detail);
        EXPECT_EQ(poll_info(analyst).state, State::Failed) << "kept on the next frames";
        EXPECT_EQ(analyst.conn_limit, 77);
    }
    // Neither the refusals with code 2 nor the unreadable bodies end the session: the ticket
    // stays, no message is queued and the login stays closed.
    EXPECT_EQ(agent->ticket, "T");
    EXPECT_TRUE(agent->messages.empty());
    EXPECT_FALSE(agent->login_open);
}

// The role tree of the privileges side panel: a name its panel cuts shows
// whole on hover.
TEST_F(RoleFixture, ACutNameInThePrivilegesRoleTreeShowsWholeOnHover) {
    // The same tree is drawn in a wide window, where the name fits, and in a narrow one, where it
    // is cut. Hovering may show the whole name only in the narrow one; the 500 in the check merely
    // separates the two widths.
    Role& analyst = role(16388);
    test::GuiHarness gui;
    for (const float width : {600.0f, 110.0f}) {
        SCOPED_TRACE(width);
        const auto draw = [&] {
            ImGui::SetNextWindowPos({0, 0});
            ImGui::SetNextWindowSize({width, 500});
            ui::Window w("##w", nullptr, ImGuiWindowFlags_NoDecoration);
            privileges::privilege_tree_view(analyst, info_rows::english());
        };
        EXPECT_EQ(test::shows_whole_on_hover(gui, draw, "##w", "pg_monitor"), width < 500.0f)
            << test::drawn_glyphs("##w");
    }
}

// Counts requests to tell controls that need new rows from the server from those that only change
// what is shown. Every click goes through the real widget IDs.
TEST_F(RoleFixture, PrivilegesClicksSendAndPublicDoesNot) {
    test::TestAgent server;
    agent->port = server.port();
    server.on_preset("role-privs", {200, "OK", envelope("[]")});
    Role& analyst = role(16388);
    // The starting database, which the three request bodies below repeat, as opposed to the "velk"
    // database in the connection of the role-info request.
    EXPECT_EQ(analyst.role_privileges.dbname, "postgres");
    test::GuiHarness gui;
    const info_rows::Language& lang = info_rows::english();
    auto tabs = [&] {
        ui::Window w("##w");
        role_tabs(analyst.tab, analyst.role_privileges, lang);
    };
    gui.frame(tabs);
    const ImGuiID privs_tab = test::GuiHarness::id_in("##w", {"privileges", "Privileges"});
    // The tab is already open after the first click, yet each further click must send again, so
    // three clicks give three equal requests.
    for (int i = 0; i < 3; ++i) gui.activate(privs_tab, tabs);
    ASSERT_TRUE(server.wait_for_requests(3));
    EXPECT_EQ(analyst.tab, RoleTab::Privileges);
    for (const auto& r : server.requests())
        EXPECT_EQ(r.body, R"({"name":"role-privs","conn_str":{"host":"127.0.0.1","port":5432,"dbname":"postgres",)"
                          R"("user":"velk"},"params":{"rolename":"analyst","recursive":false},"ticket":"T"})");
    // Going back to Info through role_tabs sends nothing itself, so the count stays at three.
    gui.activate(test::GuiHarness::id_in("##w", {"info", "Info"}), tabs);
    EXPECT_EQ(analyst.tab, RoleTab::Info);
    EXPECT_EQ(server.request_count(), 3u);

    // The side panel: database, role, "Recursive" send; "Public" does not.
    server.clear_requests();
    std::string text;
    auto side = [&] {
        ImGui::SetNextWindowSize({600, 700});
        ui::Window w("##w");
        text = test::capture_text([&] {
            privileges::privileges_database_list(analyst.db_list, analyst.all_dbs, analyst.role_privileges, lang);
            privileges::privilege_tree_view(analyst, lang);
        });
    };
    gui.frames(2, side);
    EXPECT_NE(text.find("pg_monitor"), std::string::npos) << text;
    ImGuiWindow* list = child("##privileges_databases");
    ImGuiWindow* roles_area = child("##privileges_tree");
    ASSERT_TRUE(list && roles_area);
    // OID 16390 is "shop" in the fixture's database list. The click both changes the stored
    // database name and sends a request.
    gui.activate(under_oid(list->ID, 16390, "##name"), side);
    ASSERT_TRUE(server.wait_for_requests(1));
    EXPECT_EQ(analyst.role_privileges.dbname, "shop");
    {
        // analyst > reporting: the children of an open entry are pushed
        // under "priv_tree" inside the entry's OID scope.
        const int k = 16388;
        const ImGuiID seed = ImHashStr("priv_tree", 0, ImHashData(&k, sizeof k, roles_area->ID));
        gui.activate(under_oid(seed, 16387, "##name"), side);
    }
    ASSERT_TRUE(server.wait_for_requests(2));
    // The name and the OID have to move together: the request carries the name, while selected_oid
    // records which entry was picked.
    EXPECT_EQ(analyst.role_privileges.rolename, "reporting");
    EXPECT_EQ(analyst.role_privileges.selected_oid, 16387u);
    gui.activate(test::GuiHarness::id_in("##w", {"###recursive"}), side);
    ASSERT_TRUE(server.wait_for_requests(3));
    EXPECT_TRUE(analyst.role_privileges.recursive);
    // Public only decides which of the rows already received are kept, so there is nothing to
    // fetch. The extra frames give an unwanted request the chance to appear before the count is
    // checked.
    gui.activate(test::GuiHarness::id_in("##w", {"###public"}), side);
    gui.frames(2, side);
    EXPECT_TRUE(analyst.role_privileges.show_public);
    EXPECT_EQ(server.request_count(), 3u);
    const auto sent = server.requests();
    // Searches all recorded bodies, so the checks do not depend on the order in which the requests
    // reached the server.
    auto has = [&](std::string_view part) {
        return std::ranges::any_of(sent, [&](const test::RecordedRequest& r) { return r.body.find(part) != std::string::npos; });
    };
    EXPECT_TRUE(has(R"("dbname":"shop")"));
    EXPECT_TRUE(has(R"("params":{"rolename":"reporting","recursive":false})"));
    EXPECT_TRUE(has(R"("params":{"rolename":"reporting","recursive":true})"));
}

// The side panel's databases in both styles: the role's own ("shop", the
// second row) emphasised, apart from the others' body text ("postgres").
TEST_F(RoleFixture, TheRolesOwnDatabasesStandOutInBothStyles) {
    Role& analyst = role(16388);
    // Leaves "shop" as the role's single own database, so "postgres" has to be drawn as somebody
    // else's.
    analyst.db_list = {OidField{16390}};
    test::GuiHarness gui;
    for (const auto& style : test::both_styles()) {
        SCOPED_TRACE(style.first);
        // The whole style is replaced before the frames are drawn, so the glyphs and the colours
        // read back below come from the same style.
        ImGui::GetStyle() = style.second;
        gui.frames(2, [&] {
            ImGui::SetNextWindowSize({600, 400});
            ui::Window w("##w");
            privileges::privileges_database_list(analyst.db_list, analyst.all_dbs, analyst.role_privileges,
                                                 info_rows::english());
        });
        ImGuiWindow* list = child("##privileges_databases");
        ASSERT_NE(list, nullptr);
        const ImU32 body = ImGui::GetColorU32(ImGuiCol_Text);
        const ImU32 under = ImGui::GetColorU32(ImGuiCol_WindowBg);
        // The glyphs of each colour, by where they stand: the rows are one line each.
        const ImU32 strong = ui::strong_text_colour();
        // Y grows downwards, so the lowest body glyph has the largest y and the highest emphasised
        // glyph the smallest. The starting values lie far outside the window on the wrong side: if
        // a colour is never drawn, its assertion below fails instead of passing on an empty
        // search.
        float body_low = -1e9f, strong_high = 1e9f;
        // A child window has its own draw list, so these vertices are the list's alone and hold
        // nothing from the parent window.
        for (const ImDrawVert& v : list->DrawList->VtxBuffer) {
            if (v.col == body) body_low = std::max(body_low, v.pos.y);
            if (v.col == strong) strong_high = std::min(strong_high, v.pos.y);
        }
        ASSERT_GT(body_low, list->Pos.y) << "another role's database in body text";
        ASSERT_LT(strong_high, list->Pos.y + list->Size.y) << "the own database emphasised";
        // "postgres" is the first row and "shop" the second. A single body-coloured glyph in the
        // "shop" row would push body_low below strong_high and fail this.
        EXPECT_LE(body_low, strong_high) << "body text above, emphasis below: each row one colour";
        const test::Seen seen_strong = test::seen(strong, under);
        EXPECT_GE(test::apart(seen_strong, test::seen(body, under)), test::kSeenApart) << "apart from the body text";
        EXPECT_GE(test::contrast(seen_strong, test::seen(under, under)), test::kLegible) << "and legible";
    }
}

// Follows two rows from the reply to the table: row 0 is granted to PUBLIC on a database, row 1 to
// analyst on a table with a Cyrillic name. The expected results are indexes into p.list.
TEST_F(RoleFixture, RowsAreNamedOnceAndFilteredWithPublicAndAnyCase) {
    Role& analyst = role(16388);
    RolePrivileges& p = analyst.role_privileges;
    p.promise_privileges = answered(
        "role-privs",
        http_reply(200, envelope(R"([{"grantee":0,"schema":"","obj_type":"database","obj_name":"shop","owner":6171,)"
                                 R"("privs":"CONNECT, TEMPORARY","grantor":6171},)"
                                 R"({"grantee":16388,"schema":"sales","obj_type":"table","obj_name":"Заказы","owner":16387,)"
                                 R"("privs":"SELECT","grantor":99}])")));
    ASSERT_EQ(privileges::poll_privileges(p).state, State::Decoded);
    ASSERT_EQ(p.list.size(), 2u);
    // Grantee 0 is no role but PUBLIC, so it gets a fixed name, and 6171 is looked up among the
    // roles. Grantor 99 is not in the role list and falls back to its number as text.
    EXPECT_EQ(p.list[0].grantee_name, "public");
    EXPECT_EQ(p.list[0].owner_name, "pg_database_owner");
    EXPECT_EQ(p.list[1].grantee_name, "analyst");
    EXPECT_EQ(p.list[1].grantor_name, "99");

    auto kept = [&] {
        const auto k = privileges::kept_rows(p);
        return std::vector<std::uint32_t>(k.begin(), k.end());
    };
    using Rows = std::vector<std::uint32_t>;
    EXPECT_EQ(kept(), (Rows{1})) << "PUBLIC rows only with Public on";
    p.show_public = true;
    EXPECT_EQ(kept(), (Rows{0, 1}));
    const struct {
        // Index into filters.texts(). By the cases below, 0 is the grantee, 3 the object name, 4
        // the owner and 5 the privileges. "6171" in column 4 finds nothing, since the filter
        // compares the shown name and not the OID, and an empty filter keeps both rows.
        std::size_t column;
        std::string filter;
        Rows rows;
    } cases[] = {
        {5, "conn", {0}}, {5, "sel", {1}}, {0, "PUB", {0}}, {4, "pg_data", {0}}, {3, "ЗАКАЗ", {1}},
        {3, "заказы", {1}}, {4, "6171", {}}, {1, "", {0, 1}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.filter);
        // Clears the filter of the case before; otherwise the filters would add up and narrow the
        // later results.
        p.filters = Privilege{};
        *p.filters.texts()[c.column] = c.filter;
        EXPECT_EQ(kept(), c.rows);
        // The single-row test must agree with the kept list for each row. That holds only because
        // Public is on here: kept_rows also drops PUBLIC rows, while privileges_row_matches sees
        // just the row and the filters.
        for (std::uint32_t r = 0; r < p.list.size(); ++r)
            EXPECT_EQ(privileges::privileges_row_matches(p.list[r], p.filters),
                      std::ranges::find(c.rows, r) != c.rows.end());
    }
    // Two filters at once.
    p.filters = Privilege{};
    p.filters.privs = "t";
    p.filters.obj_type = "data";
    // Both filters must hold. "t" occurs in "CONNECT, TEMPORARY" and in "SELECT", but "data" is
    // found in "database" and not in "table", so row 0 alone remains.
    EXPECT_EQ(kept(), (Rows{0}));
    p.show_public = false;
    EXPECT_EQ(kept(), (Rows{})) << "a flip of Public alone finds the rows again";

    // The table: rows and button drawn; a bad reply hides them until the next request.
    p.filters = Privilege{};
    // Row 0 is a PUBLIC row and the last step switched Public off, so without this the table would
    // not show the privileges looked for below.
    p.show_public = true;
    test::GuiHarness gui;
    std::string text;
    auto draw = [&] {
        ImGui::SetNextWindowSize({1200, 600});
        ui::Window w("##w");
        text = test::capture_text(
            [&] { privileges::show_privileges(p, OwnRole{"analyst", 16388}, tree, analyst.all_users_and_roles, info_rows::english()); });
    };
    gui.frames(2, draw);
    EXPECT_NE(text.find("CONNECT, TEMPORARY"), std::string::npos) << text;
    EXPECT_NE(text.find("Clear Filters"), std::string::npos) << text;
    for (const char* bad : {R"([{"grantee":"16388","schema":"","obj_type":"","obj_name":"","owner":1,"privs":"","grantor":1}])",
                            R"([{"grantee":1,"schema":"","obj_type":"","obj_name":"","owner":1,"privileges":"","grantor":1}])"}) {
        SCOPED_TRACE(bad);
        // The frame itself polls this reply. The failure is stored in p.error, and as long as it
        // is set the table is not drawn, though p.list still holds its two rows.
        p.promise_privileges = answered("role-privs", http_reply(200, envelope(bad)));
        gui.frames(2, draw);
        EXPECT_EQ(text.find("CONNECT"), std::string::npos) << "the icon alone: " << text;
        EXPECT_EQ(p.list.size(), 2u) << "the old rows are kept for the next good reply";
        EXPECT_TRUE(p.error);
        EXPECT_EQ(agent->ticket, "T");
        // Clears the kept failure so the second bad reply is judged by itself and not hidden
        // behind the first.
        p.error.reset();
    }
    p.promise_privileges = answered("role-privs", http_reply(200, "\xff"));
    EXPECT_EQ(privileges::poll_privileges(p).detail, "reply body is not valid UTF-8");
    // The request was used up by the poll before, so this state comes from the error that poll
    // left behind.
    EXPECT_EQ(privileges::poll_privileges(p).state, State::Failed);
}

// Covers the membership tree, the list of users, and then roles that contain each other, where a
// plain recursive walk would not end.
TEST_F(RoleFixture, MembershipTreeListsAndCycles) {
    test::TestAgent server;
    agent->port = server.port();
    // Any preset gets an empty answer, so a request sent by mistake would be counted and not just
    // fail.
    server.on_other({200, "OK", envelope("[]")});
    Role& monitor = role(3373);
    test::GuiHarness gui;
    std::string text;
    auto tree_view = [&](Role& r) {
        return [&] {
            ImGui::SetNextWindowSize({600, 700});
            ui::Window w("##w");
            text = test::capture_text([&] { privileges::privilege_tree_view(r, info_rows::english()); });
        };
    };
    gui.frames(2, tree_view(monitor));
    for (const char* name : {"pg_read_all_settings", "pg_read_all_stats", "pg_stat_scan_tables"})
        EXPECT_NE(text.find(name), std::string::npos) << text;

    // The lists name their roles, OIDs and stored comments, and send nothing.
    auto users = std::dynamic_pointer_cast<RolesTotal>(
        *std::ranges::find_if(inst->children(), [](const NodeRef& c) { return c->id().ty == NodeType::User; }));
    ASSERT_TRUE(users);
    // Starts an edit of the comment without saving it. The list must go on showing "reads", the
    // stored text, not the edited one.
    role(16388).header_mut().info.start_edit();
    role(16388).header_mut().info.edit().comment = "edited";
    auto list = [&] {
        ImGui::SetNextWindowSize({600, 700});
        ui::Window w("##w");
        text = test::capture_text([&] {
            users->show_header(tree, info_rows::english());
            users->show(tree, info_rows::english());
        });
    };
    gui.frames(2, list);
    EXPECT_NE(text.find("| Name | OID | Comment |"), std::string::npos) << text;
    EXPECT_NE(text.find("| | 16388 | reads |"), std::string::npos) << "link, OID, stored comment: " << text;
    EXPECT_EQ(server.request_count(), 0u);

    // A in B in A, and a role in itself: expanding and drawing end.
    roles(R"([{"oid":1,"rolname":"a","memberof":[2,1]},{"oid":2,"rolname":"b","memberof":[1]}])");
    Role& a = role(1);
    // Membership here is a > b > a and also a > a. The walk must notice roles it has already
    // visited, sending for OIDs 1 and 2 once each and then stopping.
    a.expand_all();
    ASSERT_TRUE(server.wait_for_requests(2));
    gui.frames(2, tree_view(a));
    EXPECT_NE(text.find("b"), std::string::npos) << text;
    // The role reached through the cycle is opened as well, so the guard against repeats did not
    // cut the walk off before its first visit.
    EXPECT_TRUE(role(2).header().opened);
    std::size_t infos = 0;
    // Only role-info is counted, so another preset sent along the way would not blur the count per
    // role.
    for (const auto& r : server.requests()) infos += r.preset == "role-info";
    EXPECT_EQ(infos, 2u) << "each role once per walk";
}

}  // namespace
}  // namespace velk::tree::instance::role
