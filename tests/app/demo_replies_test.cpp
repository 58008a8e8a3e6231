// The demo's replies hang together as one set of servers' would: what one
// reply says of a database, a member or a time, another does not contradict.
// Each reply is read with the console's own decoder, as the demo servers
// would answer the console's request for it.
#include "json/reader.h"
#include "support/demo_servers.h"
#include "support/test_agent.h"
#include "tree/cluster/patroni/records.h"
#include "tree/instance/database/database.h"
#include "tree/instance/database/info.h"
#include "tree/instance/database/space/bloat/indexes/bloat_index.h"
#include "tree/instance/database/space/bloat/tables/bloat_table.h"
#include "tree/instance/instance.h"
#include "tree/instance/role/role.h"
#include "tree/parse/build.h"
#include "tree/parse/parse.h"
#include "tree/tree.h"

#include "tree/tree_test_support.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <ctime>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <ostream>
#include <set>
#include <string>
#include <vector>

namespace velk::tree::instance::database {
// The statistics as the Info tab reads them, for a failure's message.
void PrintTo(const DatabaseStats& s, std::ostream* out) {
    *out << "{owner " << s.owner << ", db_size " << s.db_size << ", stats_age " << s.stats_age.value_or("-")
         << ", cache_eff " << s.cache_eff.value_or("-") << ", commited " << s.commited.value_or("-") << ", conflicts "
         << s.conflicts << ", deadlocks " << s.deadlocks << ", temp_files " << s.temp_files << "}";
}
}  // namespace velk::tree::instance::database

namespace velk::app {
namespace {

namespace fs = std::filesystem;
using tree::NodeRef;
using tree::NodeType;
using tree::instance::Instance;
using tree::instance::database::Database;
using tree::instance::role::Role;
using tree::testing::answered;
using tree::testing::http_reply;

const std::string kDemo = std::string(VELK_FIXTURE_DIR) + "/demo";

struct DemoReplies : ::testing::Test {
    test::DemoAgentReplies replies{kDemo};
    agent::AgentHandle agent = std::make_shared<agent::Agent>();
    tree::Tree tree{agent};

    // The demo tree as the console builds it from its "node-tree" reply.
    void SetUp() override {
        const auto reply = replies.find("node-tree", R"({"name":"node-tree"})");
        ASSERT_TRUE(reply);
        auto rows = tree::parse::decode_tree_body(*agent, *reply->body);
        ASSERT_TRUE(rows) << rows.error().text;
        tree::parse::build_tree(tree, std::move(*rows));
    }

    template <class T>
    std::vector<std::shared_ptr<T>> nodes_of(NodeType type) const {
        std::vector<std::shared_ptr<T>> out;
        for (const auto& [id, node] : tree.node_index)
            if (id.ty == type)
                if (auto typed = std::dynamic_pointer_cast<T>(node)) out.push_back(typed);
        return out;
    }

    // The reply the demo's agent sends to a run-preset request of `preset`
    // with `params` (a JSON object), as a status-200 reply of the console.
    net::Reply reply_to(const std::string& preset, const std::string& params = "{}") const {
        const auto found = replies.find(preset, R"({"name":")" + preset + R"(","params":)" + params + "}");
        if (!found) {
            ADD_FAILURE() << "the demo has no reply to " << preset << " " << params;
            return http_reply(404, "", "Not Found");
        }
        return http_reply(200, *found->body);
    }

