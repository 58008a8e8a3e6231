// The demo's database and role lists apply as a real server's would.
#include "tree/instance/database/database.h"
#include "tree/instance/instance.h"
#include "tree/instance/role/role.h"

#include "tree/tree_test_support.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

namespace velk::tree::instance {
namespace {

// Answers an Instance's requests with JSON files from the fixture directory and checks the tree
// that poll_tree() builds from them. The database and role replies are applied in one poll, the
// space reply in a second. demo() reads a file whole as bytes and gives an empty string when it
// can't be opened, so a missing fixture shows in a later check, not here.
std::string demo(const char* file) {
    std::ifstream in(std::string(VELK_FIXTURE_DIR) + "/demo/" + file, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

TEST(DemoLists, ApplyWithMemberships) {
    auto agent = std::make_shared<agent::Agent>();
    Instance inst(NodeHeader({7, 0, 7, NodeType::Instance}, "i", "", net::make_address(), agent),
                  InstanceInfo{"", "", "", 5432, InstanceRole::Leader, false}, NodeWeak(), NodeWeak());
    inst.db_request = testing::answered("db-list", testing::http_reply(200, demo("db-list.json")));
    inst.role_request = testing::answered("role-list", testing::http_reply(200, demo("role-list.json")));
    inst.poll_tree();
    // A request still set here would mean its reply was not taken, and the counts below would
    // describe the old state.
    ASSERT_FALSE(inst.db_request);
    ASSERT_FALSE(inst.role_request);
    EXPECT_EQ(inst.db_map->size(), 4u);
    EXPECT_EQ(inst.role_maps->users.size(), 4u);
    EXPECT_EQ(inst.role_maps->roles.size(), 6u);
    EXPECT_EQ(inst.role_maps->roles.at(3373)->children().size(), 3u);
    EXPECT_EQ(inst.role_maps->users.at(16392)->conn_limit, 5);
    EXPECT_EQ(inst.sql->database, "postgres");
    EXPECT_EQ(inst.sql->user, "postgres");

    // Sent after the lists, because the check looks up database 16384 in the map the first poll
    // filled.
    inst.space_request = testing::answered("inst-space", testing::http_reply(200, demo("inst-space.json")));
    inst.poll_tree();
    ASSERT_FALSE(inst.space_request);
    EXPECT_EQ(inst.db_map->at(16384)->header().space_chunk.detail, "fast_ssd");
    EXPECT_EQ(inst.space->tbs_chunk.children.size(), 4u);
    EXPECT_EQ(inst.header().space_chunk.children.size(), 2u);
}

}  // namespace
}  // namespace velk::tree::instance
