/*
 * Checks how a reply from the agent becomes a result entry. decode_sql_reply turns an HTTP reply
 * into a ResultText and may change the Stateful passed to it; feed_result and append_result_text
 * then parse such text into the entry's table and refresh its Markdown, and move_shown_rows picks
 * another range of rows. The tests walk this path by hand, setting the result or the state between
 * calls, because what a feed does depends on the kind of entry and on what it has received before.
 * Further tests bound the memory held by the texts and fix the form of the clipboard fragment.
 */
#include "sql/response/response.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace velk::sql::response {
namespace {

// Puts the same bytes into the raw body and the decoded text, so a case can reset `text` alone to
// stand for a body that is not UTF-8.
net::HttpReply http(std::string body, long status = 200) {
    net::HttpReply r;
    r.response.status = status;
    r.response.body = body;
    // This moves the body away, so the copy into response.body has to come first.
    r.text = std::move(body);
    return r;
}

// Each call makes new state and completer cells, so two entries of one test share neither. No
// result is set; the test supplies the text.
SqlResponse entry(bool in_session = false, bool is_command = false) {
    SqlResponse e;
    e.agent = std::make_shared<agent::Agent>();
    e.addr = net::make_address("127.0.0.1", 5432);
    e.completer = agent::make_cell<text::Completer>();
    e.stateful = agent::make_cell<Stateful>(Stateful::fresh());
    e.in_session = in_session;
    e.is_command = is_command;
    e.sql = "select id, name from users";
    return e;
}

TEST(SqlReply, DecodesEveryCase) {
    struct Case {
        std::string_view what;
        net::HttpReply reply;
        ResultText want;
        Stateful state_after;
    };
    net::HttpReply not_utf8 = http("{}");
    not_utf8.text.reset();
    // Two rules are easy to miss here. The new state is taken even with a non-zero code, but not
    // when the code is missing or is no integer (0.0, or 2^63, one past the i64 range), nor when
    // the status is not 200. And for such a status the whole body is the error text, unescaped
    // once: "\"x\"" in the reply reads ""x"" in the result.
    const Case cases[] = {
        {"output", http(R"({"result_code":0,"stateful":{"Existing":5},"output":"a|b\n1|2"})"),
         ResultText::output("a|b\n1|2"), Stateful::existing(5)},
        {"no output member reads as empty", http(R"({"result_code":0})"), ResultText::output(""), Stateful::fresh()},
        {"state taken with a non-zero code", http(R"({"result_code":1,"stateful":{"Existing":5},"output":"x"})"),
         ResultText::error("200: x"), Stateful::existing(5)},
        // Unescaped once: \\\" is a backslash and a quote, which a second pass would also undo.
        {"error unescaped once", http(R"({"result_code":1,"output":"say \\\"hi\\\" \\\\\\\"x"})"),
         ResultText::error(R"(200: say "hi" \\"x)"), Stateful::fresh()},
        {"non-string error output", http(R"({"result_code":3,"output":[1]})"), ResultText::error("200: "),
         Stateful::fresh()},
        {"0.0 is no result code", http(R"({"result_code":0.0,"stateful":{"Existing":5}})"),
         ResultText::error("200: No result code"), Stateful::fresh()},
        {"missing code", http(R"({"output":"x"})"), ResultText::error("200: No result code"), Stateful::fresh()},
        {"code beyond i64", http(R"({"result_code":9223372036854775808})"), ResultText::error("200: No result code"),
         Stateful::fresh()},
        {"unknown state ignored", http(R"({"result_code":0,"stateful":"Open","output":""})"), ResultText::output(""),
         Stateful::fresh()},
        {"output not a string", http(R"({"result_code":0,"output":5})"),
         ResultText::error("200: invalid type: integer `5`, expected a string"), Stateful::fresh()},
        {"output twice", http(R"({"result_code":0,"output":"a","output":"b"})"),
         ResultText::error("200: duplicate field `output`"), Stateful::fresh()},
        {"status other than 200", http(R"({"result_code":0,"stateful":{"Existing":5},"output":"\"x\""})", 503),
         ResultText::error(R"(503: {"result_code":0,"stateful":{"Existing":5},"output":""x""})"), Stateful::fresh()},
        {"error page", http("\"Service\\tbusy\"", 500), ResultText::error("500: Service\tbusy"), Stateful::fresh()},
        {"not UTF-8", not_utf8, ResultText::error("reply body is not valid UTF-8"), Stateful::fresh()},
    };
    for (const Case& c : cases) {
        // Starts fresh for every case, so a state left by the case before cannot pass for one
        // taken from this reply.
        Stateful state = Stateful::fresh();
        const ResultText got = decode_sql_reply(c.reply, state);
        EXPECT_EQ(got.kind, c.want.kind) << c.what;
        EXPECT_EQ(got.text, c.want.text) << c.what;
        EXPECT_EQ(state, c.state_after) << c.what;
    }
    Stateful state = Stateful::fresh();
    // The rest of the message is the JSON parser's own wording, so the prefix alone is compared.
    EXPECT_TRUE(decode_sql_reply(http("not json"), state).text.starts_with("200: ")) << "parser message";
}

