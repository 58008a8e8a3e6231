// The instance's freezing figures: their readers, the shared decoder's
// session handling, and the polls of their four requests with the failures
// that stay shown until the presets are sent again.
#include "tree/instance/space/freezing_records.h"
#include "tree/instance/space/space_tab.h"

#include "json/reader.h"
#include "text/unescape.h"
#include "tree/instance/instance.h"
#include "tree/instance/space/inst_space.h"

#include "support/gui_harness.h"
#include "support/log_capture.h"
#include "support/test_agent.h"
#include "ui/scope.h"
#include "tree/tree_test_support.h"

#include <gtest/gtest.h>

namespace velk::tree::instance {
namespace {

using testing::answered;
using testing::envelope;
using testing::http_reply;
using ui::RequestMark;

// Parses the text and hands its root to a reader. The return type is the reader's own, so a parse
// error comes back in the same form as a reader's error. The document is local and gone on return,
// so a reader's result must not point into it.
template <class Read>
auto read_text(std::string_view text, Read read) -> decltype(read(json::Value())) {
    auto doc = json::Document::parse(text);
    if (!doc) return std::unexpected(doc.error());
    return read(doc->root());
}

// Two levels of result: the outer one says whether the text could be read, the inner one whether
// there is a record. So "null" is a success without a record, while "{}" is a failure.
TEST(FreezingReaders, AvailableXidsTakeOneRecordOrNull) {
    const AvailableXids real{26748, "backend_xid", 35738, 2147447909};
    auto object = read_text(R"({"pid":26748,"src":"backend_xid","active_horizon":35738,"available_xids":2147447909,)"
                            R"("extra":[1]})",
                            read_available_xids_output);
    ASSERT_TRUE(object) << object.error().text;
    EXPECT_EQ(*object, real);
    // An array is read by position in field order. The object form above may also carry unknown
    // keys such as `extra`.
    auto positional = read_text(R"([26748,"backend_xid",35738,2147447909])", read_available_xids_output);
    ASSERT_TRUE(positional) << positional.error().text;
    EXPECT_EQ(*positional, real);
    auto none = read_text("null", read_available_xids_output);
    ASSERT_TRUE(none);
    EXPECT_FALSE(*none);

    // Each text breaks one rule. 4294967296 is 2^32, one more than an unsigned 32-bit field can
    // hold; the others are negative, of the wrong type, short of fields, or repeat a key.
    for (const char* bad : {"{}", R"("")", R"("{}")", "[]", "7",
                            R"({"pid":1,"src":"a","active_horizon":1,"available_xids":4294967296})",
                            R"({"pid":-1,"src":"a","active_horizon":1,"available_xids":1})",
                            R"({"pid":"1","src":"a","active_horizon":1,"available_xids":1})",
                            R"({"pid":1,"src":2,"active_horizon":1,"available_xids":1})",
                            R"({"pid":1,"pid":1,"src":"a","active_horizon":1,"available_xids":1})"})
        EXPECT_FALSE(read_text(bad, read_available_xids_output)) << bad;
    EXPECT_EQ(read_text("{}", read_available_xids_output).error().text, "missing field `pid`");
}

// The table's name may arrive as `table` or `table_oid`, and both end up in table_oid. Giving both
// is an error in either order, so neither silently wins.
TEST(FreezingReaders, VacuumRecordsTakeTheTableUnderEitherKeyButNotBoth) {
    auto list = read_text(
        R"([{"db_oid":16389,"duration":"00:00:12.418","index_vacuum_count":0,"mode":"VACUUM","phase":"vacuuming heap",)"
        R"("pid":26995,"scanned":"64 MB","scanned_pct":99.52,"table":"sales.orders","table_size":"64 MB",)"
        R"("total_size":"82 MB","vacuumed":"61 MB","vacuumed_pct":null,"wait_event":"Timeout: VacuumDelay",)"
        R"("work_mem_usage":3},)"
        R"({"pid":0,"table_oid":"public.events","scanned_pct":50}])",
        read_vacuum_list);
    ASSERT_TRUE(list) << list.error().text;
    ASSERT_EQ(list->size(), 2u);
    const VacuumMonitoring& a = (*list)[0];
    EXPECT_EQ(a.table_oid, "sales.orders");
    // 99.52 has no exact float form, so this compares with a tolerance; the whole numbers below
    // are compared exactly.
    EXPECT_FLOAT_EQ(*a.scanned_pct, 99.52f);
    EXPECT_FALSE(a.vacuumed_pct) << "null is absent";
    EXPECT_EQ(a.work_mem_usage, 3.0f);
    EXPECT_EQ(a.index_vacuum_count, 0u);
    // Starts from a default record and sets just the two fields that were sent. Equality then
    // shows that the absent fields keep their defaults, and that the pid of 0 in the text equals
    // the default.
    VacuumMonitoring second;
    second.scanned_pct = 50.0f;
    second.table_oid = "public.events";
    EXPECT_EQ((*list)[1], second);

    auto empty = read_text("[]", read_vacuum_list);
    ASSERT_TRUE(empty);
    EXPECT_TRUE(empty->empty());
    // Only `pid` is required, as the record with just a table shows. One bad record fails the
    // whole list: in the sixth text the first entry is fine and the second has its pid as a
    // string.
    for (const char* bad : {R"([{"pid":1,"table":"a","table_oid":"b"}])", R"([{"pid":1,"table_oid":"b","table":"a"}])",
                            R"([{"table":"a"}])", R"([{"pid":1,"scanned":64}])", R"([{"pid":1,"db_oid":-5}])",
                            R"([{"pid":1},{"pid":"2"}])", "null", "{}", R"("[]")"})
        EXPECT_FALSE(read_text(bad, read_vacuum_list)) << bad;
    // The message names the stored field, even though `table` was the first of the two keys in the
    // text.
    EXPECT_EQ(read_text(R"([{"pid":1,"table":"a","table_oid":"b"}])", read_vacuum_list).error().text,
              "duplicate field `table_oid`");
}

TEST(FreezingReaders, HorizonsAndSettingsRejectOutOfRangeAndMistypedValues) {
    auto horizons = read_text(R"([{"db_oid":5,"current_xid":35873,"datfrozenxid":717,"horizon":18446744073709551615},)"
                              R"([16389,35873,35156,35873]])",
                              FrozenHorizonDB::from_value);
    ASSERT_TRUE(horizons) << horizons.error().text;
    // 2^64 - 1, the largest unsigned 64-bit value: horizon has the full width, whereas current_xid
    // already fails at 2^32 in the cases below.
    EXPECT_EQ((*horizons)[0].horizon, 18446744073709551615u);
    EXPECT_EQ((*horizons)[1], (FrozenHorizonDB{16389, 35873, 35156, 35873}));
    for (const char* bad : {R"([{"db_oid":5,"current_xid":4294967296,"datfrozenxid":1,"horizon":1}])",
                            R"([{"db_oid":5,"current_xid":-1,"datfrozenxid":1,"horizon":1}])",
                            R"([{"db_oid":5,"current_xid":1,"datfrozenxid":1.5,"horizon":1}])",
                            R"([{"db_oid":5,"current_xid":1,"datfrozenxid":1}])", R"("[]")"})
        EXPECT_FALSE(read_text(bad, FrozenHorizonDB::from_value)) << bad;

    // A setting is a name and a value, both strings. An object may have more keys, here `unit`,
    // but an array must have exactly two elements, and a bare number as the value is refused.
    auto settings = read_text(R"([{"name":"autovacuum","setting":"on","unit":null},["vacuum_freeze_min_age","50000000"]])",
                              read_frozen_settings);
    ASSERT_TRUE(settings) << settings.error().text;
    EXPECT_EQ(*settings, (FrozenSettingsVec{{"autovacuum", "on"}, {"vacuum_freeze_min_age", "50000000"}}));
    for (const char* bad : {R"([{"name":"a","setting":5}])", R"([["a"]])", R"([["a","b","c"]])",
                            R"([{"name":"a","name":"b","setting":"c"}])", "{}"})
        EXPECT_FALSE(read_text(bad, read_frozen_settings)) << bad;
}

// The decoders that take the agent turn a non-zero result code into "code: text", queue a message,
// drop the ticket and open the login. The settings decoder is given no agent, so it can do none of
// this and returns the text without the code.
TEST(FreezingDecoders, OnlyTheSharedDecoderEndsTheSession) {
    agent::Agent agent;
    agent.ticket = "T";
    agent.login_open = false;
    auto xids = decode_available_xids(&agent, R"({"result_code":3,"output":"denied"})");
    ASSERT_FALSE(xids);
    EXPECT_EQ(xids.error().text, "3: denied");
    EXPECT_EQ(agent.messages, (std::vector<agent::Message>{{"denied", 3}}));
    EXPECT_EQ(agent.ticket, "");
    EXPECT_TRUE(agent.login_open);

    // A second agent, because the first has already lost its session and holds a message, which
    // would spoil the count below.
    agent::Agent other;
    other.ticket = "T";
    other.login_open = false;
    // An output that ends in a double quote: once through the unescaping,
    // never its quoted form, whose escaped quote would leave a backslash.
    const std::string said = R"(role \"velk\" may not \"read\")";
    // The backslashes in `said` are JSON escapes and are pasted in as they are, so the decoded
    // output holds plain double quotes and ends with one.
    const std::string body = R"({"result_code":1,"output":")" + said + R"("})";
    auto settings = decode_frozen_settings(body);
    ASSERT_FALSE(settings);
    EXPECT_EQ(settings.error().text, text::unescape_output(R"(role "velk" may not "read")"));
    EXPECT_NE(settings.error().text.back(), '\\');
    auto horizons = decode_db_horizons(&other, R"({"result_code":7,"output":"no \"pg_database\""})");
    ASSERT_FALSE(horizons);
    // The unescaping also takes off the closing quote, so the text ends in pg_database while the
    // opening quote stays.
    EXPECT_EQ(horizons.error().text, R"(7: no "pg_database)");
    EXPECT_EQ(other.messages.size(), 1u);

