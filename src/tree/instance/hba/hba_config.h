#pragma once
// One client-authentication rule as the agent's "hba-settings" preset reports
// it, and the reader of that reply. The same record is the filter record of
// the rules table; its three *_filter texts stand for the list columns and are
// never read from JSON. Plain values.
#include "json/value.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace velk::tree::instance::hba {

struct HbaConfig {
    std::string address;
    std::string auth_method;
    std::vector<std::string> database;
    std::string error;
    std::uint64_t line_number = 0;
    std::string netmask;
    std::vector<std::string> options;
    std::string ty;
    std::vector<std::string> user_name;
    std::string database_filter;
    std::string user_name_filter;
    std::string options_filter;

    bool operator==(const HbaConfig&) const = default;
    bool empty() const { return *this == HbaConfig{}; }

    // One rule from its object ("ty" also as "type") or nine-element array
    // form. Every member must be there once; a value of another type reads
    // as empty.
    static json::Result<HbaConfig> deserialize(const json::Value& value);
};

// The rule list as the reply's "output" carries it.
using HbaSettings = std::vector<HbaConfig>;

json::Result<HbaSettings> read_hba_settings(const json::Value& output);

// A status-200 "hba-settings" body, decoded without touching the session.
json::Result<HbaSettings> decode_hba_settings(std::string_view body);

// A list column's cell text: the items joined with ", ".
std::string join_items(const std::vector<std::string>& items);

}  // namespace velk::tree::instance::hba