TEST(SqlReply, AppendsAndShowsTheRowsReceived) {
    SqlResponse e = entry();
    append_result_text(e, "id|name\n1|a\n2|b\n");
    EXPECT_EQ(e.shown_rows.first, 0u);
    EXPECT_EQ(e.shown_rows.last, 2u);
    EXPECT_EQ(e.markdown(), " | id | name | \n | -- | ---- | \n | 1  | a    | \n | 2  | b    | ");
    // The last line has no newline and still counts as a row. The shown range moves to what just
    // arrived: two rows were there, two came, so it runs from 2 to 4.
    append_result_text(e, "3|c\n4|d");
    EXPECT_EQ(e.shown_rows.first, 2u);
    EXPECT_EQ(e.shown_rows.last, 4u);
    EXPECT_FLOAT_EQ(e.shown_rows.lo, 2.0f);
    EXPECT_EQ(e.markdown(), " | id | name | \n | -- | ---- | \n | 3  | c    | \n | 4  | d    | ");
    // Nine one-row appends bring the table to 13 rows, enough to move the range inside it.
    for (int i = 5; i <= 13; ++i) append_result_text(e, std::to_string(i) + "|x\n");
    // The bounds settle on whole rows: 3.4 gives 3 and 7.6 gives 8. Both ends are rendered, so
    // indexes 3 to 8 show the six rows numbered 4 to 9.
    move_shown_rows(e, 3.4f, 7.6f);
    EXPECT_EQ(e.shown_rows.first, 3u);
    EXPECT_EQ(e.shown_rows.last, 8u);
    EXPECT_EQ(e.markdown().substr(e.markdown().find("\n | 4")), "\n | 4  | d    | \n | 5  | x    | \n | 6  | x    | \n"
                                                           " | 7  | x    | \n | 8  | x    | \n | 9  | x    | ");
}

TEST(SqlReply, FeedsAsTheEntryKindAsks) {
    // An error on an empty table becomes its one header.
    SqlResponse e = entry();
    e.result = ResultText::error("200: relation \"x\" does not exist");
    feed_result(e);
    EXPECT_EQ(e.markdown(), " | 200: relation \"x\" does not exist | \n | ");

    // An empty command output reads as executed; a query's adds nothing.
    SqlResponse command = entry(true, true);
    command.result = ResultText::output("");
    feed_result(command);
    EXPECT_EQ(command.table.headers, std::vector<std::string>{std::string(kCommandExecuted)});
    SqlResponse query = entry(true);
    query.result = ResultText::output("");
    feed_result(query);
    EXPECT_EQ(query.markdown(), " | \n | ");

    // Later errors of a single query's cursor keep the rows; the close reply is not fed.
    SqlResponse cursor = entry();
    cursor.result = ResultText::output("id|name\n1|a\n");
    feed_result(cursor);
    // Set by hand so that the feeds below count as later replies of the cursor and not as its
    // first.
    cursor.fetched = true;
    const std::string shown = cursor.markdown();
    cursor.result = ResultText::error("200: gone");
    feed_result(cursor);
    *cursor.stateful = Stateful::close(3);
    // If this text were fed, it would parse as one more row, so the unchanged Markdown and the row
    // count of 1 show that it was skipped.
    cursor.result = ResultText::output("closed|x\n");
    feed_result(cursor);
    EXPECT_EQ(cursor.markdown(), shown);
    EXPECT_EQ(cursor.table.rows.size(), 1u);

    // Words of the SQL and the headers join the completion list.
    for (std::string_view w : {"users", "id", "name"}) EXPECT_TRUE(cursor.completer->contains(w)) << w;
}

