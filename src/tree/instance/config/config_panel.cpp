/*
 * Holds the settings of the last good reply and picks the rows to show from them. poll_config
 * decodes a reply and hands it to apply_common_settings, which regroups the records and raises the
 * generation. chosen_rows works in two stages: the category yields the candidates, then the cached
 * filter keeps some of them. Both lists point into `settings`, so after a new reply chosen_rows
 * must run again before any row is used.
 */
#include "tree/instance/config/config_panel.h"

#include "log/log.h"
#include "text/contains.h"

namespace velk::tree::instance::config {

namespace {

constexpr std::string_view kTarget = "velk::tree::instance::config";

// All six texts must match: a name filter "mem" with a source filter "file" drops a row named
// work_mem whose source is "default".
bool passes_texts(const ConfigSetting& row, const ConfigSetting& filter) {
    using text::contains_ignore_case;
    return contains_ignore_case(row.category, filter.category) && contains_ignore_case(row.name, filter.name) &&
           contains_ignore_case(row.short_desc, filter.short_desc) &&
           contains_ignore_case(row.show_setting, filter.show_setting) &&
           contains_ignore_case(row.show_reset_val, filter.show_reset_val) &&
           contains_ignore_case(row.source, filter.source);
}

}  // namespace

// The filter cache compares the filter cells it is given with the last ones:
// the six texts and both switches.
struct ConfigPanel::RowSource final : info_rows::FilterTableSource {
    explicit RowSource(const ConfigPanel& p) : panel(p) {}
    const ConfigPanel& panel;

    std::size_t row_count() const override { return panel.candidates_.size(); }
    // The source serves the filter cache alone; the settings table draws its own header and cells,
    // so there are no columns, boxes or cell texts to offer.
    std::size_t column_count() const override { return 0; }
    std::string_view column_key(std::size_t) const override { return {}; }
    void filter_cells(std::vector<std::string>& out) const override {
        const ConfigSetting& f = panel.filter;
        // The first cell is the text typed over the category column, not the chosen category,
        // which chosen_rows watches itself. A new switch or filter must be added here, or changing
        // it would not refresh the rows.
        out = {f.category, f.name, f.short_desc, f.show_setting, f.show_reset_val, f.source,
               f.pending_restart ? "1" : "0", panel.changed ? "1" : "0"};
    }
    std::string* filter_box(std::size_t) override { return nullptr; }
    bool any_filter_set() const override { return !nothing_filtered(panel); }
    void clear_filters() override {}
    bool row_matches(std::size_t row) const override {
        return config_row_passes(*panel.candidates_[row], panel.filter, panel.changed);
    }
    void row_cells(std::size_t, std::vector<std::string>& out) const override { out.clear(); }
    const void* rows_address() const override { return panel.candidates_.data(); }
};

ConfigPanel::ConfigPanel(agent::AgentHandle a, net::AddressCell cell) : addr(std::move(cell)), agent(std::move(a)) {}

std::span<const ConfigSetting* const> ConfigPanel::chosen_rows() {
    // candidates_generation_ starts at the largest 64-bit value and generation_ at 0, so the first
    // call builds the list even before a reply.
    if (candidates_generation_ != generation_ || candidates_category_ != category) {
        // Counts a category change on unchanged settings; a new reply is told by generation()
        // instead.
        if (candidates_generation_ == generation_) ++category_changes_;
        candidates_ = candidate_rows(*this);
        candidates_generation_ = generation_;
        candidates_category_ = category;
        // The kept indices refer to the old candidate list and mean nothing for the new one.
        cache_.invalidate();
    }
    RowSource source(*this);
    if (cache_.refresh(source)) {
        chosen_.clear();
        for (std::uint32_t i : cache_.kept()) chosen_.push_back(candidates_[i]);
    }
    return chosen_;
}

void request_common_settings(ConfigPanel& panel) {
    panel.decode_error.reset();
    panel.agent->send_preset(panel.addr->host, agent::PresetRequest{std::string(kPreset),
                                                                    agent::ConnStr::from_address(panel.addr, "velk")},
                             panel.request);
}

void apply_common_settings(ConfigPanel& panel, std::vector<ConfigSetting> rows) {
    // Destroys the records that candidates_ and chosen_ point to; raising the generation below
    // makes the next chosen_rows call replace both.
    panel.settings.clear();
    for (ConfigSetting& s : rows) {
        // The key is a copy, so the record keeps its own category for the table's last column.
        std::string key = s.category;
        panel.settings[std::move(key)].push_back(std::move(s));
    }
    ++panel.generation_;
}

agent::ViewReply poll_config(ConfigPanel& panel) {
    // Filled by the callback, which itself can return only an error, and applied after the poll
    // has reported success. A failed reply thus leaves the earlier settings standing.
    std::vector<ConfigSetting> rows;
    agent::ViewReply reply = agent::poll_view_reply(
        panel.request, kTarget, "get_info", panel.agent->repaint_ctx,
        [&](std::string_view body) -> std::optional<json::Error> {
            auto decoded = decode_common_settings(body);
            if (!decoded) return decoded.error();
            rows = std::move(*decoded);
            return std::nullopt;
        });
    if (reply.state == agent::ViewReply::State::Decoded) {
        apply_common_settings(panel, std::move(rows));
    } else if (reply.state == agent::ViewReply::State::DecodeFailed) {
        log::error(kTarget, "Common Settings parse error: {}", reply.detail);
        log::error(kTarget, "{} -> {}", reply.name, reply.detail);
        panel.decode_error = reply.detail;
    }
    return reply;
}

// The pointers stay valid until `settings` is next changed. A category that is missing from a new
// reply falls through to the full list, just as "All" does when no group has that name.
std::vector<const ConfigSetting*> candidate_rows(const ConfigPanel& panel) {
    std::vector<const ConfigSetting*> out;
    if (auto it = panel.settings.find(panel.category); it != panel.settings.end()) {
        out.reserve(it->second.size());
        for (const ConfigSetting& s : it->second) out.push_back(&s);
        return out;
    }
    for (const auto& [key, list] : panel.settings)
        for (const ConfigSetting& s : list) out.push_back(&s);
    return out;
}

bool config_row_passes(const ConfigSetting& row, const ConfigSetting& filter, bool changed) {
    // Byte for byte, as the table's emphasis compares: a value in other
    // units or letter case counts as changed.
    if (changed && row.show_setting == row.show_reset_val) return false;
    // Must come after the changed-only test, which applies even when the filter record is empty.
    if (filter.empty()) return true;
    // The switch works one way: off, it lets through rows with and without a pending restart.
    if (filter.pending_restart && !row.pending_restart) return false;
    return passes_texts(row, filter);
}

// Applies the same test as the cached path in one pass, keeping the order of the candidates.
std::vector<const ConfigSetting*> filter_config_rows(const ConfigPanel& panel,
                                                     std::span<const ConfigSetting* const> candidates) {
    std::vector<const ConfigSetting*> out;
    for (const ConfigSetting* row : candidates)
        if (config_row_passes(*row, panel.filter, panel.changed)) out.push_back(row);
    return out;
}

bool nothing_filtered(const ConfigPanel& panel) {
    return panel.filter.empty() && !panel.changed && panel.category == kAll;
}

// Resets exactly what nothing_filtered checks, so the two must be extended together.
void clear_config_filters(ConfigPanel& panel) {
    panel.category = std::string(kAll);
    panel.filter = ConfigSetting{};
    panel.changed = false;
}

}  // namespace velk::tree::instance::config
