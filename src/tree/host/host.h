#pragma once
// A machine on which a velk agent runs and kvb instances live. Its children
// are the instance nodes of that machine. It keeps the host record, its own
// address cell (through which the agent status is shown) and its entry in the
// Agent's host registry, which moves when the DNS name changes. Refreshing a
// host refreshes its instances; while its panel is shown it passes each
// frame's poll on to them and keeps the space totals of its subtree. GUI
// thread only.
#include "tree/edit_copy.h"
#include "tree/host/host_info.h"
#include "tree/node.h"

namespace velk::tree::host {

enum class HostTab : std::uint8_t { Info, Space };

class Host : public Node {
public:
    // The header as given, its space figure white and visible; the record
    // stored without an edit; an own address cell {dns_name, port}.
    Host(NodeHeader&& header, HostInfo record);

    const net::AddressCell& addr() const override { return own_addr; }
    // The current record (the edit copy while there is one).
    std::optional<std::string> info_json() const override { return info.current().to_json(); }
    void refresh() override;
    // Applies a host record that a confirmed update left in the header's
    // custom info, then polls every instance and sums the space.
    void poll_panel() override;

    // The tab strip and the main area of the host panel.
    void show_side(Tree& tree, const info_rows::Language& lang) override;
    void show(Tree& tree, const info_rows::Language& lang) override;

    std::string debug_text() const override;

    EditCopy<HostInfo> info;
    // Follows the stored record; the header's own cell is the builder's and
    // the host never changes it.
    net::AddressCell own_addr;
    HostTab tab = HostTab::Info;
    // Set for a host that a tree action made: it has no registry entry yet
    // and enters itself once a confirmed update gives it a DNS name.
    NodeWeak self;
};

}  // namespace velk::tree::host
