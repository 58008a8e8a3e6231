// The records the instance reads: its settings, role rows with their
// special settings, database rows.
#include "json/reader.h"
#include "tree/instance/database/database.h"
#include "tree/instance/instance_info.h"
#include "tree/instance/role/role.h"

#include <gtest/gtest.h>

#include <string>

namespace velk::tree::instance {
namespace {

// For texts that are valid JSON, including those whose record is meant to be refused: the tests
// here concern the record readers and not the parser.
json::Document parse(std::string_view text) {
    auto doc = json::Document::parse(text);
    EXPECT_TRUE(doc) << text;
    return std::move(*doc);
}

TEST(InstanceInfoForm, WritesTheFiveKeysWithoutHost) {
    // The third value, "db1", is the host, which must not appear in the output. The quote in the
    // backup path checks that text is escaped.
    const InstanceInfo info{"/b\"k", "/data", "db1", 5432, InstanceRole::Replica, true};
    EXPECT_EQ(info.to_json(),
              R"({"backups_dir":"/b\"k","pgdata":"/data","port":5432,"role":"Replica","use_metrics":true})");
}

// `reads` says whether the form must be accepted, and `name` becomes the last part of the test's
// name.
struct InfoCase {
    const char* name;
    const char* json;
    bool reads;
};

class InstanceInfoRead : public ::testing::TestWithParam<InfoCase> {};

TEST_P(InstanceInfoRead, AcceptsOnlyTheExactForm) {
    const auto doc = parse(GetParam().json);
    auto info = read_instance_info(doc.root(), "cell-host");
    // Stops here on a mismatch. A form that is rightly refused passes this line and has nothing
    // further to check.
    ASSERT_EQ(info.has_value(), GetParam().reads) << (info ? "" : info.error().text);
    if (info) {
        EXPECT_EQ(info->host, "cell-host") << "the host handed in, never one from the form";
    }
}

// An object may carry unknown keys, but an array must hold exactly the five values in order. A
// role is its exact name or an object with that name as key and null as value. The port must be a
// number of at most 65535, so 70000 fails. The last argument takes test names from the cases, so
// these must be unique and made of letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(
    Cases, InstanceInfoRead,
    ::testing::Values(
        InfoCase{"extra_key", R"({"backups_dir":"b","pgdata":"p","port":1,"role":"Leader","use_metrics":false,"x":[1]})", true},
        InfoCase{"host_ignored", R"({"host":"evil","backups_dir":"b","pgdata":"p","port":1,"role":"Leader","use_metrics":false})", true},
        InfoCase{"role_object", R"({"backups_dir":"b","pgdata":"p","port":1,"role":{"Replica":null},"use_metrics":false})", true},
        InfoCase{"array", R"(["b","p",6543,"Unknown",true])", true},
        InfoCase{"array_short", R"(["b","p",6543,"Unknown"])", false},
        InfoCase{"array_long", R"(["b","p",6543,"Unknown",true,1])", false},
        InfoCase{"no_use_metrics", R"({"backups_dir":"b","pgdata":"p","port":1,"role":"Leader"})", false},
        InfoCase{"lower_role", R"({"backups_dir":"b","pgdata":"p","port":1,"role":"leader","use_metrics":false})", false},
        InfoCase{"role_object_value", R"({"backups_dir":"b","pgdata":"p","port":1,"role":{"Leader":1},"use_metrics":false})", false},
        InfoCase{"port_too_big", R"({"backups_dir":"b","pgdata":"p","port":70000,"role":"Leader","use_metrics":false})", false},
        InfoCase{"port_text", R"({"backups_dir":"b","pgdata":"p","port":"1","role":"Leader","use_metrics":false})", false},
        InfoCase{"string", R"("{}")", false}, InfoCase{"null", "null", false}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(InstanceInfoForm, ReadsBackWhatItWrites) {
    const InstanceInfo info{"b", "p", "", 6543, InstanceRole::Unknown, true};
    const auto doc = parse(info.to_json());
    // The host is not written, so the comparison holds only because both the original and the one
    // handed in are empty.
    EXPECT_EQ(read_instance_info(doc.root(), ""), info);
}

// Reads one role object; the test fails on an error.
std::shared_ptr<role::Role> role_of(std::string_view text) {
    const auto doc = parse(text);
    auto r = role::read_role(doc.root());
    EXPECT_TRUE(r) << text << ": " << (r ? "" : r.error().text);
    // Gives null on an error, which is why callers assert on the pointer before they use it.
    return r ? *r : nullptr;
}

// Gives the reader's message, or "reads" if the role was accepted. Comparing for inequality with
// "reads" therefore checks a refusal without fixing its wording.
std::string role_error(std::string_view text) {
    const auto doc = parse(text);
    auto r = role::read_role(doc.root());
    return r ? "reads" : r.error().text;
}

TEST(RoleRecord, ReadsPgRolesNames) {
    // The rol-prefixed keys fill the same fields as the plain ones, so rolname becomes the name.
    // Unknown keys are skipped and missing flags stay false. In memberof the text and the -1 are
    // dropped, since the list holds unsigned numbers, while conn_limit is signed and keeps its -1.
    auto r = role_of(R"({"oid":10,"rolname":"postgres","rolcanlogin":true,"memberof":[3373,"x",-1,3374],
        "rolconnlimit":-1,"rolsuper":true,"rolvaliduntil":"2030-01-01","description":null,"unknown":{"a":1}})");
    ASSERT_TRUE(r);
    EXPECT_EQ(r->name(), "postgres");
    EXPECT_EQ(r->oid(), 10u);
    EXPECT_TRUE(r->can_login);
    EXPECT_TRUE(r->is_super);
    EXPECT_FALSE(r->create_db);
    EXPECT_EQ(r->member_of, (std::vector<std::uint64_t>{3373, 3374})) << "non-integers left out";
    EXPECT_EQ(r->conn_limit, -1);
    EXPECT_EQ(r->valid_until, "2030-01-01");
    EXPECT_EQ(r->comment(), "") << "a null description is no comment";
}

TEST(RoleRecord, ListsOfTheWrongFormReadAsEmpty) {
    // A db_list entry must be an object with an oid or an array that holds one. So 16384, the
    // empty array and "q" are dropped, and 16385 and 16386 remain.
    auto r = role_of(R"({"name":"a","db_list":[16384,{"oid":16385,"x":1},[16386],[],"q"],"valid_until":null,
        "special_settings":null,"member_of":{"a":1}})");
    ASSERT_TRUE(r);
    EXPECT_EQ(r->db_list, (std::vector<role::OidField>{{16385}, {16386}}));
    EXPECT_EQ(r->valid_until, "");
    EXPECT_TRUE(r->special_settings.empty());
    EXPECT_TRUE(r->member_of.empty());
    EXPECT_EQ(r->conn_limit, 0) << "missing";
}

