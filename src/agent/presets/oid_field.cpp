/*
 * Reads the record from a JSON value; on failure the reader's error is returned, not a partly
 * filled record.
 */
#include "agent/presets/oid_field.h"

#include "json/reader.h"

namespace velk::agent::presets {

json::Result<OidField> OidField::from_value(const json::Value& value) {
    OidField out;
    if (auto e = json::read_record(value, {"struct OidField", true}, json::field("oid", out.oid)))
        return std::unexpected(*e);
    return out;
}

}  // namespace velk::agent::presets
