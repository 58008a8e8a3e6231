// The metrics tab's model: the tree built from the collector's list and its
// filter, the scaling of samples into points, and the taking of the three
// replies against two test agents on one port (the instance's host on
// 127.0.0.2, the settings' agent on 127.0.0.1).
#include "tree/instance/metrics/metrics_tab.h"

#include "agent/decode.h"
#include "info_rows/language.h"
#include "support/gui_harness.h"
#include "support/log_capture.h"
#include "support/reply_wait.h"
#include "support/test_agent.h"
#include "support/text_capture.h"
#include "tree/instance/metrics/panel.h"
#include "tree/instance/metrics/requests.h"
#include "ui/scope.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <functional>
#include <string>
#include <thread>
#include <vector>

namespace velk::tree::instance::metrics {
namespace {

using State = agent::ViewReply::State;

// The description defaults to absent, so a test that passes just a name exercises the fallback
// unit and coefficient. The trailing 1 matches the metric_type_id that kList sends on the wire.
MetricParsed metric(std::string name, std::optional<MetricDescription> desc = std::nullopt,
                    std::vector<std::string> exts = {}) {
    return MetricParsed{std::move(desc), std::move(name), std::move(exts), 1};
}

// The names of the rows as the side panel would draw them, indented by depth.
std::vector<std::string> row_names(MetricGroup& root, std::string_view filter) {
    // The text encodes both depth and kind: one space per level, then "=" and the label for a
    // metric, or the bare name for a group. In "  cache" a group sits at depth 2, and in "
    // =blks" a metric sits at depth 3 below it.
    std::vector<std::string> out;
    for (const TreeRow& row : flatten_tree(root, filter))
        out.push_back(std::string(static_cast<std::size_t>(row.depth), ' ') +
                      (row.group->metric ? "=" + row.group->metric->label : row.group->name));
    return out;
}

TEST(MetricsTree, BuiltFromDottedNamesChildrenByName) {
    // The odd names pin down how dots split. "a..b" becomes "a", an empty group, then "b", so its
    // leaf lands at depth 3. "c." ends in an empty part, which makes a metric with no label under
    // "c".
    MetricGroup root = build_metric_tree({
        metric("kvb.backends"),
        metric("kvb.cache.hit_ratio", MetricDescription{"Hit ratio", MetricUnit::Percent, 2}),
        metric("os.loadavg.1"),
        metric("kvb.cache.blks"),
        metric("a..b"),
        metric("c."),
        metric(""),
    });
    EXPECT_EQ(root.name, "Metrics");
    // Siblings come out in name order whatever the order of the list: "blks" precedes "hit_ratio"
    // although it was added after it. Rows show the last part of the dotted name, not the full
    // one.
    EXPECT_EQ(row_names(root, ""),
              (std::vector<std::string>{"Metrics", " =", " a", "  ", "   =b", " c", "  =", " kvb", "  =backends", "  cache",
                                        "   =blks", "   =hit_ratio", " os", "  loadavg", "   =1"}));
    const MetricEntry& hit = *root.children.at("kvb").children.at("cache").children.at("hit_ratio").metric;
    EXPECT_EQ(hit.unit, MetricUnit::Percent);
    EXPECT_EQ(hit.unit_coeff, 2);
    EXPECT_EQ(hit.comment, "Hit ratio");
    // No description: Units, coefficient 0, no comment.
    const MetricEntry& backends = *root.children.at("kvb").children.at("backends").metric;
    EXPECT_EQ(backends.unit, MetricUnit::Units);
    EXPECT_EQ(backends.unit_coeff, 0);
    EXPECT_EQ(backends.comment, "");
    // The entry keeps the full dotted name beside its short label. Requests and chart keys use the
    // full name, so shortening it here would break them.
    EXPECT_EQ(backends.metric_name, "kvb.backends");
}

TEST(MetricsTree, LaterOfOneNameWinsAndAMetricHidesItsChildren) {
    // The child "cpu.user" is added between the two entries for "cpu", so the second "cpu" has to
    // replace the metric on a node that already has children.
    MetricGroup root = build_metric_tree({metric("cpu", MetricDescription{"first", MetricUnit::Units, 0}),
                                          metric("cpu.user"),
                                          metric("cpu", MetricDescription{"second", MetricUnit::Seconds, 0})});
    EXPECT_EQ(root.children.at("cpu").metric->comment, "second");
    // Replacing the metric leaves the node's children in place. They are hidden by the flattening,
    // which lists no row below a node that is itself a metric, and not by the building.
    EXPECT_TRUE(root.children.at("cpu").children.contains("user"));
    EXPECT_EQ(row_names(root, ""), (std::vector<std::string>{"Metrics", " =cpu"}));
}

TEST(MetricsTree, FilterLowerCasedAndGroupsWithoutMatchesLeftOut) {
    MetricGroup root = build_metric_tree({metric("os.cpu_load"), metric("os.CPU_load"), metric("kvb.mem.used")});
    // The filter is lower-cased but the names are not: "CPU" turns into "cpu", which is found in
    // "os.cpu_load" and not in "os.CPU_load". Group "kvb" has no match, so its header goes too.
    EXPECT_EQ(row_names(root, "CPU"), (std::vector<std::string>{"Metrics", " os", "  =cpu_load"}));
    EXPECT_TRUE(metric_group_matches(root, "cpu"));
    EXPECT_FALSE(metric_group_matches(root.children.at("kvb"), "cpu"));
    // With no match anywhere even the root's own row is left out, so the result is an empty list
    // and not a lone "Metrics".
    EXPECT_EQ(row_names(root, "nothing"), std::vector<std::string>{});
    // A closed group keeps its header and hides what is below it.
    root.children.at("kvb").open = false;
    // The two spellings are separate metrics, and upper case sorts before lower case because names
    // compare by character value.
    EXPECT_EQ(row_names(root, ""), (std::vector<std::string>{"Metrics", " kvb", " os", "  =CPU_load", "  =cpu_load"}));
}

// Two properties are checked: the scaling of a raw integer by unit and coefficient, and the
// merging of samples into one point per instant.
TEST(MetricsPoints, ScaledByUnitAndOrderedByInstant) {
    struct Case {
        MetricUnit unit;
        std::int32_t coeff;
        std::int64_t value;
        double plotted;
    };
    // A value is divided by a base raised to the coefficient, with base 2 for Bytes and 10 for the
    // other units. Percent 9655 with 2 gives 9655 / 100 = 96.55, and Bytes 2048 with 10 gives 2048
    // / 1024 = 2. A negative coefficient multiplies: Bytes 3 with -13 gives 3 * 8192 = 24576.
    // Coefficients 40 and 12 need powers that do not fit in 32 bits.
    const Case cases[] = {
        {MetricUnit::Units, 0, 7, 7.0},           {MetricUnit::Percent, 2, 9655, 96.55},
        {MetricUnit::Bytes, -13, 3, 3.0 * 8192},  {MetricUnit::Bytes, 10, 2048, 2.0},
        {MetricUnit::Units, 3, 5000, 5.0},        {MetricUnit::Percent, -2, 3, 300.0},
        {MetricUnit::Seconds, -3, 2, 2000.0},     {MetricUnit::Bytes, 40, std::int64_t(1) << 41, 2.0},
        {MetricUnit::Units, 12, 3000000000000, 3.0},
    };
    const Instant t0{std::chrono::sys_days{std::chrono::year{2026} / 12 / 15}};
    for (const Case& c : cases) {
        MetricEntry m;
        m.unit = c.unit;
        m.unit_coeff = c.coeff;
        const auto points = chart_points(m, {TimeValueParsed{"i", "m", std::nullopt, 1, t0, c.value}});
        ASSERT_EQ(points.size(), 1u);
        EXPECT_DOUBLE_EQ(points.begin()->second, c.plotted) << int(c.unit) << " " << c.coeff;
    }

    MetricEntry units;
    // The fraction of a second is there to show that points keep the exact instant while the
    // plotted line drops it.
    const auto later = t0 + std::chrono::seconds(10) + std::chrono::microseconds(348248);
    // The samples arrive out of order, and two share the later instant. The result is sorted by
    // time and the last sample given for an instant replaces the earlier one, so the values are 2
    // at t0 and then 3, with 1 gone.
    const auto points = chart_points(units, {{"i", "m", std::nullopt, 1, later, 1},
                                             {"i", "m", std::nullopt, 1, t0, 2},
                                             {"i", "m", std::nullopt, 1, later, 3}});
    ASSERT_EQ(points.size(), 2u);
    EXPECT_EQ(points.begin()->second, 2.0);
    EXPECT_EQ(points.rbegin()->second, 3.0);
    // The plot's x is whole seconds since the epoch.
    const plot::LineSummary line = chart_line(points);
    ASSERT_EQ(line.points().size(), 2u);
    const double s0 = double(std::chrono::duration_cast<std::chrono::seconds>(t0.time_since_epoch()).count());
    EXPECT_EQ(line.points()[0], std::make_pair(s0, 2.0));
    // The instant is 10.348248 seconds after t0, and its x is s0 + 10: the fraction is cut off, so
    // two samples within one second would share an x.
    EXPECT_EQ(line.points()[1], std::make_pair(s0 + 10.0, 3.0));
}

TEST(MetricsDemo, RepliesReadAsTheCollectorsWould) {
    agent::Agent agent;
    const auto list = decode_metric_list(agent, test::read_fixture("demo/metrics-list.json"));
    ASSERT_TRUE(list.has_value()) << list.error().text;
    MetricGroup root = build_metric_tree(*list);
    EXPECT_TRUE(root.children.at("os").children.at("loadavg").children.at("1").metric);
    const auto samples = decode_samples(agent, test::read_fixture("demo/metrics-data.json"));
    ASSERT_TRUE(samples.has_value()) << samples.error().text;
    EXPECT_EQ(samples->size(), 288u);
    const auto config = decode_config(agent, test::read_fixture("demo/metrics-config-show.json"));
    ASSERT_TRUE(config.has_value()) << config.error().text;
    EXPECT_FALSE(config->empty());
    // Decoding can add a message to the agent, as a reply with a non-zero result code does further
    // down. Three good replies must leave that list untouched.
    EXPECT_TRUE(agent.messages.empty());
}

// The list covers a described metric with extensions, one without extensions and one with a null
// description. The order "shop", "velk" matters: the toggle test reaches "velk" by its position,
// 1.
constexpr const char* kList = R"({"result_code":0,"output":[
    {"metric_desc":{"metric_comment":"Database size","metric_unit":"Bytes","unit_coeff":0},
     "metric_name":"kvb.db.size","metric_name_ext_list":["shop","velk"],"metric_type_id":1},
    {"metric_desc":{"metric_comment":"","metric_unit":"Percent","unit_coeff":2},
     "metric_name":"kvb.cache.hit_ratio","metric_name_ext_list":[],"metric_type_id":1},
    {"metric_desc":null,"metric_name":"kvb.backends","metric_name_ext_list":[],"metric_type_id":1}]})";

