/*
 * Checks the agent's plain data in memory: default values, the connection block and its JSON,
 * masking of secrets in debug strings, the fields that preset requests fill in, output unescaping
 * and the reading of a lone `oid`. No test here sends a request; values are built, converted and
 * compared on the spot. Table tests stream the row's label or input into the failure message, so a
 * broken row can be told from its neighbours.
 */
#include "agent/agent.h"

#include "text/unescape.h"

#include <gtest/gtest.h>

namespace velk::agent {
namespace {

TEST(Agent, DefaultsAndTheTreeStoreConnectionBlock) {
    Agent a;
    EXPECT_EQ(a.kvb_port, 5432);
    EXPECT_EQ(a.port, 0);
    EXPECT_EQ(a.metrics_db, "metrics");
    EXPECT_TRUE(a.login_open);
    EXPECT_FALSE(*a.settings_open);
    EXPECT_FALSE(*a.chat.chatbot_open);
    EXPECT_EQ(a.settings_title, "settings");
    EXPECT_EQ(a.chat.settings.max_tokens, 1000u);
    EXPECT_FLOAT_EQ(a.chat.settings.temperature, 1.2f);
    EXPECT_TRUE(a.ticket.empty());
    EXPECT_FALSE(a.repaint_ctx);

    a.user = "admin";
    a.password = "pw";
    // The block keeps user `velk` and has no password although both were just set on the agent:
    // login credentials stay out of it.
    EXPECT_EQ(a.conn_str().to_json(), R"({"host":"","port":5432,"dbname":"velk","user":"velk"})");
    a.host = "tree-host";
    a.kvb_port = 6001;
    // Set to show that `port` has no part in the block, whose port comes from `kvb_port` alone.
    a.port = 8080;
    EXPECT_EQ(a.conn_str(), (ConnStr{"tree-host", 6001, "velk", "velk", std::nullopt}));
}

TEST(ConnStr, ReadsTheAddressCellAtCallTime) {
    auto cell = net::make_address("db1", 5433);
    ConnStr first = ConnStr::from_address(cell, "sales");
    // Writing through the cell after `first` was made proves that a block holds its own copy:
    // `first` stays on db1 while `second` reads db2.
    cell->host = "db2";
    ConnStr second = ConnStr::from_address(cell, "sales");
    EXPECT_EQ(first.to_json(), R"({"host":"db1","port":5433,"dbname":"sales","user":"velk"})");
    EXPECT_EQ(second.host, "db2");
    EXPECT_FALSE(second.password);
}

// The check a database list makes of every kept database answers as
// comparing with a block made from the address would.
TEST(ConnStr, IsFromAddressAgreesWithComparingAMadeBlock) {
    const net::AddressCell cell = net::make_address("db1", 5433);
    const net::AddressCell none;
    const ConnStr made = ConnStr::from_address(cell, "sales");
    struct Case {
        const char* what;
        ConnStr block;
        // A reference, so `cell` and `none` have to outlive the table.
        const net::AddressCell& addr;
        std::string dbname;
    };
    const Case cases[] = {
        {"the same", made, cell, "sales"},
        {"another database", made, cell, "sale"},
        {"an empty database name", made, cell, ""},
        {"another host", {"db2", 5433, "sales", "velk", std::nullopt}, cell, "sales"},
        {"another port", {"db1", 5434, "sales", "velk", std::nullopt}, cell, "sales"},
        {"another user", {"db1", 5433, "sales", "admin", std::nullopt}, cell, "sales"},
        {"a password", {"db1", 5433, "sales", "velk", "pw"}, cell, "sales"},
        {"an empty password", {"db1", 5433, "sales", "velk", ""}, cell, "sales"},
        {"no cell, empty place", {"", 0, "sales", "velk", std::nullopt}, none, "sales"},
        {"no cell, a host", made, none, "sales"},
        {"no cell, a port", {"", 5433, "sales", "velk", std::nullopt}, none, "sales"},
    };
    // The expected answer is computed by the full comparison instead of being listed per row, so a
    // field that starts to count in equality must count in `is_from_address` too.
    for (const Case& c : cases)
        EXPECT_EQ(c.block.is_from_address(c.addr, c.dbname), c.block == ConnStr::from_address(c.addr, c.dbname))
            << c.what;
}

TEST(Secrets, DebugFormsNeverShowPasswordTicketOrChatKey) {
    Agent a;
    a.password = "pw-secret";
    a.ticket = "ticket-secret";
    a.chat.settings.key = "key-secret";
    ConnStr conn{"h", 1, "d", "u", "pw-secret"};
    PresetRequest request{"velk-login", conn};
    // Each planted value contains the word "secret", so one search per string covers the password,
    // the ticket and the chat key.
    for (const std::string& text :
         {a.debug_string(), conn.debug_string(), request.debug_string(), a.chat.settings.debug_string()}) {
        EXPECT_EQ(text.find("secret"), std::string::npos) << text;
    }
    // An empty debug string would pass the loop above; these two checks demand a visible mask and
    // readable field names.
    EXPECT_NE(conn.debug_string().find("***"), std::string::npos);
    EXPECT_NE(a.debug_string().find("host"), std::string::npos);
}

TEST(PresetRecords, ConvertWhatTheShapesNeed) {
    presets::ExplainOptions zero;
    EXPECT_EQ(PresetRequest::explain_analyze(zero).params.port_par, "0");
    EXPECT_EQ(PresetRequest::explain_analyze(zero).params.use_timing, "off");
    // The `false` beside "c" leaves `compress` empty although a value is given.
    EXPECT_EQ(PresetRequest::backup_create("backup-full", "/b", "/d", 1, {"c", false}).compress, "");
    auto upd = PresetRequest::node_tree_upd({}, {}, "n", "c", R"({"dns_name":"db1"})");
    EXPECT_EQ(upd.info, R"({"dns_name":"db1"})");
    // Absent info is sent as an empty JSON object, not as an empty string.
    EXPECT_EQ(PresetRequest::node_tree_upd({}, {}, "n", "c", std::nullopt).info, "{}");
}

TEST(UnescapeOutput, UndoesQuotesNewlinesAndTabsOnly) {
    struct Case {
        std::string_view in, out;
    };
    // Quotes are stripped from both ends however many there are, so three quotes alone leave
    // nothing, while one in the middle stays.
    const Case cases[] = {
        {"\"abc\"", "abc"},
        {"\"\"\"inner\"\"", "inner"},
        {"a\\nb\\tc\\\"d", "a\nb\tc\"d"},
        {"x\\\\ny", "x\\\ny"},  // a doubled backslash is not undone first
        {"\\r\\u0041", "\\r\\u0041"},
        {"\"\"\"", ""},
        {"", ""},
        {"mid\"quote", "mid\"quote"},
    };
    for (const auto& c : cases) EXPECT_EQ(text::unescape_output(c.in), c.out) << c.in;
}

}  // namespace
}  // namespace velk::agent

#include "agent/presets/oid_field.h"
#include "json/reader.h"

namespace velk::agent::presets {
namespace {

TEST(OidField, RequiresExactlyOneOid) {
    // The parsed document ends with the lambda, so the result must not point into it.
    const auto read = [](std::string_view text) {
        auto doc = json::Document::parse(text);
        return OidField::from_value(doc->root());
    };
    EXPECT_EQ(read(R"({"oid":42,"x":1})")->oid, 42u);
    EXPECT_EQ(read(R"({})").error().text, "missing field `oid`");
    EXPECT_EQ(read(R"({"oid":1,"oid":2})").error().text, "duplicate field `oid`");
}

}  // namespace
}  // namespace velk::agent::presets