    // The code must be a JSON integer: the string "0" and the number 0.0 both count as having no
    // code. With a valid code the list itself is required, and null is no substitute for it,
    // unlike for the available xids.
    EXPECT_EQ(decode_vacuum_list(&agent, R"({"result_code":"0","output":[]})").error().text, "No result code");
    EXPECT_EQ(decode_vacuum_list(&agent, R"({"result_code":0.0,"output":[]})").error().text, "No result code");
    EXPECT_FALSE(decode_vacuum_list(&agent, R"({"result_code":0})"));
    EXPECT_FALSE(decode_vacuum_list(&agent, envelope("null")));
}

TEST(FreezingDecoders, TheDemoRepliesDecode) {
    agent::Agent agent;
    auto xids = decode_available_xids(&agent, test::read_fixture("demo/avail-xids-by-tran.json"));
    ASSERT_TRUE(xids) << xids.error().text;
    // The demo reply must hold an actual record; a null output would decode too, but leave this
    // empty.
    EXPECT_TRUE(*xids);
    auto vacuums = decode_vacuum_list(&agent, test::read_fixture("demo/vacuum-monitoring.json"));
    ASSERT_TRUE(vacuums) << vacuums.error().text;
    EXPECT_EQ(vacuums->size(), 2u);
    auto horizons = decode_db_horizons(&agent, test::read_fixture("demo/frozen-xid-db-horizon.json"));
    ASSERT_TRUE(horizons) << horizons.error().text;
    EXPECT_EQ(horizons->size(), 6u);
    auto settings = decode_frozen_settings(test::read_fixture("demo/frozen-xid-settings.json"));
    ASSERT_TRUE(settings) << settings.error().text;
    EXPECT_FALSE(settings->empty());
}

// An instance whose freezing requests are answered by hand.
struct FreezingPolls : ::testing::Test {
    agent::AgentHandle agent = std::make_shared<agent::Agent>();
    std::shared_ptr<Instance> inst = std::make_shared<Instance>(
        NodeHeader({7, 0, 7, NodeType::Instance}, "i", "", net::make_address(), agent),
        InstanceInfo{"", "", "", 5432, InstanceRole::Leader, false}, NodeWeak(), NodeWeak());
    // Refers into the instance, so it has to be declared after it: members are initialised in
    // declaration order.
    InstanceSpace& s = *inst->space;