// The arguments are pasted into the JSON without escaping, so they must not contain quotes or
// backslashes. The time is passed as text to let tests try different spellings of the offset.
std::string sample(std::string_view name, std::string_view ext, std::string_view dt, long long value) {
    return "{\"instance_name\":\"main-5432\",\"name\":\"" + std::string(name) + "\",\"name_ext\":\"" +
           std::string(ext) + "\",\"type_id\":1,\"dt\":\"" + std::string(dt) +
           "\",\"value\":" + std::to_string(value) + "}";
}

// Tests set the answer for a preset, send a request on the panel, then use a take function to wait
// for the reply and poll it once. Setting a preset again changes the answer for later requests,
// which is how a test moves from a good reply to a failing one.
struct MetricsWire : ::testing::Test {
    test::TestAgent settings;
    // Members are initialised in declaration order, so settings must stay above this line: its
    // port has to be known before the second agent can share it.
    test::TestAgent instance{"127.0.0.2", settings.port()};
    MetricsPanel panel;

    MetricsWire() {
        panel.agent = std::make_shared<agent::Agent>();
        panel.agent->host = "127.0.0.1";
        panel.agent->port = settings.port();
        // The ticket and the closed login are the starting state of a live session. Later tests
        // check that a non-zero result code empties the one and opens the other.
        panel.agent->ticket = "t-1";
        panel.agent->login_open = false;
        // This is the address of the instance itself. Port 5432 is not where its agent listens:
        // the configuration request still has to reach the test agent on the shared port.
        panel.addr = net::make_address("127.0.0.2", 5432);
        panel.instance_name = "main-5432";
        // Both ends fall on one day, and only the end's time is set. The request body below shows
        // the resulting range, 00:00:00 to 03:00:00.
        panel.range.to.date = panel.range.from.date = std::chrono::year{2026} / 12 / 15;
        panel.range.to.hour = 3;
        panel.range.to.minute = panel.range.to.second = 0;
        settings.on_preset("metrics-list", {200, "OK", kList});
        instance.on_preset("metrics-config-show",
                           {200, "OK", R"({"result_code":0,"output":[{"group_name":"kvb.backends","glob":true,"dbid":false,"pid":true}]})"});
    }

