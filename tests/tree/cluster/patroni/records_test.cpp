/*
 * Decodes Patroni's JSON replies with `read_config`, `read_members` and `read_status`, from
 * fixtures and from short bodies written in place. A decoder gives either a value or an error with
 * a text. For the configuration and the status that value is itself optional, so a JSON `null` is
 * a success without a record and the tests unwrap twice. The member list has no such second level.
 * The tests share no state and can run in any order.
 */
#include "tree/cluster/patroni/records.h"

#include "support/test_agent.h"

#include <gtest/gtest.h>

namespace velk::tree::cluster::patroni {
namespace {

TEST(PatroniRecords, ConfigAsARealMemberWritesIt) {
    auto config = read_config(test::read_fixture("patroni/config.json"));
    ASSERT_TRUE(config) << config.error().text;
    ASSERT_TRUE(config->has_value());
    // The first star unwraps the result and the second the optional record. Both were asserted
    // above.
    const Config& c = **config;
    EXPECT_EQ(c.ttl, 30u);
    EXPECT_EQ(c.loop_wait, 10u);
    EXPECT_EQ(c.maximum_lag_on_failover, 1048576u);
    // Stops the test before the nested optionals are dereferenced below.
    ASSERT_TRUE(c.postgresql && c.postgresql->parameters);
    EXPECT_EQ(c.postgresql->use_pg_rewind, true);
    const PostgreParams& p = *c.postgresql->parameters;
    EXPECT_EQ(p.max_connections, "100");
    EXPECT_EQ(p.max_wal_senders, "10");
    EXPECT_EQ(p.hot_standby, "on");
    EXPECT_EQ(p.wal_level, "replica");
}

// Strings, integers and booleans all end up as text, so `"100"` and `100` both show as 100. A
// `null` gives no text, while a fraction, an array or an object makes the whole configuration
// fail.
TEST(PatroniRecords, ParametersAreDisplayTexts) {
    struct Case {
        const char* value;
        std::optional<std::string> shown;
        bool ok;
    };
    const Case cases[] = {
        {R"("100")", "100", true}, {"100", "100", true}, {"-1", "-1", true}, {"true", "true", true},
        {"false", "false", true},  {"null", std::nullopt, true}, {"1.5", std::nullopt, false},
        {"[1]", std::nullopt, false}, {"{}", std::nullopt, false},
    };
    for (const Case& c : cases) {
        const std::string body = std::string(R"({"postgresql":{"parameters":{"max_connections":)") + c.value + "}}}";
        auto config = read_config(body);
        // Fatal, because the rest of the round reads either the error or the record depending on
        // this outcome.
        ASSERT_EQ(config.has_value(), c.ok) << c.value;
        if (!c.ok) {
            EXPECT_NE(config.error().text.find("invalid type"), std::string::npos) << config.error().text;
            continue;
        }
        // Optionals are compared here: for `null` the parameters record exists and its
        // `max_connections` is empty.
        EXPECT_EQ((*config)->postgresql->parameters->max_connections, c.shown) << c.value;
    }
}

TEST(PatroniRecords, ConfigNullOnlyTtlAndBadBodies) {
    auto none = read_config("null");
    ASSERT_TRUE(none);
    EXPECT_FALSE(none->has_value());

    // An unknown key is skipped, and a missing `postgresql` section is left empty instead of being
    // an error.
    auto ttl = read_config(R"({"ttl":30,"unknown":{"x":1}})");
    ASSERT_TRUE(ttl && ttl->has_value());
    EXPECT_EQ((*ttl)->ttl, 30u);
    EXPECT_FALSE((*ttl)->postgresql);

    // In order: no text, a cut-off object, a number given as a string, a negative number for an
    // unsigned field, an array in place of the object, and a number in place of a boolean. Unlike
    // the display parameters, `ttl` does not accept the quoted form.
    for (const char* bad : {"", "{", R"({"ttl":"30"})", R"({"ttl":-1})", R"([30])", R"({"postgresql":{"use_slots":1}})"})
        EXPECT_FALSE(read_config(bad)) << bad;
}

TEST(PatroniRecords, MembersOfAPausedClusterWithAStoppedReplica) {
    auto members = read_members(test::read_fixture("patroni/cluster_paused.json"));
    ASSERT_TRUE(members) << members.error().text;
    ASSERT_EQ(members->members.size(), 3u);
    const auto& m = members->members;
    EXPECT_EQ(m[0].name, "m1");
    EXPECT_EQ(m[0].port, 5441);
    EXPECT_EQ(m[0].timeline, 1u);
    // The lag is a text that may be absent. A missing lag, a lag of "0" and the word "unknown" are
    // three different results and must not be merged.
    EXPECT_FALSE(m[0].lag);
    EXPECT_EQ(m[1].lag, "0");
    EXPECT_EQ(m[2].lag, "unknown");
    EXPECT_FALSE(m[2].timeline);
}

TEST(PatroniRecords, MemberListFailures) {
    // All the fields a member needs, without the braces, so that a case can append one more field.
    // The appended `port` is therefore a second one, and its case expects the duplicate to be
    // reported, not the range of 70000.
    const std::string ok_member =
        R"("name":"a","host":"h","port":5432,"role":"replica","state":"running","api_url":"http://h:8008/patroni")";
    struct Case {
        std::string body;
        const char* error_part;
    };
    const Case cases[] = {
        {R"({"scope":"x"})", "missing field `members`"},
        {R"({"members":{}})", "invalid type"},
        {R"({"members":[{"name":"a"}]})", "missing field"},
        {"{\"members\":[{" + ok_member + R"(,"port":70000}]})", "duplicate field `port`"},
        {"{\"members\":[{" + ok_member + R"(,"timeline":"1"}]})", "invalid type"},
        {"{\"members\":[{" + ok_member + R"(,"lag":true}]})", "invalid type"},
        {"{\"members\":[{" + ok_member + R"(,"lag":1.5}]})", "invalid type"},
    };
    for (const Case& c : cases) {
        auto members = read_members(c.body);
        ASSERT_FALSE(members) << c.body;
        EXPECT_NE(members.error().text.find(c.error_part), std::string::npos) << c.body << " -> " << members.error().text;
    }
    // A `null` lag reads like a missing one, whereas `true` and 1.5 in the table above are errors.
    auto lag_null = read_members("{\"members\":[{" + ok_member + R"(,"lag":null}]})");
    ASSERT_TRUE(lag_null);
    EXPECT_FALSE(lag_null->members[0].lag);
}

TEST(PatroniRecords, StatusOfLeaderReplicaAndStoppedMember) {
    auto leader = read_status(test::read_fixture("patroni/status_leader.json"));
    // The message asks for the error only when there is one, since a successful result holds none.
    ASSERT_TRUE(leader && leader->has_value()) << (leader ? "" : leader.error().text);
    EXPECT_EQ((*leader)->server_version, 150018u);
    ASSERT_TRUE((*leader)->xlog);
    EXPECT_FALSE((*leader)->xlog->paused) << "a leader's xlog holds only its location";
    // Locations that the reply leaves out read as 0 and a left-out timestamp as an empty text,
    // while `paused` stays unset.
    EXPECT_EQ((*leader)->xlog->received_location, 0u);
    EXPECT_EQ((*leader)->xlog->replayed_timestamp, "");
    EXPECT_EQ((*leader)->patroni.version, "3.0.2");

    auto replica = read_status(test::read_fixture("patroni/status_replica.json"));
    ASSERT_TRUE(replica && replica->has_value());
    EXPECT_EQ((*replica)->xlog->replayed_location, 50331968u);
    EXPECT_EQ((*replica)->xlog->replayed_timestamp, "") << "null reads as empty";

    auto stopped = read_status(test::read_fixture("patroni/status_stopped.json"));
    ASSERT_TRUE(stopped && stopped->has_value()) << (stopped ? "" : stopped.error().text);
    EXPECT_EQ((*stopped)->state, "stopped");
    // What a stopped PostgreSQL cannot tell is simply absent, and the status as a whole still
    // decodes.
    EXPECT_FALSE((*stopped)->postmaster_start_time);
    EXPECT_FALSE((*stopped)->server_version);
    EXPECT_FALSE((*stopped)->xlog);
    EXPECT_FALSE((*stopped)->timeline);

    auto none = read_status("null");
    ASSERT_TRUE(none);
    EXPECT_FALSE(none->has_value());
}

TEST(PatroniRecords, StatusFailuresAndLenientLocations) {
    // The inside of a status object without its braces. `patroni` is kept apart so that the first
    // case can leave it out.
    const std::string base =
        R"("state":"running","role":"replica","dcs_last_seen":1,"database_system_identifier":"1")";
    const std::string patroni = R"(,"patroni":{"scope":"s","version":"3.0.2"})";
    auto missing = read_status("{" + base + "}");
    ASSERT_FALSE(missing);
    EXPECT_NE(missing.error().text.find("missing field `patroni`"), std::string::npos) << missing.error().text;
    // `paused` is strict: a text in place of the boolean fails the whole status, unlike the
    // locations further down.
    EXPECT_FALSE(read_status("{" + base + patroni + R"(,"xlog":{"paused":"no"}})"));
    // Here `database_system_identifier` is left out, which makes it a required field too.
    EXPECT_FALSE(read_status(R"({"state":"running","role":"replica","dcs_last_seen":1)" + patroni + "}"));

    // Values of the wrong kind inside `xlog` fall back instead of failing: -5 and `null` become 0,
    // and the number 7 becomes an empty timestamp.
    auto lenient = read_status("{" + base + patroni +
                               R"(,"xlog":{"received_location":-5,"replayed_location":null,"replayed_timestamp":7}})");
    ASSERT_TRUE(lenient && lenient->has_value()) << (lenient ? "" : lenient.error().text);
    EXPECT_EQ((*lenient)->xlog->received_location, 0u);
    EXPECT_EQ((*lenient)->xlog->replayed_location, 0u);
    EXPECT_EQ((*lenient)->xlog->replayed_timestamp, "");
}

}  // namespace
}  // namespace velk::tree::cluster::patroni
