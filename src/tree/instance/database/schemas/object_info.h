#pragma once
// The part every schema object shares (table, column, constraint, foreign
// key, trigger, view, materialized view, index, routine, data type,
// sequence): its oid, name and description as the "schema-objects" reply
// gives them, where its dependencies request goes, and the state of its
// Dependencies section. Also the reading rules all object items follow: an
// item that does not read is left out of its list without a word, a key the
// item repeats holds its last value, a field under both of its names fails
// the item. GUI thread only.
#include "agent/agent.h"
#include "agent/conn_str.h"
#include "agent/pending_request.h"
#include "info_rows/filter_table.h"
#include "json/reader.h"
#include "tree/instance/database/schemas/dependency.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace velk::tree::instance::database::schemas {

// The Dependencies section of one object: its one request, the rows last
// loaded (replaced only by a reply that reads) and the filter record of
// their table; a status-200 reply that failed to read, shown until the
// section is opened again, the earlier rows staying below it.
struct DependenciesSection {
    std::optional<agent::PendingRequest> promise_dependencies;
    // Set by the first request: a list that came back empty is an answer
    // too, and must not be asked for again on every frame.
    bool asked = false;
    std::vector<Dependency> dependencies;
    Dependency filter;
    std::optional<std::string> dependencies_error;
    info_rows::FilterTableCache filter_cache;
};

struct ObjectInfo {
    std::uint64_t oid = 0;
    std::string name;
    std::string description;
    // Set by the tree builder on every node it makes.
    agent::ConnStr conn_str;
    // None until the builder places the node: a default record must stay
    // cheap, a reply makes hundreds of thousands of them.
    agent::AgentHandle agent;
    // Made when the section is first used: few objects ever open it, and
    // held inline it would double the size of every object node.
    std::unique_ptr<DependenciesSection> section_state;

    DependenciesSection& section() {
        if (!section_state) section_state = std::make_unique<DependenciesSection>();
        return *section_state;
    }

    // The common keys of one item: "oid" (absent gives 0), "name" and
    // "description" (required; a value that is not text reads as empty).
    static json::Result<ObjectInfo> deserialize(const json::Value& value);
};

// Object items: no positional form, a repeated key holds its last value.
inline constexpr json::RecordForm kItemForm{"a schema object", false, true};

// A required text that reads as the empty text when the value is not text.
inline auto lenient_text(std::string_view name, std::string& out) {
    return json::field_with(name, [&out](json::Value v) -> std::optional<json::Error> {
        std::string_view text;
        if (v.get_string().get(text))
            out.clear();
        else
            out.assign(text);
        return std::nullopt;
    });
}

// A required field whose value is kept only when it is text.
inline auto lenient_optional_text(std::string_view name, std::optional<std::string>& out) {
    return json::field_with(name, [&out](json::Value v) -> std::optional<json::Error> {
        std::string_view text;
        if (v.get_string().get(text))
            out.reset();
        else
            out.emplace(text);
        return std::nullopt;
    });
}

// A required list that is empty when the value is not an array; elements
// that do not read are left out, the others keep their order.
template <class T, class Read>
auto lenient_list(std::string_view name, std::vector<T>& out, Read read) {
    return json::field_with(name, [&out, read](json::Value v) -> std::optional<json::Error> {
        out.clear();
        simdjson::dom::array array;
        if (v.get_array().get(array)) return std::nullopt;
        out.reserve(array.size());
        for (json::Value element : array)
            if (auto item = read(element)) out.push_back(std::move(*item));
        return std::nullopt;
    });
}

// A required list of which every element must read.
template <class T, class Read>
auto strict_list(std::string_view name, std::vector<T>& out, Read read) {
    return json::field_with(name, [&out, read](json::Value v) -> std::optional<json::Error> {
        simdjson::dom::array array;
        if (v.get_array().get(array)) return json::invalid_type(v, "a sequence");
        out.clear();
        out.reserve(array.size());
        for (json::Value element : array) {
            auto item = read(element);
            if (!item) return item.error();
            out.push_back(std::move(*item));
        }
        return std::nullopt;
    });
}

// Reads one item: the common keys into `info` beside the kind's own fields.
template <class... Read>
std::optional<json::Error> read_item(const json::Value& value, ObjectInfo& info, json::Field<Read>... own) {
    return json::read_record(value, kItemForm, json::optional_field("oid", info.oid),
                             lenient_text("name", info.name), lenient_text("description", info.description),
                             std::move(own)...);
}

// Runs `read_item` into a fresh record: the record on success, else the error.
template <class Record, class Fill>
json::Result<Record> read_object(Fill fill) {
    Record record;
    if (auto e = fill(record)) return std::unexpected(std::move(*e));
    return record;
}

}  // namespace velk::tree::instance::database::schemas