    agent::ViewReply take_list() {
        // Once a reply has been taken successfully the slot is empty, so there is nothing to wait
        // for and the poll alone decides the state.
        if (panel.list_request) {
            EXPECT_NE(test::wait_for_reply(*panel.list_request), nullptr);
        }
        return poll_list(panel);
    }
    agent::ViewReply take_chart(const ChartKey& key) {
        // The pair must have been requested before: at() throws for a key that has no chart.
        ChartEntry& chart = panel.charts.at(key);
        if (chart.request) {
            EXPECT_NE(test::wait_for_reply(*chart.request), nullptr);
        }
        return poll_chart(chart);
    }
    // Walks down one level per dotted part, so "kvb.db.size" visits kvb, db and size. A missing
    // part throws from at(), and a plain group yields null. The returned pointer shares ownership,
    // which lets a test keep an entry after a new request has emptied the tree.
    std::shared_ptr<MetricEntry> find(std::string_view name) {
        MetricGroup* node = &panel.metric_tree;
        std::string_view rest = name;
        while (!rest.empty()) {
            const auto dot = rest.find('.');
            node = &node->children.at(std::string(rest.substr(0, dot)));
            rest = dot == std::string_view::npos ? std::string_view() : rest.substr(dot + 1);
        }
        return node->metric;
    }
    // Requests sent at once may arrive in any order: matched by body.
    std::string body_with(const test::TestAgent& agent, std::string_view part) {
        // The earliest matching request wins, so the part searched for must be specific enough
        // when several requests of one preset were sent. With no match the result is an empty
        // string, in which a later search for text finds nothing.
        for (const auto& r : agent.requests())
            if (r.body.find(part) != std::string::npos) return r.body;
        return {};
    }
};

