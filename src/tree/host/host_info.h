#pragma once
// The host record that the operator edits: the machine's DNS name, its
// agent's port and its operating system. Plain value.
#include "json/value.h"

#include <cstdint>
#include <string>

namespace velk::tree::host {

struct HostInfo {
    std::string dns_name;
    std::uint16_t port = 0;
    std::string os;

    bool operator==(const HostInfo&) const = default;

    // {"dns_name":"db1","port":8080,"os":"linux"}
    std::string to_json() const;
    std::string debug_text() const;
};

// From an object with all three keys ("agent_port" standing for "port", but
// not beside it; other keys ignored) or an array of exactly three elements.
json::Result<HostInfo> read_host_info(const json::Value& value);

}  // namespace velk::tree::host
