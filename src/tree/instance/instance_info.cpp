/*
 * Turns an instance's settings record into JSON and back, and into one line of debug text. Writing
 * leaves the host out, so reading takes it from the caller and adds it once the five JSON fields
 * have been read. The role travels as text: one function gives its name for both outputs, and a
 * table in enum order turns the name back into the value. A failed read hands back only the error,
 * never a half-filled record.
 */
#include "tree/instance/instance_info.h"

#include "json/reader.h"
#include "json/writer.h"

#include <fmt/format.h>

#include <array>

namespace velk::tree::instance {

std::string_view role_name(InstanceRole role) {
    switch (role) {
        case InstanceRole::Leader: return "Leader";
        case InstanceRole::Replica: return "Replica";
        case InstanceRole::Unknown: break;
    }
    return "Unknown";
}

namespace {

// Indexed by the enum's value: read_role casts the position found here straight to InstanceRole,
// so the order must follow the enum and the spelling must match role_name.
constexpr std::array<std::string_view, 3> kRoles{"Leader", "Replica", "Unknown"};

std::optional<json::Error> read_role(json::Value v, InstanceRole& out) {
    std::string_view text;
    if (v.is_string()) {
        text = std::string_view(v);
    } else if (v.is_object()) {
        simdjson::dom::object object(v);
        // The size is checked before the first entry is read, as an empty object has none.
        // {"Replica":null} gives Replica; {"Replica":1} is refused.
        if (object.size() != 1) return json::invalid_type(v, "enum InstanceRole");
        const auto [key, value] = *object.begin();
        if (!value.is_null()) return json::invalid_type(value, "unit variant");
        text = key;
    } else {
        return json::invalid_type(v, "enum InstanceRole");
    }
    // The match is exact, case included: "Replica" is found at index 1, while "replica" runs off
    // the end and is reported as an unknown variant.
    for (std::size_t i = 0; i < kRoles.size(); ++i) {
        if (text == kRoles[i]) {
            out = InstanceRole(i);
            return std::nullopt;
        }
    }
    return json::unknown_variant(text, kRoles);
}

}  // namespace

json::Result<InstanceInfo> read_instance_info(const json::Value& value, std::string host) {
    InstanceInfo info;
    // The array form is exactly five long: read_record would take a shorter one
    // only if trailing fields were optional, and none is.
    if (auto e = json::read_record(value, {"struct InstanceInfo with 5 elements", true},
                                   json::field("backups_dir", info.backups_dir), json::field("pgdata", info.pgdata),
                                   json::field("port", info.port),
                                   json::field_with("role", [&info](json::Value v) { return read_role(v, info.role); }),
                                   json::field("use_metrics", info.use_metrics)))
        return std::unexpected(*e);
    info.host = std::move(host);
    return info;
}

// The keys stand in the order of the array form that read_instance_info also accepts.
std::string InstanceInfo::to_json() const {
    json::Writer out;
    out.begin_object()
        .member("backups_dir", backups_dir)
        .member("pgdata", pgdata)
        .member("port", port)
        .member("role", role_name(role))
        .key("use_metrics")
        .boolean(use_metrics)
        .end_object();
    return out.take();
}

}  // namespace velk::tree::instance

namespace velk::tree::instance {

// The {:?} fields come out quoted and escaped, so a quote or line break in a path cannot break up
// the line.
std::string InstanceInfo::debug_text() const {
    return fmt::format("InstanceInfo {{ backups_dir: {:?}, pgdata: {:?}, host: {:?}, port: {}, role: {}, use_metrics: {} }}",
                       backups_dir, pgdata, host, port, role_name(role), use_metrics);
}

}  // namespace velk::tree::instance
