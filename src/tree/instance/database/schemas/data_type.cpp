/*
 * Reads data types and sequences from JSON and draws their panels of captioned rows. Each
 * deserialize fills a fresh object through read_object and read_item, with the shared object info
 * and the type's own fields read together; show_object later hands that info to object_panel along
 * with a callback for the type's own rows. A sequence's numbers pass through SequenceNumber, which
 * keeps sign and magnitude apart because no single 64-bit type spans both the negative bigint
 * values and the unsigned ones.
 */
#include "tree/instance/database/schemas/data_type.h"

#include "info_rows/info_rows.h"
#include "tree/instance/database/schemas/object_panel.h"
#include "tree/node.h"

#include <fmt/format.h>

namespace velk::tree::instance::database::schemas {

namespace {

// Wraps read_sequence_number as a record field. The callback keeps a reference to `out`, so the
// field must be used while the target object is alive.
auto number_field(std::string_view name, SequenceNumber& out) {
    return json::field_with(name, [&out](json::Value v) -> std::optional<json::Error> {
        auto n = read_sequence_number(v);
        if (!n) return n.error();
        out = *n;
        return std::nullopt;
    });
}

// Null or absent: none.
auto optional_number_field(std::string_view name, std::optional<SequenceNumber>& out) {
    // The closing false makes the key optional. When it is absent the callback has nothing to read
    // and `out` keeps what it had, which is none in a fresh Sequence.
    return json::field_with(
        name,
        [&out](json::Value v) -> std::optional<json::Error> {
            // Null is caught first, because read_sequence_number would refuse it as not being an
            // integer.
            if (v.is_null()) {
                out.reset();
                return std::nullopt;
            }
            auto n = read_sequence_number(v);
            if (!n) return n.error();
            out = *n;
            return std::nullopt;
        },
        false);
}

// The text is made before the row so that it is still there while the row's callback uses it.
void info_row_number(std::string_view key, const SequenceNumber& value, const info_rows::Language& lang) {
    const std::string text = value.to_string();
    info_rows::info_row([&](info_rows::RowLayout& row) { info_rows::info_row_body(row, key, lang, text); });
}

}  // namespace

// Zero takes the first branch, so there is no negative zero and the member-by-member equality
// holds for equal numbers. For -5 the cast gives 2^64-5, and 0 minus that wraps round to 5; for
// -2^63 the magnitude comes out as 2^63.
SequenceNumber SequenceNumber::of(std::int64_t value) {
    if (value >= 0) return {false, static_cast<std::uint64_t>(value)};
    // Negated in unsigned arithmetic: -2^63 has no signed opposite.
    return {true, std::uint64_t(0) - static_cast<std::uint64_t>(value)};
}

std::string SequenceNumber::to_string() const {
    return negative ? fmt::format("-{}", magnitude) : fmt::format("{}", magnitude);
}

// The signed test covers the negatives and everything up to 2^63-1; what reaches the unsigned test
// and passes lies above that, up to 2^64-1. A number written as 1.0 is a double to the parser and
// passes neither.
json::Result<SequenceNumber> read_sequence_number(const json::Value& value) {
    if (value.is_int64()) return SequenceNumber::of(std::int64_t(value));
    if (value.is_uint64()) return SequenceNumber::of_unsigned(std::uint64_t(value));
    return std::unexpected(json::invalid_type(value, "an integer from -2^63 to 2^64-1"));
}

// The second name given to json::also is another key accepted for the same member. Only "ty" is
// read leniently; a wrong kind of value in the ddl, schema or category is an error.
json::Result<DataType> DataType::deserialize(const json::Value& value) {
    return read_object<DataType>([&](DataType& t) {
        return read_item(value, t.info, json::field("ddl", t.ddl), json::field("schema", t.schema),
                         json::also(lenient_text("ty", t.ty), "type_type"),
                         json::also(json::field("category", t.category), "type_category"));
    });
}

// The numeric fields go through number_field so that a descending sequence, with an increment of
// -1 and a minimum of -2^63, reads without loss. Only the last value may be missing.
json::Result<Sequence> Sequence::deserialize(const json::Value& value) {
    return read_object<Sequence>([&](Sequence& s) {
        return read_item(value, s.info, json::field("schema_name", s.schema_name),
                         json::also(json::field("owner", s.owner), "sequence_owner"),
                         json::field("data_type", s.data_type), number_field("start_value", s.start_value),
                         number_field("min_value", s.min_value), number_field("max_value", s.max_value),
                         number_field("increment_by", s.increment_by), json::field("cycle", s.cycle),
                         number_field("cache_size", s.cache_size), optional_number_field("last_value", s.last_value));
    });
}

// The panel is keyed by the node's id, and the callback adds the rows that belong to a data type
// alone.
void show_object(Node& self, DataType& type, Tree&, const info_rows::Language& lang) {
    object_panel(self.id(), type.info, lang, [&] {
        info_rows::info_row_str("ddl", type.ddl, lang);
        info_rows::info_row_str("schema", type.schema, lang);
        info_rows::info_row_str("ty", type.ty, lang);
        info_rows::info_row_str("category", type.category, lang);
    });
}

void show_object(Node& self, Sequence& sequence, Tree&, const info_rows::Language& lang) {
    object_panel(self.id(), sequence.info, lang, [&] {
        info_rows::info_row_str("schema_name", sequence.schema_name, lang);
        info_rows::info_row_str("owner", sequence.owner, lang);
        info_rows::info_row_str("data_type", sequence.data_type, lang);
        info_row_number("start_value", sequence.start_value, lang);
        info_row_number("min_value", sequence.min_value, lang);
        info_row_number("max_value", sequence.max_value, lang);
        info_row_number("increment_by", sequence.increment_by, lang);
        info_rows::info_row_bool("cycle", sequence.cycle, lang);
        info_row_number("cache_size", sequence.cache_size, lang);
        // Without a last value the row is left out, so that none cannot be mistaken for a sequence
        // standing at 0.
        if (sequence.last_value) info_row_number("last_value", *sequence.last_value, lang);
    });
}

}  // namespace velk::tree::instance::database::schemas
