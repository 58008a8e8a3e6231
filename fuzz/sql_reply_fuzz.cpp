// SQL replies: the bytes as the body of a status-200 reply, decoded into a
// result entry twice (first reply and a later fetch), fed into its table.
// Invariants: a result always has a kind; every row is as wide as the
// headers; the shown rows lie inside the table; the Markdown has a header
// line, a separator line and one line per rendered row.
#include "fuzz_support.h"
#include "sql/response/response.h"
#include "text/utf8.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <string>

namespace {

using namespace velk::sql::response;

void check(bool ok) {
    if (!ok) std::abort();
}

void check_entry(const SqlResponse& e) {
    for (const auto& row : e.table.rows) check(row.size() == e.table.headers.size());
    check(e.shown_rows.first <= e.shown_rows.last);
    check(e.shown_rows.last <= e.table.rows.size());
    const std::size_t rendered =
        e.table.rows.empty() || e.shown_rows.first >= e.table.rows.size()
            ? 0
            : std::min<std::uint64_t>(e.shown_rows.last, e.table.rows.size() - 1) - e.shown_rows.first + 1;
    // A table without columns renders no Markdown at all.
    if (e.table.headers.empty())
        check(count_lines(e.markdown()) == 0 || count_lines(e.markdown()) == 2 + rendered);
    else
        check(count_lines(e.markdown()) == 2 + rendered);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const bool offline = (velk::fuzz::offline(), true);
    (void)offline;
    const std::string body(reinterpret_cast<const char*>(data), size);
    velk::net::HttpReply reply;
    reply.response.status = 200;
    reply.response.body = body;
    if (velk::text::is_valid_utf8(body)) reply.text = body;

    SqlResponse e;
    e.agent = std::make_shared<velk::agent::Agent>();
    e.addr = velk::net::make_address("127.0.0.1", 5432);
    e.completer = velk::agent::make_cell<velk::text::Completer>();
    e.stateful = velk::agent::make_cell<Stateful>(Stateful::fresh());
    e.sql = "select 1";
    for (int pass = 0; pass < 2; ++pass) {
        e.result = decode_sql_reply(reply, *e.stateful);
        check(e.result.is_output() || !e.result.text.empty());
        feed_result(e);
        check_entry(e);
        e.fetched = true;
    }
    // The table's own reader on the raw bytes, as an output text.
    ResultTable table;
    table.append_text(body);
    for (const auto& row : table.rows) check(row.size() == table.headers.size());
    (void)table.to_markdown(0, table.rows.size());
    return 0;
}
