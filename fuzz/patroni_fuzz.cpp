// The Patroni REST readers on arbitrary reply bodies: each gives a value or
// an error text, never neither, and never crashes; a port is always a port.
#include "tree/cluster/patroni/address.h"
#include "tree/cluster/patroni/records.h"

#include <cstdint>
#include <cstdlib>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace velk::tree::cluster::patroni;
    const std::string_view body(reinterpret_cast<const char*>(data), size);

    if (auto config = read_config(body); !config && config.error().text.empty()) std::abort();
    if (auto members = read_members(body)) {
        for (const PatroniNodeParse& m : members->members) {
            (void)api_port(m.api_url);
            if (auto host = url_host(m.host); host && host->find_first_of("/?#@ ") != std::string::npos) std::abort();
        }
    } else if (members.error().text.empty()) {
        std::abort();
    }
    if (auto status = read_status(body); !status && status.error().text.empty()) std::abort();

    // The body as a REST URL and as a member host.
    (void)api_port(body);
    if (auto host = url_host(body); host && host->find_first_of("/?#@ ") != std::string::npos) std::abort();
    return 0;
}
