/*
 * Converts the SQL session state between its struct and its JSON and display forms. The JSON shape
 * depends on the kind: a kind without an id is written as a bare string, one with an id as an
 * object whose single key is the kind's name. The reader branches on that shape first, then checks
 * that the named kind fits it.
 */
#include "agent/presets/stateful.h"

#include "json/reader.h"
#include "json/writer.h"

#include <fmt/format.h>

#include <array>

namespace velk::agent::presets {

namespace {

// Used for the error text only; variant_kind compares against its own literals, so a new kind must
// be added in both places.
constexpr std::array<std::string_view, 4> kVariants{"None", "New", "Existing", "Close"};
constexpr std::string_view kExpecting = "enum Stateful";

json::Result<Stateful::Kind> variant_kind(std::string_view name) {
    if (name == "None") return Stateful::Kind::None;
    if (name == "New") return Stateful::Kind::New;
    if (name == "Existing") return Stateful::Kind::Existing;
    if (name == "Close") return Stateful::Kind::Close;
    return std::unexpected(json::unknown_variant(name, kVariants));
}

bool carries_id(Stateful::Kind kind) { return kind == Stateful::Kind::Existing || kind == Stateful::Kind::Close; }

}  // namespace

void write_stateful(json::Writer& out, const Stateful& stateful) {
    out.key("stateful");
    switch (stateful.kind) {
        case Stateful::Kind::None: out.string("None"); break;
        case Stateful::Kind::New: out.string("New"); break;
        case Stateful::Kind::Existing: out.begin_object().member("Existing", stateful.id).end_object(); break;
        case Stateful::Kind::Close: out.begin_object().member("Close", stateful.id).end_object(); break;
    }
}

json::Result<Stateful> deserialize_stateful(json::Value value) {
    if (value.is_string()) {
        auto kind = variant_kind(std::string_view(value));
        if (!kind) return std::unexpected(kind.error());
        // A bare "Existing" has no id, so it is refused here instead of becoming session 0.
        if (carries_id(*kind)) return json::fail("invalid type: unit variant, expected newtype variant");
        return Stateful{*kind, 0};
    }
    simdjson::dom::object object;
    if (value.get_object().get(object)) return std::unexpected(json::invalid_type(value, kExpecting));
    // Checked before begin() is dereferenced, since an empty object has no first member.
    if (object.size() != 1) return json::fail("invalid type: map, expected a map with a single key");
    const auto [key, inner] = *object.begin();
    auto kind = variant_kind(key);
    if (!kind) return std::unexpected(kind.error());
    if (!carries_id(*kind)) {
        // {"New": null} passes and gives id 0, while {"New": 5} is an error.
        if (!inner.is_null()) return std::unexpected(json::invalid_type(inner, "unit variant"));
        return Stateful{*kind, 0};
    }
    auto id = json::read_u64(inner);
    if (!id) return std::unexpected(id.error());
    return Stateful{*kind, *id};
}

std::string to_string(const Stateful& stateful) {
    switch (stateful.kind) {
        case Stateful::Kind::None: return "None";
        case Stateful::Kind::New: return "New";
        case Stateful::Kind::Existing: return fmt::format("Existing({})", stateful.id);
        case Stateful::Kind::Close: return fmt::format("Close({})", stateful.id);
    }
    return {};
}

}  // namespace velk::agent::presets
