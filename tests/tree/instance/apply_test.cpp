// Applying db-list and role-list replies to an instance.
#include "tree/instance/database/database.h"
#include "tree/instance/database/schemas/schemas_node.h"
#include "tree/instance/instance.h"
#include "tree/instance/role/role.h"

#include "json/reader.h"
#include "tree/tree_test_support.h"

#include <gtest/gtest.h>

namespace velk::tree::instance {
namespace {

using testing::answered;
using testing::envelope;
using testing::http_reply;

// Feeds an Instance replies that are already answered, so one poll_tree applies them without a
// server or a wait. A request whose list was applied is cleared; one that failed stays in place
// with its error. The initializer of inst reads agent, so agent has to come first.
struct Apply : ::testing::Test {
    agent::AgentHandle agent = std::make_shared<agent::Agent>();
    std::shared_ptr<Instance> inst = std::make_shared<Instance>(
        NodeHeader({7, 0, 7, NodeType::Instance}, "i", "", net::make_address(), agent),
        InstanceInfo{"", "", "", 5432, InstanceRole::Leader, false}, NodeWeak(), NodeWeak());

    // Wraps the list in a successful reply. A test that expects a failure has to set db_request
    // itself, since this helper offers no way to change the status or the envelope.
    void dbs(std::string output) {
        inst->db_request = answered("db-list", http_reply(200, envelope(output)));
        inst->poll_tree();
    }
    void roles(std::string output) {
        inst->role_request = answered("role-list", http_reply(200, envelope(output)));
        inst->poll_tree();
    }
    std::vector<std::string> names(const NodeList& list) {
        std::vector<std::string> out;
        for (const auto& n : list) out.push_back(n->name());
        return out;
    }
};

TEST_F(Apply, IndexesAreMadeOnceWhenFirstReachedAndLinksSeeThem) {
    // made() only looks and creates nothing, so it has to be asked before any other access: taking
    // a link, get() or a dereference would make the index.
    EXPECT_EQ(inst->db_map.made(), nullptr) << "an instance that never loads its lists makes no index";
    EXPECT_EQ(inst->role_maps.made(), nullptr);
    const DatabaseMapLink dbs_link = inst->db_map;
    const RoleMapsLink roles_link = inst->role_maps;
    ASSERT_NE(inst->db_map.made(), nullptr) << "handing out a link makes the index";
    EXPECT_EQ(inst->db_map.get(), inst->db_map.made());
    EXPECT_EQ(dbs_link.lock(), inst->db_map) << "every access gives the same cell";
    dbs(R"([{"oid":10,"name":"a"}])");
    roles(R"([{"oid":1,"rolname":"r","rolcanlogin":true}])");
    ASSERT_TRUE(dbs_link.lock());
    EXPECT_EQ(dbs_link.lock()->size(), 1u) << "a link taken before the list sees it";
    ASSERT_TRUE(roles_link.lock());
    // The role can log in, so it lands in users; the sum is 1 whichever map holds it.
    EXPECT_EQ(roles_link.lock()->users.size() + roles_link.lock()->roles.size(), 1u);
    EXPECT_EQ(inst->sql->databases.lock(), inst->db_map) << "the console borrows the same index";
    EXPECT_EQ(inst->sql->users.lock(), inst->role_maps);
    // The links taken above are weak, so once the instance goes they find nothing.
    inst.reset();
    EXPECT_FALSE(dbs_link.lock()) << "the instance held the only strong handle";
    EXPECT_FALSE(roles_link.lock());
}

TEST_F(Apply, KeepsNodesByOidAndRebuildsTheMaps) {
    // Oid 20 comes twice. The second row wins, so one node named b2 remains, and a with oid 10 is
    // listed before it although its row came later.
    dbs(R"([{"oid":20,"name":"b"},{"oid":10,"name":"a"},{"oid":20,"name":"b2"}])");
    ASSERT_FALSE(inst->db_request);
    EXPECT_EQ(names(inst->children()), (std::vector<std::string>{"Databases"}));
    const NodeRef total = inst->children()[0];
    EXPECT_EQ(names(total->children()), (std::vector<std::string>{"a", "b2"})) << "one node per oid, the later row";
    const DatabaseRef a = inst->db_map->at(10);
    EXPECT_EQ(a->children()[0]->name(), "Schemas");

    // The link and the raw pointer are taken before the next lists, so comparing them afterwards
    // proves that the indexes were refilled and not replaced.
    const DatabaseMapLink link = inst->db_map;
    const RoleMaps* role_maps = inst->role_maps.get();
    roles(R"([{"oid":1,"rolname":"r"}])");
    // Oid 10 comes back under a new name and oid 20 is missing. The node is matched by oid, so it
    // survives the rename, and the new name has to reach the several places below that carry their
    // own dbname.
    dbs(R"([{"oid":10,"name":"a_renamed"}])");
    EXPECT_EQ(link.lock(), inst->db_map) << "the index is rebuilt in place; borrowers keep seeing it";
    EXPECT_EQ(inst->role_maps.get(), role_maps);
    EXPECT_EQ(inst->children()[0], total) << "Databases is kept";
    EXPECT_EQ(inst->db_map->at(10), a) << "the same node";
    EXPECT_EQ(inst->db_map->size(), 1u) << "a dropped database leaves the map";
    EXPECT_EQ(a->conn_str.dbname, "a_renamed");
    EXPECT_EQ(a->profiling.conn_str.dbname, "a_renamed") << "the profiled queries follow the rename";
    EXPECT_EQ(a->profiling.state->conn_str.dbname, "a_renamed") << "and so do their dumps";
    EXPECT_EQ(a->sessions.conn_str.dbname, "a_renamed") << "the sessions list and its actions follow it too";
    EXPECT_EQ(static_cast<database::schemas::Schemas&>(*a->children()[0]).db_name, "a_renamed");
}

// The instance console's database and user after the lists are applied
// again: what the operator chose stays while the list still holds it.
TEST_F(Apply, TheConsoleKeepsAChosenDatabaseAndUserTheListsStillHold) {
    // An empty chosen name means that the console's name is cleared before the refresh, as if
    // nothing had been picked.
    struct Case {
        const char* what;
        std::string chosen_db, chosen_user;  // set in the chooser before the refresh
        std::string second_dbs, second_roles;
        std::string db, user;  // the console's names after it
    };
    const std::string dbs1 = R"([{"oid":10,"name":"a"},{"oid":20,"name":"b"}])";
    const std::string roles1 =
        R"([{"oid":1,"rolname":"u1","rolcanlogin":true},{"oid":2,"rolname":"u2","rolcanlogin":true}])";
    // A choice is matched by name, not by oid: when b becomes b2 under oid 20, the console falls
    // back to a, the lowest oid. For users only login roles count, so u2 without login gives way
    // to u1 while the database b stays.
    const std::vector<Case> cases{
        {"kept", "b", "u2", dbs1, roles1, "b", "u2"},
        {"nothing chosen: the lowest oids", "", "", dbs1, roles1, "a", "u1"},
        {"both vanished", "b", "u2", R"([{"oid":10,"name":"a"}])",
         R"([{"oid":1,"rolname":"u1","rolcanlogin":true}])", "a", "u1"},
        {"renamed away", "b", "u2", R"([{"oid":10,"name":"a"},{"oid":20,"name":"b2"}])",
         R"([{"oid":1,"rolname":"u1","rolcanlogin":true},{"oid":2,"rolname":"u2x","rolcanlogin":true}])", "a",
         "u1"},
        {"the user can no longer log in", "b", "u2", dbs1,
         R"([{"oid":1,"rolname":"u1","rolcanlogin":true},{"oid":2,"rolname":"u2","rolcanlogin":false}])", "b",
         "u1"},
        {"lists emptied", "b", "u2", "[]", "[]", "", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A new instance for each case keeps the names chosen in one case from reaching the next.
        inst = std::make_shared<Instance>(
            NodeHeader({7, 0, 7, NodeType::Instance}, "i", "", net::make_address(), agent),
            InstanceInfo{"", "", "", 5432, InstanceRole::Leader, false}, NodeWeak(), NodeWeak());
        dbs(dbs1);
        roles(roles1);
        // The first lists fill empty names from the lowest oids: 10 is a, and 1 is u1.
        EXPECT_EQ(inst->sql->database, "a");
        EXPECT_EQ(inst->sql->user, "u1");
        if (!c.chosen_db.empty()) inst->sql->database = c.chosen_db;
        if (!c.chosen_user.empty()) inst->sql->user = c.chosen_user;
        // The first lists have already filled in a and u1, so a case without a choice has to clear
        // them again.
        if (c.chosen_db.empty()) inst->sql->database.clear();
        if (c.chosen_user.empty()) inst->sql->user.clear();
        // A refresh sends both lists; the databases are applied first.
        dbs(c.second_dbs);
        roles(c.second_roles);
        EXPECT_EQ(inst->sql->database, c.db);
        EXPECT_EQ(inst->sql->user, c.user);
    }
}

TEST_F(Apply, RolesMoveBetweenUsersAndRolesAndCyclesAreCut) {
    // Role 1 can log in and goes to Users, role 2 cannot and goes to Roles. Each is a member of
    // the other, which closes a cycle through two lists.
    roles(R"([{"oid":1,"rolname":"u","rolcanlogin":true,"memberof":[2]},{"oid":2,"rolname":"g","memberof":[1]}])");
    ASSERT_FALSE(inst->role_request);
    EXPECT_EQ(names(inst->children()), (std::vector<std::string>{"Roles", "Users"}));
    RoleRef u = inst->role_maps->users.at(1);
    EXPECT_EQ(u->children()[0], inst->role_maps->roles.at(2));
    // An oid that is nowhere in the tree forces a full walk, so this returns only because the walk
    // does not follow memberships.
    EXPECT_FALSE(inst->contains({99, 0, 0, NodeType::Role})) << "the cycle does not hang the walk";
    inst->expand_all();
    // The expansion sent the instance's loads for real; a failure of those
    // would hold the lists below back, whenever it happens to arrive.
    inst->db_request.reset();
    inst->space_request.reset();

    // Role 1 loses its login right and role 2 is gone. The node object stays the same while its
    // map and the kind in its id change.
    roles(R"([{"oid":1,"rolname":"u","rolcanlogin":false}])");
    EXPECT_EQ(inst->role_maps->roles.at(1), u) << "kept, moved to Roles";
    EXPECT_EQ(u->id().ty, NodeType::Role);
    EXPECT_TRUE(inst->role_maps->users.empty());

    // The rows come as 5, then 3, so taking the first row would give z; the lowest oid gives low.
    dbs(R"([{"oid":5,"name":"z"},{"oid":3,"name":"low"}])");
    EXPECT_EQ(u->role_privileges.dbname, "low") << "an empty privileges database takes the lowest oid";
    const std::weak_ptr<role::Role> weak = u;
    // The test's own handle has to go, or it would keep the role alive and the check at the end
    // would fail whatever the instance does.
    u.reset();
    // Roles 1 and 4 hold each other through their children. Shared pointers in a cycle do not free
    // themselves, so destroying the instance has to break it.
    roles(R"([{"oid":1,"rolname":"u","memberof":[4]},{"oid":4,"rolname":"v","memberof":[1]}])");
    // The instance goes: the cycle between its roles must not keep them.
    inst.reset();
    EXPECT_TRUE(weak.expired());
}

// Every role of a list, login role or not, new or kept, is a member of the
// nodes its row names, looked up in "users", then in "roles", in row order,
// with unknown oids left out.
TEST_F(Apply, EveryRoleIsAMemberOfWhatItsRowNames) {
    // The first list covers a role that names itself (3), one that names the same role twice (4)
    // and an unknown oid (9). Only the unknown one is left out, so role 4 has b as a child twice.
    const std::string lists[] = {
        R"([{"oid":1,"rolname":"a","rolcanlogin":true,"memberof":[2,3]},{"oid":2,"rolname":"b","memberof":[1,9,3]},)"
        R"({"oid":3,"rolname":"c","memberof":[3]},{"oid":4,"rolname":"d","rolcanlogin":true,"memberof":[2,2]}])",
        // Kept, with other memberships, a login role that is none any more,
        // and a new one.
        R"([{"oid":1,"rolname":"a","rolcanlogin":true,"memberof":[3]},{"oid":2,"rolname":"b","memberof":[4,1]},)"
        R"({"oid":3,"rolname":"c","rolcanlogin":true,"memberof":[]},{"oid":4,"rolname":"d","memberof":[5]},)"
        R"({"oid":5,"rolname":"e","memberof":[1,2,3,4]}])",
    };
    for (const std::string& list : lists) {
        roles(list);
        ASSERT_FALSE(inst->role_request);
        const RoleMaps& maps = *inst->role_maps;
        for (const auto* map : {&maps.users, &maps.roles}) {
            for (const auto& [oid, r] : *map) {
                // The expected children are worked out from the finished maps. This catches a
                // membership that was resolved too early, such as one naming a role further down
                // the list or one that has just moved between the maps.
                NodeList want;
                for (const std::uint64_t of : r->member_of) {
                    if (auto u = maps.users.find(of); u != maps.users.end())
                        want.push_back(u->second);
                    else if (auto g = maps.roles.find(of); g != maps.roles.end())
                        want.push_back(g->second);
                }
                EXPECT_EQ(r->children(), want) << r->name();
            }
        }
    }
}

// A list applied again keeps the role nodes; each one's memberships are the
// ones its new row names, whatever they were before.
TEST_F(Apply, KeptRolesTakeTheMembershipsOfTheirNewRow) {
    const std::string others = R"({"oid":2,"rolname":"a"},{"oid":3,"rolname":"b"},{"oid":4,"rolname":"c"})";
    // Reads the memberships of role 1 from users, and at() throws if it is not there, so the lists
    // used with it have to keep that role's login right.
    const auto member_oids = [&] {
        std::vector<std::uint64_t> out;
        for (const NodeRef& of : inst->role_maps->users.at(1)->children()) out.push_back(of->oid());
        return out;
    };
    struct Step {
        std::string memberof;
        std::vector<std::uint64_t> expected;
    };
    // The steps run on one node, each starting from the memberships the step before it left. Going
    // from [2,3] to [2,4] keeps the count, and from [2,4] to [4,2] keeps the set, so comparing
    // only sizes or members would miss a change.
    const Step steps[] = {
        {"[2,3]", {2, 3}},
        {"[2,3]", {2, 3}},     // the same again
        {"[2,4]", {2, 4}},     // as many, one other
        {"[4,2]", {4, 2}},     // the order of the row
        {"[4,2,3]", {4, 2, 3}},
        {"[4]", {4}},          // fewer
        {"[9,4]", {4}},        // an oid the list lacks is left out
        {"[]", {}},
    };
    for (const Step& step : steps) {
        roles(R"([{"oid":1,"rolname":"u","rolcanlogin":true,"memberof":)" + step.memberof + "}," + others + "]");
        EXPECT_EQ(member_oids(), step.expected) << step.memberof;
    }
    // Role 1 names 3 in both lists, but the second list has no row for 3. The old child must be
    // let go although the row of role 1 did not change.
    roles(R"([{"oid":1,"rolname":"u","rolcanlogin":true,"memberof":[3]},{"oid":3,"rolname":"b"}])");
    // A weak handle watches the node without keeping it alive, so expiring means that neither the
    // maps nor the children of role 1 hold it.
    const std::weak_ptr<role::Role> gone = inst->role_maps->roles.at(3);
    roles(R"([{"oid":1,"rolname":"u","rolcanlogin":true,"memberof":[3]},{"oid":5,"rolname":"b"}])");
    EXPECT_TRUE(member_oids().empty()) << "a role that is gone is no membership";
    EXPECT_TRUE(gone.expired()) << "and nothing keeps it";
}

// A role list reads each row into the list's own storage; every node it
// makes holds what the reader of a single role record reads from that row,
// and a row that does not read fails the list with that reader's error.
TEST_F(Apply, RoleListRowsReadAsASingleRoleRecordDoes) {
    // The rows mix two spellings of the same fields, such as memberof and member_of, with nulls
    // and values of the wrong type. Even the "wrong forms" row has to read: a string for memberof
    // or a number for valid_until does not fail it.
    const std::vector<std::string> rows = {
        R"({"oid":1,"rolname":"plain"})",
        R"({"oid":2,"name":"full","comment":"c","custom_info":{"k":[1]},"memberof":[1,9],"rolcanlogin":true,)"
        R"("rolconnlimit":-1,"rolsuper":true,"rolinherit":true,"rolcreaterole":true,"rolcreatedb":true,)"
        R"("rolreplication":true,"rolbypassrls":true,"rolvaliduntil":"2030-01-01"})",
        R"({"oid":3,"rolname":"own names","description":"d","member_of":[2],"can_login":false,"conn_limit":5,)"
        R"("valid_until":null,"db_list":[{"oid":16384},{"x":1}],"special_settings":[{"db_oid":16384,)"
        R"("set_config":["work_mem=1MB",7]},[null,3,["a=b"]]]})",
        R"({"oid":4,"rolname":"wrong forms","memberof":"x","db_list":{},"special_settings":3,"valid_until":5})",
        R"({"oid":5,"rolname":"nulls","comment":null,"custom_info":null,"memberof":null,"db_list":null})",
    };
    std::string list = "[";
    // The list starts as "[" alone, so a size above 1 means that a row is already in and a comma
    // is due.
    for (const std::string& row : rows) list += (list.size() > 1 ? "," : "") + row;
    roles(list + "]");
    ASSERT_FALSE(inst->role_request) << (inst->role_request->error ? *inst->role_request->error : "");
    for (const std::string& row : rows) {
        auto doc = json::Document::parse(row);
        ASSERT_TRUE(doc) << row;
        auto plain = role::read_role(doc->root());
        ASSERT_TRUE(plain) << row;
        const role::Role& want = **plain;
        const auto& maps = *inst->role_maps;
        // The login right of the single record decides which map must hold the node, so a row
        // filed in the wrong map fails here.
        const auto where = want.can_login ? &maps.users : &maps.roles;
        ASSERT_TRUE(where->contains(want.oid())) << row;
        const role::Role& got = *where->at(want.oid());
        EXPECT_EQ(got.header().info.stored(), want.header().info.stored()) << row;
        // Memberships are compared as the oids that were read, not as children: a role read on its
        // own has no other roles to link to.
        EXPECT_EQ(got.member_of, want.member_of) << row;
        EXPECT_EQ(got.valid_until, want.valid_until) << row;
        EXPECT_EQ(got.special_settings, want.special_settings) << row;
        EXPECT_EQ(got.db_list, want.db_list) << row;
        EXPECT_EQ(got.conn_limit, want.conn_limit) << row;
        // The flags are packed in the same order on both sides; a flag added to one list has to be
        // added at the same place in the other.
        EXPECT_EQ((std::vector<bool>{got.can_login, got.bypass_rls, got.create_db, got.create_role, got.inherit,
                                     got.replication, got.is_super}),
                  (std::vector<bool>{want.can_login, want.bypass_rls, want.create_db, want.create_role, want.inherit,
                                     want.replication, want.is_super}))
            << row;
    }

    const std::vector<NodeRef> before = inst->children();
    // Unlike the wrong forms above, these fail the row: a string for a flag, no name, a number in
    // place of the record, and two spellings of one field at once.
    for (const std::string bad : {R"({"oid":6,"rolname":"x","rolcanlogin":"yes"})", R"({"oid":6})", R"(7)",
                                  R"({"oid":6,"rolname":"x","memberof":[],"member_of":[]})"}) {
        auto doc = json::Document::parse(bad);
        ASSERT_TRUE(doc);
        const auto plain = role::read_role_row(doc->root());
        ASSERT_FALSE(plain) << bad;
        // A good row comes before the bad one, so the test would notice a list that was applied up
        // to the point where it failed.
        inst->role_request = answered("role-list", http_reply(200, envelope("[" + rows[0] + "," + bad + "]")));
        inst->poll_tree();
        ASSERT_TRUE(inst->role_request && inst->role_request->error) << bad;
        EXPECT_EQ(*inst->role_request->error, plain.error().text) << bad;
        EXPECT_EQ(inst->children(), before) << "the tree keeps its children: " << bad;
        inst->role_request.reset();
    }
}

// A kept role is renamed when the name it shows changes across the apply:
// its privileges state then names it anew (and lists it when it is the role
// listed); an edit in progress keeps the shown name.
TEST_F(Apply, KeptRolesFollowARenameOfTheNameTheyShow) {
    // lists_itself tells whether the privileges state is listing this role or another one; only in
    // the first case does a rename reach rolename.
    struct Case {
        const char* what;
        std::string edit;  // started before the list comes again, when set
        std::string next;  // the name in the new row
        bool lists_itself;
    };
    const Case cases[] = {
        {"the same name", "", "r", true},
        {"renamed", "", "r2", true},
        {"renamed, another role listed", "", "r2", false},
        {"renamed to the empty name", "", "", true},
        {"renamed under an edit", "edited", "r2", true},
        {"the same name under an edit", "edited", "r", true},
        {"renamed to the edit's name", "r2", "r2", true},
    };
    for (const Case& c : cases) {
        roles(R"([{"oid":1,"rolname":"r"}])");
        const RoleRef r = inst->role_maps->roles.at(1);
        // Setting a name starts an edit of the header, and from then on name() returns the edited
        // text instead of the stored name.
        if (!c.edit.empty()) r->header_mut().set_name(c.edit);
        role::RolePrivileges& p = r->role_privileges;
        // A marker no row contains: if it is still there after the list, the apply did not write
        // the field.
        p.role_name = p.rolename = "untouched";
        // Without this the state lists the role itself; oid 2 makes it list another one.
        if (!c.lists_itself) p.selected_oid = 2;
        const std::string shown_before = r->name();
        roles(R"([{"oid":1,"rolname":")" + c.next + R"("}])");
        ASSERT_EQ(inst->role_maps->roles.at(1), r) << c.what;
        // What counts is the shown name, not the stored one. With the edit "edited" and the new
        // row "r2", name() gives "edited" before and after, so both fields keep the marker. With
        // no edit, r becomes r2 and role_name follows.
        const bool renamed = r->name() != shown_before;
        EXPECT_EQ(p.role_name, renamed ? r->name() : "untouched") << c.what;
        EXPECT_EQ(p.rolename, renamed && c.lists_itself ? r->name() : "untouched") << c.what;
        // With the maps empty, the next case finds no role to keep and gets a new node, free of
        // the edit and the selected oid set here.
        inst->role_maps->roles.clear();
        inst->role_maps->users.clear();
    }
}

// Each walk stops at a role's memberships on its own: the space sum of the
// instance and the navigator's "collapse all but this" both run over a cycle.
TEST_F(Apply, SpaceSumAndCollapseStopAtMembershipsOfACycle) {
    roles(R"([{"oid":1,"rolname":"u","rolcanlogin":true,"memberof":[2]},{"oid":2,"rolname":"g","memberof":[1]}])");
    ASSERT_FALSE(inst->role_request);
    const RoleRef u = inst->role_maps->users.at(1), g = inst->role_maps->roles.at(2);
    ASSERT_EQ(u->children().front(), g);
    ASSERT_EQ(g->children().front(), u);
    // Different sizes make a double count visible: 5 and 7 give 12 only if each role is added
    // once.
    u->header_mut().space_chunk.size = 5;
    g->header_mut().space_chunk.size = 7;
    sum_space(inst->header_mut());
    EXPECT_EQ(inst->header().space_chunk.children_size, 12u) << "each role counted once, where it stands";

    for (const RoleRef& r : {u, g}) r->header_mut().opened = true;
    inst->header_mut().opened = true;
    // g stands directly under Roles, but it is also a child of u by membership. Only its place
    // under Roles counts as the path to it, so the instance stays open and u is closed.
    inst->collapse_except(g->id());
    EXPECT_TRUE(inst->header().opened) << "the path to the kept role stays open";
    EXPECT_FALSE(u->header().opened);
}

TEST_F(Apply, FailuresKeepTheChildren) {
    dbs(R"([{"oid":10,"name":"a"}])");
    // This handle is compared again after three failed replies in a row, so none of them may
    // rebuild the Databases node.
    const NodeRef total = inst->children()[0];
    // The reply itself reports success, but its output is no list of databases, so the error comes
    // from reading it.
    inst->db_request = answered("db-list", http_reply(200, "{\"result_code\":0,\"output\":\"x\"}"));
    inst->poll_tree();
    ASSERT_TRUE(inst->db_request && inst->db_request->error);
    // The bytes 0xff and 0xfe occur nowhere in valid UTF-8, so the body is refused before it is
    // read as JSON.
    inst->db_request = answered("db-list", http_reply(200, std::string("\xff\xfe", 2)));
    inst->poll_tree();
    EXPECT_EQ(inst->db_request->error, "reply body is not valid UTF-8");
    inst->db_request = answered("db-list", http_reply(500, "", ""));
    inst->poll_tree();
    // With an empty body there is no text to show, and the status code alone becomes the error.
    EXPECT_EQ(inst->db_request->error, "500");
    EXPECT_EQ(inst->children()[0], total);
    // The failures show up in the request's own error and add nothing to the agent's messages.
    EXPECT_TRUE(agent->messages.empty());
}

// The tab states are made on first use; one made before a settings record
// follows it, one made after takes it from the stored record.
TEST_F(Apply, TabStatesWaitForUseAndFollowTheSettings) {
    inst->poll_tree();
    // This has to run before any tab state is used, because reaching one creates it. The poll
    // above proves that polling alone makes none of them.
    EXPECT_FALSE(inst->status_view.made() || inst->config.made() || inst->hba.made() || inst->log.made() ||
                 inst->metrics.made() || inst->backup.made() || inst->space.made() || inst->cache.made() ||
                 inst->sql.made());
    // The dereference creates the panel before the settings arrive. Holding a reference lets the
    // test show that the settings were written into this same object.
    BackupPanel& early = *inst->backup;
    EXPECT_EQ(inst->backup.made(), &early);
    EXPECT_EQ(early.addr, inst->own_addr);
    inst->header_mut().info.stored_mut().custom_info =
        R"({"backups_dir":"/b","pgdata":"/p","port":5433,"role":"Replica","use_metrics":true})";
    inst->apply_custom_info();
    EXPECT_EQ(early.backups_dir, "/b");
    EXPECT_EQ(early.data_dir, "/p");
    EXPECT_EQ(&*inst->backup, &early) << "made once";
}

TEST_F(Apply, CustomInfoMovesThePortOrShowsItsError) {
    // No tab state has been used yet here, so the backup panel read below is made after the
    // settings were applied and takes its folders from the stored record.
    inst->header_mut().info.stored_mut().custom_info =
        R"({"backups_dir":"/b","pgdata":"/p","port":5433,"role":"Replica","use_metrics":true})";
    inst->apply_custom_info();
    EXPECT_EQ(inst->own_addr->port, 5433);
    EXPECT_EQ(inst->backup->backups_dir, "/b");
    EXPECT_EQ(inst->backup->data_dir, "/p");
    // The other fields are missing, so the record does not read. The port it does name, 1, is not
    // taken either: own_addr stays at 5433 and info_error is set.
    inst->header_mut().info.stored_mut().custom_info = R"({"port":1})";
    inst->apply_custom_info();
    EXPECT_EQ(inst->own_addr->port, 5433) << "nothing changes";
    EXPECT_TRUE(inst->info_error);
}

}  // namespace
}  // namespace velk::tree::instance