    FreezingPolls() {
        agent->ticket = "T";
        agent->login_open = false;
    }
};

// An HTTP failure stays inside the request, which keeps its slot with the error set. The vacuum
// poll must still run when the request before it is stuck like that.
TEST_F(FreezingPolls, AKeptFailureOfTheFirstNeverHoldsBackTheVacuums) {
    s.avail_xids_request = answered(std::string(kAvailXidsPreset), http_reply(500, "boom", "Internal Server Error"));
    EXPECT_EQ(poll_available_xids(s).mark, RequestMark::HttpFailed);
    EXPECT_EQ(poll_available_xids(s).mark, RequestMark::Failed) << "kept from the next frame on";
    s.vacuum_request = answered(std::string(kVacuumPreset), http_reply(200, envelope(R"([{"pid":26995}])")));
    test::GuiHarness gui;
    gui.frame([&] {
        ui::Window w("##w");
        // Polls both in one call: the failed request is left in place, while the vacuum reply is
        // taken, its slot emptied and its single row stored.
        poll_space_xids(s);
    });
    ASSERT_TRUE(s.avail_xids_request);
    EXPECT_TRUE(s.avail_xids_request->error);
    EXPECT_FALSE(s.vacuum_request);
    ASSERT_EQ(s.vacuum_list.size(), 1u);
    EXPECT_EQ(s.vacuum_list[0].pid, 26995u);
}

// Runs the four requests through the same steps: a reply that arrives with HTTP 200 but cannot be
// decoded, a second poll, and finally a new send that clears the failures.
TEST_F(FreezingPolls, DecodeFailuresStayShownUntilTheFreezingPresetsAreSentAgain) {
    const struct {
        // Refers to the slot in the instance's space, so setting or resetting it through a const
        // case still changes what the poll function sees.
        std::optional<agent::PendingRequest>& request;
        std::string_view preset;
        database::space::ListStatus (*poll)(InstanceSpace&);
        std::string body;
        // An empty text means that the detail is not compared, only that the poll fails.
        std::string error;
    } cases[] = {
        {s.frozen_settings_request, kFrozenSettingsPreset, poll_frozen_settings, R"({"result_code":1,"output":"x"})",
         "x"},
        {s.avail_xids_request, kAvailXidsPreset, poll_available_xids, envelope("{}"), "missing field `pid`"},
        {s.db_horizons_request, kDbHorizonsPreset, poll_db_horizons,
         envelope(R"([{"db_oid":5,"current_xid":4294967296,"datfrozenxid":1,"horizon":1}])"), ""},
        {s.vacuum_request, kVacuumPreset, poll_vacuum_list, "{\"result_code\":0,\"output\":[\"\xff\"]}",
         "reply body is not valid UTF-8"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.preset);
        // A new capture for each case, so the line counts start from zero.
        test::LogCapture log("error");
        c.request = answered(std::string(c.preset), http_reply(200, c.body));
        const auto first = c.poll(s);
        EXPECT_EQ(first.mark, RequestMark::Failed);
        // Unlike an HTTP failure, a decode failure uses the request up. What the later polls
        // report must therefore come from an error stored apart from it.
        EXPECT_FALSE(c.request);
        if (!c.error.empty()) {
            EXPECT_EQ(first.detail, c.error);
        }
        EXPECT_EQ(log.lines().size(), 2u) << "the parse error, then name and error";
        const auto later = c.poll(s);
        EXPECT_EQ(later.mark, RequestMark::Failed);
        EXPECT_EQ(later.name, c.preset);
        EXPECT_EQ(later.detail, first.detail);
        EXPECT_EQ(log.lines().size(), 2u) << "logged once";
    }
    EXPECT_TRUE(agent->messages.empty()) << "a code 1 on the settings leaves the login alone";
    EXPECT_EQ(agent->ticket, "T");
    EXPECT_FALSE(agent->login_open);

    // Sending the settings request again clears the kept failures of all four, not just its own.
    request_frozen_settings(*inst, space_conn_str(*inst));
    for (const auto& c : cases) {
        // Removes whatever the new send may have left pending, so the poll has neither a request
        // nor a kept error to report. A failure that had survived the send would show here as
        // Failed.
        c.request.reset();
        EXPECT_EQ(c.poll(s).mark, RequestMark::None) << c.preset;
    }
}

TEST_F(FreezingPolls, HttpAndCodeFailuresOfTheHorizonsAndVacuums) {
    {
        test::LogCapture log("error");
        // The body is empty, so the detail shown is the reason phrase of the status line. This
        // path logs one line, where a decode failure logs two.
        s.db_horizons_request = answered(std::string(kDbHorizonsPreset), http_reply(500, "", "Internal Server Error"));
        const auto status = poll_db_horizons(s);
        EXPECT_EQ(status.mark, RequestMark::HttpFailed);
        EXPECT_EQ(status.detail, "Internal Server Error");
        ASSERT_EQ(log.lines().size(), 1u);
        EXPECT_EQ(log.lines()[0],
                  "ERROR velk::tree::instance::space frozen-xid-db-horizon -> get_frozen_xid_db_horizon - 500");
        EXPECT_EQ(poll_db_horizons(s).mark, RequestMark::Failed);
        ASSERT_TRUE(s.db_horizons_request);
        EXPECT_EQ(s.db_horizons_request->error, "Internal Server Error");
    }
    // A row from an earlier good reply. The refusal below ends the session, but the list must
    // still hold this row afterwards.
    VacuumMonitoring kept;
    kept.pid = 1;
    s.vacuum_list = {kept};
    s.vacuum_request = answered(std::string(kVacuumPreset), http_reply(200, R"({"result_code":3,"output":"denied"})"));
    const auto status = poll_vacuum_list(s);
    EXPECT_EQ(status.detail, "3: denied");
    EXPECT_EQ(agent->messages, (std::vector<agent::Message>{{"denied", 3}}));
    EXPECT_EQ(agent->ticket, "");
    EXPECT_TRUE(agent->login_open);
    EXPECT_EQ(s.vacuum_list.size(), 1u) << "a failed reply changes nothing";
}

}  // namespace
}  // namespace velk::tree::instance
