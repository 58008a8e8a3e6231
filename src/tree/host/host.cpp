#include "tree/host/host.h"

#include "json/reader.h"

#include <utility>

namespace velk::tree::host {

Host::Host(NodeHeader&& header, HostInfo record)
    : Node(std::move(header)),
      info(std::move(record)),
      own_addr(net::make_address(info.stored().dns_name, info.stored().port)) {
    header_.space_chunk.color = space::kWhite;
    header_.space_chunk.visible = true;
}

void Host::refresh() {
    for (const NodeRef& child : header_.children) child->refresh();
}

void Host::poll_panel() {
    const auto registry = header_.agent->host_nodes;
    // The agent returns the confirmed host record as the header's custom
    // info; it is taken once, whether or not it reads.
    std::optional<std::string> custom = std::exchange(header_.info.stored_mut().custom_info, std::nullopt);
    if (custom) {
        auto doc = json::Document::parse(*custom);
        auto record = doc ? read_host_info(doc->root()) : std::unexpected(doc.error());
        if (record) {
            NodeRef kept;
            if (registry) {
                // Only this host's own entry moves; another node under the
                // same name is not ours to take.
                const auto it = registry->find(info.stored().dns_name);
                if (it != registry->end() && it->second.lock().get() == this) {
                    kept = it->second.lock();
                    registry->erase(it);
                } else if (!record->dns_name.empty()) {
                    kept = self.lock();
                }
            }
            *own_addr = net::SocketAddress{record->dns_name, record->port};
            std::string new_name = record->dns_name;
            info = EditCopy<HostInfo>(std::move(*record));
            if (kept && registry) (*registry)[std::move(new_name)] = std::move(kept);
        }
    }
    // The record is edited only together with the header: once the header's
    // edit has been reverted or refreshed away, what was typed into the record
    // goes too, so it is never sent with a later update. A confirmed update
    // whose record did not read keeps it for one more look.
    if (!custom && !header_.info.is_editing()) info.revert();
    for (const NodeRef& child : header_.children) child->poll_panel();
    sum_space(header_);
}

std::string Host::debug_text() const { return header_.debug_text() + "\n" + info.current().debug_text(); }

}  // namespace velk::tree::host
