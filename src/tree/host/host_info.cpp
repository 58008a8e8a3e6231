/*
 * Writes a host record as JSON or as a debug line and reads one back from JSON; writer and reader
 * share the same three keys, so written output can be read again.
 */
#include "tree/host/host_info.h"

#include "json/reader.h"
#include "json/writer.h"

#include <fmt/format.h>

namespace velk::tree::host {

std::string HostInfo::to_json() const {
    json::Writer out;
    out.begin_object().member("dns_name", dns_name).member("port", port).member("os", os).end_object();
    return out.take();
}

std::string HostInfo::debug_text() const {
    return fmt::format("HostInfo {{ dns_name: {:?}, port: {}, os: {:?} }}", dns_name, port, os);
}

json::Result<HostInfo> read_host_info(const json::Value& value) {
    HostInfo info;
    // On an error only the error is returned; the partly filled record stays local and is dropped.
    if (auto e = json::read_record(value, {"struct HostInfo with 3 elements", true}, json::field("dns_name", info.dns_name),
                                   json::also(json::field("port", info.port), "agent_port"),
                                   json::field("os", info.os)))
        return std::unexpected(*e);
    return info;
}

}  // namespace velk::tree::host
