/*
 * Reads session records from JSON and converts their timestamps to UTC. read_process binds one
 * handler to each field and lets json::read_record drive them; a value of the wrong type resets
 * its field instead of failing the record. Blocked objects are stricter inside: one bad field
 * drops that object, while its neighbours stay. The text helpers share a cursor that moves only
 * past what they accept, and parse_timestamp is built from them.
 */
#include "tree/instance/database/sessions/process.h"

#include "json/lenient.h"
#include "json/reader.h"

#include <array>
#include <charconv>

namespace velk::tree::instance::database::sessions {

namespace {

using json::Error;
using json::Value;

// Indexed by the enum's numeric value, so the order must follow BlockedObjectType.
constexpr std::array<std::string_view, 9> kTypeNames = {"Unknown",          "Table",        "View",
                                                         "MaterializedView", "Sequence",     "ForeignTable",
                                                         "PartitionedTable", "Type",         "Index"};

// Accepts a spelling from the table or the enum's number. Text is compared exactly, so "table" is
// read and "Table" is not; 8 gives Index and 9 gives nothing.
std::optional<BlockedObjectType> read_object_type(Value v) {
    struct Spelling {
        std::string_view text;
        BlockedObjectType type;
    };
    static constexpr Spelling kSpellings[] = {
        {"unknown", BlockedObjectType::Unknown},
        {"table", BlockedObjectType::Table},
        {"view", BlockedObjectType::View},
        {"materialized view", BlockedObjectType::MaterializedView},
        {"materializedview", BlockedObjectType::MaterializedView},
        {"sequence", BlockedObjectType::Sequence},
        {"foreign table", BlockedObjectType::ForeignTable},
        {"foreigntable", BlockedObjectType::ForeignTable},
        {"partitioned table", BlockedObjectType::PartitionedTable},
        {"partitionedtable", BlockedObjectType::PartitionedTable},
        {"type", BlockedObjectType::Type},
        {"index", BlockedObjectType::Index},
    };
    std::string_view text;
    // simdjson's get returns an error code, so a false result means success. The same test recurs
    // throughout these readers.
    if (!v.get_string().get(text)) {
        for (const Spelling& s : kSpellings)
            if (s.text == text) return s.type;
        return std::nullopt;
    }
    auto n = json::read_u64(v);
    if (n && *n <= 8) return static_cast<BlockedObjectType>(*n);
    return std::nullopt;
}

std::optional<BlockedObject> read_blocked_object(Value v) {
    BlockedObject out;
    auto text = [](std::string& dst) {
        return [&dst](Value x) -> std::optional<Error> {
            std::string_view s;
            if (x.get_string().get(s)) return json::invalid_type(x, "a string");
            dst.assign(s);
            return std::nullopt;
        };
    };
    auto kind = [&out](Value x) -> std::optional<Error> {
        auto t = read_object_type(x);
        if (!t) return Error{"unknown object type"};
        out.object_type = *t;
        return std::nullopt;
    };
    // read_record returns an error when it fails, so the true branch is the failure and the whole
    // object is given up.
    if (json::read_record(v, {"struct BlockedObject with 3 elements", true},
                          json::field_with("lock_mode", text(out.lock_mode)), json::field_with("object_type", kind),
                          json::field_with("schema_object_name", text(out.schema_object_name))))
        return std::nullopt;
    return out;
}

// A whole number anywhere in the signed and unsigned 64-bit ranges, as the
// decimal text it was sent as.
std::optional<std::string> integer_text(Value v) {
    // -5 becomes "-5", and a value above the signed range keeps its digits through the unsigned
    // case. Fractions, strings and null give nothing.
    switch (v.type()) {
        case simdjson::dom::element_type::INT64: return std::to_string(std::int64_t(v));
        case simdjson::dom::element_type::UINT64: return std::to_string(std::uint64_t(v));
        default: return std::nullopt;
    }
}

auto lenient(std::string_view name, std::uint64_t& out) { return json::lenient_field(name, out); }
auto lenient(std::string_view name, std::string& out) { return json::lenient_field(name, out); }
auto lenient_time(std::string_view name, TimePoint& out) {
    return json::field_with(name, [&out](Value v) -> std::optional<Error> {
        std::string_view text;
        // Reset before parsing, so text that is not a timestamp, or not text at all, leaves the
        // epoch.
        out = TimePoint{};
        if (!v.get_string().get(text))
            if (auto t = parse_timestamp(text)) out = *t;
        return std::nullopt;
    });
}

// Reads exactly `count` decimal digits: "07" with 2 gives 7. On too little text or a non-digit it
// returns -1 and leaves the cursor where it was.
int digits(std::string_view s, std::size_t& i, std::size_t count) {
    if (i + count > s.size()) return -1;
    int value = 0;
    for (std::size_t k = 0; k < count; ++k) {
        const char c = s[i + k];
        if (c < '0' || c > '9') return -1;
        value = value * 10 + (c - '0');
    }
    i += count;
    return value;
}

// Moves only on a match, so callers can chain alternatives with || at the same position.
bool eat(std::string_view s, std::size_t& i, char c) {
    if (i < s.size() && s[i] == c) {
        ++i;
        return true;
    }
    return false;
}

void skip_blanks(std::string_view s, std::size_t& i) {
    while (i < s.size() && s[i] == ' ') ++i;
}

// Only `a` is raised to upper case, and only its ASCII letters, so `b` must be passed in upper
// case already.
bool iequals(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        char x = a[i];
        if (x >= 'a' && x <= 'z') x = static_cast<char>(x - 'a' + 'A');
        if (x != b[i]) return false;
    }
    return true;
}

}  // namespace

