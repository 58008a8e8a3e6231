#pragma once
// The state of an instance's HBA tab and what is not drawing about it: the
// "hba-settings" request, taking its reply and the choice of rows. Owned by
// the instance node; GUI thread only.
#include "agent/agent.h"
#include "agent/view_reply.h"
#include "info_rows/filter_table.h"
#include "net/socket_address.h"
#include "tree/instance/hba/hba_config.h"

#include <array>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace velk::tree::instance::hba {

inline constexpr std::string_view kPreset = "hba-settings";

struct HbaPanel {
    HbaPanel(agent::AgentHandle agent, net::AddressCell addr);

    HbaSettings rules;
    HbaConfig filter;
    std::optional<agent::PendingRequest> request;
    net::AddressCell addr;
    agent::AgentHandle agent;
    // The last reply that did not decode; shown above the earlier rules
    // until the next request.
    std::optional<std::string> decode_error;

    // The eight cell texts of each rule, joined once per reply.
    using Cells = std::array<std::string, 8>;
    const std::vector<Cells>& cells() const { return cells_; }
    // The rows that pass the filter, found again only when the filter or the
    // rules change.
    std::span<const std::uint32_t> chosen_rows();
    std::uint64_t filter_changes() const { return cache_.filter_changes(); }

private:
    struct RowSource;
    std::vector<Cells> cells_;
    info_rows::FilterTableCache cache_;

    friend void apply_hba_settings(HbaPanel& panel, HbaSettings rules);
};

void request_hba_settings(HbaPanel& panel);

// Takes the reply once it is there: a good one replaces the rules, a bad one
// is logged and kept in `decode_error`; the filter never changes here.
agent::ViewReply poll_hba(HbaPanel& panel);

void apply_hba_settings(HbaPanel& panel, HbaSettings rules);

// The row test: each column's text (a list joined with ", ") contains that
// column's filter text, both in Unicode lower case.
bool hba_row_matches(const HbaConfig& rule, const HbaConfig& filter);

}  // namespace velk::tree::instance::hba