TEST_F(MetricsWire, ListBuildsTreeAndPairsPlotScaled) {
    // One call sends two requests, the metric list to the settings' agent and the configuration to
    // the instance's agent. Each has its own slot in the panel and is polled separately.
    request_metrics_config(panel);
    EXPECT_EQ(take_list().state, State::Decoded);
    ASSERT_TRUE(find("kvb.db.size"));

    // The second sample's 02:09:33 at offset -01:00 is 03:09:33 UTC, the same as the first. The
    // two also differ in using "T" or a space before the time, and both forms are read.
    settings.on_preset("metrics-data",
                       {200, "OK", "{\"result_code\":0,\"output\":[" +
                                       sample("kvb.db.size", "shop", "2026-12-15T03:09:33.348248+00:00", 1572864) + "," +
                                       sample("kvb.db.size", "shop", "2026-12-15 02:09:33.348248-01:00", 2048) + "]}"});
    request_metrics_data(panel, find("kvb.db.size"), "shop");
    // The count is 2 because the settings' agent has received the list request and now the data
    // request. The configuration request went to the other agent.
    ASSERT_TRUE(settings.wait_for_requests(2));
    // The whole body is compared, so a change in field order or date format shows up here. Metric
    // names and extensions are wrapped in single quotes inside the JSON string. The samples at
    // 03:09:33 lie past finish_dt and still become a point: the panel does not trim replies to the
    // range.
    EXPECT_EQ(body_with(settings, "metrics-data"),
              R"({"name":"metrics-data","conn_str":{"host":"127.0.0.1","port":5432,"dbname":"metrics","user":"velk"},)"
              R"("params":{"instance_name":"main-5432","start_dt":"2026-12-15 00:00:00","finish_dt":"2026-12-15 03:00:00",)"
              R"("metric_name_list":"'kvb.db.size'","metric_name_ext_list":"'shop'"},"ticket":"t-1"})");
    const ChartKey shop{"kvb.db.size", "shop"};
    EXPECT_EQ(panel.charts.at(shop).label, "kvb.db.size:shop");
    ASSERT_EQ(panel.summary.at(MetricUnit::Bytes).items, std::vector<ChartKey>{shop});
    EXPECT_EQ(panel.summary.at(MetricUnit::Bytes).name, "B");
    EXPECT_EQ(take_chart(shop).state, State::Decoded);
    // Both samples name one instant; the later in reply order stays.
    ASSERT_EQ(panel.charts.at(shop).points.size(), 1u);
    EXPECT_EQ(panel.charts.at(shop).points.begin()->second, 2048.0);
    EXPECT_EQ(panel.charts.at(shop).line.points().size(), 1u);

    // Asking again replaces the chart and lists the pair once more.
    request_metrics_data(panel, find("kvb.db.size"), "shop");
    // The old points disappear when the request is made, before its reply is taken.
    EXPECT_TRUE(panel.charts.at(shop).points.empty());
    EXPECT_EQ(panel.summary.at(MetricUnit::Bytes).items.size(), 2u);
    // The pair is listed twice by now, and one call removes both entries along with the chart. The
    // unit's group itself stays in the summary, only with no items.
    remove_pair(panel, shop);
    EXPECT_FALSE(panel.charts.contains(shop));
    EXPECT_TRUE(panel.summary.at(MetricUnit::Bytes).items.empty());

    // Percent with coefficient 2; no extension sends "''".
    settings.on_preset("metrics-data",
                       {200, "OK", "{\"result_code\":0,\"output\":[" +
                                       sample("kvb.cache.hit_ratio", "", "2026-12-15 03:00:00Z", 9655) + "]}"});
    request_metrics_data(panel, find("kvb.cache.hit_ratio"), "");
    const ChartKey hit{"kvb.cache.hit_ratio", ""};
    EXPECT_EQ(panel.charts.at(hit).label, "kvb.cache.hit_ratio");
    EXPECT_EQ(take_chart(hit).state, State::Decoded);
    // Several data requests have been recorded by now, so the body is looked up by the quoted
    // metric name and not by the preset.
    EXPECT_NE(body_with(settings, "'kvb.cache.hit_ratio'").find(R"("metric_name_ext_list":"''")"), std::string::npos);
    EXPECT_DOUBLE_EQ(panel.charts.at(hit).points.begin()->second, 96.55);
    EXPECT_TRUE(has_chart(panel.charts, "kvb.cache.hit_ratio"));
    // The lookup needs the full metric name: a group's name that is merely a prefix of a charted
    // metric does not count.
    EXPECT_FALSE(has_chart(panel.charts, "kvb.cache"));
}

TEST_F(MetricsWire, FailedListHoldsBackNoChartAndKeepsItsMark) {
    request_metrics_config(panel);
    ASSERT_EQ(take_list().state, State::Decoded);
    // The next list request empties the tree, so this pointer is what keeps the entry usable for
    // the chart request further down.
    const std::shared_ptr<MetricEntry> size = find("kvb.db.size");
    settings.on_preset("metrics-list", {503, "Service Unavailable", "busy"});
    settings.on_preset("metrics-data",
                       {200, "OK", "{\"result_code\":0,\"output\":[" +
                                       sample("kvb.db.size", "velk", "2026-12-15 03:00:00+03:00", 10) + "]}"});
    // The capture must be in place before the failing reply is polled, since that is when the
    // error line is written.
    test::LogCapture log("error");
    request_metrics_config(panel);
    const agent::ViewReply failed = take_list();
    // The first poll after a failure names its kind and carries the status text, here the reason
    // phrase and not the body "busy". Later polls report the plain Failed state, so the cause is
    // announced once while the mark remains.
    EXPECT_EQ(failed.state, State::HttpFailed);
    EXPECT_EQ(failed.detail, "Service Unavailable");
    EXPECT_EQ(poll_list(panel).state, State::Failed);  // and in every later frame
    const auto lines = log.lines();
    EXPECT_NE(std::find(lines.begin(), lines.end(),
                        "ERROR velk::tree::instance::metrics metrics-list -> get_info - 503"),
              lines.end());

    // The chart has its own request slot, so it can be sent and taken while the failed list still
    // occupies the list's slot.
    request_metrics_data(panel, size, "velk");
    EXPECT_EQ(take_chart({"kvb.db.size", "velk"}).state, State::Decoded);
    EXPECT_EQ(panel.charts.at({"kvb.db.size", "velk"}).points.size(), 1u);
}

