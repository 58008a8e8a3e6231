// The consoles of an instance and of its databases: which cell, database
// and user they use, and a kept database's console after a rename.
#include "tree/instance/database/database.h"
#include "tree/instance/instance.h"

#include "tree/tree_test_support.h"

#include <gtest/gtest.h>

namespace velk::tree::instance {
namespace {

using testing::answered;
using testing::envelope;
using testing::http_reply;

// Four polls drive one instance: roles alone, then databases, then a rename, then empty lists.
// Roles go in a poll ahead of the databases so that a login role is already known when the
// database consoles are made.
TEST(InstanceConsole, TakesTheLowestOidDatabaseAndUserAndFollowsRenames) {
    auto agent = std::make_shared<agent::Agent>();
    Instance inst(NodeHeader({7, 0, 7, NodeType::Instance}, "i", "", net::make_address(), agent),
                  InstanceInfo{"", "", "", 5432, InstanceRole::Leader, false}, NodeWeak(), NodeWeak());
    EXPECT_EQ(inst.sql->addr, inst.own_addr) << "the instance's own cell";
    EXPECT_EQ(inst.sql->agent, agent);
    EXPECT_EQ(inst.sql->database, "");
    EXPECT_EQ(inst.sql->user, "");

    // The rows are out of oid order and the lowest oid, 5, belongs to a role without rolcanlogin.
    // Taking the first row would give zed and taking the lowest oid overall would give grp; only
    // the lowest oid among login roles, 20 against 30, gives amy.
    inst.role_request = answered("role-list", http_reply(200, envelope(R"([{"oid":30,"rolname":"zed","rolcanlogin":true},)"
                                                                       R"({"oid":5,"rolname":"grp"},)"
                                                                       R"({"oid":20,"rolname":"amy","rolcanlogin":true}])")));
    inst.poll_tree();
    // A database's console takes the login role known when the database comes.
    inst.db_request = answered("db-list", http_reply(200, envelope(R"([{"oid":900,"name":"sales"},{"oid":13,"name":"postgres"}])")));
    inst.poll_tree();
    // A request still set here would mean its reply was not taken, and the checks below would then
    // look at old state.
    ASSERT_FALSE(inst.db_request);
    ASSERT_FALSE(inst.role_request);
    // 13 is below 900, so postgres wins although the reply lists it second.
    EXPECT_EQ(inst.sql->database, "postgres");
    EXPECT_EQ(inst.sql->user, "amy") << "the login role of the lowest oid";

    // The reference is held across the next poll, so that the entry found under oid 900 can be
    // compared with this very object.
    const DatabaseRef sales = inst.db_map->at(900);
    EXPECT_EQ(sales->sql.addr, inst.own_addr);
    EXPECT_EQ(sales->sql.agent, agent);
    EXPECT_EQ(sales->sql.database, "sales");
    EXPECT_EQ(sales->sql.user, "amy");

    sales->sql.query = "select 1";
    // Oid 900 returns under a new name and oid 13 is gone. The instance's console was on postgres,
    // so it has to move to the one database left, under its new name.
    inst.db_request = answered("db-list", http_reply(200, envelope(R"([{"oid":900,"name":"sales_2026"}])")));
    inst.poll_tree();
    ASSERT_EQ(inst.db_map->at(900), sales);
    EXPECT_EQ(sales->sql.database, "sales_2026") << "a kept console follows the rename";
    EXPECT_EQ(sales->sql.query, "select 1") << "and keeps what was typed";
    EXPECT_EQ(inst.sql->database, "sales_2026");

    // With both lists empty there is nothing to pick, so the instance's console goes back to empty
    // strings instead of keeping names that are no longer listed.
    inst.db_request = answered("db-list", http_reply(200, envelope("[]")));
    inst.role_request = answered("role-list", http_reply(200, envelope("[]")));
    inst.poll_tree();
    EXPECT_EQ(inst.sql->database, "");
    EXPECT_EQ(inst.sql->user, "");
}

// Both polls apply "db-list" before "role-list": the databases come while
// no login role is known yet.
TEST(InstanceConsole, DatabaseConsolesTakeTheFirstUserWhenRolesComeAfterTheDatabases) {
    auto agent = std::make_shared<agent::Agent>();
    Instance inst(NodeHeader({7, 0, 7, NodeType::Instance}, "i", "", net::make_address(), agent),
                  InstanceInfo{"", "", "", 5432, InstanceRole::Leader, false}, NodeWeak(), NodeWeak());
    inst.db_request = answered("db-list", http_reply(200, envelope(R"([{"oid":900,"name":"sales"},{"oid":13,"name":"postgres"}])")));
    // Both replies wait before the single poll below, so the roles must also reach consoles made
    // earlier in that same poll.
    inst.role_request = answered("role-list", http_reply(200, envelope(R"([{"oid":30,"rolname":"zed","rolcanlogin":true},)"
                                                                       R"({"oid":5,"rolname":"grp"},)"
                                                                       R"({"oid":20,"rolname":"amy","rolcanlogin":true}])")));
    inst.poll_tree();
    ASSERT_FALSE(inst.db_request);
    ASSERT_FALSE(inst.role_request);
    const DatabaseRef sales = inst.db_map->at(900);
    const DatabaseRef postgres = inst.db_map->at(13);
    EXPECT_EQ(sales->sql.user, "amy");
    EXPECT_EQ(postgres->sql.user, "amy");

    // A user the operator chose survives the next refresh, even when a
    // login role of a lower oid appears.
    sales->sql.user = "zed";
    inst.db_request = answered("db-list", http_reply(200, envelope(R"([{"oid":900,"name":"sales"},{"oid":13,"name":"postgres"}])")));
    // All three roles can log in and bob's oid 10 is now the lowest, so a console that picked
    // afresh would switch to bob. zed and amy are still listed, which lets the existing choices
    // stand.
    inst.role_request = answered("role-list", http_reply(200, envelope(R"([{"oid":30,"rolname":"zed","rolcanlogin":true},)"
                                                                       R"({"oid":10,"rolname":"bob","rolcanlogin":true},)"
                                                                       R"({"oid":20,"rolname":"amy","rolcanlogin":true}])")));
    inst.poll_tree();
    ASSERT_EQ(inst.db_map->at(900), sales);
    EXPECT_EQ(sales->sql.user, "zed");
    EXPECT_EQ(postgres->sql.user, "amy");
    EXPECT_EQ(inst.sql->user, "amy") << "the instance console keeps its user while the list holds it";
}

}  // namespace
}  // namespace velk::tree::instance