    // The instance's databases as its "db-list" reply gives them.
    std::vector<std::shared_ptr<Database>> listed_databases(Instance& inst) const {
        inst.db_request = answered("db-list", reply_to("db-list"));
        if (const auto error = tree::instance::apply_db_list(inst)) {
            ADD_FAILURE() << inst.name() << ": db-list does not read: " << error->text;
            return {};
        }
        std::vector<std::shared_ptr<Database>> out;
        for (const auto& [oid, db] : *inst.db_map) out.push_back(db);
        return out;
    }
};

// A "db-list" row and a "db-info" output are one record: the node a refresh
// of the instance keeps takes the row, so a row that says less, or something
// else, than "db-info" changes the database's Info tab.
TEST_F(DemoReplies, EveryListedDatabaseReadsAsItsInfoReplyDoes) {
    const auto instances = nodes_of<Instance>(NodeType::Instance);
    ASSERT_FALSE(instances.empty());
    for (const auto& inst : instances) {
        const auto databases = listed_databases(*inst);
        EXPECT_FALSE(databases.empty()) << inst->name();
        for (const auto& db : databases) {
            SCOPED_TRACE(inst->name() + " / " + db->name());
            const auto listed_stats = db->stats;
            const auto listed_settings = db->special_settings;
            const std::string params = R"({"oid":)" + std::to_string(db->oid()) + "}";
            const net::Reply info = reply_to("db-info", params);
            db->info_request = answered("db-info", info);
            ASSERT_EQ(tree::instance::database::poll_info(*db).state, agent::ViewReply::State::Decoded)
                << db->info_error.value_or("");
            EXPECT_EQ(db->stats, listed_stats);
            EXPECT_TRUE(db->special_settings == listed_settings)
                << db->special_settings.size() << " special settings from db-info, " << listed_settings.size()
                << " from db-list";

            // What the console does not take from "db-info" agrees too.
            const std::string body = info->text.value_or("");
            auto doc = json::Document::parse(body);
            ASSERT_TRUE(doc);
            json::Value output;
            ASSERT_FALSE(doc->root()["output"].get(output));
            const auto row = tree::instance::database::read_database_row(output);
            ASSERT_TRUE(row) << row.error().text;
            EXPECT_EQ(row->node.id.oid, db->oid());
            EXPECT_EQ(row->node.info.name, db->name());
            EXPECT_EQ(row->node.info.comment, db->comment());
        }
    }
}

// What a role's Info tab shows, all of which a "role-list" row gives too.
struct RoleShown {
    std::vector<std::uint64_t> member_of;
    std::string valid_until;
    std::vector<tree::instance::role::SpecialSettings> special_settings;
    std::vector<tree::instance::role::OidField> db_list;
    std::int64_t conn_limit;
    std::vector<bool> flags;
    bool operator==(const RoleShown&) const = default;
};
RoleShown shown(const Role& r) {
    return {r.member_of, r.valid_until, r.special_settings, r.db_list, r.conn_limit,
            {r.can_login, r.bypass_rls, r.create_db, r.create_role, r.inherit, r.replication, r.is_super}};
}

// A "role-list" row and a "role-info" output are one record too: a kept
// role takes the row when the instance is refreshed.
TEST_F(DemoReplies, EveryListedRoleReadsAsItsInfoReplyDoes) {
    for (const auto& inst : nodes_of<Instance>(NodeType::Instance)) {
        listed_databases(*inst);
        inst->role_request = answered("role-list", reply_to("role-list"));
        ASSERT_FALSE(tree::instance::apply_role_list(*inst)) << inst->name();
        std::vector<std::shared_ptr<Role>> roles;
        for (const auto* map : {&inst->role_maps->users, &inst->role_maps->roles})
            for (const auto& [oid, r] : *map) roles.push_back(r);
        EXPECT_FALSE(roles.empty()) << inst->name();
        for (const auto& r : roles) {
            SCOPED_TRACE(inst->name() + " / " + r->name());
            const RoleShown listed = shown(*r);
            const net::Reply reply = reply_to("role-info", R"({"oid":)" + std::to_string(r->oid()) + "}");
            r->info_request = answered("role-info", reply);
            ASSERT_EQ(tree::instance::role::poll_info(*r).state, agent::ViewReply::State::Decoded)
                << r->info_error.value_or("");
            const RoleShown info = shown(*r);
            EXPECT_TRUE(info == listed) << "valid until " << info.valid_until << " / " << listed.valid_until
                                        << ", settings " << info.special_settings.size() << " / "
                                        << listed.special_settings.size() << ", databases " << info.db_list.size()
                                        << " / " << listed.db_list.size();
            // What the console does not take from "role-info" agrees too.
            const auto read = tree::instance::role::decode_role_info(reply->text.value_or(""));
            ASSERT_TRUE(read) << read.error().text;
            EXPECT_EQ((*read)->name(), r->name());
            EXPECT_EQ((*read)->comment(), r->comment());
        }
    }
}

// The members of a cluster are told apart by name: in the Clusters view and
// in the members tables, where each row links to its instance.
TEST_F(DemoReplies, InstancesOfOneClusterHaveNamesOfTheirOwn) {
    const auto clusters = nodes_of<tree::Node>(NodeType::Cluster);
    ASSERT_FALSE(clusters.empty());
    for (const NodeRef& cluster : clusters) {
        std::set<std::string> seen;
        for (const NodeRef& member : cluster->children())
            EXPECT_TRUE(seen.insert(member->name()).second) << cluster->name() << " has two members named " << member->name();
    }
}

// The bloat lists name their database by OID, shown in their "OID" column:
// it is one of the databases the instance lists.
TEST_F(DemoReplies, EveryBloatRowNamesAListedDatabase) {
    namespace tables = tree::instance::database::space::bloat::tables;
    namespace indexes = tree::instance::database::space::bloat::indexes;
    for (const auto& inst : nodes_of<Instance>(NodeType::Instance)) {
        const auto databases = listed_databases(*inst);
        std::set<std::uint64_t> listed;
        for (const auto& db : databases) listed.insert(db->oid());
        for (const auto& db : databases) {
            SCOPED_TRACE(inst->name() + " / " + db->name());
            tables::TableBloatList table_list;
            const auto table_reply = reply_to(std::string(tables::kPreset));
            ASSERT_FALSE(tables::parse_bloat_table_reply(table_list, table_reply->text.value_or("")));
            EXPECT_FALSE(table_list.rows.empty());
            for (const auto& row : table_list.rows)
                EXPECT_TRUE(listed.contains(row.db_oid)) << row.schemaname << "." << row.tablename << ": " << row.db_oid;
            indexes::IndexBloatList index_list;
            const auto index_reply = reply_to(std::string(indexes::kPreset));
            ASSERT_FALSE(indexes::parse_bloat_index_reply(index_list, index_reply->text.value_or("")));
            EXPECT_FALSE(index_list.rows.empty());
            for (const auto& row : index_list.rows)
                EXPECT_TRUE(listed.contains(row.db_oid)) << row.schemaname << "." << row.idxname << ": " << row.db_oid;
        }
    }
}

// "2026-12-14 06:12:41.527193+00:00" in seconds since the epoch; nothing
// for another form or zone.
std::optional<std::int64_t> utc_seconds(const std::string& text) {
    std::tm tm{};
    int used = 0;
    if (std::sscanf(text.c_str(), "%d-%d-%d %d:%d:%d%n", &tm.tm_year, &tm.tm_mon, &tm.tm_mday, &tm.tm_hour, &tm.tm_min,
                    &tm.tm_sec, &used) != 6 ||
        !text.ends_with("+00:00"))
        return std::nullopt;
    tm.tm_year -= 1900;
    tm.tm_mon -= 1;
    return static_cast<std::int64_t>(timegm(&tm));
}

// A Patroni member that answers has seen the DCS since its server started.
TEST_F(DemoReplies, PatroniMembersSawTheDcsAfterTheirServersStarted) {
    int members = 0;
    for (const auto& folder : fs::directory_iterator(fs::path(kDemo) / "rest")) {
        for (const char* path : {"status.json", "patroni.json"}) {
            const fs::path file = folder.path() / path;
            if (!fs::exists(file)) continue;
            SCOPED_TRACE(file.string());
            const auto status = tree::cluster::patroni::read_status(
                test::read_fixture(fs::relative(file, VELK_FIXTURE_DIR).string()));
            ASSERT_TRUE(status && *status) << (status ? "null" : status.error().text);
            ASSERT_TRUE((*status)->postmaster_start_time);
            const auto started = utc_seconds(*(*status)->postmaster_start_time);
            ASSERT_TRUE(started) << *(*status)->postmaster_start_time;
            EXPECT_GE(static_cast<std::int64_t>((*status)->dcs_last_seen), *started);
            ++members;
        }
    }
    EXPECT_GT(members, 0);
}

}  // namespace
}  // namespace velk::app