std::string_view blocked_object_type_name(BlockedObjectType type) {
    return kTypeNames[static_cast<std::size_t>(type)];
}

bool Process::operator==(const Process& o) const {
    // A null cell counts as an empty one. Each default Process makes a cell of its own, so
    // comparing pointers would make two default records differ, and filter comparisons depend on
    // their being equal.
    const auto cell = [](const ExplainCell& c) { return c ? *c : std::optional<std::string>(); };
    return pid == o.pid && application_name == o.application_name && backend_start == o.backend_start &&
           backend_type == o.backend_type && client_addr == o.client_addr && client_hostname == o.client_hostname &&
           db_name == o.db_name && blocking_pids == o.blocking_pids && query == o.query && query_id == o.query_id &&
           query_start == o.query_start && query_age == o.query_age && query_age_sec == o.query_age_sec &&
           status == o.status && tx_age == o.tx_age && tx_age_sec == o.tx_age_sec && user_name == o.user_name &&
           wait == o.wait && wait_age == o.wait_age && blocked_obj_list == o.blocked_obj_list && xid == o.xid &&
           pid_str == o.pid_str && query_id_str == o.query_id_str &&
           cell(pending_explain_sql) == cell(o.pending_explain_sql);
}

// Walks the text left to right and gives up at the first part that does not fit. For example,
// "2024-03-01 12:00:00.25+03" becomes 09:00:00.25 UTC on the same day.
std::optional<TimePoint> parse_timestamp(std::string_view s, bool hours_alone) {
    using namespace std::chrono;
    std::size_t i = 0;
    const int year = digits(s, i, 4);
    if (year < 0 || !eat(s, i, '-')) return std::nullopt;
    const int month = digits(s, i, 2);
    if (month < 0 || !eat(s, i, '-')) return std::nullopt;
    const int day = digits(s, i, 2);
    if (day < 0 || !(eat(s, i, 'T') || eat(s, i, 't') || eat(s, i, ' '))) return std::nullopt;
    const int hour = digits(s, i, 2);
    if (hour < 0 || !eat(s, i, ':')) return std::nullopt;
    const int minute = digits(s, i, 2);
    if (minute < 0 || !eat(s, i, ':')) return std::nullopt;
    const int second = digits(s, i, 2);
    // Second 60 is let through for leap seconds; the sum below carries it into the next minute, so
    // 23:59:60 becomes midnight of the following day.
    if (second < 0 || hour > 23 || minute > 59 || second > 60) return std::nullopt;
    std::int64_t micros = 0;
    if (eat(s, i, '.')) {
        std::size_t n = 0;
        // The first digit is worth 100000 microseconds, the next a tenth of that: ".25" gives
        // 200000 + 50000. After six digits the scale is 0, so further ones are consumed but cut
        // off, not rounded.
        std::int64_t scale = 100000;
        while (i < s.size() && s[i] >= '0' && s[i] <= '9') {
            if (scale > 0) micros += (s[i] - '0') * scale;
            scale /= 10;
            ++i;
            ++n;
        }
        // A point must be followed by at least one digit.
        if (n == 0) return std::nullopt;
    }
    skip_blanks(s, i);
    int offset_minutes = 0;
    if (eat(s, i, 'Z') || eat(s, i, 'z')) {
    } else if (i + 3 <= s.size() && iequals(s.substr(i, 3), "UTC")) {
        i += 3;
    } else if (i < s.size() && (s[i] == '+' || s[i] == '-')) {
        const int sign = s[i] == '-' ? -1 : 1;
        ++i;
        const int oh = digits(s, i, 2);
        if (oh < 0 || oh > 23) return std::nullopt;
        int om = 0;
        // Minutes are optional: the server writes timestamptz as "+03".
        const bool colon = eat(s, i, ':');
        // A colon obliges minutes to follow, so "+03:" is refused even when hours alone are
        // allowed. Without a colon, a digit starts the minutes, as in "+0330".
        if (colon || (i < s.size() && s[i] >= '0' && s[i] <= '9')) {
            om = digits(s, i, 2);
            if (om < 0 || om > 59) return std::nullopt;
        } else if (!hours_alone) {
            return std::nullopt;
        }
        // The sign covers hours and minutes together: "-03:30" is -210, not -180 + 30.
        offset_minutes = sign * (oh * 60 + om);
    } else {
        // A time without a zone names no definite instant, so it is refused rather than taken as
        // UTC.
        return std::nullopt;
    }
    skip_blanks(s, i);
    // Anything left after the zone makes the whole text invalid.
    if (i != s.size()) return std::nullopt;
    const year_month_day ymd{std::chrono::year{year}, std::chrono::month{static_cast<unsigned>(month)},
                             std::chrono::day{static_cast<unsigned>(day)}};
    // Two digits can still spell an impossible date, such as month 13 or 30 February. The check
    // must come before sys_days turns the date into a day count.
    if (!ymd.ok()) return std::nullopt;
    const auto local = sys_days{ymd} + hours{hour} + std::chrono::minutes{minute} + seconds{second} +
                       microseconds{micros};
    // The offset says how far local time is ahead of UTC, hence the subtraction: 12:00 at +03 is
    // 09:00 UTC.
    return time_point_cast<microseconds>(local - std::chrono::minutes{offset_minutes});
}