TEST(RoleRecord, RefusesWhatFailsTheRecord) {
    EXPECT_EQ(role_error(R"({"oid":1})"), "missing field `name`");
    // Both keys fill one field, so giving the two counts as a duplicate even though their values
    // differ, and the message uses the plain name.
    EXPECT_EQ(role_error(R"({"name":"a","rolsuper":true,"is_super":false})"), "duplicate field `is_super`");
    EXPECT_EQ(role_error(R"({"name":"a","memberof":[],"member_of":[]})"), "duplicate field `member_of`");
    // A missing limit reads as 0, but one that is present must be a whole number within signed 64
    // bits, so null is refused.
    EXPECT_NE(role_error(R"({"name":"a","conn_limit":null})"), "reads");
    EXPECT_NE(role_error(R"({"name":"a","conn_limit":1.5})"), "reads");
    EXPECT_NE(role_error(R"({"name":"a","conn_limit":9223372036854775808})"), "reads");
    EXPECT_NE(role_error(R"({"name":"a","can_login":"true"})"), "reads");
    EXPECT_NE(role_error(R"(["a"])"), "reads");
}

TEST(RoleRecord, SpecialSettingsEntries) {
    // The first entry is kept without the 1 in its list. The second fails on an oid given as text,
    // the fourth on a negative oid and the fifth on a list given twice. The third is in array
    // form, database oid, role oid, list, and its unusable list reads as empty.
    auto r = role_of(R"({"name":"a","special_settings":[
        {"db_oid":5,"role_oid":null,"setconfig":["work_mem=64MB",1,"search_path=a,b"]},
        {"db_oid":"5","set_config":["x=1"]},
        [null,7,"not a list"],
        {"db_oid":-1},
        {"set_config":[],"setconfig":[]}]})");
    ASSERT_TRUE(r);
    ASSERT_EQ(r->special_settings.size(), 2u) << "unreadable entries are left out";
    EXPECT_EQ(r->special_settings[0],
              (role::SpecialSettings{5, std::nullopt, {"work_mem=64MB", "search_path=a,b"}}));
    EXPECT_EQ(r->special_settings[1], (role::SpecialSettings{std::nullopt, 7, {}}));
}

TEST(DatabaseRecord, ReadsTheHeaderAndSkipsTheRest) {
    const auto doc = parse(R"({"oid":16384,"name":"sales","comment":null,"owner":10,"db_size":"8 MB"})");
    auto db = database::read_database(doc.root());
    ASSERT_TRUE(db) << db.error().text;
    EXPECT_EQ((*db)->name(), "sales");
    EXPECT_EQ((*db)->oid(), 16384u);
    EXPECT_EQ((*db)->comment(), "");
    // A database has no array form, unlike the settings and the special settings above, and the
    // message says so.
    const auto bad = parse(R"([16384,"sales"])");
    EXPECT_EQ(database::read_database(bad.root()).error().text, "invalid type: sequence, expected struct Database");
}

}  // namespace
}  // namespace velk::tree::instance
