/*
 * Requests the rule list, takes its reply and works out which rules pass the filter. A decoded
 * reply goes through apply_hba_settings, which stores the rules, joins their cell texts and
 * invalidates the filter cache; chosen_rows then refreshes that cache through RowSource. Cell and
 * filter texts are matched by column index, so both must keep one column order.
 */
#include "tree/instance/hba/hba_panel.h"

#include "log/log.h"
#include "text/contains.h"

namespace velk::tree::instance::hba {

namespace {

constexpr std::string_view kTarget = "velk::tree::instance::hba";

// The order here must equal that of `filter_texts` and of the table's captions. `line_number` has
// no cell.
HbaPanel::Cells cells_of(const HbaConfig& r) {
    return {r.ty,        join_items(r.database), join_items(r.user_name), r.address,
            r.netmask,   r.auth_method,          join_items(r.options),   r.error};
}

// The pointers lead into `f` and are good only while it lives. A list column is matched against
// its *_filter text, not against the filter's own list.
std::array<const std::string*, 8> filter_texts(const HbaConfig& f) {
    return {&f.ty,      &f.database_filter, &f.user_name_filter, &f.address,
            &f.netmask, &f.auth_method,     &f.options_filter,   &f.error};
}

// The columns are joined by "and": with "host" for the type and "bob" for the user, a row needs
// both texts to pass.
bool cells_match(const HbaPanel::Cells& cells, const HbaConfig& filter) {
    const auto texts = filter_texts(filter);
    for (std::size_t c = 0; c < cells.size(); ++c)
        if (!text::contains_ignore_case(cells[c], *texts[c])) return false;
    return true;
}

}  // namespace

// Shows the panel to the filter cache for the length of one refresh. The table draws its own
// filter fields, so the members about columns and boxes answer with nothing.
struct HbaPanel::RowSource final : info_rows::FilterTableSource {
    explicit RowSource(const HbaPanel& p) : panel(p) {}
    const HbaPanel& panel;

    std::size_t row_count() const override { return panel.cells_.size(); }
    std::size_t column_count() const override { return 0; }
    std::string_view column_key(std::size_t) const override { return {}; }
    void filter_cells(std::vector<std::string>& out) const override {
        out.clear();
        for (const std::string* t : filter_texts(panel.filter)) out.push_back(*t);
    }
    std::string* filter_box(std::size_t) override { return nullptr; }
    bool any_filter_set() const override { return !panel.filter.empty(); }
    void clear_filters() override {}
    bool row_matches(std::size_t row) const override {
        return panel.filter.empty() || cells_match(panel.cells_[row], panel.filter);
    }
    void row_cells(std::size_t, std::vector<std::string>& out) const override { out.clear(); }
    const void* rows_address() const override { return panel.cells_.data(); }
};

HbaPanel::HbaPanel(agent::AgentHandle a, net::AddressCell cell) : addr(std::move(cell)), agent(std::move(a)) {}

// The numbers index `cells()` and `rules` alike. The span owns nothing, so take it anew after the
// rules or the filter change.
std::span<const std::uint32_t> HbaPanel::chosen_rows() {
    cache_.refresh(RowSource(*this));
    return cache_.kept();
}

void request_hba_settings(HbaPanel& panel) {
    panel.decode_error.reset();
    panel.agent->send_preset(panel.addr->host,
                             agent::PresetRequest{std::string(kPreset), agent::ConnStr::from_address(panel.addr, "velk")},
                             panel.request);
}

// Row i of `cells_` belongs to rule i, so both are replaced together.
void apply_hba_settings(HbaPanel& panel, HbaSettings rules) {
    panel.rules = std::move(rules);
    panel.cells_.clear();
    panel.cells_.reserve(panel.rules.size());
    for (const HbaConfig& r : panel.rules) panel.cells_.push_back(cells_of(r));
    // Refilling the cleared vector can reuse its storage, so a new list may have the old address
    // and size; the cache has to be told.
    panel.cache_.invalidate();
}

agent::ViewReply poll_hba(HbaPanel& panel) {
    // The decoder writes to this local, and the panel changes only in the Decoded state, so a bad
    // reply leaves the earlier rules in place.
    HbaSettings rules;
    agent::ViewReply reply = agent::poll_view_reply(
        panel.request, kTarget, "get_info", panel.agent->repaint_ctx,
        [&](std::string_view body) -> std::optional<json::Error> {
            auto decoded = decode_hba_settings(body);
            if (!decoded) return decoded.error();
            rules = std::move(*decoded);
            return std::nullopt;
        });
    if (reply.state == agent::ViewReply::State::Decoded) {
        apply_hba_settings(panel, std::move(rules));
    } else if (reply.state == agent::ViewReply::State::DecodeFailed) {
        log::error(kTarget, "HbaSettings: parse error: {}", reply.detail);
        log::error(kTarget, "{} -> {}", reply.name, reply.detail);
        panel.decode_error = reply.detail;
    }
    return reply;
}

// Joins the rule's cells on each call, while the table's own filter uses the texts already kept.
bool hba_row_matches(const HbaConfig& rule, const HbaConfig& filter) { return cells_match(cells_of(rule), filter); }

}  // namespace velk::tree::instance::hba
