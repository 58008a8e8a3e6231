#pragma once
// Data types and sequences, read from the "types" and "sequences" items of
// a "schema-objects" reply. GUI thread only.
#include "tree/instance/database/schemas/object_info.h"
#include "tree/node_header.h"

#include <cstdint>
#include <optional>
#include <string>

namespace velk::info_rows {
struct Language;
}

namespace velk::tree {
struct Tree;
}

namespace velk::tree::instance::database::schemas {

struct DataType {
    ObjectInfo info;
    std::string ddl;
    std::string schema;
    std::string ty;  // "ty" or "type_type"; not text reads as empty
    std::string category;  // "category" or "type_category"

    static json::Result<DataType> deserialize(const json::Value& value);
};

// A whole number from -2^63 to 2^64-1: the server's sequences are bigint and
// count down as well as up, so a descending one has negative values.
struct SequenceNumber {
    bool negative = false;
    std::uint64_t magnitude = 0;

    static SequenceNumber of(std::int64_t value);
    static SequenceNumber of_unsigned(std::uint64_t value) { return {false, value}; }
    // Plain decimal digits, a minus sign when negative.
    std::string to_string() const;
    bool operator==(const SequenceNumber&) const = default;
};

// Any JSON integer in that range; a fraction, an exponent, text or null fails.
json::Result<SequenceNumber> read_sequence_number(const json::Value& value);

struct Sequence {
    ObjectInfo info;
    std::string schema_name;
    std::string owner;  // "owner" or "sequence_owner"
    std::string data_type;
    SequenceNumber start_value;
    SequenceNumber min_value;
    SequenceNumber max_value;
    SequenceNumber increment_by;
    bool cycle = false;
    SequenceNumber cache_size;
    std::optional<SequenceNumber> last_value;  // absent or null: none

    static json::Result<Sequence> deserialize(const json::Value& value);
};

void show_object(Node& self, DataType& type, Tree& tree, const info_rows::Language& lang);
void show_object(Node& self, Sequence& sequence, Tree& tree, const info_rows::Language& lang);

}  // namespace velk::tree::instance::database::schemas
