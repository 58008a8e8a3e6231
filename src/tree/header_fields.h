#pragma once
// The header's descriptive fields as strict-reader fields, shared by the two
// readers that take them: the record alone and the record mixed with an
// identity. Internal to src/tree.
#include "json/reader.h"

#include <optional>
#include <string>

namespace velk::tree {

inline auto name_field(std::string& out) { return json::also(json::field("name", out), "rolname"); }

// Servers write null for an object nobody commented: that is no comment.
inline auto comment_field(std::string& out) {
    return json::also(json::field_with(
                          "comment",
                          [&out](json::Value v) -> std::optional<json::Error> {
                              if (v.is_null()) {
                                  out.clear();
                                  return std::nullopt;
                              }
                              return json::read_into(v, out);
                          },
                          false),
                      "description");
}

// Any value, kept as its compact text; null reads as none.
inline auto custom_info_field(std::optional<std::string>& out) {
    return json::also(json::field_with(
                          "custom_info",
                          [&out](json::Value v) -> std::optional<json::Error> {
                              if (v.is_null())
                                  out.reset();
                              else
                                  out = simdjson::minify(v);
                              return std::nullopt;
                          },
                          false),
                      "info");
}

}  // namespace velk::tree