TEST_F(MetricsWire, DecodeFailuresKeepDataAndStayShownUntilTheNextRequest) {
    request_metrics_config(panel);
    ASSERT_EQ(take_list().state, State::Decoded);
    const std::shared_ptr<MetricEntry> size = find("kvb.db.size");
    const ChartKey velk{"kvb.db.size", "velk"};
    settings.on_preset("metrics-data",
                       {200, "OK", "{\"result_code\":0,\"output\":[" +
                                       sample("kvb.db.size", "velk", "2026-12-15 03:00:00Z", 10) + "]}"});
    request_metrics_data(panel, size, "velk");
    ASSERT_EQ(take_chart(velk).state, State::Decoded);

    struct Case {
        const char* what;
        std::string body;
        const char* detail_start;
    };
    // The three bodies fail at different stages: the bytes are not UTF-8, a timestamp has the
    // offset "+03" without minutes, and a well-formed reply carries a non-zero result code. The
    // detail of the last one joins the code and its text as "1: denied".
    const Case cases[] = {
        {"not UTF-8", "{\"result_code\":0,\"output\":[\xff]}", "reply body is not valid UTF-8"},
        {"hours-only offset", "{\"result_code\":0,\"output\":[" + sample("kvb.db.size", "velk", "2024-03-05 07:00:09+03", 1) + "]}", ""},
        {"result code 1", R"({"result_code":1,"output":"denied"})", "1: denied"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        settings.on_preset("metrics-data", {200, "OK", c.body});
        // Re-sent through the chart's own slot, the points kept.
        ChartEntry& chart = panel.charts.at(velk);
        // request_metrics_data would replace the chart and lose its points. Sending straight into
        // the existing slot is what allows the check that a failed decode leaves the one earlier
        // point alone.
        chart.agent->send_preset_params(chart.agent->host, "metrics-data", metrics_conn_str(*chart.agent), "{}",
                                        chart.request);
        const agent::ViewReply r = take_chart(velk);
        EXPECT_EQ(r.state, State::DecodeFailed);
        EXPECT_TRUE(r.detail.starts_with(c.detail_start)) << r.detail;
        EXPECT_EQ(panel.charts.at(velk).points.size(), 1u);
        EXPECT_EQ(poll_chart(panel.charts.at(velk)).state, State::Failed);
    }
    // Three replies failed but there is one message: only the reply with a result code adds one.
    // That same code also opens the login and empties the ticket.
    EXPECT_EQ(panel.agent->messages.size(), 1u);
    EXPECT_EQ(panel.agent->messages.back().text, "denied");
    EXPECT_EQ(panel.agent->messages.back().code, 1);
    EXPECT_TRUE(panel.agent->login_open);
    EXPECT_TRUE(panel.agent->ticket.empty());

    // A list that does not read, or is not UTF-8, keeps the tree as the
    // request left it and its mark until the next request.
    for (const std::string& body : {std::string(R"({"result_code":0,"output":[{"metric_desc":{"metric_comment":"",)"
                                               R"("metric_unit":"bytes","unit_coeff":0},"metric_name":"x",)"
                                               R"("metric_name_ext_list":[],"metric_type_id":1}]})"),
                                   std::string("{\"result_code\":0,\"output\":[\"\xc3\"]}")}) {
        // The first body is valid JSON whose unit is "bytes", and the unit name is case-sensitive,
        // so it does not read as "Bytes". The second ends a string after \xc3, the first half of a
        // two-byte UTF-8 character.
        settings.on_preset("metrics-list", {200, "OK", body});
        request_metrics_config(panel);
        EXPECT_EQ(take_list().state, State::DecodeFailed);
        // The tree is empty because the request cleared it, not because of the failed reply.
        EXPECT_TRUE(panel.metric_tree.children.empty());
        EXPECT_EQ(poll_list(panel).state, State::Failed);
    }
    settings.on_preset("metrics-list", {200, "OK", kList});
    request_metrics_config(panel);
    // The new request drops the kept mark at once; on loopback its reply may
    // already be there when first polled.
    const State first = poll_list(panel).state;
    ASSERT_TRUE(first == State::Pending || first == State::Decoded) << static_cast<int>(first);
    // If the first poll already returned Decoded, the reply has been consumed and another take
    // would report None, so the wait applies only to the pending case.
    if (first == State::Pending) {
        EXPECT_EQ(take_list().state, State::Decoded);
    }
    EXPECT_EQ(poll_list(panel).state, State::None);
}

TEST_F(MetricsWire, ConfigRowsAndACodeThatEndsTheSession) {
    request_metrics_config(panel);
    ASSERT_NE(test::wait_for_reply(*panel.config_request), nullptr);
    EXPECT_EQ(poll_config(panel).state, State::Decoded);
    // The flags follow the name in the order glob, dbid, pid, matching the fixture's true, false,
    // true.
    EXPECT_EQ(panel.config_rows, (std::vector<MetricsConfig>{{"kvb.backends", true, false, true}}));

    instance.on_preset("metrics-config-show", {200, "OK", R"({"result_code":3,"output":"x"})"});
    test::LogCapture log("error");
    request_metrics_config(panel);
    // The rows are dropped when the request is made, so stale flags are not shown while the reply
    // is on its way.
    EXPECT_TRUE(panel.config_rows.empty());
    ASSERT_NE(test::wait_for_reply(*panel.config_request), nullptr);
    const agent::ViewReply r = poll_config(panel);
    EXPECT_EQ(r.state, State::DecodeFailed);
    EXPECT_EQ(r.name, "metrics-config-show");
    EXPECT_EQ(r.detail, "3: x");
    // Polling again still returns the full detail, so the text can be drawn in later frames as
    // well.
    EXPECT_EQ(poll_config(panel).detail, "3: x");
    // The message holds the bare output text, while the reply's detail puts the result code in
    // front of it.
    EXPECT_EQ(panel.agent->messages.back().text, "x");
    EXPECT_TRUE(panel.agent->login_open);
    const auto lines = log.lines();
    // One failure gives two lines: the first comes from the decoding and names the type it tried
    // to read, the second from the metrics code and names the preset.
    EXPECT_NE(std::find(lines.begin(), lines.end(),
                        "ERROR velk::agent Vec<velk::tree::instance::metrics::MetricsConfig>: parse error: 3: x"),
              lines.end());
    EXPECT_NE(std::find(lines.begin(), lines.end(), "ERROR velk::tree::instance::metrics metrics-config-show -> 3: x"),
              lines.end());
}

// The tab drawn headless: every request is taken by the drawing itself,
// each on its own.
struct MetricsDrawn : MetricsWire {
    test::GuiHarness gui;
    // The tab is drawn in a window of fixed position and size, so frames are comparable from run
    // to run. Calling this is also what polls the panel's requests, so the drawn tests do not use
    // the take functions to receive replies.
    std::function<void()> draw = [this] {
        ImGui::SetNextWindowPos({0, 0});
        ImGui::SetNextWindowSize({1200, 700});
        ui::Window w("##metrics");
        show_metrics_tab(panel, info_rows::english());
    };
    // The condition is tested before a frame is drawn, so no frame runs if it already holds.
    // Giving up after five seconds turns a reply that does not come into a failed assertion and
    // not a hang, and the short sleep leaves the agents time to answer.
    bool frames_until(const std::function<bool()>& done) {
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(5);
        while (!done()) {
            if (std::chrono::steady_clock::now() > until) return false;
            gui.frame(draw);
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return true;
    }
};

TEST_F(MetricsDrawn, FetchAsksBothAgentsAndEveryViewDraws) {
    settings.on_preset("metrics-data",
                       {200, "OK", "{\"result_code\":0,\"output\":[" +
                                       sample("kvb.db.size", "shop", "2026-12-15 03:00:00Z", 1572864) + "," +
                                       sample("kvb.db.size", "shop", "2026-12-15 03:05:00Z", 2097152) + "]}"});
    gui.frames(2, draw);
    // ImGui builds the ID from the "###" part on, so the button is found whatever its visible
    // label says in the chosen language.
    gui.activate(test::GuiHarness::id_in("##metrics", {"###fetch"}), draw);
    ASSERT_TRUE(settings.wait_for_requests(1));
    ASSERT_TRUE(instance.wait_for_requests(1));
    EXPECT_EQ(settings.requests()[0].preset, "metrics-list");
    EXPECT_EQ(instance.requests()[0].preset, "metrics-config-show");
    // Both conditions are needed: the tree is also empty while the request is out, and a filled
    // tree shows that the reply was really taken.
    ASSERT_TRUE(frames_until([&] { return !panel.list_request && !panel.metric_tree.children.empty(); }));

    panel.selected_metric = find("kvb.db.size");
    request_metrics_data(panel, find("kvb.db.size"), "shop");
    ASSERT_TRUE(frames_until([&] { return !panel.charts.at({"kvb.db.size", "shop"}).points.empty(); }));
    gui.frames(2, draw);  // the metric's plot
    panel.show_summary = true;
    gui.frames(2, draw);
    panel.show_config = true;
    ASSERT_TRUE(frames_until([&] { return !panel.config_request; }));
    EXPECT_EQ(panel.config_rows.size(), 1u);
    gui.frames(2, draw);

    // Fetch drops every chart with the tree, but the picked metric stays
    // picked: the new list's entry of it takes its place and its pair is
    // charted again over the new range.
    const std::shared_ptr<MetricEntry> before = find("kvb.db.size");
    // The new start gives a start_dt of 01:00:00, which sets the request sent after the second
    // Fetch apart from the earlier one at 00:00:00.
    panel.range.from.hour = 1;
    // The new list is held back until the state while it is out is seen.
    test::FixtureReply held{200, "OK", kList};
    held.gate = std::make_shared<test::ReplyGate>();
    settings.on_preset("metrics-list", held);
    gui.activate(test::GuiHarness::id_in("##metrics", {"###fetch"}), draw);
    // Charts and summary are emptied by the click itself, while the gate still holds the reply.
    EXPECT_TRUE(panel.charts.empty());
    EXPECT_TRUE(panel.summary.empty());
    EXPECT_EQ(panel.selected_metric.lock(), before) << "still shown while the list comes";
    held.gate->open();
    ASSERT_TRUE(frames_until([&] { return !panel.list_request && !panel.metric_tree.children.empty(); }));
    const std::shared_ptr<MetricEntry> after = find("kvb.db.size");
    EXPECT_NE(after, before);
    EXPECT_EQ(panel.selected_metric.lock(), after);
    // The test did not ask for this chart: taking the new list made the panel send the request for
    // the pair that was charted before.
    ASSERT_EQ(panel.charts.size(), 1u);
    EXPECT_EQ(panel.charts.begin()->first, (ChartKey{"kvb.db.size", "shop"}));
    ASSERT_TRUE(frames_until([&] { return !panel.charts.at({"kvb.db.size", "shop"}).points.empty(); }));
    EXPECT_TRUE(std::ranges::any_of(settings.requests(), [](const auto& r) {
        return r.preset == "metrics-data" && r.body.find(R"("start_dt":"2026-12-15 01:00:00")") != std::string::npos;
    })) << "charted again over the new range";

    // A metric the new list no longer holds is no longer picked.
    settings.on_preset("metrics-list", {200, "OK", R"({"result_code":0,"output":[]})"});
    gui.activate(test::GuiHarness::id_in("##metrics", {"###fetch"}), draw);
    // The new list has no metrics, so the tree stays empty and the closed request is the only sign
    // that the reply was taken.
    ASSERT_TRUE(frames_until([&] { return !panel.list_request; }));
    EXPECT_FALSE(panel.selected_metric.lock());
    EXPECT_TRUE(panel.charts.empty());
}

TEST_F(MetricsDrawn, AFailedListHoldsBackNoChart) {
    request_metrics_config(panel);
    ASSERT_TRUE(frames_until([&] { return !panel.list_request; }));
    const std::shared_ptr<MetricEntry> size = find("kvb.db.size");
    settings.on_preset("metrics-list", {503, "Service Unavailable", ""});
    request_metrics_config(panel);
    // A failed request stays in its slot together with its error. That kept error is the mark the
    // tab goes on showing, so an occupied slot does not mean a reply is still awaited.
    ASSERT_TRUE(frames_until([&] { return panel.list_request && panel.list_request->error; }));

    settings.on_preset("metrics-data",
                       {200, "OK", "{\"result_code\":0,\"output\":[" +
                                       sample("kvb.db.size", "velk", "2026-12-15 03:00:00Z", 1) + "]}"});
    request_metrics_data(panel, size, "velk");
    ASSERT_TRUE(frames_until([&] { return !panel.charts.at({"kvb.db.size", "velk"}).request; }));
    EXPECT_EQ(panel.charts.at({"kvb.db.size", "velk"}).points.size(), 1u);
    // Taking the chart's reply must not clear the list's error on the way.
    EXPECT_TRUE(panel.list_request && panel.list_request->error);
}

TEST_F(MetricsDrawn, AFailedChartHoldsBackNoOtherChart) {
    request_metrics_config(panel);
    ASSERT_TRUE(frames_until([&] { return !panel.list_request; }));
    const std::shared_ptr<MetricEntry> size = find("kvb.db.size");
    // The failing chart comes first in the charts' order and its reply is
    // taken first; the second chart's reply is held until then.
    auto second = std::make_shared<test::ReplyGate>();
    // Answers depend on the extension in the body: 'a_gone' fails at once, while any other data
    // request gets a good reply that waits for the gate.
    settings.set_handler([&](const test::RecordedRequest& r) -> std::optional<test::FixtureReply> {
        if (r.preset != "metrics-data") return std::nullopt;
        if (r.body.find("'a_gone'") != std::string::npos) return test::FixtureReply{500, "Internal Server Error", "x"};
        test::FixtureReply ok{200, "OK", "{\"result_code\":0,\"output\":[" +
                                             sample("kvb.db.size", "velk", "2026-12-15 03:00:00Z", 1) + "]}"};
        ok.gate = second;
        return ok;
    });
    const ChartKey gone{"kvb.db.size", "a_gone"}, velk{"kvb.db.size", "velk"};
    request_metrics_data(panel, size, "a_gone");
    request_metrics_data(panel, size, "velk");
    // Confirms the premise of the test: "a_gone" sorts before "velk", so a loop that stopped at
    // the first failure would not reach the second chart.
    ASSERT_EQ(panel.charts.begin()->first, gone);
    // The error may be in the request or already moved to the chart, depending on how far the
    // drawing has got, so either place counts. The chart is looked up afresh on each call because
    // the check is repeated after more frames.
    const auto failed = [&] {
        const ChartEntry& c = panel.charts.at(gone);
        return c.error.has_value() || (c.request && c.request->error);
    };
    ASSERT_TRUE(frames_until(failed));
    // Opening the gate only now means that the good reply is taken after the failure is known, the
    // order in which a kept error could get in its way.
    second->open();
    ASSERT_TRUE(frames_until([&] { return !panel.charts.at(velk).request; }))
        << "the failed chart's kept error stops no later chart";
    EXPECT_EQ(panel.charts.at(velk).points.size(), 1u);
    EXPECT_TRUE(failed()) << "and stays shown";
}

// The configuration table marks each flag that is set with the "ok" glyph
// and leaves the others empty.
TEST_F(MetricsDrawn, ConfigTableMarksTheSetFlags) {
    // The second row is the inverse of the first, so each flag column is seen once set and once
    // empty. The rows are put in directly, without a request.
    panel.config_rows = {{"kvb.backends", true, false, true}, {"kvb.io", false, true, false}};
    std::string text;
    auto config = [&] {
        ImGui::SetNextWindowPos({0, 0});
        ImGui::SetNextWindowSize({800, 300});
        ui::Window w("##config");
        // The text is overwritten in each frame, so the check below sees the table as drawn in the
        // last one.
        text = test::capture_text([&] { show_metrics_config(panel, info_rows::english()); });
    };
    gui.frames(2, config);
    const std::string ok = info_rows::icon("ok");
    EXPECT_NE(text.find("| Group Name | Global | DB | PID |\n"
                        "| kvb.backends | " + ok + " | | " + ok + " |\n"
                        "| kvb.io | | " + ok + " | |"),
              std::string::npos)
        << text;
}

// A label wider than the side panel is cut with an ellipsis: the tree never
// grows wider than its panel, so there is nothing to scroll sideways.
TEST_F(MetricsDrawn, LongTreeLabelsAreCutToTheirPanel) {
    // A name of 300 characters cannot fit a window 160 pixels wide, so the label has to be cut.
    panel.metric_tree = build_metric_tree({metric("kvb." + std::string(300, 'x'))});
    ++panel.tree_generation;
    auto narrow = [this] {
        ImGui::SetNextWindowPos({0, 0});
        ImGui::SetNextWindowSize({160, 300});
        ui::Window w("##narrow");
        show_metrics_side_panel(panel, info_rows::english());
    };
    // ImGui works out a window's content size and scroll range from the frame before, so a single
    // frame would not show the settled values.
    gui.frames(3, narrow);
    ImGuiWindow* tree = nullptr;
    // The tree is a child window whose full name also holds its parent's name and an ID, hence the
    // search for a part of the name.
    for (ImGuiWindow* w : GImGui->Windows)
        if (std::string_view(w->Name).find("metric_tree") != std::string_view::npos) tree = w;
    ASSERT_NE(tree, nullptr);
    // One pixel of slack allows for rounding.
    EXPECT_LE(tree->ContentSize.x, tree->InnerRect.GetWidth() + 1.0f);
    EXPECT_EQ(tree->ScrollMax.x, 0.0f);
}

// The ID of the n-th toggle of the chart section, from its window's seed
// the way ImGui makes it (PushID(n), then "##entry").
ImGuiID toggle_id(int n) {
    for (ImGuiWindow* w : GImGui->Windows) {
        if (std::string_view(w->Name).find("metric_chart") == std::string_view::npos) continue;
        // PushID with an integer hashes its bytes with the window's current ID as seed, and the
        // toggle's label is then hashed on top of that. If the section pushed another ID around
        // its toggles, this result would no longer match them.
        const ImGuiID scope = ImHashData(&n, sizeof(n), w->IDStack.back());
        return ImHashStr("##entry", 0, scope);
    }
    // Zero is ImGui's value for no item and here means that the chart section has not been drawn.
    return 0;
}

TEST_F(MetricsDrawn, ToggleAsksForItsPairAndASecondClickDropsIt) {
    settings.on_preset("metrics-data",
                       {200, "OK", "{\"result_code\":0,\"output\":[" +
                                       sample("kvb.db.size", "velk", "2026-12-15 03:00:00Z", 1) + "]}"});
    request_metrics_config(panel);
    ASSERT_TRUE(frames_until([&] { return !panel.list_request; }));
    panel.selected_metric = find("kvb.db.size");
    gui.frames(2, draw);
    // Without this check a missing section would pass 0 on to activate, and the failure would
    // surface later with a less clear cause.
    ASSERT_NE(toggle_id(1), 0u);
    gui.activate(toggle_id(1), draw);  // "velk", the second extension
    const ChartKey velk{"kvb.db.size", "velk"};
    ASSERT_TRUE(panel.charts.contains(velk));
    // Position 0 is "shop", so a toggle that mixed up its index would chart the wrong pair and be
    // caught here.
    EXPECT_FALSE(panel.charts.contains({"kvb.db.size", "shop"}));
    ASSERT_TRUE(frames_until([&] { return !panel.charts.at(velk).points.empty(); }));
    EXPECT_EQ(panel.summary.at(MetricUnit::Bytes).items, std::vector<ChartKey>{velk});
    EXPECT_NE(body_with(settings, "'velk'").find(R"("metric_name_list":"'kvb.db.size'")"), std::string::npos);

    gui.activate(toggle_id(1), draw);
    EXPECT_FALSE(panel.charts.contains(velk));
    // The unit's entry stays in the summary with no items, so the drawing must cope with an empty
    // group.
    EXPECT_TRUE(panel.summary.at(MetricUnit::Bytes).items.empty());
    gui.frames(2, draw);  // the emptied group is not drawn
}

}  // namespace
}  // namespace velk::tree::instance::metrics
