#pragma once
// The "params" record of the object-identifier shape ({"oid": n}); the role
// records read the same record back, with "oid" required.
#include "json/value.h"

#include <cstdint>

namespace velk::agent::presets {

struct OidField {
    std::uint64_t oid = 0;
    bool operator==(const OidField&) const = default;
    static json::Result<OidField> from_value(const json::Value& value);
};

}  // namespace velk::agent::presets
