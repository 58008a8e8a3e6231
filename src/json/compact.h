#pragma once
// A parsed value written back as compact JSON text in a canonical form: no
// white space, object members in ascending key order (the later of two equal
// keys kept, as a map reading the object would hold it), strings escaped as
// `append_quoted` does, integers exactly and floats in their shortest
// round-trip form with a fraction or exponent ("1.0", "0.25", "1e20").
#include "json/value.h"

#include <string>

namespace velk::json {

std::string compact_sorted(Value value);
// Appends to `out`, for callers that build a larger text.
void append_compact_sorted(std::string& out, Value value);

}  // namespace velk::json
