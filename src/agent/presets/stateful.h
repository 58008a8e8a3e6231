#pragma once
// The SQL session member "stateful" of the SQL request bodies: "None", "New",
// {"Existing": id} or {"Close": id}.
#include "json/value.h"

#include <cstdint>
#include <string>

namespace velk::json {
class Writer;
}

namespace velk::agent::presets {

struct Stateful {
    enum class Kind : std::uint8_t { None, New, Existing, Close };
    Kind kind = Kind::None;
    std::uint64_t id = 0;  // the session id of Existing and Close

    static Stateful none() { return {Kind::None, 0}; }
    static Stateful fresh() { return {Kind::New, 0}; }
    static Stateful existing(std::uint64_t id) { return {Kind::Existing, id}; }
    static Stateful close(std::uint64_t id) { return {Kind::Close, id}; }
    bool operator==(const Stateful&) const = default;
};

// Writes the member "stateful" into an object being written.
void write_stateful(json::Writer& out, const Stateful& stateful);

// Reads the agent's "stateful" value: "None", "New", {"None": null},
// {"New": null}, {"Existing": n} or {"Close": n} with n an unsigned 64-bit
// integer. Anything else is an error naming the problem.
json::Result<Stateful> deserialize_stateful(json::Value value);

// The display form: None, New, Existing(42), Close(42).
std::string to_string(const Stateful& stateful);

}  // namespace velk::agent::presets
