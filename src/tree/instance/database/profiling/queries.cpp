/*
 * Turns the body of a profiling reply into query records, and those into an id-ordered map whose
 * texts are ready to draw and filter. decode_profiling_body checks the envelope and hands the
 * "output" value to a reader chosen by the caller; decode_query_list passes it read_query_list,
 * which runs read_query on each element. store_query_list comes next and has to run before a row
 * is drawn or filtered, because the row cells and the id filters read texts that are filled there
 * and not by the reader. The filter is itself a Query, of which five texts are compared.
 */
#include "tree/instance/database/profiling/queries.h"

#include "agent/decode.h"
#include "info_rows/value_text.h"
#include "json/lenient.h"
#include "json/reader.h"
#include "json/writer.h"
#include "sql/response/result_table.h"
#include "text/unescape.h"

#include <fmt/format.h>

#include <algorithm>
#include <utility>

namespace velk::tree::instance::database::profiling {

// read_record answers with an error or with nothing, so `q` is returned only when the whole record
// was accepted. The order of the fields here is also the order of the values in the array form:
// moving a line changes which member an array value lands in.
json::Result<Query> read_query(json::Value value) {
    Query q;
    if (auto e = json::read_record(value, {"struct Query with 7 elements", true},
                                   json::lenient_field("query_id", q.query_id),
                                   json::lenient_field("backend_pid", q.backend_pid),
                                   json::lenient_field("query_string", q.query_string),
                                   json::lenient_field("query_started", q.query_started),
                                   json::lenient_field("etc", q.etc),
                                   json::lenient_field("elapsed_counter", q.elapsed_counter),
                                   json::lenient_field("estimated_total_counter", q.estimated_total_counter)))
        return std::unexpected(std::move(*e));
    return q;
}

// One bad record fails the whole list; the records read before it are dropped.
json::Result<std::vector<Query>> read_query_list(json::Value value) {
    simdjson::dom::array array;
    if (value.get_array().get(array)) return std::unexpected(json::invalid_type(value, "a sequence"));
    std::vector<Query> out;
    out.reserve(array.size());
    for (json::Value element : array) {
        auto q = read_query(element);
        if (!q) return std::unexpected(std::move(q.error()));
        out.push_back(std::move(*q));
    }
    return out;
}

// The values handed to `read` point into `doc`, which dies when this function returns, so `read`
// has to copy whatever it keeps.
std::optional<json::Error> decode_profiling_body(std::string_view body,
                                                 const std::function<std::optional<json::Error>(json::Value)>& read) {
    auto doc = json::Document::parse(body);
    if (!doc) return doc.error();
    const json::Value root = doc->root();
    // A root that is not an object is treated like an object without the code. So is a code of 0.0
    // or "0", as neither is an integer in JSON.
    const auto code = root.is_object() ? json::member(root, "result_code") : std::nullopt;
    if (!code || !code->is_int64()) return json::Error{std::string(agent::kNoResultCode)};
    // Checked before `read` runs, because a refusal carries its message in "output" and not the
    // shape the reader expects. Code 5 with the output "no access" gives the error "no access";
    // code 5 with an absent or non-text output gives "5".
    if (const std::int64_t value = std::int64_t(*code); value != 0) {
        const auto output = json::member(root, "output");
        std::string text = output && output->is_string() ? std::string(std::string_view(*output)) : std::string();
        text = text::unescape_output_owned(std::move(text));
        // A refusal without words still says something: its code.
        if (text.empty()) text = fmt::format("{}", value);
        return json::Error{std::move(text)};
    }
    return json::read_record(root, {"struct ParsedStruct", false}, json::field_with("output", read));
}

// The reader callback can only report an error, so the list leaves it through the captured `list`,
// which is returned only if no error came back.
json::Result<std::vector<Query>> decode_query_list(std::string_view body) {
    std::vector<Query> list;
    auto error = decode_profiling_body(body, [&](json::Value output) -> std::optional<json::Error> {
        auto read = read_query_list(output);
        if (!read) return std::move(read.error());
        list = std::move(*read);
        return std::nullopt;
    });
    if (error) return std::unexpected(std::move(*error));
    return list;
}

std::string counter_text(double value) { return info_rows::f64_text(value); }

// Takes the list by value so that each record, with its long query text, is moved into its shared
// pointer and not copied.
QueryMap store_query_list(std::vector<Query> list) {
    std::vector<std::pair<std::int64_t, QueryRef>> pairs;
    pairs.reserve(list.size());
    for (Query& q : list) {
        q.query_id_str = fmt::format("{}", q.query_id);
        q.backend_pid_str = fmt::format("{}", q.backend_pid);
        q.loc_text = fmt::format("{} LOC", sql::response::count_lines(q.query_string));
        q.elapsed_text = counter_text(q.elapsed_counter);
        q.estimated_text = counter_text(q.estimated_total_counter);
        // Read before the record is moved from on the next line.
        const std::int64_t id = q.query_id;
        pairs.emplace_back(id, std::make_shared<Query>(std::move(q)));
    }
    // The sort has to be stable: records with one id must keep their reply order for the loop
    // below to let the last one win.
    std::stable_sort(pairs.begin(), pairs.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    QueryMap map;
    // The pairs arrive in ascending order, so the end is the right hint and no search is needed.
    // Ids 5, -1, 5 come here as -1, 5, 5, and the second 5 overwrites the first.
    for (auto& [id, query] : pairs) map.insert_or_assign(map.end(), id, std::move(query));
    return map;
}

// The columns stand in the same order as the boxes of filter_boxes, so a column added or moved
// here has to change there too.
std::array<info_rows::Cell, 7> running_query_row_cells(const Query& q) {
    return {{{q.query_id_str, "query_id"},
             {q.backend_pid_str, "backend_pid"},
             {q.query_string, "query_string"},
             {q.query_started, "query_started"},
             {q.etc, "etc"},
             {q.elapsed_text, "elapsed_counter"},
             {q.estimated_text, "estimated_total_counter"}}};
}

namespace {

// An empty filter lets every text through; "12" lets "4127" through, since it may occur anywhere.
bool passes(std::string_view field, std::string_view filter) {
    return filter.empty() || field.find(filter) != std::string_view::npos;
}

}  // namespace

// The numbers are compared as their decimal texts, which is why a part of an id is enough to
// match. A query has to pass all five tests.
bool query_matches_filter(const Query& q, const Query& f) {
    return passes(q.query_id_str, f.query_id_str) && passes(q.backend_pid_str, f.backend_pid_str) &&
           passes(q.query_string, f.query_string) && passes(q.query_started, f.query_started) &&
           passes(q.etc, f.etc);
}

// Looks at the same five texts as query_matches_filter; a field added to one belongs in the other.
bool any_filter_set(const Query& f) {
    return !f.query_id_str.empty() || !f.backend_pid_str.empty() || !f.query_string.empty() ||
           !f.query_started.empty() || !f.etc.empty();
}

// The pointers lead into `f`, so typing in a box changes the filter record directly, and they are
// good only as long as `f` stays where it is.
std::array<std::string*, 7> filter_boxes(Query& f) {
    return {&f.query_id_str, &f.backend_pid_str, &f.query_string, &f.query_started, &f.etc, nullptr, nullptr};
}

std::string dump_params(std::int64_t query_id) {
    json::Writer out;
    out.begin_object().member("query_id", query_id).end_object();
    return out.take();
}

}  // namespace velk::tree::instance::database::profiling
