// The metrics tab's requests: what goes to the instance's agent and what to
// the settings' agent, told apart by two agents on one port.
#include "tree/instance/metrics/requests.h"

#include "support/test_agent.h"

#include <gtest/gtest.h>

#include <chrono>
#include <memory>

namespace velk::tree::instance::metrics {
namespace {

TEST(MetricsRequests, SqlLiteralsDoubleQuotes) {
    struct Case {
        const char* text;
        const char* literal;
    };
    // Two outer quotes are added and each inner one is doubled, so a text of two quotes becomes
    // six.
    const Case cases[] = {{"", "''"}, {"shop", "'shop'"}, {"a'b", "'a''b'"}, {"''", "''''''"}};
    for (const Case& c : cases) EXPECT_EQ(sql_literal(c.text), c.literal) << c.text;
}

TEST(MetricsRequests, DataParamsAskForOnePair) {
    // The start time is left unset and must come out as 00:00:00; only the finish gets an hour,
    // minute and second.
    ui::TimePicker from, to;
    from.date = to.date = std::chrono::year{2026} / 12 / 15;
    to.hour = 3;
    to.minute = 9;
    to.second = 33;
    EXPECT_EQ(data_params("main-5432", from, to, "kvb.db.size", "shop"),
              R"({"instance_name":"main-5432","start_dt":"2026-12-15 00:00:00","finish_dt":"2026-12-15 03:09:33",)"
              R"("metric_name_list":"'kvb.db.size'","metric_name_ext_list":"'shop'"})");
    // The metric name is quoted as SQL inside the JSON string, so its apostrophe is doubled. An
    // empty extension is still sent, as the empty literal.
    EXPECT_NE(data_params("i", from, to, "os.load'avg", "").find(
                  R"("metric_name_list":"'os.load''avg'","metric_name_ext_list":"''")"),
              std::string::npos);
}

TEST(MetricsRequests, ConfigToInstanceAndListToSettingsAgent) {
    test::TestAgent settings;
    // The second agent takes the first one's port on another loopback address, so only the host
    // decides which of them a request reaches.
    test::TestAgent instance("127.0.0.2", settings.port());
    settings.on_preset("metrics-list", {200, "OK", R"({"result_code":0,"output":[]})"});
    instance.on_preset("metrics-config-show", {200, "OK", R"({"result_code":0,"output":[]})"});

    MetricsPanel panel;
    panel.agent = std::make_shared<agent::Agent>();
    panel.agent->host = "127.0.0.1";
    panel.agent->port = settings.port();
    panel.agent->kvb_port = 6543;
    panel.agent->ticket = "t-1";
    // This address supplies the host for the instance's agent, while the port to reach it comes
    // from panel.agent. Its own 5432 appears only inside conn_str.
    panel.addr = net::make_address("127.0.0.2", 5432);
    panel.instance_name = "main-5432";
    panel.range.to.date = panel.range.from.date = std::chrono::year{2026} / 12 / 15;
    panel.range.to.hour = 3;
    panel.range.to.minute = panel.range.to.second = 0;

    request_metrics_config(panel);
    // Requests arrive asynchronously, so both agents must have seen theirs before the recorded
    // lists are read.
    ASSERT_TRUE(settings.wait_for_requests(1));
    ASSERT_TRUE(instance.wait_for_requests(1));
    // Exactly one request each shows that neither agent also received the other's.
    ASSERT_EQ(settings.requests().size(), 1u);
    // The whole body is compared, so field order counts. The connection uses kvb_port, and its
    // database is metrics until metrics_db is changed below.
    EXPECT_EQ(settings.requests()[0].body,
              R"({"name":"metrics-list","conn_str":{"host":"127.0.0.1","port":6543,"dbname":"metrics","user":"velk"},)"
              R"("params":{"instance_name":"main-5432","start_dt":"2026-12-15 00:00:00","finish_dt":"2026-12-15 03:00:00"},)"
              R"("ticket":"t-1"})");
    ASSERT_EQ(instance.requests().size(), 1u);
    EXPECT_EQ(instance.requests()[0].preset, "metrics-config-show");
    EXPECT_NE(instance.requests()[0].body.find(R"("conn_str":{"host":"127.0.0.2","port":5432,"dbname":"velk","user":"velk"})"),
              std::string::npos)
        << instance.requests()[0].body;
    // The config request carries no time range, unlike the list request.
    EXPECT_EQ(instance.requests()[0].body.find("params"), std::string::npos);
    EXPECT_TRUE(panel.list_request.has_value());
    EXPECT_TRUE(panel.config_request.has_value());

    // A changed setting counts from the next request on.
    panel.agent->metrics_db = "collector";
    // The panel and its agent are reused, so the new database name must be read when the request
    // is built. The settings' agent then holds two bodies, and the second is the one to check.
    request_metrics_config(panel);
    ASSERT_TRUE(settings.wait_for_requests(2));
    EXPECT_NE(settings.requests()[1].body.find(R"("dbname":"collector")"), std::string::npos);
}

}  // namespace
}  // namespace velk::tree::instance::metrics
