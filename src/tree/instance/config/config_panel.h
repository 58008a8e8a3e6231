#pragma once
// The state of an instance's config tab and everything about it that is not
// drawing: the "common-settings" request, taking its reply, the grouping by
// category and the choice of rows. Owned by the instance node; GUI thread only.
#include "agent/agent.h"
#include "agent/view_reply.h"
#include "info_rows/filter_table.h"
#include "net/socket_address.h"
#include "tree/instance/config/config_setting.h"

#include <cstdint>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace velk::tree::instance::config {

inline constexpr std::string_view kAll = "All";
inline constexpr std::string_view kPreset = "common-settings";

struct ConfigPanel {
    ConfigPanel(agent::AgentHandle agent, net::AddressCell addr);

    std::string category{kAll};
    ConfigSetting filter;
    std::optional<agent::PendingRequest> request;
    net::AddressCell addr;
    agent::AgentHandle agent;
    // The last good reply, grouped by category (keys in byte order), each
    // group in reply order.
    std::map<std::string, std::vector<ConfigSetting>> settings;
    bool changed = false;
    // The last reply that did not decode; shown above the earlier settings
    // until the next request.
    std::optional<std::string> decode_error;

    // The rows chosen for the current category, filters and switches; found
    // again only when one of them or the settings change.
    std::span<const ConfigSetting* const> chosen_rows();
    // Changes with every good reply: the chosen rows keep their storage, so
    // a table tells a new list by this.
    std::uint64_t generation() const { return generation_; }
    // How often the chosen category, the filters or the switches changed
    // the rows: the table then shows them from the first.
    std::uint64_t filter_changes() const { return cache_.filter_changes() + category_changes_; }

private:
    struct RowSource;
    std::uint64_t generation_ = 0;  // bumped by every good reply
    std::uint64_t candidates_generation_ = ~std::uint64_t{0};
    std::string candidates_category_;
    std::uint64_t category_changes_ = 0;
    std::vector<const ConfigSetting*> candidates_;
    std::vector<const ConfigSetting*> chosen_;
    info_rows::FilterTableCache cache_;

    friend void apply_common_settings(ConfigPanel& panel, std::vector<ConfigSetting> rows);
};

// Sends "common-settings" to the agent of the instance's host, replacing
// whatever the slot held.
void request_common_settings(ConfigPanel& panel);

// Takes the reply once it is there: a good one regroups the settings, a bad
// one is logged and kept in `decode_error`; the category, filters and
// switches never change here.
agent::ViewReply poll_config(ConfigPanel& panel);

void apply_common_settings(ConfigPanel& panel, std::vector<ConfigSetting> rows);

// The category's own list when `settings` has that key, else every group in
// key order.
std::vector<const ConfigSetting*> candidate_rows(const ConfigPanel& panel);

// Whether `row` passes the changed-only switch and the filter record.
bool config_row_passes(const ConfigSetting& row, const ConfigSetting& filter, bool changed);
std::vector<const ConfigSetting*> filter_config_rows(const ConfigPanel& panel,
                                                     std::span<const ConfigSetting* const> candidates);

// Nothing narrows the table: the "clear_filters" button shows its plain fill.
bool nothing_filtered(const ConfigPanel& panel);
void clear_config_filters(ConfigPanel& panel);

}  // namespace velk::tree::instance::config