// The handlers capture the local record by reference and run inside read_record below, so `p` has
// to outlive that call and is returned only after it succeeds.
json::Result<Process> read_process(const json::Value& value) {
    Process p;
    auto pids = json::field_with("blocking_pids", [&p](Value v) -> std::optional<Error> {
        p.blocking_pids.clear();
        simdjson::dom::array array;
        // Anything but an array, null included, reads as no blockers. Within an array, elements
        // that are not unsigned numbers are skipped and the rest kept.
        if (v.get_array().get(array)) return std::nullopt;
        for (Value item : array)
            if (auto n = json::read_u64(item)) p.blocking_pids.push_back(*n);
        return std::nullopt;
    });
    auto query_id = json::field_with("query_id", [&p](Value v) -> std::optional<Error> {
        p.query_id = integer_text(v);
        return std::nullopt;
    });
    auto objects = json::field_with("blocked_obj_list", [&p](Value v) -> std::optional<Error> {
        p.blocked_obj_list.clear();
        simdjson::dom::array array;
        // Same rule as for the blockers: no array means an empty list, and an object that does not
        // read is skipped alone.
        if (v.get_array().get(array)) return std::nullopt;
        for (Value item : array)
            if (auto o = read_blocked_object(item)) p.blocked_obj_list.push_back(std::move(*o));
        return std::nullopt;
    });
    auto xid = json::field_with("xid", [&p](Value v) -> std::optional<Error> {
        std::string_view text;
        if (v.get_string().get(text))
            p.xid.reset();
        else
            p.xid = std::string(text);
        return std::nullopt;
    });
    // The record also has an array form without keys, so the order of these 21 fields is part of
    // the format: a new field needs its right place here and a new count in the description.
    if (auto e = json::read_record(
            value, {"struct Process with 21 elements", true}, lenient("pid", p.pid),
            lenient("application_name", p.application_name), lenient_time("backend_start", p.backend_start),
            lenient("backend_type", p.backend_type), lenient("client_addr", p.client_addr),
            lenient("client_hostname", p.client_hostname), lenient("db_name", p.db_name), pids,
            lenient("query", p.query), query_id, lenient_time("query_start", p.query_start),
            lenient("query_age", p.query_age), lenient("query_age_sec", p.query_age_sec), lenient("status", p.status),
            lenient("tx_age", p.tx_age), lenient("tx_age_sec", p.tx_age_sec), lenient("user_name", p.user_name),
            lenient("wait", p.wait), lenient("wait_age", p.wait_age), objects, xid))
        return std::unexpected(std::move(*e));
    return p;
}

json::Result<LockList> read_lock_list(const json::Value& output) {
    return json::read_list(output, read_process);
}

}  // namespace velk::tree::instance::database::sessions