// A single long value among many fetched rows: the entry's texts (rows,
// Markdown, result) stay near the size of the cells themselves, while the
// value stays whole in the Markdown, its copy and its export, and every line
// still has the table's cells.
TEST(SqlReply, OneLongValueAmongManyRowsIsNotPaddedIntoEach) {
    SqlResponse e = entry();
    // 10 MiB, large enough that padding 1000 rows to this width would dwarf the cells themselves.
    const std::string long_value(10 << 20, 'v');
    constexpr int kFetches = 100, kRowsPerFetch = 10;
    for (int f = 0; f < kFetches; ++f) {
        // The header line comes with the first fetch alone; a repeated one would be read as a data
        // row.
        std::string text = f == 0 ? "id|doc\n" : "";
        for (int r = 0; r < kRowsPerFetch; ++r) {
            const int row = f * kRowsPerFetch + r;
            // Row 995 falls in the last fetch (99 * 10 + 5), so the long value arrives when 990
            // rows are already in the table.
            text += std::to_string(row) + "|" + (row == 995 ? long_value : std::string("d")) + "\n";
        }
        e.result = ResultText::output(std::move(text));
        feed_result(e);
    }
    ASSERT_EQ(e.table.rows.size(), 1000u);
    std::size_t cells = 0;
    for (const std::string& h : e.table.headers) cells += h.size();
    for (const auto& row : e.table.rows)
        for (const std::string& cell : row) cells += cell.size();
    // The cells and one Markdown copy of them come to about twice `cells`. The bound of 2.1 times
    // leaves no room for a third copy of the long value, such as one staying in result.text after
    // the feed.
    const auto held = [&] { return cells + e.markdown().size() + e.result.text.size() + e.sql.size(); };

    // Padded into every row, the next step would build gigabytes of
    // Markdown: a failure here ends the test before the machine runs out.
    ASSERT_LE(held(), cells * 21 / 10) << "after the fetch that brought the long value";
    move_shown_rows(e, 0.0f, 1000.0f);  // the slider over every row
    ASSERT_LE(held(), cells * 21 / 10) << "with every row shown";
    EXPECT_EQ(e.markdown(), e.table.to_markdown(0, 999)) << "what the Markdown export writes";

    const std::string& md = e.markdown();
    EXPECT_NE(md.find(" | " + long_value + " | "), std::string::npos) << "the value stays whole";
    EXPECT_NE(markdown_fragment(e).find(long_value), std::string::npos);
    std::size_t lines = 0;
    for (std::size_t begin = 0; begin < md.size(); ++lines) {
        // The last line has no newline, so its end is clamped to the size; begin then passes the
        // size and the loop stops.
        const std::size_t end = std::min(md.find('\n', begin), md.size());
        const std::string_view line(md.data() + begin, end - begin);
        ASSERT_EQ(std::count(line.begin(), line.end(), '|'), 3) << "line " << lines;
        begin = end + 1;
    }
    // 1000 rows, the header line and the separator line.
    EXPECT_EQ(lines, 1002u);
}

TEST(SqlReply, MarkdownFragmentForTheClipboard) {
    SqlResponse e = entry();
    e.sql = "select 1";
    // The view's text is set directly and the table stays empty, so the rows in the fragment can
    // come from the view alone.
    e.result_view.set_text(" | ?column? | \n | -------- | ");
    EXPECT_EQ(markdown_fragment(e), "```sql\nselect 1\n```\n\n | ?column? | \n | -------- | \n\n----");
}

}  // namespace
}  // namespace velk::sql::response
